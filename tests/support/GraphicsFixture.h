#pragma once
// Fixtures for the graphics device tests: a recording GPU installed as the
// factory (GraphicsFixture), a clock that moves only when the pacing sleeps or a vertical
// blank passes, captured consoles and message boxes, and every graphics
// record put back to its start before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "GpuRecorder.h"
#include "Host/Dialog/MessageBox.h"

namespace test {

// Everything but the GPU: a test of the OpenGL back end uses this alone.
class GraphicsFixtureBase : public ::testing::Test {
 protected:
  void SetUp() override {
    Graphics_ResetState();
    Now() = 1000000;
    static const GraphicsClock clock = {[]() { return Now(); },
                                        [](int64_t us) {
                                          Sleeps().push_back(us);
                                          Now() += us;
                                        }};
    Graphics_SetClock(&clock);
    Sleeps().clear();
    previousBox_ = host::SetMessageBoxHook([this](const char* text, const char*, uint32_t) {
      boxes.emplace_back(text);
      return 1;
    });
  }
  void TearDown() override {
    Graphics_ResetState();
    Graphics_SetClock(nullptr);
    Graphics_SetMonitorQuery(nullptr);
    Graphics_SetWindowShowHook(nullptr);
    host::SetMessageBoxHook(previousBox_);
  }

  // Opens the display the way start-up does, with a 640 x 480 window.
  bool Open(uint32_t flags = 0, int32_t width = 640, int32_t height = 480) {
    g_Display.defaultWidth = g_Display.windowWidth = width;
    g_Display.defaultHeight = g_Display.windowHeight = height;
    g_Display.displayFlags = flags;
    return GR_D3D_Init();
  }

  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static std::vector<int64_t>& Sleeps() {
    static std::vector<int64_t> sleeps;
    return sleeps;
  }

  ConsoleCapture console;
  std::vector<std::string> boxes;

 private:
  host::MessageBoxHook previousBox_;
};

class GraphicsFixture : public GraphicsFixtureBase {
 protected:
  void TearDown() override {
    GraphicsFixtureBase::TearDown();
    EXPECT_EQ(gpu.devicesAlive, 0);
    EXPECT_EQ(gpu.liveObjects(), 0) << "objects left behind";
  }

  GpuRecorder gpu;
};

}  // namespace test
