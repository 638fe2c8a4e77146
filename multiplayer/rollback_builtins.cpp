/*
 * Gives game scripts their rollback functions and registers them in Rollback_AddBuiltins. Settings
 * are gathered in RollbackState first; rollback_create_game then switches the engine to rollback,
 * starts a sync test or single-player session in RollbackSessionHolder, installs the step hook and
 * adds the players. Several setup calls are refused once a game has been created, while delays and
 * random input can also be changed on a live session. During play, rollback_get_input turns the
 * packed input of the current and previous frame into a struct, to which a sync test adds mock
 * inputs.
 */
#include "multiplayer/rollback_builtins.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/Random.h"
#include "multiplayer/lib/backends/local.h"
#include "multiplayer/lib/backends/synctest.h"
#include "multiplayer/rollback_flow.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_players.h"
#include "multiplayer/rollback_state.h"
#include "multiplayer/rollback_variables.h"

namespace {

// Filled by rollback_define_mock_input and read by BuildInputStruct; the key is the player id
// counted from 0. Entries stay until RollbackMockInputs_Clear drops them.
std::unordered_map<int32_t, std::vector<InputDefinition>> s_MockInputs;

// Null both without a holder and when the holder has no session; callers have to test it.
RollbackSession* Session() { return RollbackSessionHolder != nullptr ? RollbackSessionHolder->session : nullptr; }

// Reports the error itself, so callers only return. The created mark is set by SwitchEngineOn,
// which both creating and joining run.
bool RefusedAfterCreate(const char* name) {
  if (RollbackState.created == 0) return false;
  QVError("%s must be called before rollback_create_game and rollback_join_game.", name);
  return true;
}

void F_UseManualStart(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Only notes the wish; F_CreateGame hands it to the backend at the start, which is why a later
  // call is refused.
  if (!RefusedAfterCreate("rollback_use_manual_start")) RollbackState.manualStart = 1;
}
void F_UseLateJoin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  if (!RefusedAfterCreate("rollback_use_late_join")) RollbackState.lateJoin = 1;
}
void F_Chat(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (RollbackState.mode == ROLLBACK_MODE_ONLINE && RollbackState.connected == 0) {
    QVError("Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info event.");
    return;
  }
  if (argc > 0) QVGS(args, 0);
  if (argc > 1) QVGI32(args, 1);
}

void F_UsePlayerPrefs(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (RefusedAfterCreate("rollback_use_player_prefs")) return;
  RollbackState.usePlayerPrefs = 1;
  // The argument becomes the default that F_CreateGame later gives to the players.
  if (argc > 0) PlayerPrefs_Serialise(&args[0], &RollbackState.defaultPrefs);
}

void F_SetPlayerPrefs(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (RollbackState.usePlayerPrefs == 0)
    QVError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
  if (RollbackState.running != 0) {
    QVError("rollback_set_player_prefs has to be called before rollback_start_game.");
    return;
  }
  if (argc < 1) return;
  // Serialised into a local blob first, so a failure leaves the stored defaults as they were.
  PlayerPrefsBlob blob;
  if (!PlayerPrefs_Serialise(&args[0], &blob)) return;
  // Without a holder, or online before the connection, the preferences cannot be handed to a
  // session yet, so they are kept as the default.
  if ((RollbackState.mode == ROLLBACK_MODE_ONLINE && RollbackState.connected == 0) || RollbackSessionHolder == nullptr) {
    RollbackState.defaultPrefs = blob;
    return;
  }
  RollbackSession* s = Session();
  if (s == nullptr || s->SetPlayerPrefs(blob.data, static_cast<int>(blob.size)) != ErrorCode::Ok)
    QVError("rollback_set_player_prefs failed to set the preferences.");
}

void F_GetPlayerPrefs(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Set first, so a player without stored preferences yields undefined.
  SetRValueUndefined(result);
  if (RollbackState.usePlayerPrefs == 0)
    QVError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
  const int32_t player = argc > 0 ? QVGI32(args, 0) : RollbackState.localPlayer;
  // Online before the connection, the local player's preferences are still in defaultPrefs, where
  // F_SetPlayerPrefs puts them, so they are read from there.
  if (RollbackState.mode == ROLLBACK_MODE_ONLINE && RollbackState.connected == 0 &&
      player == RollbackState.localPlayer && RollbackState.defaultPrefs.valid != 0) {
    PlayerPrefs_Deserialise(RollbackState.defaultPrefs, result);
    return;
  }
  auto it = RollbackState.playerPrefs.find(player);
  if (it != RollbackState.playerPrefs.end() && it->second.valid != 0) PlayerPrefs_Deserialise(it->second, result);
}

