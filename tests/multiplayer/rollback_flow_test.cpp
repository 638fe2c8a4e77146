// The rollback builtins, the session events as script events and the
// rollback step, against a room of managed and unmanaged instances with
// the shell's phases replaced by recorders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/IO_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/FrameClock.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/rollback_builtins.h"
#include "multiplayer/rollback_flow.h"
#include "multiplayer/rollback_players.h"
#include "multiplayer/rollback_variables.h"
#include "support/ConsoleCapture.h"
#include "tests/multiplayer/RollbackWorld.h"

namespace {

// The recorders below are lambdas without captures, so the list they append to has to be reachable
// statically. It is shared by the tests and cleared before each of them.
std::vector<std::string>& Phases() {
  static std::vector<std::string> phases;
  return phases;
}
std::vector<std::string> s_Parameters;

class RollbackFlow : public test::RollbackWorld {
 protected:
  void SetUp() override {
    RollbackWorld::SetUp();
    // The variable and function tables can outlive a single test, so registration is done only
    // when the names aren't found yet.
    if (BuiltinVariable_Find("rollback_current_frame") < 0) Rollback_RegisterVariables();
    int32_t id = 0;
    if (!Function_Find("rollback_create_game", &id)) Rollback_AddBuiltins();
    saved_ = RollbackShell;
    Phases().clear();
    RollbackShell.updateIO = [] { Phases().push_back("input"); };
    RollbackShell.updateFrame = [] {
      // The guard is read while the phase runs, so the recorded name tells whether it was up at
      // that moment, not before or after the step.
      Phases().push_back(std::string("update") + (ManagedObjectGuard > 0 ? " guarded" : ""));
      // Each simulated frame uses up one random number, so the random state moves on with every
      // update.
      Random_NextU32();
    };
    RollbackShell.drawFrame = [] {
      Phases().push_back(std::string("draw") + (ManagedObjectGuard > 0 ? " guarded" : ""));
      for (int i = 0; i < drawDraws_; ++i) Random_NextU32();
    };
    RollbackShell.collectStep = [] { Phases().push_back("collect"); };
    RollbackShell.processRoomChange = [] { return false; };
    // Keeps the installed hook where tests can read it: non-null once a session has asked to be
    // stepped, null when it is gone.
    RollbackShell.setStepHook = [](void (*hook)(void*)) { hook_ = hook; };
    hook_ = nullptr;
    drawDraws_ = 0;
    s_Parameters = {"kovra"};
    File_SetParameterSource([] { return static_cast<int32_t>(s_Parameters.size()); },
                            [](int32_t i) { return s_Parameters[static_cast<size_t>(i)].c_str(); });
  }
  void TearDown() override {
    // The reset comes before the saved services return, so whatever it asks of the shell still
    // reaches the recorders.
    if (RollbackSessionHolder != nullptr) ResetRollbackGame();
    RollbackShell = saved_;
    // These globals are changed by the tests or by the calls they make, and a leftover value would
    // leak into the next test.
    RandomSeedReadOnly = false;
    RollbackApiHost = "api.invalid";
    File_SetParameterSource(nullptr, nullptr);
    RollbackState.playerObject = -1;
    RollbackState.playerLayer.clear();
    RollbackState.manualStart = 0;
    RollbackState.useRandomInput = 1;
    RollbackWaitDeadline = 0;
    RollbackWorld::TearDown();
  }

