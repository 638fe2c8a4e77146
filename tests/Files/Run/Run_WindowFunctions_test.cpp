// The display and window builtins over a made-up window: the values the
// system would give are the fake's, what the builtins ask of it is logged.
#include "Files/Run/Run_WindowFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowMapping.h"
#include "support/BuiltinCall.h"
#include "support/Values.h"

namespace {

using test::Bool;
using test::Real;

// Stands in for the one window the builtins see. A test changes its fields to choose what the next
// builtin is told, and log keeps the requests in the order they arrived. With these defaults the
// outer rectangle is 320 + 2 + 2 = 324 wide and 240 + 20 + 2 = 262 high.
struct FakeWindow {
  bool open = true;
  bool focus = true;
  host::window::Rect client{100, 50, 320, 240};
  host::window::Frame frame{2, 20, 2, 2};
  int32_t cursorX = 11, cursorY = 22;
  int32_t refresh = 75;
  std::vector<std::string> log;
};
FakeWindow s_Fake;

void Log(const std::string& s) { s_Fake.log.push_back(s); }

// The table is filled by position, so the lambdas must stay in the order of the members of
// WindowCalls. They capture nothing, which lets them convert to plain function pointers, and so
// the state they work on has to be the global s_Fake. Queries read it, while requests add a line
// of text to its log.
const WindowCalls kFakeCalls = {
    [] { return s_Fake.open; },
    [] { return s_Fake.focus; },
    [](host::window::Rect* r) {
      *r = s_Fake.client;
      return true;
    },
    [](host::window::Rect* r) {
      const host::window::Rect& c = s_Fake.client;
      const host::window::Frame& f = s_Fake.frame;
      *r = {c.x - f.left, c.y - f.top, c.w + f.left + f.right, c.h + f.top + f.bottom};
      return true;
    },
    [](const host::window::Rect& o) {
      Log("move " + std::to_string(o.x) + "," + std::to_string(o.y) + " " + std::to_string(o.w) + "x" +
          std::to_string(o.h));
    },
    [] { Log("minimise"); },
    [] { Log("restore"); },
    [](int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
      Log("limits " + std::to_string(minW) + " " + std::to_string(minH) + " " + std::to_string(maxW) + " " +
          std::to_string(maxH));
    },
    [](int32_t* x, int32_t* y) {
      *x = s_Fake.cursorX;
      *y = s_Fake.cursorY;
    },
    [](int32_t x, int32_t y) { Log("warp " + std::to_string(x) + "," + std::to_string(y)); },
    [] { return s_Fake.refresh; },
    [](const char* caption) { Log(std::string("caption ") + caption); },
};

// The globals the builtins write are copied by the member initialisers below. GoogleTest builds a
// new fixture for each test, so the copies are taken before SetUp and before the test body can
// change anything, and TearDown puts them back. A test that writes a global with no copy here has
// to deal with it itself.
class WindowFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is emptied before the two registrations, so the names that the tests look up
    // come from this SetUp and not from an earlier test.
    Function_ResetRegistry();
    InitGraphicFunctions();
    Run_WindowFunctions_Register();
    // A fresh fake brings back the open, focused window and an empty log. Without it a test that
    // cleared open or focus would change the answers in the next one.
    s_Fake = FakeWindow{};
    Window_SetCalls(&kFakeCalls);
    // The size limit builtins store their values in this block, which must therefore exist before
    // the test body runs. TearDown frees it again.
    SharedRunnerBlock_Init();
  }
  void TearDown() override {
    Window_SetCalls(nullptr);
    SharedRunnerBlock_Free();
    g_RunnerWindow = savedWindow_;
    g_RunState = savedRun_;
    g_Display.requestedSamples = savedSamples_;
    g_Display.vsync = savedVsync_;
    g_Display.borderlessFullscreen = false;
    g_DisplayAACapability = savedCapability_;
    GameOptions.windowColour = savedColour_;
    g_MouseLock = MouseLockState{};
    SleepMargin = savedMargin_;
    LiveWallpaperMode = 0;
    SetWindowCaption(nullptr);
    Function_ResetRegistry();
  }
  double N(const char* name, std::initializer_list<RValue> args = {}) { return call.Number(name, args); }
  // For calls whose answer doesn't matter. The result is still freed, since a builtin may give
  // back a value that owns memory, such as a string.
  void Do(const char* name, std::initializer_list<RValue> args = {}) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }

  test::BuiltinCaller call;
  RunnerWindowState savedWindow_ = g_RunnerWindow;
  RunState savedRun_ = g_RunState;
  uint32_t savedSamples_ = g_Display.requestedSamples;
  bool savedVsync_ = g_Display.vsync;
  int32_t savedCapability_ = g_DisplayAACapability;
  uint32_t savedColour_ = GameOptions.windowColour;
  int32_t savedMargin_ = SleepMargin;
};