void F_DefinePlayer(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t object = QVGI32(args, 0);
  // Repeating the call with the same object is allowed after creation, so an instance that runs it
  // again causes no error.
  if (RollbackState.created != 0 && object != RollbackState.playerObject) {
    QVError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
    return;
  }
  if (argc > 1 && GetRValueKind(&args[1]) == VALUE_STRING) RollbackState.playerLayer = QVGS(args, 1);
  RollbackState.playerObject = object;
}

void F_DefineMockInput(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (RefusedAfterCreate("rollback_define_mock_input")) return;
  if (argc < 2 || GetRValueKind(&args[1]) != VALUE_OBJECT || args[1].pObj == nullptr) return;
  const int32_t player = static_cast<int32_t>(std::trunc(RValueToReal(&args[0])));
  QVObjectBase* definition = args[1].pObj;
  if (definition->m_members == nullptr || definition->m_members->count == 0) {
    QVError("Empty mock input definition for player_id %d.", player);
    return;
  }
  // Built in full and then moved into the map, so a second definition for a player replaces the
  // first instead of adding to it.
  std::vector<InputDefinition> list;
  definition->m_members->ForEach([&](int32_t id, RValue* value) {
    if (value == nullptr || GetRValueKind(value) == VALUE_UNSET) return;
    if (value->kind != VALUE_REAL) QVError("Mock definition contains non-real value.");
    const char* label = Variable_GetName(id);
    // Cut toward zero: 65.9 becomes 65. The member's name serves as the label.
    const int32_t constant = static_cast<int32_t>(std::trunc(RValueToReal(value)));
    ErrorConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, constant,
                         player);
    list.push_back({label, constant});
  });
  s_MockInputs[player] = std::move(list);
}

void F_FrameDelay(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RollbackState.frameDelay = QVGI32(args, 0);
  if (RollbackSession* s = Session()) s->SetFrameDelay(RollbackState.frameDelay);
}
void F_ExtraLatency(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RollbackState.extraLatency = QVGI32(args, 0);
  if (RollbackSession* s = Session()) s->SetNetworkDelay(RollbackState.extraLatency);
}

// Managed instances stay out of the trees and the seed stays the game's.
void SwitchEngineOn() {
  RollbackActive = 1;
  // The mask changes before the rebuild so that the new trees leave managed instances out.
  CollisionTreeFlagMask |= INSTANCE_MANAGED;
  RebuildCollisionTrees(false);
  RandomSeedReadOnly = true;
  RollbackState.created = 1;
}
void SwitchEngineOff() {
  RollbackActive = 0;
  CollisionTreeFlagMask &= ~INSTANCE_MANAGED;
  RebuildCollisionTrees(false);
}

void SetStepHook() {
  if (RollbackShell.setStepHook != nullptr) RollbackShell.setStepHook(&RollbackStep);
}

// Takes a player counted from 0 and stores it 1-based, as RollbackPlayer expects: 0 becomes 1.
// Address and port stay zero. Session() is not tested here, so the caller must have done it.
void AddPlayer(int32_t player, int32_t type) {
  RollbackPlayer record{};
  record.type = type;
  record.player_num = player + 1;
  int handle = 0;
  Session()->AddPlayer(&record, &handle);
}