  // Runs a builtin through the function table, with self filling both instance parameters. The
  // arguments are freed after the call, so passing a counted value gives its reference away: a
  // caller that still needs it must pass a copy made with AssignRValue. An unknown name fails the
  // test and returns undefined. The result is not freed here and is left to the caller.
  static RValue Call(const char* name, std::vector<RValue> args = {}, CInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result{};
    SetRValueUndefined(&result);
    if (id < 0) return result;
    g_BuiltinTable[id].handler(&result, self, self, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) FreeRValue(&a);
    return result;
  }
  static RValue N(double d) {
    RValue v{};
    SetRValueReal(&v, d);
    return v;
  }
  static RValue B(bool b) {
    RValue v{};
    SetRValueBool(&v, b);
    return v;
  }
  static RValue Variable(const char* name) {
    RValue out{};
    BuiltinVariable_Get(nullptr, BuiltinVariable_Find(name), ARRAY_INDEX_NONE, &out);
    return out;
  }
  // A missing member gives NaN, which equals nothing, so an EXPECT_EQ on it fails instead of
  // passing by accident against 0.
  static double Member(const RValue& object, const char* name) {
    if (GetRValueKind(&object) != VALUE_OBJECT || object.pObj == nullptr) return NAN;
    RValue* v = QVObjectBase::FindMember(object.pObj, name);
    return v != nullptr ? RValueToReal(v) : NAN;
  }
  // The value must already be known to hold an object. A member that is missing or not a string
  // reads as a marker text, which keeps it apart from a member holding an empty string.
  static std::string Text(const RValue& object, const char* name) {
    RValue* v = QVObjectBase::FindMember(object.pObj, name);
    if (v == nullptr || GetRValueKind(v) != VALUE_STRING) return "<none>";
    return RValueStringText(v);
  }

  static void (*hook_)(void*);
  static int drawDraws_;
  RollbackShellServices saved_;
};
void (*RollbackFlow::hook_)(void*) = nullptr;
int RollbackFlow::drawDraws_ = 0;

TEST_F(RollbackFlow, CreatingAGameDependsOnThePlayerCountAndTheSyncTestSwitch) {
  struct Case {
    const char* what;
    std::vector<RValue> args;
    const char* line;  // on the console, "" for none
    const char* report;  // "" for none
    bool session;
    uint32_t mode;
  };
  // The second argument is the sync test switch, and leaving it out means on. 0 and 5 are the
  // values just outside the accepted 1 to 4. A refused online game still leaves the mode at
  // online, while a bad player count leaves it at none; neither makes a session or installs the
  // hook.
  std::vector<Case> cases;
  cases.push_back({"one argument: sync test", {N(2)}, "Starting in local synctest mode, all events will fire twice.\n",
                   "", true, ROLLBACK_MODE_SYNC_TEST});
  cases.push_back({"online refused", {N(2), B(false)}, "", "Multiplayer rollback is only supported in the ostrelhv target.",
                   false, ROLLBACK_MODE_ONLINE});
  cases.push_back({"single player", {N(1), B(false)}, "Starting in single player mode.\n", "", true,
                   ROLLBACK_MODE_SINGLE_PLAYER});
  cases.push_back({"no players", {N(0)}, "",
                   "rollback_create_game, number of players set to 0 but must be in the range 1 to 4.", false,
                   ROLLBACK_MODE_NONE});
  cases.push_back({"five players", {N(5)}, "",
                   "rollback_create_game, number of players set to 5 but must be in the range 1 to 4.", false,
                   ROLLBACK_MODE_NONE});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ConsoleCapture console;
    Reports().clear();
    Call("rollback_create_game", c.args);
    if (*c.line != 0) EXPECT_TRUE(console.Contains(c.line)) << console.Text();
    if (*c.report != 0) EXPECT_EQ(Reports(), std::vector<std::string>{c.report});
    else EXPECT_TRUE(Reports().empty()) << Reports().front();
    EXPECT_EQ(RollbackSessionHolder != nullptr, c.session);
    EXPECT_EQ(hook_ != nullptr, c.session);
    EXPECT_EQ(RollbackState.mode, c.mode);
    // The engine switches are on whatever the outcome.
    EXPECT_EQ(RollbackActive, 1);
    EXPECT_TRUE(RandomSeedReadOnly);
    EXPECT_EQ(RollbackState.created, 1);
    // Done for refused rows as well, since these also set created. Clearing the two switches by
    // hand makes the next row prove that the call itself turns them on.
    ResetRollbackGame();
    RollbackActive = 0;
    RandomSeedReadOnly = false;
  }
}

