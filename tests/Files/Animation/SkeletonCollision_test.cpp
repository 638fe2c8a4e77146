// Instances whose skeleton sprite collides by its bounding polygons: the
// instance layer's point, line, rectangle, ellipse and instance tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SkeletonPairWorld.h"
#include "SkeletonRig.h"
#include "SkeletonHandlerCases.h"
#include "support/BuiltinCall.h"
#include "support/SpriteChunkWriter.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace {

// Two instances of the rig (collision kind 3 or the box), one of a plain
// 8 x 8 box sprite. The rig's square covers (1..2, -1..0) about its position.
class SkeletonCollision : public skeltest::SkeletonPairWorld {
 protected:
  bool StartRigs(int32_t collisionKind) {
    test::SpriteRecordDesc s = skeltest::RigSprite();
    s.collisionKind = collisionKind;
    test::WriteSprites(writer_, {s});
    test::ObjectDef a = Object("obj_a", {}, {});
    a.sprite = 0;
    test::ObjectDef b = Object("obj_b", {}, {});
    b.sprite = 0;
    return StartPair(a, b);
  }
};

TEST_F(SkeletonCollision, KindThreeTestsThePolygons) {
  ASSERT_TRUE(StartRigs(3));
  ASSERT_TRUE(a_->UsesSkeletonCollision());
  struct Case {
    const char* name;
    char shape;
    float q[4];
    bool hit;
  } cases[] = {
      {"point inside", 'p', {101.5f, 49.5f}, true},
      {"line across", 'l', {100, 49.5f, 103, 49.5f}, true},
      {"rectangle over an edge", 'r', {101.5f, 49.5f, 110, 60}, true},
      {"ellipse over it", 'e', {100, 48, 104, 52}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool hit = false;
    switch (c.shape) {
      case 'p': hit = a_->CollisionPoint(c.q[0], c.q[1], true); break;
      case 'l': hit = a_->CollisionLine(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
      case 'r': hit = a_->CollisionRectangle(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
      default: hit = a_->CollisionEllipse(c.q[0], c.q[1], c.q[2], c.q[3], true); break;
    }
    EXPECT_EQ(hit, c.hit);
  }
  EXPECT_FALSE(a_->CollisionInstance(b_, true)) << "far apart";
  b_->SetPosition(100.5f, 50.5f);
  EXPECT_TRUE(a_->CollisionInstance(b_, true)) << "the squares cross";
  EXPECT_TRUE(b_->CollisionInstance(a_, true));
}

// Turned by 45 degrees the square leaves the corners of its box empty: only
// kind 3 sees that.
class SkeletonCollisionCorner : public SkeletonCollision, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SkeletonCollisionCorner, ACornerOfTheBoxOffTheTurnedPolygon) {
  const int32_t kind = GetParam();
  ASSERT_TRUE(StartRigs(kind));
  EXPECT_EQ(a_->UsesSkeletonCollision(), kind == 3);
  a_->SetImageAngle(45);
  const float* box = a_->GetBBox();
  const float left = box[0], top = box[1], right = box[2], bottom = box[3];
  EXPECT_EQ(a_->CollisionPoint(left + 0.05f, top + 0.05f, true), kind != 3);
  EXPECT_TRUE(a_->CollisionPoint((left + right) / 2, (top + bottom) / 2, true)) << "the centre";
}
INSTANTIATE_TEST_SUITE_P(Kinds, SkeletonCollisionCorner, ::testing::Values(3, 0));

// Two crossing rigs, a tested against b: a's skeleton is posed first, then
// b's. The key at frame 15 is passed by the first pose or by the second; its
// handler drops both skeletons that the test holds. The test goes on with
// records that outlive it (ASan), and the next steps free them (LSan).
struct HeldCase {
  const char* what;
  int32_t keyed;  // 0: the first posed passes the key, 1: the second
  void (*act)(CInstance* a, CInstance* b, test::BuiltinCaller& call);
};

class SkeletonCollisionHeldAcrossAHandler : public SkeletonCollision,
                                            public ::testing::WithParamInterface<HeldCase> {};

TEST_P(SkeletonCollisionHeldAcrossAHandler, TheOtherSkeletonOutlivesTheTest) {
  const HeldCase& c = GetParam();
  test::BuiltinCaller call;
  int heard = 0;
  test::SpriteRecordDesc rig = skeltest::RigSprite();
  rig.collisionKind = 3;
  test::WriteSprites(writer_, {rig});
  const int32_t event = Code("event", [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    ++heard;
    c.act(a_, b_, call);
    // Fresh blocks that would take the freed ones.
    for (int i = 0; i < 8; ++i) {
      RValue text = test::StringValue("step");
      FreeRValue(&text);
    }
  });
  test::ObjectDef a = Object("obj_a", {{EVENT_OTHER, 59}}, {event});
  a.sprite = 0;
  test::ObjectDef b = Object("obj_b", {{EVENT_OTHER, 59}}, {event});
  b.sprite = 0;
  ASSERT_TRUE(StartPair(a, b));
  Resource_InitFunctions();
  Function_Game_Register();
  Speed(30.0);
  b_->SetPosition(100.5f, 50.5f);
  a_->GetBBox();
  b_->GetBBox();
  ASSERT_TRUE(a_->UsesSkeletonCollision() && b_->UsesSkeletonCollision());
  // Past the key, the boxes left as they are: only the test's poses pass it.
  (c.keyed == 0 ? a_ : b_)->i_imageindex = 20.0f;
  a_->CollisionInstance(b_, true);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(call.TakeErrors(), "");
  Steps(2);
  for (CInstance* inst : {a_, b_})
    if ((inst->i_flags & INSTANCE_DESTROYED) == 0) inst->GetBBox();
  EXPECT_EQ(heard, 1);
}

// In a collision of two skeletons each pose runs its keys for its own
// instance, whichever of the two is tested against the other.
struct OwnerCase {
  const char* what;
  int32_t keyed;  // 0: a passes the key, 1: b
  bool aTested;  // a tested against b, or b against a
};

class SkeletonCollisionKeyOwner : public SkeletonCollision, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(SkeletonCollisionKeyOwner, EachPoseRunsItsKeysForItsOwnInstance) {
  const OwnerCase& c = GetParam();
  std::vector<CInstance*> selves;
  test::SpriteRecordDesc rig = skeltest::RigSprite();
  rig.collisionKind = 3;
  test::WriteSprites(writer_, {rig});
  const int32_t event =
      Code("event", [&](RValue*, CInstance* self, CInstance*, int32_t, RValue*) { selves.push_back(self); });
  test::ObjectDef a = Object("obj_a", {{EVENT_OTHER, 59}}, {event});
  a.sprite = 0;
  test::ObjectDef b = Object("obj_b", {{EVENT_OTHER, 59}}, {event});
  b.sprite = 0;
  ASSERT_TRUE(StartPair(a, b));
  Speed(30.0);
  b_->SetPosition(100.5f, 50.5f);
  a_->GetBBox();
  b_->GetBBox();
  CInstance* owner = c.keyed == 0 ? a_ : b_;
  owner->i_imageindex = 20.0f;
  (c.aTested ? a_ : b_)->CollisionInstance(c.aTested ? b_ : a_, true);
  EXPECT_EQ(selves, std::vector<CInstance*>{owner});
}

const OwnerCase kOwnerCases[] = {
    {"a keyed, a tested", 0, true},
    {"a keyed, b tested", 0, false},
    {"b keyed, a tested", 1, true},
    {"b keyed, b tested", 1, false},
};

INSTANTIATE_TEST_SUITE_P(Owners, SkeletonCollisionKeyOwner, ::testing::ValuesIn(kOwnerCases), skeltest::WhatName());

void DropBothSprites(CInstance* a, CInstance* b, test::BuiltinCaller&) {
  a->SetSpriteIndex(-1);
  b->SetSpriteIndex(-1);
}

void DeleteTheSprite(CInstance*, CInstance*, test::BuiltinCaller& call) { skeltest::DeleteSprite(0, call); }

void ReplaceTheSprite(CInstance*, CInstance*, test::BuiltinCaller& call) { skeltest::ReplaceSprite(0, call); }

void DestroyBoth(CInstance* a, CInstance* b, test::BuiltinCaller& call) {
  for (CInstance* inst : {a, b}) {
    RValue result = call.Call("instance_destroy", {}, inst);
    FreeRValue(&result);
  }
}

const HeldCase kHeldCases[] = {
    {"sprite_index by the first", 0, DropBothSprites}, {"sprite_index by the second", 1, DropBothSprites},
    {"sprite_delete by the first", 0, DeleteTheSprite}, {"sprite_delete by the second", 1, DeleteTheSprite},
    {"sprite_replace by the first", 0, ReplaceTheSprite}, {"sprite_replace by the second", 1, ReplaceTheSprite},
    {"instance_destroy by the first", 0, DestroyBoth},  {"instance_destroy by the second", 1, DestroyBoth},
};

INSTANTIATE_TEST_SUITE_P(Handlers, SkeletonCollisionHeldAcrossAHandler, ::testing::ValuesIn(kHeldCases),
                         skeltest::WhatName());

}  // namespace