void F_CreateGame(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SwitchEngineOn();
  if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE && (self->i_flags & INSTANCE_MANAGED) == 0)
    ErrorConsole->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
  const std::string given = GetLaunchParameter("api_env");
  if (!given.empty()) RollbackApiHost = given;
  const int32_t players = QVGI32(args, 0);
  if (players < 1 || players > 4) {
    QVError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
    return;
  }
  RollbackState.playerCount = players;
  // A missing or true second argument selects the sync test. With false, 1 player means single
  // player and 2 to 4 mean online.
  if (argc < 2 || QVGB(args, 1)) RollbackState.mode = ROLLBACK_MODE_SYNC_TEST;
  else RollbackState.mode = players == 1 ? ROLLBACK_MODE_SINGLE_PLAYER : ROLLBACK_MODE_ONLINE;
  if (argc > 2) QVGS(args, 2);
  if (InputDefinitions.empty()) InputDefinition_SetDefaults();
  const PlayerPrefsBlob& prefs = RollbackState.defaultPrefs;
  if (RollbackState.mode == ROLLBACK_MODE_SYNC_TEST) {
    ErrorConsole->Output("Starting in local synctest mode, all events will fire twice.\n");
    RollbackSessionHolder = new SessionHolder{};
    RollbackSession_StartSyncTest(RollbackSessionHolder, &RollbackCallbacks, nullptr, players, RollbackInputSize,
                                  RollbackState.manualStart != 0, RollbackState.usePlayerPrefs != 0);
    if (RollbackSession* s = Session()) s->SetRandomInput(RollbackState.useRandomInput != 0);
    RollbackState.localPlayer = 0;
    SetStepHook();
    DeferredManagedDestruction = 1;
    for (int32_t i = 0; i < players; ++i) {
      // The player's info record is added even without a session; the steps after it need one.
      RollbackPlayerInfo_Add(i, i != 0);
      if (Session() == nullptr) continue;
      AddPlayer(i, i == 0 ? RollbackPlayer::Local : RollbackPlayer::Remote);
      // SetPlayerPrefsFor names the player because here one machine supplies everyone's
      // preferences; the single-player branch uses SetPlayerPrefs.
      if (prefs.valid != 0 &&
          Session()->SetPlayerPrefsFor(prefs.data, static_cast<int>(prefs.size), i) != ErrorCode::Ok)
        QVError("rollback_create_game failed to set the default player preferences.");
    }
    return;
  }
  if (RollbackState.mode == ROLLBACK_MODE_SINGLE_PLAYER) {
    ErrorConsole->Output("Starting in single player mode.\n");
    RollbackSessionHolder = new SessionHolder{};
    RollbackSession_StartLocal(RollbackSessionHolder, &RollbackCallbacks, RollbackState.manualStart != 0,
                               RollbackState.usePlayerPrefs != 0);
    RollbackState.localPlayer = 0;
    SetStepHook();
    RollbackPlayerInfo_Add(0, false);
    if (Session() == nullptr) return;
    AddPlayer(0, RollbackPlayer::Local);
    if (prefs.valid != 0 && Session()->SetPlayerPrefs(prefs.data, static_cast<int>(prefs.size)) != ErrorCode::Ok)
      QVError("rollback_create_game failed to set the default player preferences.");
    return;
  }
  QVError("Multiplayer rollback is only supported in the ostrelhv target.");
}

void F_JoinGame(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SwitchEngineOn();
  ErrorConsole->Output("Warning: You can only join multiplayer games in the ostrelhv target.\n");
  SetRValueBool(result, false);
}
void F_StartGame(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Does nothing without a session or once the game runs, so a call during play cannot start it
  // again.
  if (RollbackSession* s = Session(); s != nullptr && RollbackState.running == 0) s->StartGame();
}
void F_LeaveGame(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  SwitchEngineOff();
  // Only marks the departure; the session holder is neither closed nor freed here.
  RollbackState.leaving = 1;
  RollbackState.running = 0;
}

// The player id of the call: the argument, else the caller's "player_id"
// (player 0 after the report).
int32_t CallPlayer(CInstance* self, int32_t argc, RValue* args, const char* builtin) {
  if (argc > 0) return QVGI32(args, 0);
  const int32_t id = Variable_GetId("player_id");
  RValue value{};
  if (self != nullptr && id >= 0 && Variable_GetValue(self, id, ARRAY_INDEX_NONE, &value, 0, 0) &&
      GetRValueKind(&value) != VALUE_UNSET) {
    // Converted before the value is freed; 2.7 becomes player 2.
    const int32_t player = static_cast<int32_t>(std::trunc(RValueToReal(&value)));
    FreeRValue(&value);
    return player;
  }
  FreeRValue(&value);
  QVError("Could not find player_id on this instance, you need to pass it in to %s().", builtin);
  return 0;
}