TEST_F(RollbackFlow, ASyncTestGameHasALocalHostAndGuestsWithAvatarsAndTheDefaultInputs) {
  CInstance* caller = Make(kPlain);
  test::ConsoleCapture console;
  Call("rollback_create_game", {N(3)}, caller);
  EXPECT_TRUE(console.Contains("Warning: Function rollback_create_game is called from an unmanaged instance.\n"));
  ASSERT_NE(RollbackSessionHolder, nullptr);
  EXPECT_EQ(RollbackInputSize, 2);
  EXPECT_EQ(DeferredManagedDestruction, 1);
  ASSERT_EQ(RollbackState.players.size(), 3u);
  for (const auto& [id, record] : RollbackState.players) {
    SCOPED_TRACE(id);
    EXPECT_EQ(record.name, "player " + std::to_string(id));
    EXPECT_EQ(record.guest, id != 0 ? 1 : 0);
    EXPECT_EQ(record.status, "JOINED");
    const CSprite* avatar = Sprite_Get(record.avatarSprite);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_width, 64);
    EXPECT_EQ(avatar->m_height, 64);
  }
  RollbackState.running = 1;
  const RValue guest = Call("rollback_get_info", {N(1)});
  EXPECT_EQ(Text(guest, "player_name"), "player 1");
  EXPECT_EQ(Text(guest, "player_type"), "Guest");
  EXPECT_EQ(Text(guest, "player_avatar_url"), "");
  EXPECT_EQ(Text(guest, "player_user_id"), "");
  EXPECT_EQ(Text(Call("rollback_get_info", {N(0)}), "player_type"), "User");
  Reports().clear();
  // Three players have ids 0 to 2, so 3 is the first one out of range. The call reports it and
  // still returns an object, only one without members.
  const RValue outside = Call("rollback_get_info", {N(3)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"Info player_id 3 is out of range."});
  ASSERT_EQ(GetRValueKind(&outside), VALUE_OBJECT);
  EXPECT_TRUE(outside.pObj->m_members == nullptr || outside.pObj->m_members->count == 0);
}

TEST_F(RollbackFlow, OptionsAreRefusedOnceAGameIsCreatedOrJoined) {
  for (const char* start : {"rollback_create_game", "rollback_join_game"}) {
    SCOPED_TRACE(start);
    Call("rollback_define_player", {N(kManaged)});
    const RValue joined = Call(start, {N(2)});
    if (std::string(start) == "rollback_join_game") EXPECT_EQ(GetRValueKind(&joined), VALUE_BOOL);
    Reports().clear();
    for (const char* option : {"rollback_use_manual_start", "rollback_use_late_join", "rollback_use_player_prefs"})
      Call(option);
    Call("rollback_define_player", {N(kPlain)});
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "rollback_use_manual_start must be called before rollback_create_game and rollback_join_game.",
                             "rollback_use_late_join must be called before rollback_create_game and rollback_join_game.",
                             "rollback_use_player_prefs must be called before rollback_create_game and rollback_join_game.",
                             "rollback_define_player must be called before rollback_create_game and rollback_join_game."}));
    EXPECT_EQ(RollbackState.manualStart, 0);
    EXPECT_EQ(RollbackState.usePlayerPrefs, 0);
    EXPECT_EQ(RollbackState.playerObject, kManaged);
    Reports().clear();
    Call("rollback_define_player", {N(kManaged)});
    EXPECT_TRUE(Reports().empty()) << "the same object is accepted";
    // Without the reset the second start function would meet the game left by the first, and its
    // options would be refused too early.
    ResetRollbackGame();
  }
}

