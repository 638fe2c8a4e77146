// A written game whose skeleton-sprite instance plays the fixture's second
// animation ("nod"), turned and scaled, and is copied with instance_copy
// part way through; the copy, moved 64 to the right, draws the same frame
// as its source, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ImageFiles.h"

#include "support/GoldenFrame.h"
#include "support/PackageDescription.h"
#include "support/SkeletonFixture.h"

namespace {

// The source starts "nod" and shows it turned 20 degrees at scale 1.25;
// the frame is cleared before each draw (nothing else clears it).
// When image_index reaches 5 it stops playing and copies itself; that
// frame, the copy's first, is saved. A copy that fell back to the first animation, its
// setup pose or another frame would draw its arm elsewhere.
TEST(SkeletonCopyFrames, ACopyDrawsTheSameFrameAsItsSource) {
  const std::string g = R"(game "SkeletonCopy"
object obj_rig
room rm_main 128 64
instance obj_rig 30 32
event obj_rig create
    push.d 0
    conv.d.v
    pop.v.v self.sprite_index
    push.d 20
    conv.d.v
    pop.v.v self.image_angle
    push.d 1.25
    conv.d.v
    pop.v.v self.image_xscale
    push.d 1.25
    conv.d.v
    pop.v.v self.image_yscale
    push.s "nod"
    conv.s.v
    call.i skeleton_animation_set 1
    popz.v
    push.d 0
    conv.d.v
    pop.v.v global.copied
    exit.i
end
event obj_rig step 0
    push.v global.copied
    push.d 0
    set.d.v eq
    bf done
    push.v self.image_index
    push.d 5
    set.d.v ge
    bf done
    push.d 0
    conv.d.v
    pop.v.v self.image_speed
    push.d 1
    conv.d.v
    pop.v.v global.copied
    push.d 0
    conv.d.v
    call.i instance_copy 1
    pop.v.v global.copy
    push.v self.x
    push.d 64
    add.d.v
    push.s "x"
    conv.s.v
    push.v global.copy
    call.i variable_instance_set 3
    popz.v
done:
    exit.i
end
event obj_rig draw 72
    push.d 0
    conv.d.v
    call.i draw_clear 1
    popz.v
    exit.i
end
event obj_rig draw 75
    push.v global.copied
    push.d 1
    set.d.v eq
    bf later
    push.s "frame.png"
    conv.s.v
    call.i screen_save 1
    popz.v
    call.i game_end 0
    popz.v
later:
    exit.i
end
)";
  const test::Package package = test::ReadPackageDescription(g, [](test::PackageWriter& w) {
    w.header().width = 128;
    w.header().height = 64;
    test::WriteSkeletonFixture(w, {test::SkeletonFixtureSprite("spr_fixture", false)});
  });
  const test::SavedFrame saved = test::RunAndReadFrame(package, "frame.png");
  ASSERT_FALSE(saved.run.timedOut);
  ASSERT_EQ(saved.run.exitCode, 0) << saved.run.out << saved.run.err;
  EXPECT_EQ(saved.run.err.find("Sanitizer"), std::string::npos) << saved.run.err;
  ASSERT_EQ(saved.image.width, 128) << saved.run.out;
  int drawn = 0, differ = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (saved.image.At(x, y) != 0xFF000000u) ++drawn;
      if (saved.image.At(x, y) != saved.image.At(x + 64, y)) ++differ;
    }
  EXPECT_GT(drawn, 300) << "the source drew";
  EXPECT_EQ(differ, 0);
}

}  // namespace
