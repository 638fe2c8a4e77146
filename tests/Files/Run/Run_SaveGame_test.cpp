// Saved games through the builtins and the step: the record's layout, the
// round trip at the start of the next step, the queue's rules, records that
// do not hold, and save files that must not be damaged.
#include "Files/Run/Run_SaveGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Function/Function_Game.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_GameFunctions.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/GameFolders.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace {

// A running room whose saves go into buffers freed at the end.
class SaveGameHarness : public test::StepHarness {
 protected:
  void TearDown() override {
    SaveGame_Reset();
    // A load fills the virtual-key table; the next test's records start without keys.
    VirtualKeys_Free();
    for (int32_t i : buffers_) Buffer_FreeIndex(i);
    test::StepHarness::TearDown();
  }
  int32_t NewBuffer(int32_t size = 1024) {
    const int32_t i = Buffer_Create(size, BUFFER_GROW, 1);
    buffers_.push_back(i);
    return i;
  }

  test::ConsoleCapture console_;
  std::vector<int32_t> buffers_;
};

class SaveGameTest : public SaveGameHarness {
 protected:
  void SetUp() override {
    SaveGameHarness::SetUp();
    room_ = Start({Object("obj_a", {}, {})});
    ASSERT_NE(room_, nullptr);
    LegacyGameValues.score = 7;
    Function_Game_Register();
    Run_GameFunctions_Register();
  }
  void Discard(const char* builtin, std::initializer_list<RValue> args) {
    RValue r = call_.Call(builtin, args);
    FreeRValue(&r);
  }
  // A builtin called with a file name (the name's string freed after).
  void CallNamed(const char* builtin, const char* name) {
    RValue arg = test::StringValue(name);
    RValue r = call_.Call(builtin, {arg});
    FreeRValue(&r);
    FreeRValue(&arg);
  }
  CInstance* First() const { return g_CurrentRoom != nullptr ? g_CurrentRoom->activeInstances : nullptr; }
  static int32_t IntAt(int32_t buffer, int32_t offset) {
    int32_t v = 0;
    std::memcpy(&v, Buffer_GetByIndex(buffer)->data + offset, 4);
    return v;
  }

  test::BuiltinCaller call_;
  CRoom* room_ = nullptr;
};

TEST_F(SaveGameTest, HeaderStartsWithVersionGameIdRoomAndPendingRequest) {
  const int32_t b = NewBuffer();
  Buffer_GetByIndex(b)->Seek(BUFFER_SEEK_START, 8);  // the record goes where the position is
  Discard("game_save_buffer", {test::Real(b)});
  EXPECT_EQ(IntAt(b, 8), 854);
  EXPECT_EQ(IntAt(b, 12), GeneralInfo.gameId);
  EXPECT_EQ(IntAt(b, 16), CurrentEvent.room);
  EXPECT_EQ(IntAt(b, 20), PendingRoomChange);
  EXPECT_EQ(IntAt(b, 28), 7);  // score, after transition_kind
}

TEST_F(SaveGameTest, LoadTakesEffectAtTheStartOfTheNextStep) {
  const int32_t b = NewBuffer();
  First()->i_x = 40.0f;
  Discard("game_save_buffer", {test::Real(b)});
  LegacyGameValues.score = 99;
  First()->i_x = 5.0f;

  Discard("game_load_buffer", {test::Real(b)});
  EXPECT_EQ(LegacyGameValues.score, 99);  // the calling script goes on with the old state
  Steps(1);
  EXPECT_EQ(LegacyGameValues.score, 7);
  ASSERT_NE(First(), nullptr);
  EXPECT_FLOAT_EQ(First()->i_x, 40.0f);
  EXPECT_EQ(First()->i_nextInRoom, nullptr);  // one instance, not the old one beside the new
  EXPECT_NE(Buffer_GetByIndex(b), nullptr);  // a script's buffer is not released
  EXPECT_EQ(SaveGame_LastLoadedVersion(), 854);
}

// The instance's depth as saved: a float no other field of the record holds.
constexpr float kMarkedDepth = 12345.5f;

// Puts v where the record holds the instance's marked depth.
void SetMarkedDepth(IBuffer* copy, int32_t used, float v) {
  for (int32_t at = 0; at + 4 <= used; ++at) {
    float f;
    std::memcpy(&f, copy->data + at, 4);
    if (f == kMarkedDepth) std::memcpy(copy->data + at, &v, 4);
  }
}

// Puts an object index into the instance record of the marked depth (its
// object is 10 fields before the depth).
void SetMarkedObject(IBuffer* copy, int32_t used, int32_t object) {
  for (int32_t at = 40; at + 4 <= used; ++at) {
    float f;
    std::memcpy(&f, copy->data + at, 4);
    if (f == kMarkedDepth) std::memcpy(copy->data + at - 40, &object, 4);
  }
}