// Collects the members of one input struct, remembering what each label last held so that several
// definitions can share a label.
struct InputMembers {
  QVObjectBase* object;
  std::unordered_map<std::string, float> seen;
  // The first non-zero value of a label wins.
  void Set(const std::string& label, float value) {
    auto it = seen.find(label);
    // Take two keys labelled "jump", the first up and the second down: 0 is stored, then replaced
    // by 1. In the other order the 1 stays.
    if (it != seen.end() && it->second != 0.0f) return;
    QVObjectBase::AddReal(object, label.c_str(), value);
    seen[label] = value;
  }
};

void SetMockBooleans(QVObjectBase* object, const std::string& label, bool down, bool pressed, bool released) {
  QVObjectBase::AddBool(object, label.c_str(), down);
  QVObjectBase::AddBool(object, (label + "_pressed").c_str(), pressed);
  QVObjectBase::AddBool(object, (label + "_released").c_str(), released);
}

void ApplyMock(QVObjectBase* object, const InputDefinition& mock) {
  const int32_t c = mock.constant;
  // Tested before the keyboard, so 1 to 5 always mean mouse buttons, at index c - 1.
  if (c >= 1 && c <= 5) {
    SetMockBooleans(object, mock.label, MouseState.down[c - 1] != 0, MouseState.pressed[c - 1] != 0,
                    MouseState.released[c - 1] != 0);
    return;
  }
  if (c >= 32769 && c <= 32788) return;  // gamepad: no live pad is read here
  if (c == 40960 || c == 40961) {
    // The window position stands in when no conversion to room coordinates is installed.
    int32_t rx = MouseWindowX[0], ry = MouseWindowY[0];
    if (RollbackWindowToRoom != nullptr) RollbackWindowToRoom(MouseWindowX[0], MouseWindowY[0], &rx, &ry);
    QVObjectBase::AddInt(object, mock.label.c_str(), c == 40960 ? rx : ry);
    return;
  }
  if (c == 40962 || c == 40963) {
    QVObjectBase::AddInt(object, mock.label.c_str(), c == 40962 ? MouseWindowX[0] : MouseWindowY[0]);
    return;
  }
  // Guards the three array reads: a constant outside 0 to 255 yields false for all three members.
  const bool key = c >= 0 && c <= 255;
  SetMockBooleans(object, mock.label, key && KeyboardState.down[c] != 0, key && KeyboardState.pressed[c] != 0,
                  key && KeyboardState.released[c] != 0);
}

QVObjectBase* BuildInputStruct(int32_t player, bool applyMocks) {
  InputMembers m{Rollback_NewStruct(), {}};
  if (m.object == nullptr) return nullptr;
  const RollbackInputTablesRecord& t = RollbackInputTables;
  if (player < 0 || player >= t.playerCount || player >= static_cast<int32_t>(t.current.size())) {
    // A bad id still returns the empty struct, so a script that reads on gets an object rather
    // than null.
    QVError("Input player_id %d is out of range.", player);
    return m.object;
  }
  const uint8_t* now = t.current[static_cast<size_t>(player)].bytes.data();
  const uint8_t* before = t.previous[static_cast<size_t>(player)].bytes.data();
  // One cursor runs through the packed bytes, moved on by each ReadInputBits, so the definitions
  // must be visited in the order in which the input was packed.
  int32_t cursor = 0;
  for (const InputDefinition& d : InputDefinitions) {
    const int32_t c = d.constant;
    // Copied before the read below moves cursor, so that the previous frame is read from the same
    // place.
    int32_t before_cursor = cursor;
    const uint32_t field = ReadInputBits(now, c, &cursor);
    if (c >= 40960 && c <= 40963) {
      // Positions are signed: 0xFFFFFFFB gives -5.
      m.Set(d.label, static_cast<float>(static_cast<int32_t>(field)));
    } else if (c == 32775 || c == 32776) {
      // Undoes a scale of 250: 125 gives 0.5.
      m.Set(d.label, static_cast<float>(field) / 250.0f);
    } else if (c >= 32785 && c <= 32788) {
      // Maps 0 to 500 onto -1 to 1: 0 gives -1, 250 gives 0 and 500 gives 1.
      m.Set(d.label, static_cast<float>(field) / 500.0f * 2.0f - 1.0f);
    } else {
      const uint32_t was = ReadInputBits(before, c, &before_cursor);
      m.Set(d.label, static_cast<float>(field));
      // Edges come from comparing the two frames: up then down is pressed, down then up is
      // released, and a held button sets neither.
      m.Set(d.label + "_pressed", field == 1 && was == 0 ? 1.0f : 0.0f);
      m.Set(d.label + "_released", field == 0 && was == 1 ? 1.0f : 0.0f);
    }
  }
  // Runs last, so the mocks are written after the real input.
  if (applyMocks) {
    auto it = s_MockInputs.find(player);
    if (it != s_MockInputs.end())
      for (const InputDefinition& mock : it->second) ApplyMock(m.object, mock);
  }
  return m.object;
}

