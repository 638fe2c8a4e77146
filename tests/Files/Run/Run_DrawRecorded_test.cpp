// The draw pass on the recording device: what a frame asks of the device
// (clears, ports, targets, draws) in order, through the runner's own
// graphics set-up over a headless game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Graphics.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "support/GpuRecorder.h"
#include "support/LayerTestSupport.h"
#include "support/StepHarness.h"

namespace {

constexpr int32_t kDraw = 8;

class RecordedFrame : public test::StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    Graphics_ResetState();
    static const GraphicsClock clock = {[]() -> int64_t { return 1000000; }, [](int64_t) {}};
    Graphics_SetClock(&clock);
    savedWindow_ = g_RunnerWindow;
    savedApp_ = g_ApplicationSurface;
    savedColour_ = GameOptions.windowColour;
    g_RunnerWindow.clientWidth = 64;
    g_RunnerWindow.clientHeight = 48;
    g_ApplicationSurface = ApplicationSurfaceState{};
    GameOptions.windowColour = 0x00336699u;
    ASSERT_TRUE(Run_InitGraphics());
    ASSERT_TRUE(Graphics::HasDevice());
  }
  void TearDown() override {
    if (ApplicationSurfaceId != kNoApplicationSurface && GR_Surface_Exists(ApplicationSurfaceId))
      GR_Surface_Free(ApplicationSurfaceId, true);
    ApplicationSurfaceId = kNoApplicationSurface;
    Run_FinishGraphics();
    Graphics_ResetState();
    Graphics_SetClock(nullptr);
    g_RunnerWindow = savedWindow_;
    g_ApplicationSurface = savedApp_;
    GameOptions.windowColour = savedColour_;
    StepHarness::TearDown();
  }

 public:
  // The device's clears since the last call onto the trace: a colour clear
  // by its colour (0xBBGGRR), a depth-stencil clear by its parts.
  void TakeClears() {
    for (const test::GpuRecorder::Clear& c : gpu.clears) {
      if (c.depth || c.stencil) {
        trace.push_back(std::string("clear") + (c.depth ? " depth" : "") + (c.stencil ? " stencil" : ""));
        continue;
      }
      char colour[32];
      snprintf(colour, sizeof colour, "clear %06X colour", static_cast<uint32_t>(c.rgba[2] * 255.0f + 0.5f) << 16 |
                                                             static_cast<uint32_t>(c.rgba[1] * 255.0f + 0.5f) << 8 |
                                                             static_cast<uint32_t>(c.rgba[0] * 255.0f + 0.5f));
      trace.push_back(colour);
    }
    gpu.clears.clear();
  }
  std::vector<std::string> trace;

 protected:

  test::GpuRecorder gpu;
  RunnerWindowState savedWindow_;
  ApplicationSurfaceState savedApp_;
  uint32_t savedColour_ = 0;
};

// The frame's clears among its events: with a pre-draw handler the window
// is cleared (the window colour, colour, depth and stencil) just before it,
// and not again; without one the room's clear comes at once without the
// application surface, or just before the post-draw with it, while the
// room pass clears the surface's depth and stencil in its view. The surface
// then reaches the whole window in one quad.
TEST_F(RecordedFrame, ClearsComeOnceWhereTheRoomAndThePreDrawNeedThem) {
  static RecordedFrame* self;
  self = this;
  const auto mark = [](const char* name) {
    return [name](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      self->TakeClears();
      self->trace.push_back(name);
    };
  };
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw", mark("draw"))}),
                       Object("p", {{kDraw, 76}}, {Code("pre", mark("pre"))})});
  ASSERT_NE(room, nullptr);
  CInstance* pre = room->activeInstances->i_nextInRoom;
  struct Case {
    bool surface, preDraw;
    std::vector<std::string> expected;
  } cases[] = {
      {false, false, {"clear 336699 colour", "draw"}},
      {true, false, {"clear depth stencil", "draw", "clear 336699 colour", "quad 0,0 64x48"}},
      {false, true, {"clear 336699 colour", "pre", "draw"}},
      {true, true, {"clear 336699 colour", "pre", "clear depth stencil", "draw", "quad 0,0 64x48"}},
  };
  room->clearDisplayBuffer = 1;
  for (const Case& c : cases) {
    if (c.preDraw) pre->i_flags |= INSTANCE_VISIBLE;
    else pre->i_flags &= ~INSTANCE_VISIBLE;
    g_ApplicationSurface.enabled = c.surface;
    Steps(1);  // makes or frees the application surface
    gpu.clears.clear();
    gpu.draws.clear();
    trace.clear();
    Steps(1);
    TakeClears();
    for (const test::RecordedDraw& d : gpu.draws)
      trace.push_back("quad " + std::to_string(int(d.viewport.x)) + "," + std::to_string(int(d.viewport.y)) + " " +
                      std::to_string(int(d.viewport.w)) + "x" + std::to_string(int(d.viewport.h)));
    EXPECT_EQ(trace, c.expected) << c.surface << c.preDraw;
  }
}

}  // namespace