// A record that does not hold changes nothing and says why. A value no field
// can take (a depth that names no layer) is damage like a cut.
TEST_F(SaveGameTest, BrokenRecordsChangeNothingAndAreReported) {
  struct Case {
    const char* what;
    void (*spoil)(IBuffer* copy, int32_t used);
    const char* message;
  };
  const Case cases[] = {
      {"other version", [](IBuffer* c, int32_t) { std::memset(c->data, 0, 4); }, "save version 0, expected 854"},
      // The last 8 bytes are the (empty) virtual-key block; 4 more cut the rooms.
      {"cut in the rooms", [](IBuffer* c, int32_t used) { c->Resize(used - 12); }, "damaged or cut short"},
      {"cut in the header", [](IBuffer* c, int32_t) { c->Resize(10); }, "Game load failed"},
      {"depth NaN", [](IBuffer* c, int32_t used) { SetMarkedDepth(c, used, std::nanf("")); }, "damaged or cut short"},
      {"depth 1.9e34", [](IBuffer* c, int32_t used) { SetMarkedDepth(c, used, 1.9e34f); }, "damaged or cut short"},
      {"depth -3e9", [](IBuffer* c, int32_t used) { SetMarkedDepth(c, used, -3e9f); }, "damaged or cut short"},
      {"depth infinite",
       [](IBuffer* c, int32_t used) { SetMarkedDepth(c, used, std::numeric_limits<float>::infinity()); },
       "damaged or cut short"},
      // The header's current room: none of the game's rooms.
      {"room 7", [](IBuffer* c, int32_t) { std::memcpy(c->data + 8, "\x07\0\0\0", 4); },
       "the saved room 7 is not one of this game's rooms"},
      {"instance of an unknown object", [](IBuffer* c, int32_t used) { SetMarkedObject(c, used, 9999); },
       "damaged or cut short"},
  };
  const int32_t saved = NewBuffer();
  First()->i_x = 40.0f;
  First()->i_depth = kMarkedDepth;
  Discard("game_save_buffer", {test::Real(saved)});
  const int32_t used = Buffer_GetByIndex(saved)->position;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t copy = NewBuffer(used);
    std::memcpy(Buffer_GetByIndex(copy)->data, Buffer_GetByIndex(saved)->data, used);
    c.spoil(Buffer_GetByIndex(copy), used);
    LegacyGameValues.score = 99;
    First()->i_x = 5.0f;
    CInstance* before = First();
    console_.Clear();
    ASSERT_TRUE(QueueGameLoad(copy));
    EXPECT_FALSE(PerformQueuedGameLoad());
    EXPECT_EQ(LegacyGameValues.score, 99);
    EXPECT_EQ(First(), before);
    EXPECT_FLOAT_EQ(First()->i_x, 5.0f);
    EXPECT_NE(console_.All().find(c.message), std::string::npos) << console_.All();
  }
}

// View values set beyond what the record's integers hold save saturated (NaN
// as 0), so saving never converts a float out of range; they load back as such.
// Two instances of one room saved under one id (an edited record) would
// leave the id map naming one of them after it is gone: refused like damage.
class SaveGameTwoInstancesTest : public SaveGameHarness {
 protected:
  void SetUp() override {
    SaveGameHarness::SetUp();
    ASSERT_NE(Start({Object("obj_a", {}, {}), Object("obj_b", {}, {})}), nullptr);
    Run_GameFunctions_Register();
  }
};

TEST_F(SaveGameTwoInstancesTest, TwoInstancesOfOneIdAreRefused) {
  constexpr float kSecondDepth = 23456.5f;
  CInstance* first = g_CurrentRoom->activeInstances;
  ASSERT_NE(first, nullptr);
  CInstance* second = first->i_nextInRoom;
  ASSERT_NE(second, nullptr);
  first->i_depth = kMarkedDepth;
  second->i_depth = kSecondDepth;
  const int32_t b = NewBuffer(4096);
  ASSERT_TRUE(SaveGameState(b));
  IBuffer* record = Buffer_GetByIndex(b);
  // Each instance's id is 12 fields before its depth.
  int32_t firstAt = -1, secondAt = -1;
  for (int32_t at = 48; at + 4 <= record->position; ++at) {
    float f;
    std::memcpy(&f, record->data + at, 4);
    if (f == kMarkedDepth) firstAt = at - 48;
    if (f == kSecondDepth) secondAt = at - 48;
  }
  ASSERT_GE(firstAt, 0);
  ASSERT_GE(secondAt, 0);
  std::memcpy(record->data + secondAt, record->data + firstAt, 4);
  first->i_x = 5.0f;
  ASSERT_TRUE(QueueGameLoad(b));
  EXPECT_FALSE(PerformQueuedGameLoad());
  EXPECT_EQ(g_CurrentRoom->activeInstances, first);
  EXPECT_FLOAT_EQ(first->i_x, 5.0f);
  EXPECT_NE(console_.All().find("damaged or cut short"), std::string::npos) << console_.All();
}

