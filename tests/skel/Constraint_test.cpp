/*
 * Checks IK, transform and path constraints, the order they apply in, and deform timelines, by
 * building skeletons from JSON and comparing world values with numbers worked out by hand. A
 * constraint test reads its text into Data, makes a skeleton and calls
 * spSkeleton_updateWorldTransform, which places the bones and applies the constraints; the results
 * are then read from the world fields of the bones. Deform tests pose an animation and compute
 * world vertices from the slots. Refused text leaves data null with the reason in json->error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/MathConstants.h"
#include "SkelFixture.h"
#include "skel/Animation.h"
#include "skel/Skeleton.h"

namespace {

using skeltest::Data;

constexpr float kRadToDeg = kRadToDegF;

// a and c hold the bone's x axis in world space, so this is the direction the bone points in, from
// -180 to 180 degrees. It is current only after a world transform update. The length of the axis,
// and with it a positive scale, does not matter.
float WorldRotation(const spBone* bone) { return atan2f(bone->c, bone->a) * kRadToDeg; }

// Bones keep the index of their data, so the name is looked up in the data and the index used on
// the skeleton. An unknown name gives null, which the callers do not check for.
spBone* Bone(spSkeleton* skeleton, const char* name) {
  spBoneData* data = spSkeletonData_findBone(skeleton->data, name);
  return data ? skeleton->bones[data->index] : nullptr;
}

TEST(IkConstraintTest, TwoBonesPutTheTipOnAReachableTargetAndBendTheChosenWay) {
  struct Case {
    float tx, ty;
    bool bendPositive;
    float upperScaleY;  // 1: uniform; else the elbow moves on an ellipse
    float skeletonScaleX;
    int side;  // which side of the line to the target the elbow lies: the sign of elbow x target
  };
  // The chain is 10 + 10 long and starts at the origin, so these targets are within reach: (12, 5)
  // lies at 13, (0, 15) at 15, (-8, -6) at 10 and (3, 4) at 5. In the last row the skeleton is
  // mirrored, so the same bendPositive puts the elbow on the other side, -1 where the first row
  // has 1.
  const Case cases[] = {
      {12, 5, true, 1, 1, 1},   {12, 5, false, 1, 1, -1}, {0, 15, true, 1, 1, 1},  {-8, -6, false, 1, 1, -1},
      {3, 4, true, 1, 1, 1},    {12, 5, true, 2, 1, 1},   {12, 5, false, 2, 1, -1}, {12, 5, true, 1, -1, -1},
  };
  for (const Case& c : cases) {
    std::string text = R"({"bones": [{"name": "root"},
        {"name": "upper", "parent": "root", "length": 10, "rotation": 30, "scaleY": )" +
                       std::to_string(c.upperScaleY) + R"(},
        {"name": "lower", "parent": "upper", "length": 10, "x": 10, "rotation": 20},
        {"name": "hand", "parent": "lower", "x": 10},
        {"name": "target", "parent": "root"}],
      "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "target", "bendPositive": )" +
                       std::string(c.bendPositive ? "true" : "false") + "}]}";
    Data d(text);
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* skeleton = spSkeleton_create(d.data);
    skeleton->scaleX = c.skeletonScaleX;
    spBone *upper = Bone(skeleton, "upper"), *lower = Bone(skeleton, "lower"), *hand = Bone(skeleton, "hand");
    spBone* target = Bone(skeleton, "target");
    target->x = c.tx * c.skeletonScaleX;  // the same world place mirrored or not
    target->y = c.ty;
    spSkeleton_updateWorldTransform(skeleton);
    SCOPED_TRACE(testing::Message() << c.tx << ", " << c.ty << " bend " << c.bendPositive << " scaleY "
                                    << c.upperScaleY << " mirror " << c.skeletonScaleX);
    // The hand sits on the lower bone's tip, so it is placed after the constraint moved its parent.
    EXPECT_NEAR(hand->worldX, c.tx, 1e-4f);
    EXPECT_NEAR(hand->worldY, c.ty, 1e-4f);
    EXPECT_NEAR(lower->worldX + lower->a * 10, c.tx, 1e-4f);
    EXPECT_NEAR(lower->worldY + lower->c * 10, c.ty, 1e-4f);
    // lower starts at the elbow and the chain at the origin, so this is the cross product of elbow
    // and target. It is positive when the target lies counterclockwise of the elbow. A straight
    // chain would give 0 and count as -1, but no row stretches it that far.
    float cross = lower->worldX * c.ty - lower->worldY * c.tx;
    EXPECT_EQ(cross > 0 ? 1 : -1, c.side) << cross;
    // The local pose is left as set up: a second update lands on the same pose.
    EXPECT_FLOAT_EQ(upper->rotation, 30);
    EXPECT_FLOAT_EQ(lower->rotation, 20);
    float x = hand->worldX, y = hand->worldY;
    spSkeleton_updateWorldTransform(skeleton);
    EXPECT_FLOAT_EQ(hand->worldX, x);
    EXPECT_FLOAT_EQ(hand->worldY, y);
    spSkeleton_dispose(skeleton);
  }
}

TEST(IkConstraintTest, MixesOutOfReachAndOneBone) {
  Data d(R"({"bones": [{"name": "root"},
      {"name": "upper", "parent": "root", "length": 10, "rotation": 30},
      {"name": "lower", "parent": "upper", "length": 10, "x": 10, "rotation": 20},
      {"name": "target", "parent": "root", "x": 30, "y": 30},
      {"name": "pointer", "parent": "root", "x": 5, "length": 4}],
    "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "target", "mix": 0.25},
           {"name": "look", "bones": ["pointer"], "target": "target"}]})");
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spBone *upper = Bone(skeleton, "upper"), *lower = Bone(skeleton, "lower"), *pointer = Bone(skeleton, "pointer");
  spConstraint* arm = spSkeleton_findConstraint(skeleton, "arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_FLOAT_EQ(arm->mix, 0.25f);

  // Out of reach at full mix the chain lies straight toward the target.
  arm->mix = 1;
  spSkeleton_updateWorldTransform(skeleton);
  // The target lies about 42 away against a reach of 20, in the direction of 45 degrees, so both
  // bones take that direction.
  EXPECT_NEAR(WorldRotation(upper), 45, 1e-3f);
  EXPECT_NEAR(WorldRotation(lower), 45, 1e-3f);
  EXPECT_NEAR(lower->worldX, 10 * std::sqrt(0.5f), 1e-4f);
  // One bone points at the target from its own place.
  EXPECT_NEAR(WorldRotation(pointer), atan2f(30, 25) * kRadToDeg, 1e-3f);

  // A quarter mix turns a quarter of the way from the pose.
  spSkeleton_resetBones(skeleton);
  // resetBones brings back the mix from the data as well as the bones; the mix was set to 1 above
  // and would still be 1 otherwise.
  EXPECT_FLOAT_EQ(arm->mix, 0.25f);
  spSkeleton_updateWorldTransform(skeleton);
  // World rotations move from the unconstrained pose: upper from 30 toward 45 gives 33.75, and
  // lower, at 30 + 20 = 50 before, gives 48.75.
  EXPECT_NEAR(WorldRotation(upper), 30 + (45 - 30) * 0.25f, 1e-3f);
  EXPECT_NEAR(WorldRotation(lower), 50 + (45 - 50) * 0.25f, 1e-3f);
  arm->mix = 0;
  spSkeleton_updateWorldTransform(skeleton);
  EXPECT_NEAR(WorldRotation(lower), 50, 1e-4f);
  spSkeleton_dispose(skeleton);
}

TEST(TransformConstraintTest, EachMixMovesItsPartTowardTheTarget) {
  // Left alone, the bone gives 0, 1, 2, 1 and 90, so a row shows its mix as the difference. An x
  // offset of 2 is laid along the target's scaled x axis: 2 * 3 * cos 60 = 3, so x becomes 5 + 3 =
  // 8. A scale offset is added: 3 + 1 = 4. With mixX given alone, mixY follows it, so half way
  // from (1, 2) to (5, 7) gives (3, 4.5).
  struct Case {
    const char* fields;
    float rotation, x, y, scaleX, axesAngle;  // the bone's world values after the update
  };
  // The target: at (5, 7), turned 60 degrees, scaled 3 along x, its y axis sheared 20 degrees.
  const Case cases[] = {
      {R"("mixRotate": 0.5, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)", 30, 1, 2, 1, 90},
      {R"("mixRotate": 1, "rotation": 10, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)", 70, 1, 2, 1, 90},
      {R"("mixRotate": 0, "mixX": 1, "mixY": 0, "x": 2, "mixScaleX": 0, "mixShearY": 0)", 0, 8, 2, 1, 90},
      {R"("mixRotate": 0, "mixX": 0.5, "mixScaleX": 0, "mixShearY": 0)", 0, 3, 4.5f, 1, 90},
      {R"("mixRotate": 0, "mixX": 0, "mixScaleX": 0.5, "mixShearY": 0)", 0, 1, 2, 2, 90},
      {R"("mixRotate": 0, "mixX": 0, "mixScaleX": 1, "scaleX": 1, "mixShearY": 0)", 0, 1, 2, 4, 90},
      {R"("mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 1)", 0, 1, 2, 1, 110},
      {R"("mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 0.5)", 0, 1, 2, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    Data d(std::string(R"({"bones": [{"name": "root"},
        {"name": "target", "parent": "root", "x": 5, "y": 7, "rotation": 60, "scaleX": 3, "shearY": 20},
        {"name": "bone", "parent": "root", "x": 1, "y": 2},
        {"name": "child", "parent": "bone", "x": 10}],
      "transform": [{"name": "follow", "bones": ["bone"], "target": "target", )") +
           c.fields + "}]}");
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* skeleton = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(skeleton);
    const spBone *bone = Bone(skeleton, "bone"), *child = Bone(skeleton, "child");
    EXPECT_NEAR(WorldRotation(bone), c.rotation, 1e-3f);
    EXPECT_NEAR(bone->worldX, c.x, 1e-4f);
    EXPECT_NEAR(bone->worldY, c.y, 1e-4f);
    EXPECT_NEAR(std::sqrt(bone->a * bone->a + bone->c * bone->c), c.scaleX, 1e-4f);
    // The angle from the x axis to the y axis, 90 without shear and 110 with the target's full 20.
    // The difference is not wrapped; it stays right because the y axis ends at 160 degrees at most
    // in these rows, short of the jump at 180.
    EXPECT_NEAR((atan2f(bone->d, bone->b) - atan2f(bone->c, bone->a)) * kRadToDeg, c.axesAngle, 1e-3f);
    // The child is placed on the constrained bone.
    EXPECT_NEAR(child->worldX, bone->worldX + bone->a * 10, 1e-4f);
    EXPECT_NEAR(child->worldY, bone->worldY + bone->c * 10, 1e-4f);
    spSkeleton_dispose(skeleton);
  }
}

TEST(ConstraintOrderTest, TheOrderAndTheSkinDecideWhatApplies) {
  struct Case {
    int firstOrder, secondOrder;
    const char* skin;  // "both" merges the two skins; null: none
    float rotation;
    bool secondApplies;
  };
  // Both set the bone's world rotation: whichever applies last wins.
  const Case cases[] = {
      {0, 1, "extra", 80, true}, {1, 0, "extra", 40, true}, {0, 1, nullptr, 40, false},
      {0, 1, "plain", 40, false}, {0, 1, "both", 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstOrder << " " << c.secondOrder << " " << (c.skin ? c.skin : "none"));
    // "second" is marked as skin-only, so it applies only while the set skin lists it, as "extra"
    // does and "plain" does not; "first" applies with or without a skin. A rotation of 80 thus
    // means that "second" came last, and 40 that it came first or not at all; the active flag
    // tells those two apart.
    Data d(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root"},
        {"name": "t1", "parent": "root", "rotation": 40}, {"name": "t2", "parent": "root", "rotation": 80}],
      "transform": [
        {"name": "first", "order": )" + std::to_string(c.firstOrder) +
           R"(, "bones": ["a"], "target": "t1", "mixX": 0},
        {"name": "second", "order": )" + std::to_string(c.secondOrder) +
           R"(, "skin": true, "bones": ["a"], "target": "t2", "mixX": 0}],
      "skins": [{"name": "plain"}, {"name": "extra", "transform": ["second"]}]})");
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkin* both = nullptr;
    spSkin* skin = nullptr;
    if (c.skin && std::string(c.skin) == "both") {
      // Merging takes over the constraints of both skins, so this one lists "second" by way of
      // "extra". It belongs to the test, which disposes of it after the skeleton, whereas the
      // other skins belong to the data.
      both = spSkin_create("both");
      spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "plain"));
      spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "extra"));
      skin = both;
    } else if (c.skin) {
      skin = spSkeletonData_findSkin(d.data, c.skin);
    }
    spSkeleton* skeleton = spSkeleton_create(d.data);
    spSkeleton_setSkin(skeleton, skin);
    spSkeleton_updateWorldTransform(skeleton);
    EXPECT_NEAR(WorldRotation(Bone(skeleton, "a")), c.rotation, 1e-3f);
    EXPECT_EQ(spSkeleton_findConstraint(skeleton, "second")->active, c.secondApplies);
    spSkeleton_dispose(skeleton);
    spSkin_dispose(both);
  }
}

// A chain of `bones` bones; constraint i poses bone i toward the last bone,
// so each one places everything below it again. Constraints from `skinFrom`
// on are skin-only, listed by skin "a" up to `split` and by "b" after.
std::string Chain(int bones, int constraints, int skinFrom = -1, int split = -1) {
  // constraints may not exceed bones, because constraint i names bone i. b0 is the root at the
  // origin, and the others lie 1 further along x than their parent.
  std::string text = R"({"bones": [{"name": "b0"})";
  for (int i = 1; i < bones; i++)
    text += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "x": 1})";
  text += R"(], "transform": [)";
  std::string a, b;
  for (int i = 0; i < constraints; i++) {
    const bool skin = skinFrom >= 0 && i >= skinFrom;
    text += (i ? "," : "") + std::string(R"({"name": "c)") + std::to_string(i) + R"(", "bones": ["b)" +
            std::to_string(i) + R"("], "target": "b)" + std::to_string(bones - 1) + R"(", "mixRotate": 0.5)" +
            (skin ? R"(, "skin": true})" : "}");
    // Picks the list by split and puts a comma in front unless that list is still empty. With
    // skinFrom 0, split 25 and 50 constraints, c0 to c24 go to "a" and c25 to c49 to "b".
    if (skin) (i < split ? a : b) += (((i < split ? a : b).empty()) ? "\"c" : ", \"c") + std::to_string(i) + "\"";
  }
  text += "]";
  if (skinFrom >= 0)
    text += R"(, "skins": [{"name": "a", "transform": [)" + a + R"(]}, {"name": "b", "transform": [)" + b + "]}]";
  return text + "}";
}

// Each constraint placing the bones below it again costs bones x constraints
// steps a frame: past the budget the reader refuses the data, and a skin
// made at run time that goes past it has each bone placed once.
TEST(ConstraintOrderTest, TheUpdateCacheStaysNearTheDataSize) {
  {
    // Constraint i has about 2000 - i bones below it, so the steps come to about two million, far
    // past the limit in the message.
    Data d(Chain(2000, 2000));
    EXPECT_EQ(d.data, nullptr);
    ASSERT_NE(d.json->error, nullptr);
    EXPECT_STREQ(d.json->error, "Expected at most 161536 update steps for constraints");
  }
  {
    // Within the budget every constraint places the chain below it again.
    Data d(Chain(100, 10));
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* skeleton = spSkeleton_create(d.data);
    EXPECT_FALSE(skeleton->updateCacheReduced);
    // With the bones placed once this would be 100 + 10 = 110 steps. Placing the bones below each
    // constraint again adds up to 99 + 98 and so on down to 90, 945 together, so a count above 500
    // shows that it happens.
    EXPECT_GT(skeleton->updateCacheCount, 500);
    spSkeleton_dispose(skeleton);
  }
  // Skins "a" and "b" each fit; both together do not.
  Data d(Chain(1000, 50, 0, 25));
  // The data holds 50 constraints and is still accepted, because no skin in it applies more than
  // 25 of them at once.
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spSkin* both = spSkin_create("both");
  spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "a"));
  spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "b"));
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spSkeleton_setSkin(skeleton, spSkeletonData_findSkin(d.data, "a"));
  EXPECT_FALSE(skeleton->updateCacheReduced);
  spSkeleton_setSkin(skeleton, both);
  EXPECT_TRUE(skeleton->updateCacheReduced);
  EXPECT_EQ(skeleton->updateCacheCount, 1000 + 50);
  // Still posed: the chain's last bone lies 999 along.
  spSkeleton_updateWorldTransform(skeleton);
  EXPECT_NEAR(skeleton->bones[999]->worldX, 999, 1e-2f);
  // Setting a skin builds the cache anew and clears the flag. Without a skin none of the skin-only
  // constraints apply, so just the 1000 bones are left.
  spSkeleton_setSkin(skeleton, nullptr);
  EXPECT_FALSE(skeleton->updateCacheReduced);
  EXPECT_EQ(skeleton->updateCacheCount, 1000);
  spSkeleton_dispose(skeleton);
  spSkin_dispose(both);
}

TEST(ConstraintOrderTest, ALaterConstraintStartsFromWhatAnEarlierOneLeft) {
  // "turn" gives "a" the world rotation of "t" (90); "lean" then points "a"
  // half way toward a target straight along x; "watch" reads "c", below "a",
  // before either ran, so "c" is placed anew after "a" moved.
  Data d(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "c", "parent": "a", "x": 10},
      {"name": "t", "parent": "root", "rotation": 90}, {"name": "goal", "parent": "root", "x": 50},
      {"name": "x", "parent": "root"}],
    "transform": [{"name": "watch", "order": 0, "bones": ["x"], "target": "c", "mixRotate": 0},
                  {"name": "turn", "order": 1, "bones": ["a"], "target": "t", "mixX": 0}],
    "ik": [{"name": "lean", "order": 2, "bones": ["a"], "target": "goal", "mix": 0.5}]})");
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spSkeleton_updateWorldTransform(skeleton);
  const spBone *a = Bone(skeleton, "a"), *c = Bone(skeleton, "c"), *x = Bone(skeleton, "x");
  // Half way from the 90 that "turn" left to the 0 of the goal gives 45. Had "lean" started from
  // the setup pose, which points at the goal already, the rotation would be 0.
  EXPECT_NEAR(WorldRotation(a), 45, 1e-3f);
  // c lies 10 along a, so at 45 degrees both coordinates are 10 times the root of one half. Had it
  // not been placed again, it would still lie at (10, 0).
  EXPECT_NEAR(c->worldX, 10 * std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(c->worldY, 10 * std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(x->worldX, 10, 1e-4f);
  EXPECT_NEAR(x->worldY, 0, 1e-4f);
  spSkeleton_dispose(skeleton);
}

TEST(PathConstraintTest, BonesAreSpacedAlongTheTargetSlotsPath) {
  struct Case {
    const char* fields;
    float trackRotation;
    bool bunched;  // handles near the far end: even steps of t are not even steps of length
    float x[3], y[3];
    float rotation, scaleX, tolerance;
  };
  // The path is 100 long and the bones 20. Spacing by default follows the bone lengths: 10, 30,
  // 50. A position in percent is a share of the path, 0.5 for 50, and a percent spacing of 0.1
  // gives steps of 10. Past the end the path goes straight on, so 90 is followed by 110 and 130. A
  // mixX of 0.5 puts the bones half way between their own places and the path. chainScale
  // stretches a bone of 20 over a step of 30, a scale of 1.5.
  const Case cases[] = {
      {R"("positionMode": "fixed", "position": 10)", 0, false, {10, 30, 50}, {0, 0, 0}, 0, 1, 1e-3f},
      {R"("position": 0.5, "spacingMode": "fixed", "spacing": 25)", 0, false, {50, 75, 100}, {0, 0, 0}, 0, 1, 1e-3f},
      {R"("positionMode": "fixed", "spacingMode": "percent", "spacing": 0.1)", 0, false, {0, 10, 20}, {0, 0, 0}, 0, 1, 1e-3f},
      {R"("positionMode": "fixed", "position": 10)", 90, false, {0, 0, 0}, {10, 30, 50}, 90, 1, 1e-3f},
      {R"("positionMode": "fixed", "position": 10)", 0, true, {10, 30, 50}, {0, 0, 0}, 0, 1, 0.5f},
      {R"("positionMode": "fixed", "position": 10, "mixX": 0.5)", 0, false, {5, 15, 25}, {2.5f, 2.5f, 2.5f}, 0, 1, 1e-3f},
      {R"("positionMode": "fixed", "position": 90)", 0, false, {90, 110, 130}, {0, 0, 0}, 0, 1, 1e-3f},
      {R"("positionMode": "fixed", "spacingMode": "fixed", "spacing": 30, "rotateMode": "chainScale")", 0, false,
       {0, 30, 60}, {0, 0, 0}, 0, 1.5f, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields << " track " << c.trackRotation << " bunched " << c.bunched);
    // An open path of one curve from (0, 0) to (100, 0) along the track bone's x axis.
    std::string handles = c.bunched ? "90, 0, 100, 0" : "33.333333, 0, 66.666667, 0";
    // The vertices read as handle, point, handle, twice over; the curve runs between the two
    // points, and the outermost handles take no part in it. With handles at one and two thirds, x
    // is 100 times t, so length and t agree. On the bunched path they do not, and constantSpeed is
    // what spaces the bones by length there, to within 0.5.
    std::string text = R"({"bones": [{"name": "root"},
        {"name": "track", "parent": "root", "rotation": )" +
                       std::to_string(c.trackRotation) + R"(},
        {"name": "b0", "parent": "root", "y": 5, "length": 20, "rotation": 30},
        {"name": "b1", "parent": "root", "y": 5, "length": 20},
        {"name": "b2", "parent": "root", "y": 5, "length": 20}],
      "slots": [{"name": "rail", "bone": "track", "attachment": "line"}],
      "skins": [{"name": "default", "attachments": {"rail": {"line": {"type": "path", "vertexCount": 6,
        "lengths": [100, 100], "constantSpeed": )" +
                       std::string(c.bunched ? "true" : "false") + R"(,
        "vertices": [-10, 0, 0, 0, )" + handles + R"(, 100, 0, 110, 0]}}}}],
      "path": [{"name": "lay", "bones": ["b0", "b1", "b2"], "target": "rail", )" +
                       c.fields + "}]}";
    Data d(text);
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* skeleton = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(skeleton);
    for (int i = 0; i < 3; i++) {
      const spBone* bone = Bone(skeleton, ("b" + std::to_string(i)).c_str());
      EXPECT_NEAR(bone->worldX, c.x[i], c.tolerance) << i;
      EXPECT_NEAR(bone->worldY, c.y[i], c.tolerance) << i;
      EXPECT_NEAR(WorldRotation(bone), c.rotation, 1e-2f) << i;
      EXPECT_NEAR(std::sqrt(bone->a * bone->a + bone->c * bone->c), c.scaleX, 1e-3f) << i;
    }
    // Without a path shown the bones keep their own pose.
    spSlot_setAttachment(skeleton->slots[0], nullptr);
    spSkeleton_updateWorldTransform(skeleton);
    EXPECT_NEAR(WorldRotation(Bone(skeleton, "b0")), 30, 1e-3f);
    EXPECT_FLOAT_EQ(Bone(skeleton, "b1")->worldY, 5);
    spSkeleton_dispose(skeleton);
  }
}

// "sheet" is unweighted: three vertices as plain x, y pairs. "web" is weighted: a vertex gives its
// bone count, then bone index, x, y and weight for each bone, so the second one, 10 from "left"
// and -10 from "right" at half weight each, lands on (0, 0). The offset of a deform key counts
// floats, two to a vertex in "sheet" and two to a weight in "web", so offset 2 skips one pair in
// both.
const char* const kDeformJson = R"({"bones": [{"name": "root"}, {"name": "left", "parent": "root", "x": -10},
    {"name": "right", "parent": "root", "x": 10}],
  "slots": [{"name": "s", "bone": "root", "attachment": "sheet"}, {"name": "w", "bone": "root", "attachment": "web"}],
  "skins": [{"name": "default", "attachments": {
    "s": {
      "sheet": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                "vertices": [0, 0, 10, 0, 0, 10]},
      "sheet-linked": {"type": "linkedmesh", "parent": "sheet", "path": "face"},
      "sheet-own": {"type": "linkedmesh", "parent": "sheet", "path": "face", "deform": false}},
    "w": {"web": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0], "triangles": [],
                  "vertices": [1, 1, 0, 0, 1, 2, 1, 10, 0, 0.5, 2, -10, 0, 0.5]}}}}],
  "animations": {"wave": {"deform": {"default": {
    "s": {"sheet": [{"time": 0.5}, {"time": 1.5, "offset": 2, "vertices": [4, 6]}]},
    "w": {"web": [{"time": 0.5, "offset": 2, "vertices": [2, 2, 4, 4]}]}}}}}})";

TEST(DeformTimelineTest, KeysMoveVertexAttachmentsAndMixFromTheSetup) {
  Data d(kDeformJson, skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spAnimation* wave = spSkeletonData_findAnimation(d.data, "wave");
  // The first key of "sheet" has no vertices and stands for the setup shape, so at time 1, half
  // way to (4, 6), the second vertex has moved from (10, 0) to (12, 3). "web" has one key at 0.5,
  // which holds from then on: half of (2, 2) plus half of (4, 4) gives (3, 3). Before 0.5 neither
  // mesh is moved.
  struct Case {
    float time, alpha;
    spPoseBlend blend;
    float sheet1x, sheet1y;  // the second vertex of the sheet in world space
    float webX, webY;        // the web's second vertex (two weights of 0.5)
  };
  // The web's second vertex: half on "left" and half on "right", both at (0, 0); keyed offsets (2, 2) and (4, 4).
  const Case cases[] = {
      {1, 1, spPoseBlend::FromSetup, 12, 3, 3, 3},
      {1.5f, 1, spPoseBlend::FromSetup, 14, 6, 3, 3},
      {1.5f, 0.5f, spPoseBlend::FromSetup, 12, 3, 1.5f, 1.5f},
      {0.25f, 1, spPoseBlend::FromSetup, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << " alpha " << c.alpha);
    spSkeleton* skeleton = spSkeleton_create(d.data);
    // Once, before the pose, is enough: "wave" has no bone keys, and the deform is taken from the
    // slot when the vertices are computed.
    spSkeleton_updateWorldTransform(skeleton);
    spAnimation_pose(wave, skeleton, -1, c.time, false, nullptr, nullptr, c.alpha, c.blend);
    float world[6];
    spSlot *s = skeleton->slots[0], *w = skeleton->slots[1];
    // The casts rely on the structs being nested, with spAttachment first in spVertexAttachment
    // and that in turn first in spMeshAttachment. The count 6 is in floats, three vertices of two,
    // and the stride 2 packs them without a gap.
    spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(s->attachment), s, 0, 6, world, 0, 2);
    EXPECT_NEAR(world[0], 0, 1e-5f);
    EXPECT_NEAR(world[2], c.sheet1x, 1e-5f);
    EXPECT_NEAR(world[3], c.sheet1y, 1e-5f);
    EXPECT_NEAR(world[5], 10, 1e-5f);
    spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(w->attachment), w, 0, 4, world, 0, 2);
    EXPECT_NEAR(world[0], -10, 1e-5f);
    EXPECT_NEAR(world[2], c.webX, 1e-5f);
    EXPECT_NEAR(world[3], c.webY, 1e-5f);
    spSkeleton_dispose(skeleton);
  }
}

TEST(DeformTimelineTest, ALinkedMeshTakesItsParentsKeysUnlessItKeepsItsOwn) {
  Data d(kDeformJson, skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spAnimation* wave = spSkeletonData_findAnimation(d.data, "wave");
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spSkeleton_updateWorldTransform(skeleton);
  spSlot* s = skeleton->slots[0];
  spAttachment* linked = spSkin_getAttachment(d.data->defaultSkin, 0, "sheet-linked");
  spAttachment* own = spSkin_getAttachment(d.data->defaultSkin, 0, "sheet-own");
  float world[6];

  spAnimation_pose(wave, skeleton, -1, 1.5f, false, nullptr, nullptr, 1, spPoseBlend::FromSetup);
  ASSERT_EQ(s->deformCount, 6);
  // Sharing the parent's keys, the deform stays and is drawn on the linked mesh.
  spSlot_setAttachment(s, linked);
  EXPECT_EQ(s->deformCount, 6);
  spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(linked), s, 0, 6, world, 0, 2);
  EXPECT_NEAR(world[2], 14, 1e-5f);
  // A copy keeps whose keys it takes.
  spAttachment* copy = spAttachment_copy(linked);
  spSlot_setAttachment(s, copy);
  EXPECT_EQ(s->deformCount, 6);
  // A new linked mesh of the sheet, or of its linked mesh, links to the sheet
  // with its geometry and keeps the deform drawn on it.
  auto* sheet = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(d.data->defaultSkin, 0, "sheet"));
  // Whichever mesh it starts from, the new one points at "sheet" itself, so links do not form a
  // chain.
  for (spAttachment* from : {&sheet->super.super, linked}) {
    spMeshAttachment* made = spMeshAttachment_newLinkedMesh(reinterpret_cast<spMeshAttachment*>(from));
    EXPECT_EQ(made->super.super.type, spAttachmentType::LinkedMesh);
    EXPECT_STREQ(made->super.super.name, from->name);
    EXPECT_EQ(made->parentMesh, sheet);
    EXPECT_EQ(made->super.vertexCount, sheet->super.vertexCount);
    EXPECT_EQ(made->triangleCount, sheet->triangleCount);
    spSlot_setAttachment(s, &made->super.super);
    EXPECT_EQ(s->deformCount, 6);
    spVertexAttachment_computeWorldVertices(&made->super, s, 0, 6, world, 0, 2);
    EXPECT_NEAR(world[2], 14, 1e-5f);
    // The slot goes back to copy before the new mesh is released, so it is not left showing an
    // attachment the test has given up. copy itself is released below, once the slot has moved on
    // to own.
    spSlot_setAttachment(s, copy);
    spAttachment_release(&made->super.super);
  }
  // Its own keys: the deform goes and the parent's timeline leaves it alone.
  spSlot_setAttachment(s, own);
  EXPECT_EQ(s->deformCount, 0);
  spAttachment_release(copy);
  spAnimation_pose(wave, skeleton, -1, 1.5f, false, nullptr, nullptr, 1, spPoseBlend::FromSetup);
  EXPECT_EQ(s->deformCount, 0);
  spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(own), s, 0, 6, world, 0, 2);
  EXPECT_NEAR(world[2], 10, 1e-5f);
  // The setup pose drops the deform.
  spSlot_setAttachment(s, linked);
  spAnimation_pose(wave, skeleton, -1, 1.5f, false, nullptr, nullptr, 1, spPoseBlend::FromSetup);
  EXPECT_EQ(s->deformCount, 6);
  spSkeleton_setSlotsToSetupPose(skeleton);
  EXPECT_EQ(s->deformCount, 0);
  spSkeleton_dispose(skeleton);
}

TEST(LimbsFixtureTest, EveryKindPosesTogetherThroughAWalkInEitherSkin) {
  Data d(skeltest::Fixture("limbs.json"), skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;
  ASSERT_EQ(d.data->constraintCount, 4);
  spAnimation* walk = spSkeletonData_findAnimation(d.data, "walk");
  spSkeleton* skeleton = spSkeleton_create(d.data);
  const spBone *shin = Bone(skeleton, "shin"), *foot = Bone(skeleton, "foot"), *thigh = Bone(skeleton, "thigh");
  const spBone *mirror = Bone(skeleton, "mirror"), *plate = Bone(skeleton, "plate");
  const spBone *tail0 = Bone(skeleton, "tail0"), *tail1 = Bone(skeleton, "tail1");
  for (const char* skinName : {"", "armored"}) {
    spSkeleton_setSkin(skeleton, spSkeletonData_findSkin(d.data, skinName));
    // One skeleton serves both skins, so what the poses of the last skin left in the slots,
    // deforms included, has to go first.
    spSkeleton_setSlotsToSetupPose(skeleton);
    const bool armored = *skinName != 0;
    for (float time : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) {
      SCOPED_TRACE(testing::Message() << (armored ? "armored" : "bare") << " at " << time);
      // Bones and constraint mixes go back to their setup values before each pose, so a value that
      // "walk" does not key cannot carry over from the time before.
      spSkeleton_resetBones(skeleton);
      spAnimation_pose(walk, skeleton, -1, time, false, nullptr, nullptr, 1, spPoseBlend::FromSetup);
      spSkeleton_updateWorldTransform(skeleton);
      EXPECT_NEAR(shin->worldX + shin->a * 20, foot->worldX, 1e-3f);
      EXPECT_NEAR(shin->worldY + shin->c * 20, foot->worldY, 1e-3f);
      // The knee bends the other way round: counterclockwise of the line from the hip to the foot.
      float kx = shin->worldX - thigh->worldX, ky = shin->worldY - thigh->worldY;
      float fx = foot->worldX - thigh->worldX, fy = foot->worldY - thigh->worldY;
      EXPECT_LT(kx * fy - ky * fx, 0);
      EXPECT_NEAR(WorldRotation(mirror), WorldRotation(shin) / 2, 1e-3f);
      // Ten along the path between the tail bones' starts; the chord is a little shorter.
      float gap = std::hypot(tail1->worldX - tail0->worldX, tail1->worldY - tail0->worldY);
      EXPECT_GT(gap, 9.5f);
      EXPECT_LE(gap, 10.01f);
      EXPECT_EQ(plate->active, armored);
      if (armored) {
        EXPECT_NEAR(WorldRotation(plate), WorldRotation(thigh) + 15, 1e-3f);
      }
      EXPECT_EQ(skeleton->slots[0]->deformCount, 10);  // keyed from 0 on, two floats per weight
      EXPECT_EQ(skeleton->slots[2]->deformCount, armored && time >= 0.5f ? 6 : 0);
    }
  }
  spSkeleton_dispose(skeleton);
}

TEST(ConstraintJsonTest, MalformedConstraintsAndDeformsAreRefused) {
  // Errors met while reading an animation carry its name in front; those of constraints and skins
  // do not. A skin looks a constraint up by kind: "k" exists under ik but not under path, so it is
  // not found. In the first deform row, offset 3 plus two values needs 5 floats where two vertices
  // have 4. A deform entry without keys is still refused when its skin or attachment is missing.
  struct Case {
    const char* json;
    const char* error;
  };
  // b is a child of a, while c hangs from the root, so a and b can form a two bone chain and a and
  // c cannot.
  const std::string bones = R"("bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "a"},
      {"name": "c", "parent": "root"}], "slots": [{"name": "s", "bone": "root"}])";
  const Case cases[] = {
      {R"("ik": [{"name": "k", "bones": ["a", "b", "c"], "target": "c"}])", "Expected one bone or a bone and its child for bones of k"},
      {R"("ik": [{"name": "k", "bones": ["a", "c"], "target": "b"}])", "Expected one bone or a bone and its child for bones of k"},
      {R"("ik": [{"name": "k", "bones": ["a"], "target": "nowhere"}])", "Target bone not found: nowhere"},
      {R"("ik": [{"name": "k", "bones": [], "target": "c"}])", "Expected bones for bones of k"},
      {R"("ik": [{"name": "k", "bones": ["z"], "target": "c"}])", "Bone not found: z"},
      {R"("ik": [{"name": "k", "bones": ["a"], "target": "c", "mix": "full"}])", "Expected number for mix of k"},
      {R"("transform": [{"name": "t", "bones": ["a"]}])", "Expected string for target of t"},
      {R"("path": [{"name": "p", "bones": ["a"], "target": "nope"}])", "Target slot not found: nope"},
      {R"("path": [{"name": "p", "bones": ["a"], "target": "s", "rotateMode": "spin"}])", "Expected mode for rotateMode of p"},
      {R"("ik": [{"name": "k", "bones": ["a"], "target": "c"}], "skins": [{"name": "x", "path": ["k"]}])", "Constraint not found: k"},
      {R"("skins": [{"name": "default", "attachments": {"s": {"box": {"type": "boundingbox", "vertexCount": 2,
          "vertices": [0, 0, 1, 1]}}}}], "animations": {"go": {"deform": {"default": {"s": {"box": [
          {"time": 0, "offset": 3, "vertices": [1, 2]}]}}}}})",
       "Animation go: Expected 4 vertices for vertices of box"},
      {R"("skins": [{"name": "default", "attachments": {"s": {"spot": {"type": "point"}}}}],
          "animations": {"go": {"deform": {"default": {"s": {"spot": [{"time": 0}]}}}}})",
       "Animation go: Expected vertex attachment for spot"},
      {R"("animations": {"go": {"deform": {"default": {"s": {"box": []}}}}})", "Animation go: Skin not found: default"},
      {R"("skins": [{"name": "default"}], "animations": {"go": {"deform": {"default": {"s": {"box": []}}}}})",
       "Animation go: Attachment not found: box"},
  };
  for (const Case& c : cases) {
    Data d("{" + bones + ", " + c.json + "}");
    EXPECT_EQ(d.data, nullptr) << c.json;
    EXPECT_STREQ(d.json->error, c.error) << c.json;
  }
}

}  // namespace
