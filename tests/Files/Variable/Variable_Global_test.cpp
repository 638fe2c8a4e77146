/*
 * Checks the built-in variables that BuiltinVariable_Init registers, mostly the global ones, by
 * reading and writing them by name as a script would. The fixture's helpers turn a name into an
 * id, go through BuiltinVariable_Get or BuiltinVariable_Set and unpack the result, while tests
 * also look at the engine records behind the variables. The room, its views, the input records and
 * the argument list are shared engine state, which SetUp points at test data and TearDown detaches
 * again. Events are caught by a recording runner instead of being run. The folder functions are
 * tested at the end without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Cameras.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Views.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Global.h"
#include "Files/Variable/Variable_Instance.h"
#include "Platform/FrameClock.h"
#include "support/InstanceWorld.h"
#include "support/VarsTestSupport.h"
#include "support/StateGuard.h"

namespace {

// One recorded event. Instances are kept as ids, not pointers, and other is 0 when the event had
// none.
struct EventCall {
  int32_t self;
  int32_t other;
  int32_t type;
  int32_t number;
};
// Global because the runner is a plain function with no place for a test's own data. SetUp clears
// it, and a test clears it again between steps.
std::vector<EventCall> g_events;

void RecordEvent(CInstance* self, CInstance* other, int32_t, int32_t type, int32_t number) {
  g_events.push_back({self->i_id, other != nullptr ? other->i_id : 0, type, number});
}

class GlobalVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuiltinVariable_Init();
    world_.Object(0, "obj_hero");
    for (RoomView& v : views_) v = RoomView{};
    // The room borrows these views from the fixture. They are declared after world_ and so
    // destroyed before it, which is why TearDown takes the pointers out again.
    for (int i = 0; i < 8; ++i) world_.room.views[i] = &views_[i];
    g_events.clear();
    Event_SetRunner(RecordEvent);
    state_.ResetAll();
  }
  void TearDown() override {
    Event_SetRunner(nullptr);
    g_ArgumentCount = 0;
    // The arguments point at an array on a test's stack, which is gone by now.
    g_Arguments = nullptr;
    // Runs before the record is overwritten; the other way round it would find a blank record and
    // have nothing to release.
    LegacyGameValues_Free();
    LegacyGameValues = LegacyGameValuesRecord{};
    KeyboardState = KeyboardStateRecord{};
    MouseState = MouseStateRecord{};
    for (int i = 0; i < 8; ++i) world_.room.views[i] = nullptr;
    BuiltinVariable_Free();
  }

  // An unknown name fails the test but still returns -1. The table refuses that id, so the test
  // goes on and reports the name.
  int32_t Id(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Leaves success or failure in ok_, which the next call overwrites, so check it right after. The
  // caller owns the result and has to free it if it holds a string, as Text does.
  RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE, CInstance* self = nullptr) {
    RValue out;
    ok_ = BuiltinVariable_Get(self, Id(name), index, &out);
    return out;
  }
  double Real(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    const RValue out = Get(name, index);
    EXPECT_TRUE(ok_) << name;
    EXPECT_EQ(out.kind, VALUE_REAL) << name;
    return out.val;
  }
  // Copies the characters out before freeing the value, since the string may go away with it.
  std::string Text(const char* name) {
    RValue out = Get(name);
    EXPECT_EQ(out.kind, VALUE_STRING) << name;
    std::string text = out.kind == VALUE_STRING ? out.pRefString->Text() : "";
    FreeRValue(&out);
    return text;
  }
  bool Set(const char* name, RValue v, int32_t index = ARRAY_INDEX_NONE) {
    const bool ok = BuiltinVariable_Set(nullptr, Id(name), index, &v);
    // The caller's value is released straight after the call, so a setter that keeps a string
    // needs its own hold on it. The later reads of captions depend on that.
    FreeRValue(&v);
    return ok;
  }
  bool Set(const char* name, double d, int32_t index = ARRAY_INDEX_NONE) {
    return Set(name, objtest::Number(d), index);
  }

  test::InstanceWorld world_;
  varstest::Errors errors_;
  RoomView views_[8];
  test::StateGuard state_;
  bool ok_ = false;
};

// Ids are positions in registration order, so a variable inserted in the middle shifts all those
// after it. For example, argument0 is 95 and argument15 is 95 + 15 = 110, and the last id, 207,
// gives a count of 208.
TEST_F(GlobalVariablesTest, RegisteredAfterTheInstanceVariablesInOrder) {
  ASSERT_EQ(INSTANCE_VARIABLE_COUNT, 93);
  EXPECT_EQ(g_BuiltinVariableFirstGlobal, 93);
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"argument_relative", 93}, {"argument", 94},
      {"argument0", 95},         {"argument15", 110},
      {"argument_count", 111},   {"room", 118},
      {"instance_id", 135},      {"view_camera", 159},
      {"keyboard_string", 167},  {"audio_bus_main", 193},
      {"os_type", 194},          {"rollback_current_frame", 200},
      {"wallpaper_config", 206}, {"wallpaper_subscription_data", 207},
  };
  for (const auto& c : cases) EXPECT_EQ(BuiltinVariable_Find(c.name), c.id) << c.name;
  EXPECT_EQ(g_BuiltinVariableCount, 208);
  // Read-only ones refuse writes through the table.
  for (const char* name : {"argument_count", "instance_count", "fps", "os_type", "rollback_game_running"}) {
    EXPECT_EQ(g_BuiltinVariables[Id(name)].settable, 0) << name;
  }
  for (const char* name : {"argument", "argument7", "room_speed", "keyboard_string", "error_last"}) {
    EXPECT_EQ(g_BuiltinVariables[Id(name)].settable, 1) << name;
  }
}

TEST_F(GlobalVariablesTest, ArgumentsReadOnlyWhatTheCallPassed) {
  // Four slots, but the call is said to pass three: the last one is a sentinel that no access may
  // reach.
  RValue args[4];
  args[0].kind = VALUE_ARRAY;
  args[0].flags = 0;
  args[0].pArray = AllocScriptArray();
  for (int i = 0; i < 3; ++i) {
    RValue element = objtest::Number(10 + i);
    SetVariableArrayElement(&args[0], &element, nullptr, i);
  }
  args[1] = objtest::Number(7);
  args[2] = objtest::String("two");
  args[3] = objtest::Number(-99);  // beyond the call's arguments
  g_Arguments = args;
  g_ArgumentCount = 3;

  EXPECT_EQ(Real("argument_count"), 3);
  EXPECT_EQ(Real("argument0", 2), 12);  // element of an array argument
  EXPECT_EQ(Real("argument1"), 7);
  EXPECT_EQ(Text("argument2"), "two");
  // A named argument beyond the count reads as undefined and succeeds, while the indexed form
  // below fails with an error. Writes are stricter: both forms are refused.
  EXPECT_EQ(Get("argument3").kind, VALUE_UNDEFINED);
  EXPECT_TRUE(ok_);
  EXPECT_EQ(Real("argument", 1), 7);
  EXPECT_EQ(errors_.Take(), "");

  Get("argument", 3);
  EXPECT_FALSE(ok_);
  Get("argument", -1);
  EXPECT_FALSE(ok_);
  EXPECT_EQ(errors_.Take(),
            "illegal access of argument, argument is not provided to script|"
            "illegal access of argument, argument is not provided to script");

  // Writes past the call's slots are refused and touch nothing.
  EXPECT_FALSE(Set("argument", 5.0, 3));
  EXPECT_FALSE(Set("argument3", 5.0));
  EXPECT_EQ(errors_.Take(),
            "illegal access of argument, argument is not provided to script|"
            "illegal access of argument, argument is not provided to script");
  EXPECT_EQ(args[3].val, -99);

  EXPECT_TRUE(Set("argument", 8.0, 1));
  EXPECT_EQ(args[1].val, 8);
  // Index 20 goes to slot 0 and replaces the array there with a plain 4. Index 3 was refused above
  // because it is a valid slot number that this call didn't fill.
  EXPECT_TRUE(Set("argument", 4.0, 20));  // above 15 selects slot 0
  EXPECT_EQ(args[0].kind, VALUE_REAL);
  EXPECT_EQ(args[0].val, 4);
  EXPECT_TRUE(Set("argument2", 6.0, 0));  // index 0 of a string argument turns it into an array
  EXPECT_EQ(errors_.Take(), "");
  // The slots own their string and array values. The engine's pointer to them is dropped later, in
  // TearDown.
  for (RValue& a : args) FreeRValue(&a);
}

// The limit is one, not zero: 0.5 is refused as well as -3, and the old 30 stays. Accepted rates
// keep their fraction, so 59.94 isn't rounded.
TEST_F(GlobalVariablesTest, RoomSpeedRefusesRatesBelowOne) {
  g_GameSpeed.store(30.0);
  EXPECT_FALSE(Set("room_speed", 0.5));
  EXPECT_EQ(errors_.Take(), "Trying to set the room speed to a value <= 0.");
  EXPECT_EQ(Real("room_speed"), 30);
  EXPECT_TRUE(Set("room_speed", 59.94));
  EXPECT_DOUBLE_EQ(g_GameSpeed.load(), 59.94);
  EXPECT_DOUBLE_EQ(Real("room_speed"), 59.94);
  EXPECT_FALSE(Set("room_speed", -3));
  EXPECT_EQ(errors_.Take(), "Trying to set the room speed to a value <= 0.");
}

TEST_F(GlobalVariablesTest, ViewsOutsideZeroToSevenMeanViewZero) {
  EXPECT_TRUE(Set("view_xview", 12.5, 9));
  EXPECT_EQ(views_[0].viewX, 12.5f);
  EXPECT_EQ(Real("view_xview", 9), 12.5);
  EXPECT_EQ(Real("view_xview", 0), 12.5);
  // Port sizes are whole numbers and lose the fraction, 640.9 becoming 640, while the view
  // position above keeps its 12.5.
  EXPECT_TRUE(Set("view_wport", 640.9, 3));
  EXPECT_EQ(views_[3].portWidth, 640);
  EXPECT_TRUE(Set("view_visible", 0.9, 2));  // truncates to 0: not visible
  EXPECT_EQ(views_[2].visible, 0);
  EXPECT_TRUE(Set("view_visible", 1.2, 2));
  EXPECT_EQ(views_[2].visible, 1);

  // Without a room, the position and the width read as -1 and the camera as 0. A write still
  // reports success but changes no view.
  g_CurrentRoom = nullptr;
  EXPECT_EQ(Real("view_xview", 0), -1);
  EXPECT_EQ(Real("room_width"), -1);
  EXPECT_EQ(Real("view_camera", 0), 0);
  EXPECT_TRUE(Set("view_xview", 99.0, 0));
  EXPECT_EQ(views_[0].viewX, 12.5f);
  g_CurrentRoom = &world_.room;
}

TEST_F(GlobalVariablesTest, KeyboardStringKeepsAtMost1024CodePoints) {
  std::string longText;
  for (int i = 0; i < 2000; ++i) longText += static_cast<char>('a' + i % 26);
  EXPECT_TRUE(Set("keyboard_string", objtest::String(longText.c_str())));
  // The text is cut, not refused: the first 1024 of the 2000 characters are kept, and a zero
  // follows them at index 1024.
  EXPECT_EQ(Text("keyboard_string"), longText.substr(0, 1024));
  EXPECT_EQ(KeyboardState.inputTextLength, 1024);
  EXPECT_EQ(KeyboardState.inputText[1023], 'a' + 1023 % 26);
  EXPECT_EQ(KeyboardState.inputText[1024], 0);

  // Ten bytes but four code points. The length counts code points, so the euro sign, which starts
  // at byte 3, is at index 2.
  const char* accented = "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x98\x80";  // e-acute, t, euro, emoji
  EXPECT_TRUE(Set("keyboard_string", objtest::String(accented)));
  EXPECT_EQ(KeyboardState.inputTextLength, 4);
  EXPECT_EQ(KeyboardState.text[2], 0x20AC);
  EXPECT_EQ(Text("keyboard_string"), accented);

  EXPECT_TRUE(Set("keyboard_string", 5.0));  // not a string: emptied
  EXPECT_EQ(Text("keyboard_string"), "");
  EXPECT_EQ(KeyboardState.inputTextLength, 0);

  // Just the first code point is kept, so the "!" is dropped, and both copies of the last
  // character are updated.
  EXPECT_TRUE(Set("keyboard_lastchar", objtest::String("\xE2\x82\xAC!")));
  EXPECT_EQ(KeyboardState.lastChar, 0x20AC);
  EXPECT_EQ(KeyboardState.inputLastChar, 0x20AC);
  EXPECT_EQ(Text("keyboard_lastchar"), "\xE2\x82\xAC");
}

// A value out of range is ignored, yet the write returns true. The rows depend on their order: 6
// and 0 are expected to leave the 3 written before them, and 256 and -1 the 255.
TEST_F(GlobalVariablesTest, InputSettersKeepOnlyValuesInRange) {
  const struct {
    const char* name;
    double value;
    int32_t expected;
  } cases[] = {
      {"mouse_lastbutton", 3, 3}, {"mouse_lastbutton", 6, 3}, {"mouse_lastbutton", 0, 3}, {"mouse_button", 5, 5},
      {"mouse_button", 9, 5},     {"keyboard_key", 255, 255}, {"keyboard_key", 256, 255}, {"keyboard_key", -1, 255},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Set(c.name, c.value)) << c.name;
    EXPECT_EQ(Real(c.name), c.expected) << c.name << " = " << c.value;
  }
  // Set beforehand to show a side effect: writing keyboard_lastkey clears inputKey. The 300 also
  // shows that this variable doesn't have keyboard_key's upper limit of 255.
  KeyboardState.inputKey = 40;
  EXPECT_TRUE(Set("keyboard_lastkey", 300));
  EXPECT_EQ(KeyboardState.lastKey, 300);
  EXPECT_EQ(KeyboardState.inputLastKey, 300);
  EXPECT_EQ(KeyboardState.inputKey, 0);
}

// The event belongs to the crossing from above zero to zero or below, not to the value itself.
// Going from 1 to 0 runs it for the two live instances and passes over the destroyed one.
TEST_F(GlobalVariablesTest, LosingTheLastLifeRunsTheEventOncePerLiveInstance) {
  world_.Instance(100001, 0);
  CInstance* destroyed = world_.Instance(100002, 0);
  destroyed->i_flags |= INSTANCE_DESTROYED;
  world_.Instance(100003, 0);

  EXPECT_TRUE(Set("lives", 1.0));
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(Set("lives", 0.0));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].self, 100001);
  // Each instance gets the event with itself as other.
  EXPECT_EQ(g_events[0].other, 100001);
  EXPECT_EQ(g_events[0].type, EVENT_OTHER);
  EXPECT_EQ(g_events[0].number, 6);
  EXPECT_EQ(g_events[1].self, 100003);

  g_events.clear();
  EXPECT_TRUE(Set("lives", -1.0));  // already out of lives: no crossing
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(Real("lives"), -1);

  // Health follows the same rule with event number 9 instead of 6. The 0.5 counts as above zero,
  // so the value isn't truncated before the comparison.
  EXPECT_TRUE(Set("health", 0.5));
  EXPECT_TRUE(Set("health", 0.0));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].number, 9);

  g_events.clear();
  EXPECT_TRUE(Set("lives", 2.0));
  // The same crossing, from 2 to 0, runs nothing while a room change is waiting. The value is put
  // back below so later tests don't see a pending change.
  PendingRoomChange = 3;
  EXPECT_TRUE(Set("lives", 0.0));  // a room change is pending
  EXPECT_TRUE(g_events.empty());
  PendingRoomChange = kRoomChangeNone;
}

// Indexes run from 0 to the count less one. Outside that the result is still an instance
// reference, holding -4, and not an error.
TEST_F(GlobalVariablesTest, InstanceIdIndexesTheActiveList) {
  for (int32_t id : {100010, 100011, 100012}) world_.Instance(id, 0);
  EXPECT_EQ(Real("instance_count"), 3);
  const struct {
    int32_t index;
    int32_t id;
  } cases[] = {{0, 100010}, {2, 100012}, {3, -4}, {5, -4}, {-1, -4}};
  for (const auto& c : cases) {
    const RValue out = Get("instance_id", c.index);
    EXPECT_EQ(out.kind, VALUE_REF);
    EXPECT_EQ(RefTypeOf(&out), RefKind::Instance);
    EXPECT_EQ(RefIndexOf(&out), c.id) << c.index;
  }
}

TEST_F(GlobalVariablesTest, CaptionsAndErrorTextKeepTheGivenString) {
  EXPECT_EQ(Text("caption_score"), "");
  EXPECT_TRUE(Set("caption_score", objtest::String("Points: ")));
  EXPECT_TRUE(Set("caption_score", objtest::String("Score: ")));  // the old one is released
  EXPECT_EQ(Text("caption_score"), "Score: ");
  EXPECT_TRUE(Set("caption_score", 1.0));
  EXPECT_EQ(Text("caption_score"), "");
  // Two different roundings: show_score truncates, so 0.9 becomes 0, while error_occurred turns
  // true from 0.5 upwards. Writing show_score also marks it as set, even when the value stored is
  // 0.
  EXPECT_TRUE(Set("show_score", 0.9));
  EXPECT_EQ(Real("show_score"), 0);
  EXPECT_EQ(LegacyGameValues.showScoreSet, 1);

  EXPECT_TRUE(Set("error_occurred", 0.5));
  EXPECT_EQ(Real("error_occurred"), 1);
  EXPECT_TRUE(Set("error_occurred", 0.4));
  EXPECT_EQ(Real("error_occurred"), 0);
}

// Writes are accepted and report success, but reading back gives 0 whatever was written.
TEST_F(GlobalVariablesTest, TransitionKindAlwaysEndsAtZero) {
  EXPECT_TRUE(Set("transition_kind", 4.0));
  EXPECT_EQ(Real("transition_kind"), 0);
  EXPECT_TRUE(Set("transition_steps", 10.0));
  EXPECT_EQ(Real("transition_steps"), 0);
}

TEST_F(GlobalVariablesTest, ConstantsAndClock) {
  EXPECT_TRUE(std::isnan(Real("NaN")));
  EXPECT_TRUE(std::isinf(Real("infinity")));
  RValue p = Get("pointer_invalid");
  EXPECT_EQ(p.kind, VALUE_PTR);
  EXPECT_EQ(p.v64, -1);
  EXPECT_EQ(Get("undefined").kind, VALUE_UNDEFINED);
  const double now = Real("current_time");
  // The clock reads as a whole number, without a fraction.
  EXPECT_EQ(now, std::floor(now));
  // Months count from 1, unlike tm_mon in the C library, which starts at 0.
  EXPECT_GE(Real("current_month"), 1);
  EXPECT_LE(Real("current_month"), 12);
}

// One window position, (100, 50), is read along three routes: through the GUI matrix for an
// instance on the UI layer, through the view for others or for no instance, and unchanged when
// there is no room.
TEST_F(GlobalVariablesTest, MousePositionFollowsTheSelfsLayerAndTheViews) {
  MouseWindowX[0] = 100;
  MouseWindowY[0] = 50;
  CInstance* onUi = world_.Instance(100020, 0);
  onUi->i_flags |= INSTANCE_ON_LAYER_KIND4;
  CInstance* inRoom = world_.Instance(100021, 0);
  float saved[4][4];
  memcpy(saved, g_WindowToGUIMatrix, sizeof(saved));
  // Gives 100 * 0.5 + 3 = 53 across and 50 * 0.5 + 4 = 29 down. The matrix is global, hence the
  // copy saved above.
  g_WindowToGUIMatrix[0][0] = 0.5f;  // GUI is half the window's size, shifted by (3, 4)
  g_WindowToGUIMatrix[1][1] = 0.5f;
  g_WindowToGUIMatrix[3][0] = 3;
  g_WindowToGUIMatrix[3][1] = 4;
  world_.room.viewsEnabled = 1;
  views_[0] = RoomView{};
  views_[0].visible = 1;
  // Through the view the position becomes 1000 + 100 / 200 * 400 = 1200 across and 2000 + 50 / 150
  // * 300 = 2100 down.
  views_[0].viewX = 1000;
  views_[0].viewY = 2000;
  views_[0].viewWidth = 400;
  views_[0].viewHeight = 300;
  views_[0].portWidth = 200;
  views_[0].portHeight = 150;
  // The view as drawn: its snapshot, and the camera it was drawn through.
  CCamera* camera = Camera_CreateFromRoomView(&views_[0]);
  ASSERT_NE(camera, nullptr);
  views_[0].cameraId = camera->id;
  // Comes after the view has been filled in and given its camera, since the snapshot stands for
  // the view as it was drawn.
  Views_TakeSnapshots(&world_.room, 200, 150);

  const struct {
    CInstance* self;
    bool room;
    double x, y;
  } cases[] = {
      {onUi, true, 53, 29},  // through the window-to-GUI matrix
      {inRoom, true, 1200, 2100},  // through view 0: port 200x150 shows 400x300
      {nullptr, true, 1200, 2100},
      {inRoom, false, 100, 50},  // no room: the window position
  };
  for (const auto& c : cases) {
    g_CurrentRoom = c.room ? &world_.room : nullptr;
    RValue x = Get("mouse_x", ARRAY_INDEX_NONE, c.self);
    RValue y = Get("mouse_y", ARRAY_INDEX_NONE, c.self);
    EXPECT_EQ(x.val, c.x);
    EXPECT_EQ(y.val, c.y);
  }
  g_CurrentRoom = &world_.room;
  memcpy(g_WindowToGUIMatrix, saved, sizeof(saved));
  MouseWindowX[0] = MouseWindowY[0] = 0;
  Views_Clear();
  Camera_Destroy(camera->id);
}

TEST_F(GlobalVariablesTest, RoomRecordVariables) {
  EXPECT_TRUE(Set("room_caption", objtest::String("Level 1")));
  EXPECT_EQ(Text("room_caption"), "Level 1");
  EXPECT_TRUE(Set("room_caption", 3.0));  // not a string: no caption
  EXPECT_EQ(world_.room.caption, nullptr);
  EXPECT_EQ(Text("room_caption"), "");
  // Room_SetCaption and the room_caption variable share the same record, so a change through one
  // shows in the other.
  Room_SetCaption("Level 2");
  EXPECT_EQ(Text("room_caption"), "Level 2");
  Room_SetCaption(nullptr);
  EXPECT_EQ(world_.room.caption, nullptr);
  g_CurrentRoom = nullptr;
  Room_SetCaption("nowhere");  // no room: nothing
  g_CurrentRoom = &world_.room;
  EXPECT_EQ(world_.room.caption, nullptr);
  EXPECT_TRUE(Set("room_width", 1e12));  // out of 32 bits
  // A value that doesn't fit becomes the lowest 32-bit integer instead of being clamped to the
  // highest.
  EXPECT_EQ(world_.room.width, INT32_MIN);
  EXPECT_TRUE(Set("room_persistent", 1.0));
  EXPECT_EQ(Real("room_persistent"), 1);

  // The write itself succeeds; the bad number shows up as an error and as a request to end the
  // loop. That request is cleared below so it doesn't reach later tests.
  EXPECT_TRUE(Set("room", 7.0));  // no such room
  EXPECT_EQ(errors_.Take(), "Unexisting room number: 7");
  // A request for no room ends the game at the end of the frame.
  EXPECT_EQ(PendingRoomChange, kRoomChangeEndLoop);
  PendingRoomChange = kRoomChangeNone;
}

// The path is cut just after its last separator, which stays in the result. A bare file name has
// none and gives an empty folder.
TEST(WorkingDirectoryTest, KeepsTheFolderOfThePackage) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\games\\demo\\data.win", "C:\\games\\demo\\"},
      {"/home/a/game/data.win", "/home/a/game/"},
      {"C:\\mixed/dir\\data.win", "C:\\mixed/"},  // the last "/" wins over any "\"
      {"data.win", ""},
  };
  for (const auto& c : cases) {
    InitWorkingDirectory(c.path);
    EXPECT_STREQ(g_WorkingDirectory, c.folder) << c.path;
  }
  RValue v;
  // A folder without a closing separator gets one added, so a file name can be appended directly.
  SetRValueDirectory(&v, "C:\\save");
  EXPECT_STREQ(v.pRefString->Text(), "C:\\save\\");
  FreeRValue(&v);
  // The working directory is global, and this test has no fixture to reset it.
  SetWorkingDirectory(nullptr);
}

}  // namespace

namespace {

// Real also checks the kind, so each of these has to be a plain number, including the two that
// read -1.
TEST_F(GlobalVariablesTest, PlatformVariablesDescribeADesktopWithoutBrowser) {
  const struct {
    const char* name;
    double value;
  } cases[] = {{"os_type", 0}, {"os_device", -1}, {"os_version", 655360}, {"os_browser", -1}};
  for (const auto& c : cases) EXPECT_EQ(Real(c.name), c.value) << c.name;
}

}  // namespace