TEST_F(WindowFunctionsTest, FixedAnswersWhateverTheSettersWereGiven) {
  // The setters get both 0 and 1, so the getters below would show it if either value were stored.
  // The visible getter still answers 1 and the other three 0.
  for (const char* setter : {"window_set_visible", "window_set_showicons", "window_set_stayontop", "window_set_sizeable"})
    for (double v : {0.0, 1.0}) Do(setter, {Real(v)});
  Do("window_default");
  EXPECT_EQ(N("window_get_visible"), 1);
  for (const char* getter : {"window_get_showicons", "window_get_stayontop", "window_get_sizeable"})
    EXPECT_EQ(N(getter), 0) << getter;
  EXPECT_EQ(N("display_get_orientation"), 0);
  EXPECT_EQ(N("display_set_ui_visibility", {Real(1)}), 0);
  EXPECT_EQ(N("display_set_windows_alternate_sync", {Real(1)}), 0);
  // An empty log shows that none of the calls above asked the window to move, resize, minimise or
  // do anything else that the fake records.
  EXPECT_TRUE(s_Fake.log.empty());
}

TEST_F(WindowFunctionsTest, ColourKeepsOpaqueAlphaAndAnswersTheRgb) {
  // 0x123456 is 1193046. The stored colour gets the alpha byte 0xFF on top, and the getter takes
  // it off again.
  Do("window_set_colour", {Real(0x123456)});
  EXPECT_EQ(N("window_get_colour"), 1193046);
  EXPECT_EQ(GameOptions.windowColour, 0xFF123456u);
  // The alpha byte given here, 0x7F, is dropped: 0x7F00FF00 is stored as 0xFF00FF00 and read back
  // as 0x00FF00. The other spelling of the name reaches the same stored colour.
  Do("window_set_color", {Real(static_cast<double>(0x7F00FF00))});
  EXPECT_EQ(N("window_get_color"), 0x00FF00);
  EXPECT_EQ(GameOptions.windowColour, 0xFF00FF00u);
}

TEST_F(WindowFunctionsTest, TimingMethodSleepMarginAndDrawEvents) {
  struct Case {
    double given, method;
  } cases[] = {{0, 0}, {3, 3}, {4, 3}, {-1, 3}, {2, 2}};
  // The values 0, 2 and 3 come back as given, while after 4 and after -1 the getter reads 3.
  for (const Case& c : cases) {
    Do("display_set_timing_method", {Real(c.given)});
    EXPECT_EQ(N("display_get_timing_method"), c.method) << c.given;
  }
  // The margin is a signed 32 bit value that the getter answers as unsigned, so -1 comes back as
  // 2^32 - 1 = 4294967295.
  Do("display_set_sleep_margin", {Real(-1)});
  EXPECT_EQ(N("display_get_sleep_margin"), 4294967295.0);
  Do("display_set_sleep_margin", {Real(25)});
  EXPECT_EQ(N("display_get_sleep_margin"), 25);
  Do("draw_enable_drawevent", {Bool(false)});
  EXPECT_FALSE(g_RunState.drawEventEnabled);
  Do("draw_enable_drawevent", {Bool(true)});
  EXPECT_TRUE(g_RunState.drawEventEnabled);
}

TEST_F(WindowFunctionsTest, DisplayResetKeepsOnlySupportedSampleCounts) {
  // The capability is a mask in which a sample count is its own bit, here 2 + 4 + 8 = 14. The
  // request is masked with it: 4 stays 4, 16 shares no bit and gives 0, and 8 + 256 loses the 256
  // and gives 8.
  g_DisplayAACapability = 2 | 4 | 8;
  struct Case {
    double asked;
    uint32_t kept;
  } cases[] = {{4, 4}, {16, 0}, {0, 0}, {8 + 256, 8}, {2, 2}};
  for (const Case& c : cases) {
    // Cleared for each case, so the 1 expected below must come from this call and not from the one
    // before it.
    g_RunState.resizeCountdown = 0;
    Do("display_reset", {Real(c.asked), Bool(false)});
    EXPECT_EQ(g_Display.requestedSamples, c.kept) << c.asked;
    EXPECT_EQ(g_RunState.resizeCountdown, 1) << "the device resets at the next frame";
  }
  EXPECT_FALSE(g_Display.vsync);
  // One argument keeps the vsync; a window change counting down is not cut short.
  g_Display.vsync = true;
  // Any start value above 1 would do here: it shows that display_reset leaves a longer countdown
  // running instead of lowering it to 1.
  g_RunState.resizeCountdown = 7;
  Do("display_reset", {Real(4)});
  EXPECT_TRUE(g_Display.vsync);
  EXPECT_EQ(g_RunState.resizeCountdown, 7);
}

