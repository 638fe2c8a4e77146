// The event, room, input, audio and debugger state that error reports read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Files/Debug/Debug_State.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Main.h"

namespace {

TEST(KeyCodeToName, NamesKeysLettersAndDigits) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0, "<no key>"},   {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
      {'A', "A-key"},    {'Z', "Z-key"},    {'0', "0-key"},     {'9', "9-key"},    {37, "<Left>"},
      {112, "<F1>"},     {123, "<F12>"},    {97, "<Keypad 1>"}, {'@', "<unknown>"}, {'[', "<unknown>"},
      {-1, "<unknown>"}, {256, "<unknown>"}, {INT32_MIN, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(KeyCodeToName(c.code), c.name) << "key code " << c.code;
}

class RoomNames : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomTable = {3, rooms_, roomNames_};
    TimelineTable = {2, timelines_, timelineNames_};
  }
  void TearDown() override {
    RoomTable = {};
    TimelineTable = {};
  }
  CRoom room0_, room2_;
  CRoom* rooms_[3] = {&room0_, nullptr, &room2_};
  const char* roomNames_[3] = {"rm_first", "rm_gone", "rm_third"};
  int timelineRecord_ = 0;
  CTimeline* timelines_[2] = {reinterpret_cast<CTimeline*>(&timelineRecord_), nullptr};
  const char* timelineNames_[2] = {"tl_intro", "tl_gone"};
};

TEST_F(RoomNames, NameOnlyRoomsAndTimelinesThatExist) {
  EXPECT_STREQ(Room_GetName(0), "rm_first");
  EXPECT_STREQ(Room_GetName(2), "rm_third");
  EXPECT_EQ(Room_GetName(1), nullptr);  // empty slot
  EXPECT_EQ(Room_GetName(-1), nullptr);
  EXPECT_EQ(Room_GetName(3), nullptr);
  EXPECT_EQ(Room_GetName(INT32_MIN), nullptr);
  EXPECT_STREQ(Timeline_GetName(0), "tl_intro");
  EXPECT_EQ(Timeline_GetName(1), nullptr);
  EXPECT_EQ(Timeline_GetName(2), nullptr);
  EXPECT_EQ(Timeline_GetName(-5), nullptr);
}

TEST(RoomNamesEmpty, NoTableNamesNothing) {
  EXPECT_EQ(Room_GetName(0), nullptr);
  EXPECT_EQ(Timeline_GetName(0), nullptr);
  EXPECT_EQ(Room_GetCurrent(), nullptr);
}

TEST(IOClear, ForgetsKeysAndButtonsButKeepsTypedText) {
  KeyboardState.down['W'] = 1;
  KeyboardState.pressed[13] = 1;
  KeyboardState.released[255] = 1;
  KeyboardState.key = 'W';
  KeyboardState.lastKey = 'W';
  KeyboardState.lastChar = 'w';
  KeyboardState.inputKey = 'W';
  KeyboardState.inputLastKey = 'W';
  KeyboardState.inputLastChar = 'w';
  KeyboardState.text[0] = 'h';
  KeyboardState.text[1] = 'i';
  MouseState.button = 1;
  MouseState.lastButton = 2;
  MouseState.down[0] = MouseState.pressed[1] = MouseState.released[IO_MOUSE_BUTTON_COUNT - 1] = 1;

  IO_Clear();

  for (int i = 0; i < IO_KEY_COUNT; ++i) {
    ASSERT_EQ(KeyboardState.down[i] | KeyboardState.pressed[i] | KeyboardState.released[i], 0) << "key " << i;
  }
  for (int i = 0; i < IO_MOUSE_BUTTON_COUNT; ++i) {
    ASSERT_EQ(MouseState.down[i] | MouseState.pressed[i] | MouseState.released[i], 0) << "button " << i;
  }
  EXPECT_EQ(KeyboardState.key | KeyboardState.lastKey | KeyboardState.lastChar, 0);
  EXPECT_EQ(KeyboardState.inputKey | KeyboardState.inputLastKey | KeyboardState.inputLastChar, 0);
  EXPECT_EQ(MouseState.button | MouseState.lastButton, 0);
  EXPECT_EQ(KeyboardState.text[0], 'h');
  EXPECT_EQ(KeyboardState.text[1], 'i');
  KeyboardState.text[0] = KeyboardState.text[1] = 0;
}

int g_shutdowns = 0;

TEST(AudioQuit, ShutsDownOnceAndIsSafeWithoutAudio) {
  Audio_Quit();  // nothing running: nothing to do
  g_shutdowns = 0;
  Audio_SetShutdownHandler([] { ++g_shutdowns; });
  Audio_Quit();
  Audio_Quit();
  EXPECT_EQ(g_shutdowns, 1);
}

TEST(DebuggerState, StartsDetachedWithFreeBreakpoints) {
  EXPECT_EQ(DebuggerState.attached, nullptr);
  EXPECT_EQ(DebuggerState.stepMode, DEBUG_STEP_NONE);
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.address), uintptr_t{0xFFFFFFFF});
}

bool g_resume = false;
bool g_pausedDuringLoop = false;

TEST(DebuggerState, PauseLoopMarksThePauseAndAnswersTheDebugger) {
  EXPECT_FALSE(Debug_PauseLoop());  // no debugger link: nothing can resume
  EXPECT_FALSE(DebuggerState.paused);

  DebuggerServices services;
  services.pauseLoop = [] {
    g_pausedDuringLoop = DebuggerState.paused;
    return g_resume;
  };
  Debug_SetServices(services);
  g_resume = true;
  EXPECT_TRUE(Debug_PauseLoop());
  EXPECT_TRUE(g_pausedDuringLoop);
  g_resume = false;
  EXPECT_FALSE(Debug_PauseLoop());
  EXPECT_FALSE(DebuggerState.paused);
  Debug_SetServices({});
}

}  // namespace
