// The OpenGL back end in a real window. It runs under an X server of its own
// (ctest starts it through xvfb-run with SDL_VIDEODRIVER=x11) and skips
// itself anywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"

namespace {

class GlWindowTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || strcmp(driver, "x11") != 0 || getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X server (run through xvfb-run with SDL_VIDEODRIVER=x11)";
    }
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
    host::window::WindowOptions options;
    options.opengl = true;
    options.hidden = true;
    ASSERT_TRUE(host::window::Open("gfx", host::window::kCentred, host::window::kCentred, 64, 48, options));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    GraphicsFixtureBase::TearDown();
    host::window::Close();
  }
};

TEST_F(GlWindowTest, PresentsIntoTheWindowAndTimesBySleeping) {
  ASSERT_TRUE(Open(kDisplayVsync, 64, 48));
  ASSERT_TRUE(Graphics::HasDevice());
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Graphics_FrameBegin());
    Graphics::Clear(0xFF00FF00, 0, 7, 1.0f);
    ASSERT_TRUE(Graphics_FrameEnd(true));
  }
  EXPECT_EQ(g_Frame.presents, 3);
  uint32_t* pixels = Graphics::ReadPixels(nullptr, 0, 0, 64, 48);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  MemoryManager::Free(pixels);
  // The X server's GL cannot set a swap interval: no output to wait on.
  EXPECT_TRUE(
      console.Contains("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