TEST_F(WindowFunctionsTest, DisplayQueriesAndTheDesktopMouse) {
  g_Display.displayWidth = 1920;
  g_Display.displayHeight = 1080;
  EXPECT_EQ(N("display_get_width"), 1920);
  EXPECT_EQ(N("display_get_height"), 1080);
  EXPECT_EQ(N("display_get_frequency"), 75);
  EXPECT_EQ(N("display_mouse_get_x"), 11);
  EXPECT_EQ(N("display_mouse_get_y"), 22);
  Do("display_mouse_set", {Real(5), Real(6)});
  // Without the focus the cursor must not be moved, so 7,8 never reaches the log and the single
  // warp to 5,6 remains.
  s_Fake.focus = false;
  Do("display_mouse_set", {Real(7), Real(8)});
  EXPECT_EQ(s_Fake.log, std::vector<std::string>{"warp 5,6"});
  // With both the display size and the recorded screen size at zero, the builtins answer 640 x 480
  // instead of zero.
  g_Display.displayWidth = g_Display.displayHeight = 0;
  g_RunnerWindow.screenWidth = g_RunnerWindow.screenHeight = 0;
  EXPECT_EQ(N("display_get_width"), 640);
  EXPECT_EQ(N("display_get_height"), 480);
}

TEST_F(WindowFunctionsTest, WindowRectangleAndMouseSetNeedTheWindowAndItsFocus) {
  EXPECT_EQ(N("window_get_x"), 100);
  EXPECT_EQ(N("window_get_y"), 50);
  EXPECT_EQ(N("window_get_width"), 320);
  EXPECT_EQ(N("window_get_height"), 240);
  // The position is relative to the client area, while the warp takes desktop coordinates: 100 +
  // 10 = 110 and 50 + 20 = 70. The second call comes without the focus and logs nothing.
  Do("window_mouse_set", {Real(10), Real(20)});
  s_Fake.focus = false;
  Do("window_mouse_set", {Real(30), Real(40)});
  EXPECT_EQ(s_Fake.log, std::vector<std::string>{"warp 110,70"});
  // Without a window the recorded values answer.
  s_Fake.open = false;
  g_RunnerWindow.clientScreenX = 7;
  g_RunnerWindow.clientScreenY = 8;
  g_RunnerWindow.clientWidth = 640;
  g_RunnerWindow.clientHeight = 360;
  EXPECT_EQ(N("window_get_x"), 7);
  EXPECT_EQ(N("window_get_y"), 8);
  EXPECT_EQ(N("window_get_width"), 640);
  EXPECT_EQ(N("window_get_height"), 360);
}

TEST_F(WindowFunctionsTest, CenterMovesTheOuterRectangleUnlessFullScreenOrWallpaper) {
  g_Display.displayWidth = 1920;
  g_Display.displayHeight = 1080;
  Do("window_center");
  // Outer 324 x 262: (1920 - 324) / 2, (1080 - 262) / 2.
  EXPECT_EQ(s_Fake.log, std::vector<std::string>{"move 798,409 324x262"});
  // The log is emptied so that the check at the end sees just the two refused calls.
  s_Fake.log.clear();
  g_RunnerWindow.fullScreen = true;
  Do("window_center");
  // Full screen is taken back before the wallpaper mode is set, so each condition has to stop the
  // move on its own.
  g_RunnerWindow.fullScreen = false;
  LiveWallpaperMode = 1;
  Do("window_center");
  EXPECT_TRUE(s_Fake.log.empty());
}

TEST_F(WindowFunctionsTest, MinimiseRestoreAndCaption) {
  Do("window_minimise");
  Do("window_minimize");
  Do("window_restore");
  RValue text = test::StringValue("Hello");
  Do("window_set_caption", {text});
  // The builtin leaves its argument alone, so the test still owns the text and frees it. The
  // caption read back is a separate value with its own release.
  FreeRValue(&text);
  RValue caption = call.Call("window_get_caption", {});
  EXPECT_STREQ(RValueStringText(&caption), "Hello");
  FreeRValue(&caption);
  EXPECT_EQ(s_Fake.log, (std::vector<std::string>{"minimise", "minimise", "restore", "caption Hello"}));
}

