// Bones through ds_maps: setup values shared by the sprite's instances, and
// one instance's pose read and written in room coordinates.
#include "Files/Animation/SkeletonAnimation_Bones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "SkeletonRig.h"
#include "skel/Skeleton.h"

namespace {

using skeltest::Held;

// root at the origin; arm at (10, 0) under it, turned 30 degrees; hand under arm.
constexpr const char* kBones =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"},)"
    R"({"name":"arm","parent":"root","x":10,"rotation":30,"length":4},)"
    R"({"name":"hand","parent":"arm","x":5,"scaleX":2}],"slots":[{"name":"s","bone":"root"}]})";

// Pairs the three-bone skeleton with one ds_map. The tests fill or read the map by key, call a
// bone function with the map's id, then look at the bone or at the map again.
class SkeletonBones : public skeltest::SkeletonRig {
 protected:
  void SetUp() override {
    SkeletonRig::SetUp();
    bones_ = Read(kBones);
    map_ = CreateDsMap(0);
    // A fatal failure here makes googletest skip the test body, so the helpers below can use the
    // map without checking it.
    ASSERT_GE(map_, 0);
  }
  void TearDown() override {
    DataStructures_FreeAll();
    SkeletonRig::TearDown();
  }
  // The odd fallback number matches no expected value, so a missing key fails the comparison
  // instead of crashing on a null pair.
  double Number(const char* key) const {
    const DsMapPair* pair = FindDsMap(map_)->FindString(key);
    return pair != nullptr ? RValueToReal(&pair->value) : -12345.0;
  }
  bool Has(const char* key) const { return FindDsMap(map_)->FindString(key) != nullptr; }
  std::string Text(const char* key) const {
    const DsMapPair* pair = FindDsMap(map_)->FindString(key);
    return pair != nullptr && GetRValueKind(&pair->value) == VALUE_STRING ? RValueStringText(&pair->value) : "<none>";
  }
  // Replaces the value when the key is there, as it is after a bone has been read into the map,
  // and adds it otherwise.
  void Put(const char* key, double number) {
    DsMapPair* pair = FindDsMap(map_)->FindString(key);
    if (pair != nullptr) {
      ReplaceRValueReal(&pair->value, number);
    } else {
      CDsMap::AddFromC(FindDsMap(map_), key, nullptr, number);
    }
  }
  // Finds the instance's own posed bone. Its data member leads to the setup values, which the
  // sprite's instances share.
  static spBone* Bone(Held& h, const char* name) {
    for (int i = 0; i < h.s.skeleton->boneCount; ++i)
      if (std::string(h.s.skeleton->bones[i]->data->name) == name) return h.s.skeleton->bones[i];
    return nullptr;
  }

