// The rollback state record, input definitions and the sampling of the local
// devices into input bytes.
#include <gtest/gtest.h>

#include "Files/Code/ScriptArray.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_state.h"
#include "support/ConsoleCapture.h"

namespace {

// Checks the reset of the rollback state record and the path from an input definition to packed
// input bytes. A struct or instance describes the inputs and is turned into the global
// InputDefinitions list and RollbackInputSize; sampling then packs the global device records into
// bytes, and ReadInputBits takes fields out again with a bit cursor. Because the device records
// and the window-to-room function are globals too, the fixture puts them back after each test. A
// test that fills InputDefinitions by hand must also set the size and call RollbackInput_Init
// before it samples.
class RollbackInput : public test::RollbackWorld {
 protected:
  void TearDown() override {
    KeyboardState = KeyboardStateRecord{};
    MouseState = MouseStateRecord{};
    MouseWindowX[0] = MouseWindowY[0] = 0;
    RollbackWindowToRoom = saved_;
    RollbackWorld::TearDown();
  }
  // A definition struct: each member a number or an array of values.
  QVObjectBase* Definition(const std::vector<std::pair<const char*, std::vector<RValue>>>& members) {
    // The struct hangs on the fixture's holder_, so the returned pointer stays usable after this
    // helper ends. Each call reuses holder_, so pass the result on before building the next
    // definition.
    QVObjectBase* s = JS_NewEmptyStruct(&holder_);
    for (const auto& [name, values] : members) {
      // One value becomes a plain number and several become an array, which covers both member
      // forms a definition accepts.
      if (values.size() == 1) {
        QVObjectBase::AddRValue(s, name, &values[0], ERV_Default);
        continue;
      }
      RValue array;
      SetRValueUndefined(&array);
      ScriptArray* a = NewResultArray(&array);
      ResizeRValueArray(a, static_cast<int32_t>(values.size()));
      for (size_t k = 0; k < values.size(); ++k) CopyPlainRValue(&a->items[k], &values[k]);
      QVObjectBase::AddRValue(s, name, &array, ERV_Default);
      // Drops the local reference once the struct has the array as a member; the struct is read
      // after this point, so it has to hold the array by itself.
      FreeRValue(&array);
    }
    return s;
  }
  static RValue N(double d) {
    RValue v;
    SetRValueReal(&v, d);
    return v;
  }
  // Keeps list order and duplicates, so comparing the result also checks sorting and repeated
  // constants.
  static std::vector<int32_t> Constants() {
    std::vector<int32_t> out;
    for (const InputDefinition& d : InputDefinitions) out.push_back(d.constant);
    return out;
  }
  RValue holder_;
  // Captured when the fixture is constructed, before a test body can swap the function.
  RollbackWindowToRoomFn saved_ = RollbackWindowToRoom;
};

// Gives the fields values other than their defaults, resets, and then checks two groups: session
// data returns to its defaults, while settings made by scripts and the game's random state keep
// the values given here.
TEST(RollbackStateRecord, StartsAtItsDefaultsAndTheResetKeepsWhatScriptsDefine) {
  RollbackStateRecord r;
  EXPECT_EQ(r.mode, 3u);
  EXPECT_EQ(r.localPlayer, -1);
  EXPECT_EQ(r.frameDelay, -1);
  EXPECT_EQ(r.displayEvents, 1);
  EXPECT_EQ(r.useRandomInput, 1);
  EXPECT_EQ(r.playersPending, 1);
  r.created = r.running = r.connected = r.leaving = r.joinedLate = r.usePlayerPrefs = 1;
  r.playersPending = 0;
  r.startEventSent = 1;
  r.playerCount = 2;
  r.localPlayer = 0;
  r.mode = 1;
  r.currentFrame = 40;
  r.eventId = 1003;
  r.players[0].name = "p";
  r.playerObjects[0] = 100001;
  r.playerPrefs[1].valid = 1;
  r.defaultPrefs.size = 3;
  r.frameDelay = 2;
  r.extraLatency = 30;
  r.playerObject = 4;
  r.playerLayer = "Players";
  r.displayEvents = 0;
  r.useRandomInput = 0;
  r.manualStart = r.lateJoin = 1;
  r.gameRandomState[0] = 9;
  r.gameRandomIndex = 3;
  r.gameRandomSeed = 77;
  r.Reset();
  // A sum of flags is compared with 0, so one flag left at 1 is enough to fail.
  EXPECT_EQ(r.created + r.running + r.connected + r.leaving + r.joinedLate + r.usePlayerPrefs + r.startEventSent, 0);
  // The pending flag was cleared above and its default is 1, so the reset has to set it again.
  EXPECT_EQ(r.playersPending, 1);
  EXPECT_EQ(r.playerCount, 0);
  EXPECT_EQ(r.localPlayer, -1);
  EXPECT_EQ(r.mode, 3u);
  EXPECT_EQ(r.currentFrame, 0);
  EXPECT_EQ(r.eventId, 0);
  EXPECT_TRUE(r.players.empty() && r.playerObjects.empty() && r.playerPrefs.empty());
  EXPECT_EQ(r.defaultPrefs.size, 0u);
  EXPECT_EQ(r.frameDelay, 2);
  EXPECT_EQ(r.extraLatency, 30);
  EXPECT_EQ(r.playerObject, 4);
  EXPECT_EQ(r.playerLayer, "Players");
  // Both default to 1 and were set to 0, so a reset that restored the defaults would give 2 here.
  EXPECT_EQ(r.displayEvents + r.useRandomInput, 0);
  EXPECT_EQ(r.manualStart + r.lateJoin, 2);
  EXPECT_EQ(r.gameRandomState[0], 9u);
  EXPECT_EQ(r.gameRandomIndex, 3u);
  EXPECT_EQ(r.gameRandomSeed, 77u);
}

TEST_F(RollbackInput, NewStructsArePlainObjectsWithTheSharedPrototype) {
  QVObjectBase* s = Rollback_NewStruct();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_kind, OBJECT_KIND_STRUCT);
  EXPECT_STREQ(s->m_class, "Object");
  EXPECT_EQ(s->m_prototype, g_pStructObjectPrototype);
  // A new struct may have no member table at all or an empty one; code that walks m_members has to
  // allow for null.
  EXPECT_TRUE(s->m_members == nullptr || s->m_members->count == 0);
}