TEST_F(RollbackFlow, VariablesReadTheirKindsBeforeAGameAndTheApiHostFollowsTheLaunchParameter) {
  const RValue frame = Variable("rollback_current_frame");
  EXPECT_EQ(GetRValueKind(&frame), VALUE_INT64);
  EXPECT_EQ(frame.v64, 0);
  const RValue confirmed = Variable("rollback_confirmed_frame");
  EXPECT_EQ(GetRValueKind(&confirmed), VALUE_INT64);
  // The current frame starts at 0 and the confirmed one at -1, so frame 0 doesn't count as
  // confirmed before a game.
  EXPECT_EQ(confirmed.v64, -1);
  const RValue running = Variable("rollback_game_running");
  EXPECT_EQ(GetRValueKind(&running), VALUE_BOOL);
  RValue host = Variable("rollback_api_server");
  EXPECT_EQ(std::string(RValueStringText(&host)), "https://api.invalid");
  FreeRValue(&host);
  s_Parameters = {"kovra", "-game", "api_env=stage.example"};
  for (bool created : {false, true}) {
    SCOPED_TRACE(created);
    if (created) Call("rollback_create_game", {N(1), B(false)});
    host = Variable("rollback_api_server");
    EXPECT_EQ(std::string(RValueStringText(&host)), "https://stage.example");
    FreeRValue(&host);
  }
}

TEST_F(RollbackFlow, InputIsDecodedFromThePlayersBytesWithPressesAgainstThePreviousFrame) {
  RValue definition{};
  QVObjectBase* d = JS_NewEmptyStruct(&definition);
  QVObjectBase::AddReal(d, "jump", 32);
  RValue keys{};
  MakeRealArrayResult(&keys, {37, 65});
  QVObjectBase::AddRValue(d, "left", &keys, 0);
  FreeRValue(&keys);
  InputDefinition_Define(d);
  FreeRValue(&definition);
  ASSERT_EQ(RollbackInputSize, 1);
  RollbackInput_Init(1);
  RollbackState.running = 1;
  RollbackState.playerCount = 1;
  // Sorted by constant: jump (32) is bit 0, left 37 bit 1, left 65 bit 2.
  struct Case {
    const char* what;
    uint8_t now, before;
    double jump, left, leftPressed, leftReleased;
  } cases[] = {
      {"65 goes down", 0x04, 0x00, 0, 1, 1, 0},
      {"37 and 65 held", 0x06, 0x06, 0, 1, 0, 0},
      {"37 held, 65 new", 0x06, 0x02, 0, 1, 1, 0},
      {"both let go", 0x00, 0x06, 0, 0, 0, 1},
      {"jump only", 0x01, 0x00, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollbackInputTables.current[0].bytes[0] = c.now;
    RollbackInputTables.previous[0].bytes[0] = c.before;
    const RValue in = Call("rollback_get_input", {N(0)});
    EXPECT_EQ(Member(in, "jump"), c.jump);
    EXPECT_EQ(Member(in, "left"), c.left);
    EXPECT_EQ(Member(in, "left_pressed"), c.leftPressed);
    EXPECT_EQ(Member(in, "left_released"), c.leftReleased);
  }
  Reports().clear();
  // This instance has no player_id and no argument is given, so the call reports the problem and
  // falls back to player 0 instead of giving nothing.
  CInstance* anonymous = Make(kPlain);
  RollbackInputTables.current[0].bytes[0] = 0x01;
  EXPECT_EQ(Member(Call("rollback_get_input", {}, anonymous), "jump"), 1) << "player 0's input";
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "Could not find player_id on this instance, you need to pass it in to rollback_get_input()."});
  Reports().clear();
  RollbackState.running = 0;
  const RValue early = Call("rollback_get_input", {N(0)});
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "Do not read player input before the game has started. Call to rollback_get_input()."});
  EXPECT_TRUE(GetRValueKind(&early) != VALUE_OBJECT || early.pObj == nullptr);
}

