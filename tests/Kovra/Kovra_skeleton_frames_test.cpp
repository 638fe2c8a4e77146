// Whole frames of the skeleton fixture drawn by the runner offscreen with
// draw_sprite_ext, against committed images (tests/Kovra/golden): two
// poses at different angles, scales and colours, and the same skeleton on
// a straight and on a premultiplied page at half alpha over grey. With
// KOVRA_UPDATE_GOLDEN set a run writes the images anew instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GoldenFrame.h"
#include "support/PackageDescription.h"
#include "support/SkeletonFixture.h"

namespace {

std::string GoldenPath(const std::string& name) {
  return std::string(KOVRA_TEST_SOURCE_DIR) + "/Kovra/golden/" + name;
}

void CheckGolden(const test::FrameImage& image, const std::string& name) {
  ASSERT_GT(image.width, 0) << name << ": no frame saved";
  EXPECT_EQ(test::MatchGolden(image, GoldenPath(name)), "") << name;
}

// A draw_sprite_ext call: sprite, frame, x, y, x scale, y scale, angle,
// colour (0xBBGGRR), alpha.
std::string DrawExt(int sprite, int frame, int x, int y, double xscale, double yscale, int angle, uint32_t colour,
                    double alpha) {
  std::string code;
  for (double v : {alpha, static_cast<double>(colour), static_cast<double>(angle), yscale, xscale,
                   static_cast<double>(y), static_cast<double>(x), static_cast<double>(frame),
                   static_cast<double>(sprite)})
    code += "    push.d " + std::to_string(v) + "\n    conv.d.v\n";
  return code + "    call.i draw_sprite_ext 9\n    popz.v\n";
}

// One painter clearing to `background` and running `draws` in its draw
// event; the GUI end of the first frame saves it and ends the game.
test::SavedFrame Paint(int width, int height, uint32_t background, const std::string& draws,
                       const std::vector<test::SpriteRecordDesc>& sprites) {
  std::string g = "game \"SkeletonFrames\"\nobject obj_painter\nroom rm_main " + std::to_string(width) + " " +
                  std::to_string(height) + "\ninstance obj_painter 0 0\n";
  g += "event obj_painter draw 0\n    push.d " + std::to_string(background) +
       "\n    conv.d.v\n    call.i draw_clear 1\n    popz.v\n" + draws + "    exit.i\nend\n";
  g += "event obj_painter draw 75\n    push.s \"frame.png\"\n    conv.s.v\n    call.i screen_save 1\n    popz.v\n"
       "    call.i game_end 0\n    popz.v\n    exit.i\nend\n";
  const test::Package package = test::ReadPackageDescription(g, [&](test::PackageWriter& w) {
    w.header().width = static_cast<uint32_t>(width);
    w.header().height = static_cast<uint32_t>(height);
    test::WriteSkeletonFixture(w, sprites);
  });
  test::SavedFrame saved = test::RunAndReadFrame(package, "frame.png");
  EXPECT_FALSE(saved.run.timedOut);
  EXPECT_EQ(saved.run.exitCode, 0) << saved.run.out << saved.run.err;
  EXPECT_EQ(saved.run.err.find("Sanitizer"), std::string::npos) << saved.run.err;
  return saved;
}

constexpr uint32_t kBlack = 0xFF000000u;

// Frame 0 at (28, 24) unturned, white; frame 10 (arm turned 30 degrees) at
// (88, 40), 1.5 times larger, turned 30 degrees, tinted. The clip leaves
// the red square cut 3 to the right of the origin; the tail, mesh and head
// are whole.
TEST(SkeletonFrames, TwoPosesMatchTheCommittedFrame) {
  const std::string draws =
      DrawExt(0, 0, 28, 24, 1, 1, 0, 0xFFFFFF, 1) + DrawExt(0, 10, 88, 40, 1.5, 1.5, 30, 0xFFC080, 1);
  const test::SavedFrame saved = Paint(128, 64, 0, draws, {test::SkeletonFixtureSprite("spr_fixture", false)});
  // Probes that say what a mismatch would mean: the clipped red, the tail,
  // the mesh, the head, and the cut-off part of the square left black.
  EXPECT_EQ(test::CheckProbes(saved.image, {{24, 24, 0xFF0000FFu},
                                            {16, 24, 0xFF00FFFFu},
                                            {40, 24, 0xFFFF0000u},
                                            {48, 24, 0xFF00FF00u},
                                            {34, 24, kBlack}}),
            "");
  CheckGolden(saved.image, "skeleton_poses_128x64.png");
}

// At alpha 0.5 over grey 0x404040 the straight page mixes half the texel
// in; the premultiplied page's blend (one, inverse source alpha) adds the
// whole texel: red 160 against 255.
TEST(SkeletonFrames, APremultipliedPageBlendsOtherwiseThanAStraightOne) {
  const std::string draws =
      DrawExt(0, 0, 20, 16, 1, 1, 0, 0xFFFFFF, 0.5) + DrawExt(1, 0, 68, 16, 1, 1, 0, 0xFFFFFF, 0.5);
  const test::SavedFrame saved =
      Paint(96, 32, 0x404040, draws,
            {test::SkeletonFixtureSprite("spr_straight", false), test::SkeletonFixtureSprite("spr_pma", true)});
  ASSERT_GT(saved.image.width, 0);
  const uint32_t straight = saved.image.At(16, 16), premultiplied = saved.image.At(64, 16);
  EXPECT_NEAR(static_cast<int>(straight & 0xFF), 160, 2);
  EXPECT_EQ(premultiplied & 0xFF, 0xFFu);
  EXPECT_EQ(straight >> 8 & 0xFF, premultiplied >> 8 & 0xFF) << "green is the background's half in both";
  CheckGolden(saved.image, "skeleton_pma_96x32.png");
}

}  // namespace