// Sizes are bits rounded up to whole bytes: axis, trigger and key need more than 16 bits and so
// take 3 bytes. A repeated constant is reported but stays in the list, a non-numeric value is
// skipped with a report, and exceeding 240 bits leaves an empty list of size 0.
TEST_F(RollbackInput, DefinitionsAreSortedSizedAndReported) {
  RValue text;
  CreateRValueString(&text, "up");
  std::vector<RValue> keys;  // a hundred one-bit fields
  for (int k = 1000; k < 1100; ++k) keys.push_back(N(k));
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::vector<RValue>>> members;
    std::vector<int32_t> constants;
    int32_t size;
    std::vector<std::string> reports;
  } cases[] = {
      {"a key and a list", {{"jump", {N(32)}}, {"left", {N(37), N(65)}}}, {32, 37, 65}, 1, {}},
      {"axis, trigger and key", {{"stick", {N(32785)}}, {"pull", {N(32775)}}, {"fire", {N(70)}}},
       {70, 32775, 32785}, 3, {}},
      {"a constant twice", {{"a", {N(65)}}, {"b", {N(65)}}}, {65, 65}, 1,
       {"Input definition contains constant 65 twice which is not allowed."}},
      {"a string member", {{"bad", {text}}}, {}, 0,
       {"Input definition with label bad is not a real value or array of reals."}},
      {"a string among numbers", {{"mixed", {text, N(32)}}}, {32}, 1,
       {"Input definition with label mixed is not a real value or array of reals."}},
      {"more than 240 bits", {{"x", {N(40960), N(40961), N(40962), N(40963)}}, {"y", {N(32785), N(32786), N(32787),
       N(32788)}}, {"z", {N(32775), N(32776)}}, {"k", keys}},
       {}, 0, {"Input definition needs 244 bits but at most 240 are allowed."}},
  };
  // The cases share the global list, so each expected result also shows that a new definition
  // replaces the previous one.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().clear();
    InputDefinition_Define(Definition(c.members));
    EXPECT_EQ(Constants(), c.constants);
    EXPECT_EQ(RollbackInputSize, c.size);
    EXPECT_EQ(Reports(), c.reports);
  }
  FreeRValue(&text);
}

// The printed total grows in the order the members were added, before rounding to bytes: one bit
// for 'jump', then 2 and 3 for the two keys of 'left'.
TEST_F(RollbackInput, TheConsoleShowsRunningTotalsInMemberOrder) {
  test::ConsoleCapture console;
  InputDefinition_Define(Definition({{"jump", {N(32)}}, {"left", {N(37), N(65)}}}));
  EXPECT_NE(console.Text().find("Pushing 'jump' with keycode '32' to input definition, size 1 bits.\n"
                                "Pushing 'left' with keycode '37' to input definition, size 2 bits.\n"
                                "Pushing 'left' with keycode '65' to input definition, size 3 bits.\n"),
            std::string::npos)
      << console.Text();
}

