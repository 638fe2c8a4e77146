// A written game in which the skeleton fixture (collision kind 3) walks
// right into a precise wall: its collision event comes on the frame its
// bounding triangle first takes a wall pixel, several frames after its
// box first overlaps the wall's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/SkeletonFixture.h"

namespace {

class SkeletonWalkerRun : public test::RunnerFolderTest {};

// The walker starts at x 41, y 50 and moves 3 a frame, so after n moves it
// is at x = 41 + 3n. The fixture's triangle (-16, -8), (24, 0), (-16, 8)
// gives the box (x - 16, 42, x + 24, 58). The wall (16 x 16, solid mask,
// kind 1) stands at (100, 54): its rows start 4 below the tip. The box
// overlaps the wall from x + 24 > 100, first at x = 77 (n = 12). The
// triangle's right edge at row 54 (4 below the tip) is at x + 24 - 40 * 4 / 8
// = x + 4, and further down it only recedes, so the triangle first holds a
// whole-number wall point (100, 54) when 100 < x + 4: x = 95 (n = 18) gives
// 99, x = 98 (n = 19) gives 102. The event comes at x = 98.
TEST_F(SkeletonWalkerRun, TheCollisionEventComesWhenTheTriangleCrossesTheWall) {
  const std::string g = R"(game "SkeletonWalker"
object obj_walker
object obj_wall
room rm_main 160 120
instance obj_walker 41 50
instance obj_wall 100 54
event obj_walker create
    push.d 0
    conv.d.v
    pop.v.v self.sprite_index
    push.d 0
    conv.d.v
    pop.v.v self.image_speed
    push.d 3
    conv.d.v
    pop.v.v self.hspeed
    push.d 0
    conv.d.v
    pop.v.v global.moves
    exit.i
end
event obj_wall create
    push.d 1
    conv.d.v
    pop.v.v self.sprite_index
    exit.i
end
event obj_walker step 2
    push.v global.moves
    push.d 1
    add.d.v
    pop.v.v global.moves
    push.v global.moves
    push.d 40
    set.d.v gt
    bf going
    push.s "said:no collision"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
going:
    exit.i
end
event obj_walker collision obj_wall
    push.s "said:x "
    conv.s.v
    push.v self.x
    call.i string 1
    add.v.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
    exit.i
end
)";
  test::SpriteRecordDesc wall;
  wall.name = "spr_wall";
  wall.entries = {"tpe0"};
  wall.collisionKind = 1;
  const test::Package package = test::ReadPackageDescription(g, [&wall](test::PackageWriter& w) {
    w.header().width = 160;
    w.header().height = 120;
    test::WriteSkeletonFixture(w, {test::SkeletonFixtureSprite("spr_fixture", false), wall});
  });
  const test::ProcessResult r = RunOffscreen(package, {"-noerrors"});
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"x 98"})) << r.out;
}

}  // namespace