TEST_F(RollbackFlow, AMockInputOfASyncTestReadsTheLiveKeyboard) {
  RValue mock{};
  QVObjectBase* m = JS_NewEmptyStruct(&mock);
  QVObjectBase::AddReal(m, "up", 38);
  RValue player = N(1);
  // Call frees these arguments, so the struct is handed over here and not freed again at the end
  // of the test.
  std::vector<RValue> args{player, mock};
  Call("rollback_define_mock_input", args);
  Call("rollback_create_game", {N(2)});
  RollbackInput_Init(2);
  RollbackState.running = 1;
  // The live key state is set and the player bytes are left alone. Player 1 has the mock and sees
  // key 38; player 0 has none and reads its own bytes.
  KeyboardState.down[38] = 1;
  KeyboardState.pressed[38] = 1;
  const RValue in = Call("rollback_get_input", {N(1)});
  RValue* up = QVObjectBase::FindMember(in.pObj, "up");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(GetRValueKind(up), VALUE_BOOL);
  EXPECT_EQ(Member(in, "up"), 1);
  EXPECT_EQ(Member(in, "up_pressed"), 1);
  EXPECT_EQ(Member(in, "up_released"), 0);
  EXPECT_EQ(Member(Call("rollback_get_input", {N(0)}), "up"), 0) << "player 0 reads its own bytes";
  KeyboardState.down[38] = 0;
  KeyboardState.pressed[38] = 0;
}

TEST_F(RollbackFlow, PreferencesRoundTripThroughTheSessionAndOversizedOnesAreRefused) {
  RValue prefs{};
  QVObjectBase* p = JS_NewEmptyStruct(&prefs);
  RValue inner{};
  QVObjectBase* i = JS_NewEmptyStruct(&inner);
  QVObjectBase::AddReal(i, "hat", 3);
  QVObjectBase::AddRValue(p, "look", &inner, 0);
  RValue list{};
  MakeRealArrayResult(&list, {1, 2, 3});
  QVObjectBase::AddRValue(p, "moves", &list, 0);
  Call("rollback_use_player_prefs");
  test::ConsoleCapture console;
  Call("rollback_create_game", {N(1), B(false)});
  RValue copy{};
  // Call frees what it is given, so a counted copy is passed and prefs stays valid until it is
  // freed at the end.
  AssignRValue(&copy, &prefs);
  Call("rollback_set_player_prefs", {copy});
  EXPECT_TRUE(console.Contains("Preferences set for player 0.\n")) << console.Text();
  const RValue back = Call("rollback_get_player_prefs");
  ASSERT_EQ(GetRValueKind(&back), VALUE_OBJECT);
  RValue* look = QVObjectBase::FindMember(back.pObj, "look");
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(Member(*look, "hat"), 3);
  RValue* moves = QVObjectBase::FindMember(back.pObj, "moves");
  ASSERT_NE(moves, nullptr);
  ASSERT_EQ(GetRValueKind(moves), VALUE_ARRAY);
  ASSERT_EQ(moves->pArray->length, 3);
  EXPECT_EQ(moves->pArray->items[2].val, 3);

  RValue big{};
  // The 900 characters need 905 bytes once written, above the limit of 800. The refusal must not
  // touch the stored value, because the next read has to return the earlier struct.
  CreateRValueString(&big, std::string(900, 'x').c_str());
  Reports().clear();
  Call("rollback_set_player_prefs", {big});
  EXPECT_EQ(Reports(), std::vector<std::string>{"Player preferences need 905 bytes but at most 800 are allowed."});
  const RValue kept = Call("rollback_get_player_prefs");
  ASSERT_EQ(GetRValueKind(&kept), VALUE_OBJECT) << "the earlier value stays";
  FreeRValue(&inner);
  FreeRValue(&list);
  FreeRValue(&prefs);
}

SessionEvent Event(int32_t code) {
  SessionEvent e;
  memset(&e, 0, sizeof e);
  e.code = code;
  return e;
}