void F_GetInput(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SetRValueObject(result, nullptr);
  if (RollbackState.running == 0) {
    QVError("Do not read player input before the game has started. Call to rollback_get_input().");
    return;
  }
  const int32_t player = CallPlayer(self, argc, args, "rollback_get_input");
  // Mocks apply only in a sync test; in single player the struct holds just the packed input.
  SetRValueObject(result, BuildInputStruct(player, RollbackState.mode == ROLLBACK_MODE_SYNC_TEST));
}

void F_GetInfo(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SetRValueObject(result, nullptr);
  if (RollbackState.running == 0) {
    QVError("Do not read player info before the game has started. Call to rollback_get_info().");
    return;
  }
  const int32_t player = CallPlayer(self, argc, args, "rollback_get_info");
  SetRValueObject(result, Rollback_BuildPlayerInfo(player));
}

void F_UseRandomInput(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Kept for F_CreateGame, which passes it to a new sync test, and applied at once to a session
  // that already exists.
  RollbackState.useRandomInput = QVGB(args, 0) ? 1 : 0;
  if (RollbackSession* s = Session()) s->SetRandomInput(RollbackState.useRandomInput != 0);
}
void F_DisplayEvents(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RollbackState.displayEvents = argc > 0 ? (QVGB(args, 0) ? 1 : 0) : 1;
}
void F_SyncOnFrame(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueBool(result, false);
  if (RollbackSessionHolder == nullptr) return;
  RollbackSession* s = Session();
  // Asks for a sync without a new generation. The script sees true only for Ok; every other code,
  // a missing session included, reads as false.
  const ErrorCode code = s != nullptr ? s->SyncOnFrame(false) : ErrorCode::InvalidSession;
  SetRValueBool(result, code == ErrorCode::Ok);
}

}  // namespace

// Drops the mocks of every player; a later sync test starts without them unless they are defined
// again.
void RollbackMockInputs_Clear() { s_MockInputs.clear(); }

// The strings are the names that scripts call, so changing one breaks existing games; a function
// above cannot be reached by a script until it is listed here.
void Rollback_AddBuiltins() {
  Function_Add("rollback_use_manual_start", F_UseManualStart, 0);
  Function_Add("rollback_use_late_join", F_UseLateJoin, 0);
  Function_Add("rollback_chat", F_Chat, 2);
  Function_Add("rollback_use_player_prefs", F_UsePlayerPrefs, 1);
  Function_Add("rollback_set_player_prefs", F_SetPlayerPrefs, 1);
  Function_Add("rollback_get_player_prefs", F_GetPlayerPrefs, 1);
  Function_Add("rollback_define_player", F_DefinePlayer, 1);
  Function_Add("rollback_define_input", F_RollbackDefineInput, 1);
  Function_Add("rollback_define_mock_input", F_DefineMockInput, 1);
  Function_Add("rollback_define_input_frame_delay", F_FrameDelay, 1);
  Function_Add("rollback_define_extra_network_latency", F_ExtraLatency, 1);
  Function_Add("rollback_create_game", F_CreateGame, 1);
  Function_Add("rollback_join_game", F_JoinGame, 1);
  Function_Add("rollback_start_game", F_StartGame, 1);
  Function_Add("rollback_leave_game", F_LeaveGame, 1);
  Function_Add("rollback_get_input", F_GetInput, 1);
  Function_Add("rollback_get_info", F_GetInfo, 1);
  Function_Add("rollback_use_random_input", F_UseRandomInput, 1);
  Function_Add("rollback_display_events", F_DisplayEvents, 1);
  Function_Add("rollback_sync_on_frame", F_SyncOnFrame, 1);
}
