/*
 * Tests the live wallpaper from its pure rules up to a real X11 window. The first tests call the
 * covering rule and the frame timer arithmetic directly, with tables of input and expected result.
 * The hook tests then run the frame timer on a fake clock, which records the sleeps and moves time
 * forward by them, and catch forwarded mouse messages in a static list through a sink function.
 * The X11 tests build on the same fixture and create the main window, once under a virtual server
 * and once where no desktop placement is offered. Global state such as the game speed, the hook
 * and the sink is set before each hook test and put back after it.
 */
#include "Files/Run/Run_Wallpaper.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_Window.h"
#include "Host/Window/Desktop.h"
#include "Host/Window/Window.h"
#include "Platform/FrameClock.h"
#include "support/ConsoleCapture.h"
#include "support/FakeClock.h"
#include "support/RunnerProcess.h"
#include "support/XvfbChild.h"
#include "support/StateGuard.h"

namespace {

const ScreenRect kScreen{0, 0, 1920, 1080};

// Relies on the defaults of StackedWindow: unless a flag is changed, the window counts as visible,
// neither translucent nor cloaked, and not the wallpaper itself.
StackedWindow Opaque(ScreenRect r) {
  StackedWindow w;
  w.rect = r;
  return w;
}

// The window list runs from the top of the stack downwards, and the scan ends at the entry marked
// isSelf. Covering is judged on the union of the windows, not on one at a time. Right edges are
// exclusive: halves meeting at 960 leave no gap, while a right half starting at 961 leaves the
// column x = 960 open, which is enough to count as visible.
TEST(WallpaperVisible, CoveringRules) {
  StackedWindow translucent = Opaque(kScreen);
  translucent.translucent = true;
  StackedWindow cloaked = Opaque(kScreen);
  cloaked.cloaked = true;
  StackedWindow hidden = Opaque(kScreen);
  hidden.visible = false;
  StackedWindow self = Opaque({0, 0, 1, 1});
  self.isSelf = true;
  const struct {
    const char* what;
    std::vector<ScreenRect> monitors;
    std::vector<StackedWindow> windows;
    bool visible;
  } cases[] = {
      {"nothing above", {kScreen}, {}, true},
      {"a maximised opaque window", {kScreen}, {Opaque(kScreen)}, false},
      {"a translucent overlay is skipped", {kScreen}, {translucent}, true},
      {"a cloaked window is skipped", {kScreen}, {cloaked}, true},
      {"an invisible window is skipped", {kScreen}, {hidden}, true},
      {"two halves together cover", {kScreen}, {Opaque({0, 0, 960, 1080}), Opaque({960, 0, 1920, 1080})}, false},
      {"a strip stays uncovered", {kScreen}, {Opaque({0, 0, 960, 1080}), Opaque({961, 0, 1920, 1080})}, true},
      {"windows below the wallpaper are not looked at", {kScreen}, {self, Opaque(kScreen)}, true},
      {"two monitors, one covered", {kScreen, {1920, 0, 3840, 1080}}, {Opaque(kScreen)}, true},
      {"two monitors, both covered", {kScreen, {1920, 0, 3840, 1080}}, {Opaque({-10, -10, 4000, 2000})}, false},
      {"on no monitor", {{5000, 5000, 6000, 6000}}, {Opaque(kScreen)}, true},
      {"no monitors at all", {}, {Opaque(kScreen)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With two monitors the wallpaper spans both, so covering just the first leaves it visible.
    // The case on no monitor keeps the 1920 x 1080 window, which then overlaps no monitor and
    // still has to count as visible.
    const ScreenRect window = c.monitors.size() == 2 ? ScreenRect{0, 0, 3840, 1080} : kScreen;
    EXPECT_EQ(WallpaperVisible(window, c.monitors, c.windows), c.visible);
  }
}

// The result is negative because it is relative to now. The rate is cut to a whole number before
// the division: 59.9 becomes 59, and 10,000,000 / 59 gives 169,491, where dividing by 59.9 would
// give 166,944. Rates below 1, including zero and negative ones, are treated as 1.
TEST(FrameTimer, DueTimeIsOneFrameFromNowInHundredNanoseconds) {
  const struct {
    double fps;
    int64_t due;
  } cases[] = {
      {60.0, -166666},
      {30.0, -333333},
      {59.9, -169491},
      {1.0, -10000000},
      // Below one frame a second the frame count would be 0.
      {0.5, -10000000},
      {0.0, -10000000},
      {-5.0, -10000000},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameTimerDueTime(c.fps), c.due) << c.fps;
}

// Gives each test a clean run state, a 60 frames per second game speed, a fake clock and a sink
// that collects the forwarded mouse messages.
class DesktopHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guard_.ResetAll();
    g_GameSpeed.store(60.0);
    // Called after the speed is stored, as wherever these tests change the speed, so that timing
    // starts afresh from the new value.
    Timing_Reset();
    // The list is static and outlives a single test, so messages from an earlier one have to be
    // dropped here.
    Sent().clear();
    SetDesktopMouseSink(&Record);
  }
  // Unhooks before the sink is removed, and shuts video down last, for the tests that opened a
  // window.
  void TearDown() override {
    SetDesktopMouseHook(false);
    SetDesktopMouseSink(nullptr);
    g_GameSpeed.store(0.0);
    Timing_Reset();
    host::window::QuitVideo();
  }
  struct Message {
    uint32_t message, wParam, lParam;
  };
  // The sink is a plain function with no context argument, so what it records has to live in
  // static storage rather than in the fixture object.
  static std::vector<Message>& Sent() {
    static std::vector<Message> sent;
    return sent;
  }
  static void Record(uint32_t message, uint32_t wParam, uint32_t lParam) {
    Sent().push_back({message, wParam, lParam});
  }

  // Declared first and therefore destroyed last, after the clock, presenter and console capture
  // are gone.
  test::StateGuard guard_;
  test::FakeClock clock_;
  test::RecordingPresenter presenter_;
  test::ConsoleCapture console_;
};

TEST_F(DesktopHookTest, HookingTwiceKeepsTheTimerAndPrintsOnce) {
  ASSERT_TRUE(g_RunState.framePacingEnabled);
  SetDesktopMouseHook(true);
  EXPECT_TRUE(DesktopMouseHookActive());
  EXPECT_FALSE(g_RunState.framePacingEnabled) << "the timer paces the frames now";
  // Moves time between the two calls, so that a timer wrongly restarted by the second one would
  // show as a full 16,667 us wait instead of the remaining 11,667.
  clock_.Advance(5000);
  SetDesktopMouseHook(true);
  EXPECT_EQ(console_.Text(), "#######!!!!!####### Hooking Mouse Input\n");
  // The timer set by the first call is due first: 16,667 us after it, not after the second.
  WaitForFrameTimer();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 16667 - 5000);
  SetDesktopMouseHook(false);
  // A repeated unhook has to be harmless as well.
  SetDesktopMouseHook(false);
  EXPECT_FALSE(DesktopMouseHookActive());
  clock_.ClearSleeps();
  WaitForFrameTimer();  // unhooked: no wait, no frame
  EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(DesktopHookTest, FrameTimerKeepsItsPeriodAndFollowsTheGameSpeed) {
  g_GameRunning = true;
  SetDesktopMouseHook(true);
  const int64_t start = clock_.Now();
  std::vector<int64_t> frames;
  for (int i = 0; i < 4; ++i) {
    // A wait may return without drawing, so a frame is counted only when the presenter has begun
    // one.
    const int32_t before = presenter_.begins;
    WaitForFrameTimer();
    if (presenter_.begins != before) frames.push_back(clock_.Now() - start);
  }
  ASSERT_EQ(frames.size(), 4u);
  // Due times are multiples of the period counted from the hook, 16,667, 33,334 and so on, so no
  // drift builds up.
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int64_t>(16667 * (i + 1))) << i;
  for (const test::SleepCall& sleep : clock_.Sleeps()) EXPECT_EQ(sleep.microseconds, 16667);

