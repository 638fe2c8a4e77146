// Window resizes and full-screen switches: the recording GPU behind a real
// (offscreen) window, so placements and sizes can be read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Host/Window/Window.h"
#include "support/GraphicsFixture.h"

namespace {

// Each test gets a hidden window whose outer corner is at 120, 90 with a 640 by 480 client, plus
// an open display on it. Tests change g_Display directly and then call the resize or reset
// functions, as a request made during a game would.
class DisplayResize : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    // The last argument 0 keeps a driver that the environment already names.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // A skip here leaves out the test body, but gtest still calls TearDown, so Close also runs
    // when no window was opened.
    if (!host::window::InitVideo()) GTEST_SKIP() << host::window::Error();
    host::window::WindowOptions options;
    options.hidden = true;
    ASSERT_TRUE(host::window::Open("resize", 120, 90, 640, 480, options));
    ASSERT_TRUE(Open());
    // The render size is clamped to the own block, so a block of 2000 by 2000 leaves the requested
    // 800 by 600 uncut.
    g_Display.ownBlockWidth = 2000;
    g_Display.ownBlockHeight = 2000;
  }
  void TearDown() override {
    host::window::Close();
    GraphicsFixture::TearDown();
  }
  static host::window::Rect Outer() {
    host::window::Rect r;
    EXPECT_TRUE(host::window::GetWindowRect(&r));
    return r;
  }
  static host::window::Rect Monitor() {
    const Graphics::MonitorRect m = Graphics::GetMonitorRect();
    return {m.left, m.top, m.right - m.left, m.bottom - m.top};
  }
};

