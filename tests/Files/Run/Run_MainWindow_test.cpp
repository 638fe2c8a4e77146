/*
 * Checks the main window's size, area, cursor and way of closing. The table tests call the sizing
 * and display-area helpers as plain functions, while the MainWindow fixture opens windows from a
 * GeneralInfo it alters before each test and puts back after. KOVRA_UNDER_XVFB decides where a
 * fixture test does its work: without it the X11 tests only start themselves again in a child on a
 * virtual server, and with it they run their real body while the offscreen ones skip. GeneralInfo,
 * the SDL driver variable and the run flags are shared by the whole process, so a test that
 * changes them must leave them usable for the next.
 */
#include "Files/Run/Run_MainWindow.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Game/Game_Load.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Startup.h"
#include "Files/Run/Run_Window.h"
#include "Host/Window/Window.h"
#include "support/ConsoleCapture.h"
#include "support/RunnerProcess.h"
#include "support/XvfbChild.h"
#include "support/StateGuard.h"

namespace {

// With the aspect kept, the side that is too large sets the scale: 3840x1080 on a 1920 wide screen
// halves both sides to 1920x540. With it free, only the side that is too large is cut. The
// decoration comes off the screen height first, so 1080 less 40 leaves 1040. A screen of 0x0 means
// no limit.
TEST(FitWindowToScreen, Rules) {
  const struct {
    const char* what;
    int32_t w, h, sw, sh;
    bool keep;
    int32_t decoration;
    WindowFit fit;
  } cases[] = {
      {"fits", 640, 480, 1920, 1080, true, 40, {640, 480}},
      {"too wide, aspect kept", 3840, 1080, 1920, 1080, true, 0, {1920, 540}},
      {"too wide, aspect free", 3840, 1080, 1920, 1080, false, 0, {1920, 1080}},
      {"too tall less the decoration", 800, 1080, 1920, 1080, false, 40, {800, 1040}},
      {"too tall, aspect kept", 1000, 2000, 1920, 1000, true, 0, {500, 1000}},
      {"borderless: no decoration", 800, 1080, 1920, 1080, false, 0, {800, 1080}},
      {"no screen known", 5000, 5000, 0, 0, true, 0, {5000, 5000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowFit f = FitWindowToScreen(c.w, c.h, c.sw, c.sh, c.keep, c.decoration);
    EXPECT_EQ(f.width, c.fit.width);
    EXPECT_EQ(f.height, c.fit.height);
  }
}

// The primary display is the second in the list and does not start at 0,0, so code that takes the
// first display or drops the offset fails. The span runs from the smallest left and top to the
// largest right and bottom: 1920 + 1280 = 3200 wide and 100 + 1080 = 1180 high.
TEST(WallpaperArea, MonitorOptionPicksTheArea) {
  using host::window::Rect;
  const std::vector<Rect> two = {{1920, 0, 1280, 1024}, {0, 100, 1920, 1080}};
  const struct {
    const char* what;
    std::vector<Rect> displays;
    int32_t primary, mode, index;
    Rect area;
  } cases[] = {
      {"main: the primary display", two, 1, kMonitorMain, 0, {0, 100, 1920, 1080}},
      {"index in range", two, 1, kMonitorIndex, 0, {1920, 0, 1280, 1024}},
      {"index past the last: primary", two, 1, kMonitorIndex, 2, {0, 100, 1920, 1080}},
      {"negative index: primary", two, 1, kMonitorIndex, -1, {0, 100, 1920, 1080}},
      {"span: union of all", two, 1, kMonitorSpan, 0, {0, 0, 3200, 1180}},
      {"span with one display", {{10, 20, 800, 600}}, 0, kMonitorSpan, 0, {10, 20, 800, 600}},
      {"no displays", {}, 0, kMonitorSpan, 0, {0, 0, 0, 0}},
      {"no displays, index", {}, 0, kMonitorIndex, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect r = WallpaperArea(c.displays, c.primary, c.mode, c.index);
    EXPECT_EQ(r.x, c.area.x);
    EXPECT_EQ(r.y, c.area.y);
    EXPECT_EQ(r.w, c.area.w);
    EXPECT_EQ(r.h, c.area.h);
  }
}

// Entries 1 and 15 are the two that show nothing. The indexes just outside the table, -1 and 16,
// must answer false as well.
TEST(CursorTable, SixteenEntriesWithTwoNones) {
  int shown = 0;
  for (int32_t i = 0; i < host::window::kCursorCount; ++i) shown += host::window::CursorEntryShows(i) ? 1 : 0;
  EXPECT_EQ(shown, 14);
  EXPECT_FALSE(host::window::CursorEntryShows(1));
  EXPECT_FALSE(host::window::CursorEntryShows(15));
  EXPECT_FALSE(host::window::CursorEntryShows(16));
  EXPECT_FALSE(host::window::CursorEntryShows(-1));
  // Choosing an entry that shows nothing is reported back as -1, not as the index asked for.
  host::window::SetCursor(1);
  EXPECT_EQ(host::window::CurrentCursor(), -1);
}

// A window of the header's size and caption; a close request ends the loop.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    guard_.ResetAll();
    saved_ = GeneralInfo;
    GeneralInfo.windowWidth = 320;
    GeneralInfo.windowHeight = 200;
    GeneralInfo.windowFlags = kWindowFlagShowCursor;
    GeneralInfo.displayNameText = "Window Test";
    // displayName is a bare pointer into displayNameText, so it has to be taken again after each
    // change of the text.
    GeneralInfo.displayName = GeneralInfo.displayNameText.c_str();
  }
  void TearDown() override {
    DestroyMainWindow();
    GeneralInfo = saved_;
    // The copied record brings along a pointer that need not belong to the restored string's own
    // buffer, so it is set anew.
    GeneralInfo.displayName = GeneralInfo.displayNameText.c_str();
  }

  // The way of asking for the close is passed in, so the offscreen and the X11 run go through the
  // same checks.
  void OpenCheckAndClose(void (*requestClose)()) {
    ASSERT_TRUE(CreateMainWindow()) << host::window::Error();
    int32_t w = 0, h = 0;
    ASSERT_TRUE(host::window::GetClientSize(&w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(host::window::Caption(), "Window Test");
    EXPECT_STREQ(g_WindowCaption, "Window Test");
    EXPECT_EQ(MainWindowCursor(), 0);
    EXPECT_FALSE(host::window::DisplayBounds().empty());
    // No game loop runs here, so the flag is raised by hand; pumping the messages must lower it
    // again. The 500 rounds of 10 ms wait about five seconds at most.
    g_GameRunning = true;
    DebuggerState.quitRequested = false;
    requestClose();
    // The loop pumps until the request arrives; a bound keeps a lost request
    // from hanging the test.
    for (int i = 0; i < 500 && g_GameRunning; ++i) {
      PumpWindowMessages();
      if (g_GameRunning) SDL_Delay(10);
    }
    EXPECT_FALSE(g_GameRunning);
    EXPECT_TRUE(DebuggerState.quitRequested);
    DebuggerState.quitRequested = false;
  }

  test::StateGuard guard_;
  test::ConsoleCapture console_;
  GeneralInfoRecord saved_;
};

TEST_F(MainWindow, OffscreenWindowHasTheHeaderSizeAndCaption) {
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) GTEST_SKIP() << "the X11 run checks the real window";
  OpenCheckAndClose(&host::window::RequestClose);
}

// The window manager's close request: WM_DELETE_WINDOW to the X11 window.
void SendX11Close() {
  // SDL numbers its windows from 1, and the child process opens just this one.
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo refuses a record whose version is not filled in by the caller.
  SDL_VERSION(&info.version);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = info.info.x11.window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes the data count as longs, which is where the protocol atom is placed.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, info.info.x11.window, False, NoEventMask, &e);
  // XSendEvent only queues the event in the client's buffer; without the flush it might not reach
  // the server while the loop waits.
  XFlush(display);
}

TEST_F(MainWindow, AWallpaperCoversItsDisplayArea) {
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) GTEST_SKIP();
  LiveWallpaperMode = 1;
  g_WallpaperMonitorMode = kMonitorSpan;
  ASSERT_TRUE(CreateMainWindow()) << host::window::Error();
  int32_t primary = 0;
  const auto displays = host::window::DisplayBounds(&primary);
  ASSERT_FALSE(displays.empty());
  // The expected area is worked out from the displays really present, so the test does not depend
  // on the driver's screen size.
  const host::window::Rect area = WallpaperArea(displays, primary, kMonitorSpan, 0);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(host::window::GetClientSize(&w, &h));
  EXPECT_EQ(w, area.w);
  EXPECT_EQ(h, area.h);
  EXPECT_EQ(GeneralInfo.windowWidth, area.w);  // the game size follows
  EXPECT_EQ(g_RunnerWindow.screenWidth, area.w);
  g_WallpaperMonitorMode = kMonitorMain;
}

TEST_F(MainWindow, RealX11WindowUnderXvfb) {
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) {
    OpenCheckAndClose(&SendX11Close);
    return;
  }
  // This test again, in a child on a virtual X server.
  test::RunThisTestUnderXvfb("MainWindow.RealX11WindowUnderXvfb");
}

TEST_F(MainWindow, NoDisplayFailsCleanly) {
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) GTEST_SKIP();
  // SDL reads the driver name when video starts, so an unknown one makes the creation fail. The
  // offscreen driver is named again before the checks, for the tests that follow.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(CreateMainWindow());
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_TRUE(console_.Contains("Failed to create mainwindow\n"));
  EXPECT_FALSE(host::window::IsOpen());
}

// The desktop cursor moved and read back through a real X server.
TEST_F(MainWindow, TheDesktopCursorMovesUnderXvfb) {
  if (std::getenv("KOVRA_UNDER_XVFB") != nullptr) {
    ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
    host::window::WindowOptions options;
    ASSERT_TRUE(host::window::Open("cursor", 0, 0, 64, 48, options)) << host::window::Error();
    host::window::WarpMouseScreen(30, 40);
    // The start values differ from the target, so outputs left unwritten fail the test.
    int32_t x = -1, y = -1;
    host::window::CursorScreenPosition(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    host::window::QuitVideo();
    return;
  }
  test::RunThisTestUnderXvfb("MainWindow.TheDesktopCursorMovesUnderXvfb");
}

}  // namespace