TEST_F(RollbackInput, TheBuiltinTakesAStructOrAnInstanceAndRefusesOnceAGameExists) {
  CInstance* holder = Make(kPlain);
  QVObjectBase::AddReal(holder, "jump", 32);
  RValue empty, byInstance, result;
  JS_NewEmptyStruct(&empty);
  SetRValueRef(&byInstance, RefKind::Instance, holder->i_id);
  struct Case {
    const char* what;
    RValue* argument;
    uint8_t created;
    std::vector<int32_t> constants;
    std::vector<std::string> reports;
  } cases[] = {
      {"an instance's variables", &byInstance, 0, {32}, {}},
      {"after the game was created", &empty, 1, {32},
       {"rollback_define_input must be called before rollback_create_game and rollback_join_game."}},
      {"an empty struct", &empty, 0, {32}, {"Empty input definition."}},
  };
  // Order matters: the first case installs {32}, and the two refused calls must leave exactly that
  // list in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().clear();
    // The last case sets this back to 0, so its refusal comes from the empty struct and not from
    // an existing game.
    RollbackState.created = c.created;
    F_RollbackDefineInput(&result, nullptr, nullptr, 1, c.argument);
    EXPECT_EQ(Constants(), c.constants);
    EXPECT_EQ(Reports(), c.reports);
  }
}

// Twelve one-bit keys make 12 bits, which round up to 2 bytes.
TEST_F(RollbackInput, TheDefaultsAreTwelveKeysInTwoBytes) {
  InputDefinition_SetDefaults();
  EXPECT_EQ(Constants(), (std::vector<int32_t>{32, 37, 38, 39, 40, 65, 67, 68, 83, 87, 88, 90}));
  EXPECT_EQ(RollbackInputSize, 2);
}

// Fields follow each other from the lowest bit of the first byte, so the first key gives 0x01 and
// the second 0x02. Within a wider field, the highest bit comes first.
TEST_F(RollbackInput, SamplingPacksEachFieldMostSignificantBitFirst) {
  InputDefinitions = {{"space", 32}, {"w", 87}};
  RollbackInputSize = 1;
  RollbackInput_Init(1);
  KeyboardState.down[32] = 1;
  EXPECT_EQ(Rollback_SampleLocalInput()[0], 0x01);
  KeyboardState.down[32] = 0;
  KeyboardState.down[87] = 1;
  EXPECT_EQ(Rollback_SampleLocalInput()[0], 0x02);

  // A stick without a pad, a room x of -5 and a window x past 14 bits.
  RollbackWindowToRoom = [](int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
    *rx = wx - 10;
    *ry = wy;
  };
  const int32_t savedCount = GamepadSlots.count;
  // With no pad slots the stick has no source and must sample as 0. Only EXPECTs stand between
  // here and the restore, so a failed check doesn't skip it.
  GamepadSlots.count = 0;
  MouseWindowX[0] = 5;
  InputDefinitions = {{"stick", 32785}, {"mx", 40960}, {"wx", 40962}};
  // The added 7 rounds up: 9 + 32 + 14 = 55 bits, and 62 / 8 gives 7 bytes.
  RollbackInputSize = (9 + 32 + 14 + 7) / 8;
  RollbackInput_Init(1);
  const uint8_t* bytes = Rollback_SampleLocalInput();
  int32_t cursor = 0;
  const uint32_t stick = ReadInputBits(bytes, 32785, &cursor);
  EXPECT_EQ(stick, 0u);
  // Field value 0 decodes to -1 and not to the centre; the centre would be 250, as 250 / 500 * 2 -
  // 1 = 0.
  EXPECT_EQ(static_cast<float>(stick) / 500.0f * 2.0f - 1.0f, -1.0f);
  // Window x 5 minus 10 gives -5, which must survive as a 32-bit two's complement pattern.
  EXPECT_EQ(static_cast<int32_t>(ReadInputBits(bytes, 40960, &cursor)), -5);
  // 16385 is 2^14 + 1, so the 14-bit field keeps just its low bits and reads 1.
  MouseWindowX[0] = 16385;
  bytes = Rollback_SampleLocalInput();
  // Skips the stick and the room x, 9 + 32 bits; reading 14 more moves the cursor to 55.
  cursor = 41;
  EXPECT_EQ(ReadInputBits(bytes, 40962, &cursor), 1u);
  EXPECT_EQ(cursor, 55);
  GamepadSlots.count = savedCount;
}

TEST_F(RollbackInput, ANineBitFieldHoldsItsHighBitFirst) {
  InputDefinitions = {{"stick", 32785}};
  // The first bit read weighs 2^8 in a nine-bit field, hence 256 rather than 1.
  const uint8_t bytes[2] = {0x01, 0x00};  // bit 0 set: the field's most significant bit
  int32_t cursor = 0;
  EXPECT_EQ(ReadInputBits(bytes, 32785, &cursor), 256u);
  EXPECT_EQ(cursor, 9);
}

}  // namespace