TEST_F(DisplayResize, AWindowSizeRequestKeepsTheOuterTopLeft) {
  g_Display.pendingWidth = 800;
  g_Display.pendingHeight = 600;
  GR_Window_Resize();
  const host::window::Rect r = Outer();
  EXPECT_EQ(r.x, 120);
  EXPECT_EQ(r.y, 90);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(host::window::GetClientSize(&w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(g_Display.renderWidth, 800);
  EXPECT_EQ(g_View2D.w, 800.0f);

  // The display reset then resizes the swap chain and keeps the window where
  // it is (the runner asks to keep it with the request).
  const size_t lines = console.Text().size();
  g_Display.keepWindowPosition = true;
  GR_Display_Reset();
  EXPECT_EQ(g_Display.backBufferWidth, 800);
  EXPECT_EQ(g_Display.pendingWidth, -1);
  EXPECT_EQ(Outer().x, 120);
  EXPECT_NE(console.Text().find("Resizing swap chain to 800 by 600...\n", lines), std::string::npos);
  EXPECT_EQ(console.Text().find("Resizing window...", lines), std::string::npos);
  EXPECT_EQ(gpu.fullscreenStates, std::vector<bool>{false});

  // Nothing pending, or full screen: nothing changes.
  GR_Window_Resize();
  // The reset has set the pending size to -1, so the call above had no request to act on. Now
  // there is one, 320 by 200, but a wish for full screen blocks it and the client stays 800 wide.
  g_Display.fullscreenWanted = true;
  g_Display.pendingWidth = 320;
  g_Display.pendingHeight = 200;
  GR_Window_Resize();
  ASSERT_TRUE(host::window::GetClientSize(&w, &h));
  EXPECT_EQ(w, 800);
}

TEST_F(DisplayResize, LeavingBorderlessFullscreenRestoresTheWindowedSizeCentred) {
  g_Display.borderlessFullscreen = true;
  g_Display.fullscreenWanted = true;
  // Leaving full screen goes back to this return size; once used it reads -1 again.
  g_Display.returnWidth = 640;
  g_Display.returnHeight = 480;
  GR_Display_Reset();
  const host::window::Rect m = Monitor();
  EXPECT_EQ(g_Display.windowWidth, m.w);
  EXPECT_EQ(g_Display.backBufferHeight, m.h);
  EXPECT_FALSE(g_Display.exclusiveFullscreen);

  g_Display.fullscreenWanted = false;
  const size_t lines = console.Text().size();
  GR_Display_Reset();
  EXPECT_EQ(g_Display.windowWidth, 640);
  EXPECT_EQ(g_Display.windowHeight, 480);
  EXPECT_EQ(g_Display.backBufferWidth, 640);
  EXPECT_EQ(g_Display.returnWidth, -1);
  EXPECT_NE(console.Text().find("Resizing window...", lines), std::string::npos);
  const host::window::Rect r = Outer();
  // Half of the free space, rounded up: on a monitor 1365 wide that is (1365 - 640 + 1) / 2 = 363.
  EXPECT_EQ(r.x, m.x + (m.w - 640 + 1) / 2);
  EXPECT_EQ(r.y, m.y + (m.h - 480 + 1) / 2);
  // Borderless mode never switches to exclusive full screen.
  for (bool on : gpu.fullscreenStates) EXPECT_FALSE(on);
}

TEST_F(DisplayResize, ExclusiveFullscreenSwitchesTheSwapChainAndAnOccludedOneWaits) {
  g_Display.fullscreenWanted = true;
  g_Display.returnWidth = 640;
  g_Display.returnHeight = 480;
  GR_Display_Reset();
  EXPECT_TRUE(g_Display.exclusiveFullscreen);
  EXPECT_EQ(gpu.fullscreenStates, std::vector<bool>{true});
  // In exclusive full screen a window size request waits.
  g_Display.fullscreenWanted = false;
  g_Display.pendingWidth = 300;
  g_Display.pendingHeight = 200;
  // Full screen is no longer wanted, yet the swap chain is still in it, so it is the current state
  // that holds the request back.
  GR_Window_Resize();
  EXPECT_EQ(g_Display.renderWidth, Monitor().w);
  // With the request withdrawn, the reset goes to the return size of 640 by 480.
  g_Display.pendingWidth = g_Display.pendingHeight = -1;
  GR_Display_Reset();
  EXPECT_FALSE(g_Display.exclusiveFullscreen);
  EXPECT_EQ(g_Display.windowWidth, 640);

  gpu.faults.occluded = true;
  g_Display.fullscreenWanted = true;
  g_Display.returnWidth = 640;
  g_Display.returnHeight = 480;
  GR_Display_Reset();
  EXPECT_FALSE(g_Display.exclusiveFullscreen);
  EXPECT_TRUE(
      console.Contains("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n"));
}

TEST_F(DisplayResize, AWindowOffEveryMonitorComesBackOntoTheNearest) {
  const host::window::Rect m = Monitor();
  g_Display.ownBlockWidth = 640;
  g_Display.ownBlockHeight = 480;
  // The window lies 500 pixels past the right edge. On a monitor 1024 wide starting at 0, x goes
  // from 1524 to 1024 - 640 = 384, so the right edges meet; y was inside the monitor and stays.
  host::window::SetWindowRect({m.x + m.w + 500, m.y + 10, 640, 480});
  g_Display.keepWindowPosition = true;
  Graphics::ResizeWindow();
  int32_t bw = 0, bh = 0;
  Graphics::GetBlockSize(&bw, &bh);
  host::window::Rect client;
  ASSERT_TRUE(host::window::GetMainWindowRect(&client));
  EXPECT_EQ(client.x + bw, m.x + m.w);
  EXPECT_EQ(client.y, m.y + 10);
}

TEST_F(DisplayResize, TheRenderSizeIsClampedToTheWindowSize) {
  g_Display.ownBlockWidth = 500;
  g_Display.ownBlockHeight = 400;
  // Each axis is clamped by itself: 800 becomes 500, while 300 is under 400 and stays.
  GR_Window_SetRenderSize(800, 300);
  EXPECT_EQ(g_Display.renderWidth, 500);
  EXPECT_EQ(g_Display.renderHeight, 300);
  EXPECT_EQ(g_Port.w, 500);
  EXPECT_EQ(gpu.viewport.w, 500.0f);
  // The same size again changes nothing.
  g_View2D.w = 7;
  GR_Window_SetRenderSize(500, 300);
  EXPECT_EQ(g_View2D.w, 7.0f);
}

}  // namespace