TEST_F(RollbackFlow, SessionEventsPrintTheirLinesAndChangeTheRecord) {
  Call("rollback_create_game", {N(2)});
  test::ConsoleCapture console;
  SessionEvent chat = Event(ChatMessage);
  chat.u.chat.from = 0;
  // A receiver of -1 is printed as everyone, while the script event gets the raw -1.
  chat.u.chat.to = -1;
  strcpy(chat.u.chat.text, "hi");
  RollbackCallbacks.OnEvent(&chat);
  EXPECT_TRUE(console.Contains("Received chat message from player 0 to everyone: \"hi\".\n")) << console.Text();
  EXPECT_EQ(RollbackState.eventId, ChatMessage);
  ASSERT_NE(RollbackState.eventParam, nullptr);
  RValue param{};
  SetRValueObject(&param, RollbackState.eventParam);
  EXPECT_EQ(Text(param, "message"), "hi");
  EXPECT_EQ(Member(param, "to"), -1);

  SessionEvent syncing = Event(SynchronizingWithPeer);
  // The total of 0 is the edge case: the percentage must come out as 0 and not from a division by
  // zero.
  syncing.u.synchronizing = {1, 1, 0};
  RollbackCallbacks.OnEvent(&syncing);
  EXPECT_TRUE(console.Contains("Synchronizing with player 1, progress: 0%\n")) << "a total of 0 logs 0";

  SessionEvent lost = Event(ConnectionInterrupted);
  lost.u.connection_interrupted = {1, 500};
  RollbackCallbacks.OnEvent(&lost);
  EXPECT_EQ(RollbackState.players[1].status, "INTERRUPTED");

  CInstance* managed = Make(kManaged);
  managed->i_imageindex = 3.0f;
  // Sent again so that the event id is a known one before Running, which must leave it alone
  // because it raises no script event.
  RollbackCallbacks.OnEvent(&chat);
  const int64_t before = RollbackState.eventId;
  SessionEvent running = Event(Running);
  RollbackCallbacks.OnEvent(&running);
  EXPECT_EQ(RollbackState.eventId, before) << "no script event";
  EXPECT_EQ(RollbackState.running, 1);
  EXPECT_EQ(managed->i_imageindex, 0.0f);
  EXPECT_EQ(RollbackState.playerObjects.size(), 2u);
  EXPECT_EQ(g_Random.seed, 0u);

  SessionEvent full = Event(GameFull);
  RollbackCallbacks.OnEvent(&full);
  EXPECT_EQ(RollbackState.leaving, 1);
  EXPECT_EQ(RollbackState.running, 0);
}