  // A slower speed takes effect on the next frame; a wait never passes 33 ms.
  g_GameSpeed.store(20.0);
  Timing_Reset();
  WaitForFrameTimer();  // the frame armed at 60
  clock_.ClearSleeps();
  const int32_t before = presenter_.begins;
  int loops = 0;
  // At 20 frames per second the period is 50,000 us, longer than one wait may last. The first call
  // sleeps 33,000 and returns without a frame; the second sleeps the remaining 17,000 and draws.
  // The limit of 10 turns a timer that never fires into a failure instead of a hang.
  while (presenter_.begins == before && loops < 10) {
    WaitForFrameTimer();
    ++loops;
  }
  EXPECT_EQ(presenter_.begins, before + 1);
  EXPECT_EQ(loops, 2);
  ASSERT_EQ(clock_.Sleeps().size(), 2u);
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 33000);
  EXPECT_EQ(clock_.Sleeps()[1].microseconds, 50000 - 33000);
}

TEST_F(DesktopHookTest, ASpeedBelowOneFramePerSecondWaitsOneSecond) {
  g_GameSpeed.store(0.25);
  Timing_Reset();
  EXPECT_EQ(WallpaperFramesPerSecond(), 1);
  // The covered wallpaper's idle frame sleeps one frame too.
  LiveWallpaperMode = 1;
  g_RunState.wallpaperHidden = true;
  g_RunState.wallpaperFrameCount = 1;  // not a frame that tests visibility
  g_GameRunning = true;
  g_RunState.framePacingEnabled = false;
  RunFrame();
  ASSERT_FALSE(clock_.Sleeps().empty());
  EXPECT_EQ(clock_.Sleeps().back().microseconds, 1000000);
}