TEST_F(WindowFunctionsTest, SizeLimitsAreKeptWithoutAWindowAndAppliedWithOne) {
  s_Fake.open = false;
  // Without an open window the limit goes to the shared block and no further.
  // Window_ApplySizeLimits later passes on what was stored.
  Do("window_set_min_width", {Real(200)});
  Do("window_set_max_height", {Real(900)});
  EXPECT_TRUE(s_Fake.log.empty());
  EXPECT_EQ(g_SharedRunnerBlock->minWidth.load(), 200);
  EXPECT_EQ(g_SharedRunnerBlock->maxHeight.load(), 900);
  s_Fake.open = true;
  Window_ApplySizeLimits();
  // A setter with an open window sends all four limits again, not just its own. They are logged as
  // minimum width, minimum height, maximum width, maximum height, and -1 marks one that was never
  // set.
  Do("window_set_max_width", {Real(1000)});
  Do("window_set_min_height", {Real(100)});
  EXPECT_EQ(s_Fake.log, (std::vector<std::string>{"limits 200 -1 -1 900", "limits 200 -1 1000 900",
                                                  "limits 200 100 1000 900"}));
}

TEST_F(WindowFunctionsTest, BorderlessFullScreenFlag) {
  EXPECT_EQ(N("window_get_borderless_fullscreen"), 0);
  Do("window_enable_borderless_fullscreen", {Bool(true)});
  EXPECT_EQ(N("window_get_borderless_fullscreen"), 1);
  EXPECT_TRUE(g_Display.borderlessFullscreen);
}

TEST_F(WindowFunctionsTest, MouseLockChangesOnlyOnADifferentValue) {
  EXPECT_EQ(N("window_mouse_get_locked"), 0);
  Do("window_mouse_set_locked", {Bool(true)});
  EXPECT_EQ(N("window_mouse_get_locked"), 1);
  EXPECT_EQ(g_MouseLock.settle, 10);
  // A value other than 10 makes a restart visible: setting the lock to the value it already has
  // must leave the 4 alone, while the unlock below starts again at 10.
  g_MouseLock.settle = 4;
  Do("window_mouse_set_locked", {Bool(true)});
  EXPECT_EQ(g_MouseLock.settle, 4) << "the same value restarts nothing";
  Do("window_mouse_set_locked", {Bool(false)});
  EXPECT_EQ(g_MouseLock.settle, 10);
  g_MouseLock.deltaX = 3;
  g_MouseLock.deltaY = -4;
  EXPECT_EQ(N("window_mouse_get_delta_x"), 3);
  EXPECT_EQ(N("window_mouse_get_delta_y"), -4);
  // The window mouse getters answer from entry 0 of these arrays and not from the window's cursor,
  // which the fake reports as 11,22.
  MouseWindowX[0] = 12;
  MouseWindowY[0] = 34;
  EXPECT_EQ(N("window_mouse_get_x"), 12);
  EXPECT_EQ(N("window_mouse_get_y"), 34);
}

TEST_F(WindowFunctionsTest, ViewMousePositionsFollowTheWindowMapping) {
  MouseWindowX[0] = 40;
  MouseWindowY[0] = 30;
  CRoom* saved = g_CurrentRoom;
  g_CurrentRoom = nullptr;
  // Without a room the window position answers.
  EXPECT_EQ(N("window_views_mouse_get_x"), 40);
  EXPECT_EQ(N("window_views_mouse_get_y"), 30);
  // A view that is not drawn leaves the window position too.
  int32_t x = 40, y = 30;
  Window_GetViewMousePos(5, 40, 30, true, &x, &y);
  EXPECT_EQ(N("window_view_mouse_get_x", {Real(5)}), x);
  EXPECT_EQ(N("window_view_mouse_get_y", {Real(5)}), y);
  Do("window_view_mouse_set", {Real(0), Real(1), Real(2)});
  Do("window_views_mouse_set", {Real(1), Real(2)});
  EXPECT_EQ(MouseWindowX[0], 40) << "the setters do nothing";
  EXPECT_TRUE(s_Fake.log.empty());
  // The fixture keeps no copy of the current room, so the test puts it back itself.
  g_CurrentRoom = saved;
}

}  // namespace