TEST_F(RollbackFlow, TheStepRunsThePhasesInOrderAndKeepsTheGamesRandomStreamApartFromDrawing) {
  Call("rollback_create_game", {N(1), B(false)});
  ASSERT_NE(hook_, nullptr);
  RollbackState.playerObject = -1;
  // The first poll starts the game, so both steps simulate a frame.
  for (int step = 1; step <= 2; ++step) {
    Phases().clear();
    RollbackStep(nullptr);
    EXPECT_EQ(Phases(), (std::vector<std::string>{"input", "update", "draw guarded", "collect"}));
    EXPECT_EQ(RollbackState.currentFrame, step);
  }
  // Two runs of one frame from the same state, drawing differently.
  uint32_t after[2][16];
  // Holds the random state that both runs start from. Only that state and its index are put back
  // before each run; the rest of the record carries on from the previous step.
  const RollbackStateRecord start = RollbackState;
  const RandomState engine = g_Random;
  for (int run = 0; run < 2; ++run) {
    memcpy(RollbackState.gameRandomState, start.gameRandomState, sizeof start.gameRandomState);
    RollbackState.gameRandomIndex = start.gameRandomIndex;
    // Run 0 draws no random numbers and run 1 draws five, while each update takes exactly one. If
    // drawing used the game's stream, the states after the two runs would differ.
    drawDraws_ = run * 5;
    RollbackStep(nullptr);
    memcpy(after[run], RollbackState.gameRandomState, sizeof after[run]);
  }
  EXPECT_EQ(memcmp(after[0], after[1], sizeof after[0]), 0);
  EXPECT_NE(memcmp(engine.state, g_Random.state, sizeof engine.state), 0) << "the draw took the engine's numbers";
  EXPECT_FALSE(RandomSeedReadOnly) << "unlocked between steps";

  // A time sync freezes everything but the collection.
  SessionEvent sync = Event(TimeSync);
  // Being three frames ahead sets a wait deadline in the future. Until it passes, a step polls no
  // input, updates nothing and draws nothing.
  sync.u.timesync.frames_ahead = 3;
  RollbackCallbacks.OnEvent(&sync);
  ASSERT_GT(RollbackWaitDeadline, Timing_GetTime());
  Phases().clear();
  RollbackStep(nullptr);
  EXPECT_EQ(Phases(), std::vector<std::string>{"collect"});

  RollbackWaitDeadline = 0;
  test::ConsoleCapture console;
  Call("rollback_leave_game");
  // One step after the leave call is enough for the whole reset: the session is gone, the hook is
  // removed and created is 0 again, after which a new game can be made.
  RollbackStep(nullptr);
  EXPECT_TRUE(console.Contains("Resetting the game state\n"));
  EXPECT_EQ(RollbackSessionHolder, nullptr);
  EXPECT_EQ(hook_, nullptr);
  EXPECT_EQ(RollbackState.created, 0);
  Call("rollback_create_game", {N(1), B(false)});
  EXPECT_NE(RollbackSessionHolder, nullptr) << "a new game can be made";
}

TEST_F(RollbackFlow, AManualStartKeepsTheGameInTheGuardedLobbyUntilItIsStarted) {
  Call("rollback_use_manual_start");
  Call("rollback_create_game", {N(1), B(false)});
  // In the lobby, input, drawing and collection go on and the update runs under the guard, but no
  // frame is counted: after two steps currentFrame is still 0. After the start call the update
  // loses the guard and the first frame is simulated; the draw keeps its guard either way.
  for (int step = 0; step < 2; ++step) {
    Phases().clear();
    RollbackStep(nullptr);
    EXPECT_EQ(Phases(), (std::vector<std::string>{"input", "update guarded", "draw guarded", "collect"}));
  }
  EXPECT_EQ(RollbackState.currentFrame, 0);
  Call("rollback_start_game");
  Phases().clear();
  RollbackStep(nullptr);
  EXPECT_EQ(Phases(), (std::vector<std::string>{"input", "update", "draw guarded", "collect"}));
  EXPECT_EQ(RollbackState.currentFrame, 1);
}

TEST_F(RollbackFlow, PlayerObjectsNeedALayer) {
  Call("rollback_define_player", {N(kManaged)});
  Call("rollback_create_game", {N(1), B(false)});
  Reports().clear();
  // -1 marks a player without an instance. No layer name was given and the room offers no
  // Instances layer, so the attempt to create one must report and leave the slot at -1.
  RollbackState.playerObjects[0] = -1;
  CreatePlayerObjects();
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "Could not get the layer to create players. You should pass layer name to the "
                           "rollback_define_player function or create Instances layer."});
  EXPECT_EQ(RollbackState.playerObjects[0], -1);
  RollbackState.playerObjects[0] = -1;
  EXPECT_TRUE(Rollback_CanStartGame());
  // The start check passes just above with the same state, so shrinking the avatar is the only
  // thing that can turn it to false.
  Sprite_Get(RollbackState.players[0].avatarSprite)->m_width = 1;
  Sprite_Get(RollbackState.players[0].avatarSprite)->m_height = 1;
  EXPECT_FALSE(Rollback_CanStartGame()) << "a 1 by 1 avatar is not in place yet";
}

}  // namespace
