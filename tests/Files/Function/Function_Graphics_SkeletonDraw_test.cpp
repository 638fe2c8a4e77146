// The skeleton drawing builtins and blend switches on the recording device,
// over the rig of a written package drawn from a white page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Run/Run_Graphics.h"
#include "Files/Run/Run_Window.h"
#include "SkeletonBuiltinWorld.h"
#include "skel/AnimationState.h"
#include "support/ConsoleCapture.h"
#include "support/GpuRecorder.h"

namespace {

using test::Real;

// A textured triangle vertex as the skeleton draw writes it.
struct Vertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
// A line vertex without a shader.
struct LineVertex {
  float x, y, z;
  uint32_t colour;
};

class SkeletonDrawBuiltins : public skelbuiltins::SkeletonBuiltins {
 protected:
  void SetUp() override {
    SkeletonBuiltins::SetUp();
    Graphics_ResetState();
    static const GraphicsClock clock = {[]() -> int64_t { return 1000000; }, [](int64_t) {}};
    Graphics_SetClock(&clock);
    savedWindow_ = g_RunnerWindow;
    g_RunnerWindow.clientWidth = 64;
    g_RunnerWindow.clientHeight = 48;
    ASSERT_TRUE(Run_InitGraphics());
    ASSERT_TRUE(Graphics_FrameBegin());
  }
  void TearDown() override {
    Graphics_FrameEnd(false);
    SkeletonDraw_Reset();
    SkeletonBuiltins::TearDown();
    Run_FinishGraphics();
    Graphics_ResetState();
    Graphics_SetClock(nullptr);
    g_RunnerWindow = savedWindow_;
  }
  // The eleven draw arguments after the first.
  std::string Draw(const char* name, RValue first, const char* animation, const char* skin, double frame,
                   CInstance* self = nullptr) {
    test::Str a(animation), s(skin);
    gpu.draws.clear();
    return Say(name, {first, a.v, s.v, Real(frame), Real(20), Real(30), Real(1), Real(1), Real(0), Real(0xFFFFFF),
                      Real(1)},
               self);
  }
  std::vector<Vertex> Triangles() {
    Graphics::FlushBatch();
    std::vector<Vertex> out;
    for (const test::RecordedDraw& d : gpu.draws) {
      if (d.topology != host::gpu::Topology::TriangleList) continue;
      for (size_t k = 0; k + sizeof(Vertex) <= d.vertices.size(); k += sizeof(Vertex)) {
        Vertex v;
        std::memcpy(&v, d.vertices.data() + k, sizeof v);
        out.push_back(v);
      }
    }
    return out;
  }
  // The width of what the triangles cover.
  static float Width(const std::vector<Vertex>& vertices) {
    if (vertices.empty()) return 0.0f;
    auto [lo, hi] = std::minmax_element(vertices.begin(), vertices.end(),
                                        [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
    return hi->x - lo->x;
  }
  std::string TrackZero() { return Say("skeleton_animation_get", {}); }

  test::GpuRecorder gpu;

 private:
  RunnerWindowState savedWindow_;
};

TEST_F(SkeletonDrawBuiltins, EachDrawAnswersMinusOneAndABadOrPlainSpriteDrawsNothing) {
  StartRig(true);
  const struct {
    const char* name;
    double sprite;
    const char* errors;
  } kCases[] = {
      {"draw_skeleton", -1, "draw_skeleton argument 1 invalid reference to (sprite) - requested -1 max is 2"},
      {"draw_skeleton_time", 5, "draw_skeleton_time argument 1 invalid reference to (sprite) - requested 5 max is 2"},
      {"draw_skeleton_collision", -1,
       "draw_skeleton_collision argument 1 invalid reference to (sprite) - requested -1 max is 2"},
      {"draw_skeleton", 1, ""},
      {"draw_skeleton_collision", 1, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Draw(c.name, Real(c.sprite), "walk", "default", 0), "-1") << c.name;
    EXPECT_EQ(caller_->TakeErrors(), c.errors);
    EXPECT_TRUE(Triangles().empty()) << c.name;
    EXPECT_TRUE(gpu.draws.empty()) << c.name;
  }
  // Drawn, the answer is still -1.
  EXPECT_EQ(Draw("draw_skeleton", Real(0), "walk", "default", 0), "-1");
  EXPECT_EQ(Triangles().size(), 6u);
  EXPECT_EQ(Draw("draw_skeleton_time", Real(0), "walk", "blue", 0.5), "-1");
  // Half way through walk the arm has turned 45 degrees: blue's 8-wide body spans 8 root 2.
  EXPECT_NEAR(Width(Triangles()), 8.0f * std::sqrt(2.0f), 1e-4f);
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonDrawBuiltins, DrawingItsOwnSpriteLeavesTheInstanceOnTheNamedAnimation) {
  StartRig(true);
  const spTrackEntry* walking = SkeletonInstance_GetTrack(rig_->GetSkeletonAnimation(), 0);
  // The animation already on track 0 is not started again.
  Draw("draw_skeleton", Real(0), "walk", "default", 3, rig_);
  EXPECT_EQ(SkeletonInstance_GetTrack(rig_->GetSkeletonAnimation(), 0), walking);
  // Another instance drawing the rig leaves it alone.
  Draw("draw_skeleton", Real(0), "long", "blue", 3, bitmap_);
  EXPECT_EQ(TrackZero(), "\"walk\"");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"default\"");
  Draw("draw_skeleton", Real(0), "wave", "blue", 3, rig_);
  EXPECT_EQ(Width(Triangles()), 8.0f);
  EXPECT_EQ(TrackZero(), "\"wave\"");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"blue\"");
}

TEST_F(SkeletonDrawBuiltins, AnInstanceIsDrawnAsACopyThatShowsItsCustomAttachments) {
  StartRig(true);
  test::ConsoleCapture console;
  EXPECT_EQ(Draw("draw_skeleton_instance", Real(-5), "walk", "default", 0), "-1");
  EXPECT_EQ(Draw("draw_skeleton_instance", Real(bitmap_->i_id), "walk", "default", 0), "-1");
  // Only the id passed: nothing past it is read.
  RValue shortCall = caller_->CallWith("draw_skeleton_instance", {Real(-7)}, rig_);
  EXPECT_EQ(shortCall.val, -1.0);
  EXPECT_EQ(console.All(), "skeleton_draw_instance: could not find specified instance -5\n"
                           "skeleton_draw_instance: specified instance " + std::to_string(bitmap_->i_id) +
                               " does not have skeleton data\n"
                               "skeleton_draw_instance: could not find specified instance -7\n");
  EXPECT_TRUE(gpu.draws.empty());

  // The rig shows the bitmap sprite (16 wide) in its body; a copy in the blue
  // skin shows it too, and the rig itself is left as it was.
  test::Str body("body");
  Say("skeleton_attachment_set", {body.v, Real(1)});
  EXPECT_EQ(Draw("draw_skeleton_instance", Real(rig_->i_id), "wave", "blue", 0), "-1");
  EXPECT_EQ(Width(Triangles()), 16.0f);
  EXPECT_EQ(TrackZero(), "\"walk\"");
  EXPECT_EQ(Say("skeleton_skin_get", {Real(0), Real(0)}), "\"default\"");
  EXPECT_EQ(Say("skeleton_attachment_get", {body.v, Real(0)}), "\"spr_plain\"");
  // A slot the rig shows empty is empty on the copy, whatever the skin sets up.
  Say("skeleton_attachment_set", {body.v, Real(-1)});
  Draw("draw_skeleton_instance", Real(rig_->i_id), "wave", "blue", 0);
  EXPECT_TRUE(Triangles().empty());
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonDrawBuiltins, TheCollisionOutlineTakesTheDrawingColourNotItsArgument) {
  StartRig(true);
  Say("draw_set_colour", {Real(0x00FF00)});
  // The drawing alpha is process-wide: an earlier test may have left it lowered.
  Say("draw_set_alpha", {Real(1)});
  gpu.draws.clear();
  test::Str walk("walk");
  EXPECT_EQ(Say("draw_skeleton_collision",
                {Real(0), walk.v, Real(0), Real(20), Real(30), Real(1), Real(1), Real(0), Real(0x0000FF)}),
            "-1");
  Graphics::FlushBatch();
  std::vector<LineVertex> lines;
  for (const test::RecordedDraw& d : gpu.draws) {
    if (d.topology != host::gpu::Topology::LineList) continue;
    for (size_t k = 0; k + sizeof(LineVertex) <= d.vertices.size(); k += sizeof(LineVertex)) {
      LineVertex v;
      std::memcpy(&v, d.vertices.data() + k, sizeof v);
      lines.push_back(v);
    }
  }
  ASSERT_EQ(lines.size(), 16u);  // the box's four sides, then the square's
  for (const LineVertex& v : lines) EXPECT_EQ(v.colour, 0xFF00FF00u);
  EXPECT_EQ(caller_->TakeErrors(), "");
}

TEST_F(SkeletonDrawBuiltins, TheBlendSwitchesStartOffAndOnAndReadBackWhatWasSet) {
  StartRig();
  EXPECT_EQ(Say("draw_get_enable_skeleton_blendmodes", {}), "false");
  EXPECT_EQ(Say("draw_get_enable_skeleton_blend_override", {}), "true");
  for (bool on : {true, false, true}) {
    EXPECT_EQ(Say("draw_enable_skeleton_blendmodes", {test::Bool(on)}), "undefined");
    EXPECT_EQ(Say("draw_enable_skeleton_blend_override", {test::Bool(!on)}), "undefined");
    EXPECT_EQ(Say("draw_get_enable_skeleton_blendmodes", {}), on ? "true" : "false");
    EXPECT_EQ(Say("draw_get_enable_skeleton_blend_override", {}), on ? "false" : "true");
    EXPECT_EQ(SkeletonBlendModesEnabled, on);
    EXPECT_EQ(SkeletonBlendOverride, !on);
  }
}

}  // namespace