  SkeletonSpriteData* bones_ = nullptr;
  int32_t map_ = -1;
};

TEST_F(SkeletonBones, DataReadsTheSetupValuesAndWritesOnlyTheKeysGiven) {
  Held h(bones_);
  ASSERT_TRUE(SkeletonInstance_GetBoneData(&h.s, "arm", map_));
  const struct {
    const char* key;
    double value;
  } fields[] = {{"length", 4}, {"x", 10}, {"y", 0}, {"angle", 30}, {"xscale", 1}, {"yscale", 1}};
  for (const auto& f : fields) EXPECT_EQ(Number(f.key), f.value) << f.key;
  EXPECT_EQ(Text("parent"), "root");
  // Six numbers and "parent".
  EXPECT_EQ(FindDsMap(map_)->Count(), 7);
  ASSERT_TRUE(SkeletonInstance_GetBoneData(&h.s, "root", map_));
  EXPECT_EQ(Text("parent"), "") << "the root's parent is the empty text";
  EXPECT_EQ(FindDsMap(map_)->Count(), 7) << "the map was cleared first";

  // Written: only the keys present, and a text where a number belongs is ignored.
  FindDsMap(map_)->Clear();
  Put("x", 3);
  Put("xscale", 2);
  // Passing a text makes the value a string, so "angle" is present but is no number.
  CDsMap::AddFromC(FindDsMap(map_), "angle", "ninety", 0);
  ASSERT_TRUE(SkeletonInstance_SetBoneData(&h.s, "arm", map_));
  const spBoneData* arm = Bone(h, "arm")->data;
  EXPECT_EQ(arm->x, 3);
  EXPECT_EQ(arm->scaleX, 2);
  EXPECT_EQ(arm->rotation, 30) << "not a number: kept";
  EXPECT_EQ(arm->y, 0);
  EXPECT_EQ(arm->length, 4);
  // The data is shared: another instance of the sprite sets up with it.
  Held other(bones_);
  // This is the new instance's pose, not the data: the changed setup value reached it when the
  // instance was made.
  EXPECT_EQ(Bone(other, "arm")->x, 3);
}

TEST_F(SkeletonBones, MissingBonesMapsAndSkeletonsGiveFalseAndChangeNothing) {
  Held h(bones_);
  SkeletonInstance none = {};
  const SkeletonOwnerPlace place = {0, 0, 0};
  // Serves as a marker in both directions: a failed read must not clear it from the map, and a
  // failed write must not carry 99 into a bone.
  Put("x", 99);
  const struct {
    const char* what;
    SkeletonInstance* instance;
    const char* bone;
    int32_t map;
  } cases[] = {{"unknown bone", &h.s, "leg", map_},
               {"no map", &h.s, "arm", map_ + 50},
               {"negative map", &h.s, "arm", -1},
               {"no skeleton", &none, "arm", map_},
               {"no instance", nullptr, "arm", map_},
               {"no name", &h.s, nullptr, map_}};
  // Each row has one thing wrong, and all four functions must refuse it.
  for (const auto& c : cases) {
    EXPECT_FALSE(SkeletonInstance_GetBoneData(c.instance, c.bone, c.map)) << c.what;
    EXPECT_FALSE(SkeletonInstance_SetBoneData(c.instance, c.bone, c.map)) << c.what;
    EXPECT_FALSE(SkeletonInstance_GetBoneState(c.instance, place, c.bone, c.map)) << c.what;
    EXPECT_FALSE(SkeletonInstance_SetBoneState(c.instance, place, c.bone, c.map)) << c.what;
  }
  EXPECT_EQ(Number("x"), 99) << "an unknown bone leaves the map untouched";
  EXPECT_EQ(FindDsMap(map_)->Count(), 1);
  EXPECT_EQ(Bone(h, "arm")->x, 10);
}

// The arm lies 10 from the origin, so with the owner at (100, 100) it shows at (110, 100). An
// owner turned by 90 puts it at (100, 90), which is up the room because room y grows downwards.
TEST_F(SkeletonBones, StateReadsTheWorldInRoomCoordinates) {
  Held h(bones_);
  const struct {
    double angle;
    double worldX, worldY;
  } cases[] = {{0, 110, 100}, {90, 100, 90}, {180, 90, 100}};
  for (const auto& c : cases) {
    // Turned back in the pose, not in the data, so the owner's angle is the only rotation left in
    // the result.
    Bone(h, "arm")->rotation = 0;
    // The world values come from the last transform update, so it has to follow any change to a
    // local value.
    SkeletonInstance_UpdateTransform(&h.s);
    ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, {100, 100, c.angle}, "arm", map_));
    EXPECT_NEAR(Number("worldX"), c.worldX, 1e-4) << c.angle;
    EXPECT_NEAR(Number("worldY"), c.worldY, 1e-4) << c.angle;
    EXPECT_NEAR(Number("worldAngleX"), -c.angle, 1e-4) << c.angle;
    // Skeletons are posed y-down, as drawn: the y axis points down the room.
    EXPECT_NEAR(Number("worldAngleY"), -90 - c.angle, 1e-4) << c.angle;
    EXPECT_EQ(Text("parent"), "root");
  }
  Bone(h, "arm")->rotation = 30;
  SkeletonInstance_UpdateTransform(&h.s);
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, {0, 0, 0}, "hand", map_));
  EXPECT_EQ(Number("x"), 5);
  EXPECT_EQ(Number("xscale"), 2);
  EXPECT_NEAR(Number("worldScaleX"), 2, 1e-5);
  EXPECT_NEAR(Number("worldScaleY"), 1, 1e-5);
  EXPECT_NEAR(Number("worldAngleX"), -30, 1e-4) << "the parent's turn reaches the child, y-down";
  // The applied angle is the hand's own local turn, while the world angle above also holds the
  // arm's 30 degrees.
  EXPECT_NEAR(Number("appliedAngle"), 0, 1e-6);
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, {0, 0, 0}, "root", map_));
  EXPECT_FALSE(Has("parent")) << "the root has no parent key";
  // Five local values, the applied angle, and a world x and y pair for each of place, angle and
  // scale: 5 + 1 + 6 = 12.
  EXPECT_EQ(FindDsMap(map_)->Count(), 12);
}