// Positions are made relative to the client origin and packed as two 16-bit halves, x low and y
// high. With the origin at (100, 200), the point (150, 260) becomes 50 and 60, while (90, 190)
// gives -10 twice, stored as 0xFFF6.
TEST_F(DesktopHookTest, DesktopMouseIsForwardedFromTheOriginUnlessHidden) {
  ASSERT_TRUE(host::window::InitVideo());
  ASSERT_TRUE(host::window::Open("hook", 0, 0, 64, 64, {}));
  g_RunnerWindow.clientScreenX = 100;
  g_RunnerWindow.clientScreenY = 200;
  DesktopMouseHookProc(0, MOUSE_MSG_MOVE, 150, 260);
  DesktopMouseHookProc(0, MOUSE_MSG_LEFT_DOWN, 90, 190);  // left of and above the origin: wraps
  DesktopMouseHookProc(1, MOUSE_MSG_MOVE, 150, 260);  // not an action code
  g_RunState.wallpaperHidden = true;
  DesktopMouseHookProc(0, MOUSE_MSG_MOVE, 150, 260);  // passed on to the desktop only
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0].message, MOUSE_MSG_MOVE);
  EXPECT_EQ(Sent()[0].wParam, 0u);
  EXPECT_EQ(Sent()[0].lParam, 50u | (60u << 16));
  EXPECT_EQ(Sent()[1].message, MOUSE_MSG_LEFT_DOWN);
  EXPECT_EQ(Sent()[1].lParam, 0xFFF6u | (0xFFF6u << 16));
  host::window::Close();
  g_RunState.wallpaperHidden = false;
  DesktopMouseHookProc(0, MOUSE_MSG_MOVE, 150, 260);  // no main window
  EXPECT_EQ(Sent().size(), 2u);
}

// With no sink set the message takes the normal input route, and a position left of the origin
// must arrive signed: 5 - 10 is -5, not 65,531.
TEST_F(DesktopHookTest, WithoutASinkAMoveReachesTheMessageSide) {
  ASSERT_TRUE(host::window::InitVideo());
  ASSERT_TRUE(host::window::Open("hook", 0, 0, 64, 64, {}));
  SetDesktopMouseSink(nullptr);
  g_RunnerWindow.clientScreenX = 10;
  g_RunnerWindow.clientScreenY = 10;
  DesktopMouseHookProc(0, MOUSE_MSG_MOVE, 5, 30);
  EXPECT_EQ(RawInput.mouseX, -5);
  EXPECT_EQ(RawInput.mouseY, 20);
  host::window::Close();
}