TEST_F(SaveGameTest, ViewValuesBeyondTheIntegerRangeSaveSaturated) {
  if (room_->views[0] == nullptr) room_->views[0] = new RoomView();
  RoomView* v = room_->views[0];
  v->viewX = 3e9f;
  v->viewY = -1e30f;
  v->viewWidth = std::nanf("");
  v->viewHeight = 2147483520.0f;
  const int32_t b = NewBuffer();
  Discard("game_save_buffer", {test::Real(b)});
  Discard("game_load_buffer", {test::Real(b)});
  Steps(1);
  ASSERT_NE(g_CurrentRoom, nullptr);
  const RoomView* loaded = g_CurrentRoom->views[0];
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->viewX, static_cast<float>(INT32_MAX));
  EXPECT_EQ(loaded->viewY, static_cast<float>(INT32_MIN));
  EXPECT_EQ(loaded->viewWidth, 0.0f);
  EXPECT_EQ(loaded->viewHeight, 2147483520.0f);
}

TEST_F(SaveGameTest, QueueRules) {
  const int32_t a = NewBuffer(), b = NewBuffer();
  Discard("game_save_buffer", {test::Real(a)});
  // Twice in one step: the second buffer only, no warning.
  console_.Clear();
  EXPECT_TRUE(QueueGameLoad(b));
  EXPECT_TRUE(QueueGameLoad(a));
  EXPECT_EQ(console_.All(), "");
  EXPECT_TRUE(PerformQueuedGameLoad());
  EXPECT_FALSE(PerformQueuedGameLoad());  // nothing queued any more

  console_.Clear();
  EXPECT_FALSE(QueueGameLoad(12345));
  EXPECT_NE(console_.All().find("WARNING: No buffer available for 12345\n"), std::string::npos);

  console_.Clear();
  CallNamed("game_load", "missing.sav");
  EXPECT_NE(console_.All().find("WARNING: Game load failed, missing.sav not found\n"), std::string::npos);
  EXPECT_FALSE(PerformQueuedGameLoad());
}

// The queue holds the index and serial: a buffer deleted before the step is
// reported, never read after it was freed, nor is a saved game the script
// put into another buffer that took the index.
TEST_F(SaveGameTest, BufferDeletedBeforeTheStepIsReportedNotRead) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    console_.Clear();
    LegacyGameValues.score = 5;
    const int32_t b = Buffer_Create(1024, BUFFER_GROW, 1);
    Discard("game_save_buffer", {test::Real(b)});
    Discard("game_load_buffer", {test::Real(b)});
    Buffer_FreeIndex(b);
    if (replaced) {
      ASSERT_EQ(Buffer_Create(1024, BUFFER_GROW, 1), b);
      Discard("game_save_buffer", {test::Real(b)});
    }
    LegacyGameValues.score = 99;
    Steps(1);
    EXPECT_EQ(LegacyGameValues.score, 99);
    EXPECT_NE(console_.All().find("its buffer was deleted"), std::string::npos);
    Buffer_FreeIndex(b);
  }
}

TEST_F(SaveGameTest, PhysicsRoomRefusesAndWritesNothing) {
  const int32_t b = NewBuffer();
  int world = 0;
  room_->physicsWorld = &world;
  test::BuiltinCaller call;  // collects the errors reported from here on
  RValue r = call.Call("game_save_buffer", {test::Real(b)});
  FreeRValue(&r);
  room_->physicsWorld = nullptr;
  EXPECT_EQ(call.TakeErrors(), "ERROR: game_save unavailable for rooms using physics");
  EXPECT_EQ(Buffer_GetByIndex(b)->position, 0);
}

class SaveGameFileTest : public SaveGameTest {
 protected:
  test::ScratchGameFolders folders_;
};

TEST_F(SaveGameFileTest, SaveWritesOnlyTheUsedBytesAndLoadsBack) {
  First()->i_x = 40.0f;
  CallNamed("game_save", "slot.sav");
  const auto file = folders_.save / "slot.sav";
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto size = std::filesystem::file_size(file);
  EXPECT_GT(size, 100u);
  EXPECT_LT(size, 0x20000u);
  EXPECT_FALSE(std::filesystem::exists(folders_.save / "slot.sav.tmp"));

  // A script's buffer queued first is replaced by the game_load.
  LegacyGameValues.score = 50;
  const int32_t queued = NewBuffer();
  Discard("game_save_buffer", {test::Real(queued)});
  Discard("game_load_buffer", {test::Real(queued)});
  LegacyGameValues.score = 1;
  First()->i_x = 0.0f;
  CallNamed("game_load", "slot.sav");
  console_.Clear();
  CallNamed("game_load", "slot.sav");
  EXPECT_NE(console_.All().find("WARNING: Load game being ignored due to load game already queued\n"),
            std::string::npos);
  const int32_t other = NewBuffer();
  EXPECT_FALSE(QueueGameLoad(other));  // a game_load is waiting
  Steps(1);
  EXPECT_EQ(LegacyGameValues.score, 7);
  EXPECT_FLOAT_EQ(First()->i_x, 40.0f);
}