TEST_F(SkeletonBones, StateWrittenBackMovesTheLocalPlaceOnlyWhenTheWorldMoved) {
  Held h(bones_);
  SkeletonInstance_UpdateTransform(&h.s);
  // An owner that is both moved and turned, so writing a state back has to undo a real placement.
  const SkeletonOwnerPlace place = {40, 20, 90};
  spBone* hand = Bone(h, "hand");
  // Unchanged: "x" and "y" come from the map, so the pose stays.
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, place, "hand", map_));
  ASSERT_TRUE(SkeletonInstance_SetBoneState(&h.s, place, "hand", map_));
  EXPECT_EQ(hand->x, 5);
  EXPECT_EQ(hand->y, 0);
  EXPECT_EQ(hand->scaleX, 2);
  // Unchanged world but a new "x": taken as written.
  Put("x", 7);
  Put("angle", 15);
  ASSERT_TRUE(SkeletonInstance_SetBoneState(&h.s, place, "hand", map_));
  EXPECT_EQ(hand->x, 7);
  EXPECT_EQ(hand->rotation, 15);

  // World moved by 10 with an identity parent and no turn: local x grows by 10.
  SkeletonInstance_UpdateTransform(&h.s);
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, {0, 0, 0}, "arm", map_));
  Bone(h, "root")->rotation = 0;
  // The arm stood at local x 10, so the new place is 10 + 10 = 20.
  Put("worldX", Number("worldX") + 10);
  Put("x", 500);  // ignored once the world moved
  ASSERT_TRUE(SkeletonInstance_SetBoneState(&h.s, {0, 0, 0}, "arm", map_));
  EXPECT_NEAR(Bone(h, "arm")->x, 20, 1e-4);
  EXPECT_NEAR(Bone(h, "arm")->y, 0, 1e-4);

  // Under a rotated parent the move is solved through the parent's matrix.
  SkeletonInstance_UpdateTransform(&h.s);
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, place, "hand", map_));
  const double wx = Number("worldX"), wy = Number("worldY");
  // The arm is turned by 30 and the owner by 90, so a room step of (3, -4) is some other step in
  // local terms. The test therefore checks the world place after another update instead of working
  // out the local one.
  Put("worldX", wx + 3);
  Put("worldY", wy - 4);
  ASSERT_TRUE(SkeletonInstance_SetBoneState(&h.s, place, "hand", map_));
  SkeletonInstance_UpdateTransform(&h.s);
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, place, "hand", map_));
  // The tolerance is wider here, since the place goes through the inverse and back and is rounded
  // on the way.
  EXPECT_NEAR(Number("worldX"), wx + 3, 1e-3);
  EXPECT_NEAR(Number("worldY"), wy - 4, 1e-3);
}

TEST_F(SkeletonBones, AParentWithoutAnInverseLeavesThePlaceButTakesTheRest) {
  Held h(bones_);
  SkeletonInstance_UpdateTransform(&h.s);
  spBone* arm = Bone(h, "arm");
  // Set after the update, because another update would compute the matrix afresh. With all four at
  // 0 the determinant is 0 * 0 - 0 * 0 = 0, so a world move cannot be turned into a local one.
  arm->a = arm->b = arm->c = arm->d = 0;  // collapsed, as a zero scale leaves it
  ASSERT_TRUE(SkeletonInstance_GetBoneState(&h.s, {0, 0, 0}, "hand", map_));
  // The world place must differ from the bone's, or the write would never need the parent's
  // inverse.
  Put("worldX", Number("worldX") + 10);
  Put("angle", 45);
  ASSERT_TRUE(SkeletonInstance_SetBoneState(&h.s, {0, 0, 0}, "hand", map_));
  spBone* hand = Bone(h, "hand");
  EXPECT_EQ(hand->x, 5);
  EXPECT_EQ(hand->y, 0);
  // Dividing by the zero determinant would leave infinities or NaN here.
  EXPECT_TRUE(std::isfinite(hand->x) && std::isfinite(hand->y));
  EXPECT_EQ(hand->rotation, 45);
}

}  // namespace