// Under a virtual X server: the wallpaper window's type, geometry, place in
// the stacking order, and the desktop pointer read while it has no focus.
class WallpaperX11 : public DesktopHookTest {
 protected:
  void SetUp() override {
    DesktopHookTest::SetUp();
    saved_ = GeneralInfo;
    GeneralInfo.windowWidth = 320;
    GeneralInfo.windowHeight = 200;
    GeneralInfo.displayNameText = "Wallpaper";
    // displayName is a raw pointer into displayNameText, so it has to be taken again whenever the
    // string is assigned.
    GeneralInfo.displayName = GeneralInfo.displayNameText.c_str();
  }
  // The window goes before the base class shuts video down. Restoring the record also copies its
  // old raw pointer, which may not match the restored string's buffer, hence the renewed c_str().
  void TearDown() override {
    DestroyMainWindow();
    GeneralInfo = saved_;
    GeneralInfo.displayName = GeneralInfo.displayNameText.c_str();
    DesktopHookTest::TearDown();
  }
  GeneralInfoRecord saved_;
};

TEST_F(WallpaperX11, DesktopWindowBelowAllCoveringItsMonitor) {
  // Outside the virtual server the test only hands itself over by name to a run under one, and the
  // checks below happen there. The name in the string must match this test.
  if (!test::UnderXvfb()) {
    test::RunThisTestUnderXvfb("WallpaperX11.DesktopWindowBelowAllCoveringItsMonitor", {"-s", "-screen 0 1024x768x24"});
    return;
  }
  LiveWallpaperMode = 1;
  g_WallpaperMonitorMode = kMonitorMain;
  ASSERT_TRUE(CreateMainWindow()) << host::window::Error();
  EXPECT_FALSE(console_.Contains("no wallpaper placement"));
  SDL_SysWMinfo info;
  // SDL reads the version from the structure before filling it in, so it must be set first.
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(1), &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property still returns Success with a count of 0, which is why the count is checked
  // before the data is read. Format 32 data arrives as an array of longs, so it can be read as
  // Atom values.
  ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                               XA_ATOM, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(reinterpret_cast<Atom*>(data)[0], XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False));
  XFree(data);

  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth));
  // XGetGeometry reports a position relative to the parent, which need not be the root, so x and y
  // are replaced by root coordinates.
  ASSERT_TRUE(XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);

  // Another window mapped later still stacks above the wallpaper.
  const Window other = XCreateSimpleWindow(display, root, 10, 10, 50, 50, 0, 0, 0);
  XMapRaised(display, other);
  XSync(display, False);
  Window parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  // XQueryTree lists children from bottom to top, so the wallpaper has to be the first entry even
  // after another window was raised.
  ASSERT_TRUE(XQueryTree(display, root, &root, &parent, &children, &n));
  std::vector<Window> order(children, children + n);
  XFree(children);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), window) << "the bottom of the stacking order";
  XDestroyWindow(display, other);

  // The desktop pointer, read from X11 while the wallpaper has no focus.
  g_RunnerWindow.clientScreenX = 0;
  g_RunnerWindow.clientScreenY = 0;
  SetDesktopMouseHook(true);
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XWarpPointer(display, None, root, 0, 0, 0, 0, 300, 120);
  XSync(display, False);
  // The focus change reaches SDL through the pump; bounded, no clock.
  for (int i = 0; i < 100 && host::window::MainWindowHasFocus(); ++i) host::window::Pump();
  Sent().clear();
  PollDesktopMouse();
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].message, MOUSE_MSG_MOVE);
  EXPECT_EQ(Sent()[0].lParam, 300u | (120u << 16));
  // A second poll with the pointer at rest must not send the same move again.
  PollDesktopMouse();
  EXPECT_EQ(Sent().size(), 1u) << "nothing changed";
}

TEST_F(WallpaperX11, WithoutDesktopPlacementItSaysSoAndRunsWindowed) {
  // Skipped under the virtual server, where a placement is available and the fallback message
  // would not appear.
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) GTEST_SKIP();
  LiveWallpaperMode = 1;
  ASSERT_TRUE(CreateMainWindow()) << host::window::Error();  // the offscreen driver
  EXPECT_TRUE(console_.Contains("Live wallpaper: this desktop offers no wallpaper placement, running in a window\n"));
  EXPECT_TRUE(host::window::IsOpen());
}

}  // namespace