// The buffer game_load reads the file into is in the script's table until
// the load: the script may delete it and a buffer of its own take the index.
// The load then reads nothing and leaves the script's buffer alone.
TEST_F(SaveGameFileTest, ABufferThatTookTheLoadsIndexIsTheScriptsOwn) {
  CallNamed("game_save", "slot.sav");
  const int32_t next = Buffer_ReserveIndex();
  Buffer_FreeIndex(next);
  CallNamed("game_load", "slot.sav");
  ASSERT_TRUE(buffer_delete(next));
  const int32_t mine = NewBuffer(16);
  ASSERT_EQ(mine, next);
  Buffer_GetByIndex(mine)->data[0] = 42;
  LegacyGameValues.score = 99;
  Steps(1);
  EXPECT_EQ(LegacyGameValues.score, 99);
  EXPECT_NE(console_.All().find("its buffer was deleted"), std::string::npos);
  ASSERT_NE(Buffer_GetByIndex(mine), nullptr);
  EXPECT_EQ(Buffer_GetByIndex(mine)->data[0], 42);
}

TEST_F(SaveGameFileTest, FailedWriteKeepsTheOldSave) {
  CallNamed("game_save", "slot.sav");
  const auto file = folders_.save / "slot.sav";
  const auto good = std::filesystem::file_size(file);
  // The temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directory(folders_.save / "slot.sav.tmp");
  LegacyGameValues.score = 3;
  console_.Clear();
  EXPECT_FALSE(GameSave("slot.sav"));
  EXPECT_NE(console_.All().find("ERROR: game_save could not write slot.sav\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(file), good);
  ASSERT_TRUE(GameLoad("slot.sav"));
  EXPECT_TRUE(PerformQueuedGameLoad());
  EXPECT_EQ(LegacyGameValues.score, 7);
}

}  // namespace

// Depths at the ends of the integer range, as a game reaches them: a depth
// set past the range (held saturated), a creation depth that wraps to the
// top integer (held as its float, 2^31), the bottom integer; a depth set but
// not yet applied when the game saves. Each saves as a record the load takes.
TEST_F(SaveGameTest, DepthsAtTheEndsOfTheIntegerRangeLoadBack) {
  const auto savedLastId = GeneralInfo.lastInstanceId;
  GeneralInfo.lastInstanceId = 100100;  // past the placed instance
  Discard("instance_create_depth", {test::Real(0), test::Real(0), test::Real(-2147483649.0), test::Real(0)});
  Discard("instance_create_depth", {test::Real(0), test::Real(0), test::Real(-2147483648.0), test::Real(0)});
  Discard("instance_create_depth", {test::Real(0), test::Real(0), test::Real(2147483647.0), test::Real(0)});
  Steps(1);
  std::multiset<float> made;
  for (CInstance* i = First()->i_nextInRoom; i != nullptr; i = i->i_nextInRoom) made.insert(i->i_depth);
  EXPECT_EQ(made, (std::multiset<float>{-2147483648.0f, 2147483648.0f, 2147483648.0f}));
  // Set on the placed instance by the depth variable and not yet applied
  // when saved: it loads on its saved layer, at that layer's depth 0.
  const float pending[] = {0.0f, -3e9f, 3e9f, std::numeric_limits<float>::infinity(), std::nanf("")};
  for (float set : pending) {
    SCOPED_TRACE(set);
    First()->i_depth = set;
    std::multiset<float> before;
    for (CInstance* i = First()->i_nextInRoom; i != nullptr; i = i->i_nextInRoom) before.insert(i->i_depth);
    before.insert(0.0f);
    const int32_t b = NewBuffer();
    Discard("game_save_buffer", {test::Real(b)});
    console_.Clear();
    Discard("game_load_buffer", {test::Real(b)});
    Steps(1);
    EXPECT_EQ(console_.All().find("Game load failed"), std::string::npos) << console_.All();
    std::multiset<float> after;
    for (CInstance* i = First(); i != nullptr; i = i->i_nextInRoom) after.insert(i->i_depth);
    EXPECT_EQ(after, before);
  }
  GeneralInfo.lastInstanceId = savedLastId;
}
