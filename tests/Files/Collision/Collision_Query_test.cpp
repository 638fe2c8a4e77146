/*
 * Checks the collision query commands against direct tests of each instance, then their filters
 * and edge cases one at a time. A target is an instance id, an object index, which includes
 * descendants, or -3 for every instance. Given a list, a query puts its hits there and returns
 * nullptr; without one it returns a single hit or nullptr. The trees behind the queries fill and
 * follow moves as a side effect, which the random test and the tree mode test rely on.
 */
#include "Files/Collision/Collision_Query.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/CollisionWorld.h"

namespace {

// A set, because the order in which a tree yields its hits is not part of what is tested.
std::set<int32_t> Ids(const CDsList& list) {
  std::set<int32_t> ids;
  for (int32_t i = 0; i < list.m_Size; ++i) ids.insert(static_cast<CInstance*>(list.m_Elements.items[i].ptr)->i_id);
  return ids;
}

class CollisionQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_enemy");
    // The last argument makes object 0 the parent, so a query for object 0 must also find
    // instances of object 1.
    world_.Object(1, "obj_boss", 0, 0);
    world_.Object(2, "obj_wall");
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
  }
  test::CollisionWorld world_;
  int32_t box_ = 0;
};

TEST_F(CollisionQueryTest, TreeQueriesFindWhatADirectTestOfEveryInstanceFinds) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, 400);
  std::vector<CInstance*> all;
  for (int32_t i = 0; i < 300; ++i)
    all.push_back(world_.Instance(100001 + i, static_cast<int32_t>(rng() % 3), box_, pos(rng), pos(rng)));
  for (int round = 0; round < 40; ++round) {
    const float x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
    // Rounds 0, 4, 8 and so on use -3. They are even, so they are rectangle rounds; line rounds
    // have one object as their target.
    const int32_t target = round % 4 == 0 ? -3 : static_cast<int32_t>(rng() % 3);
    const bool line = round % 2 == 1;
    std::set<int32_t> expected;
    for (CInstance* inst : all) {
      // Applies the descendant rule to the direct test as well, so both sides agree on what
      // belongs to a target.
      if (target != -3 && !Collision_TargetMatches(inst, target)) continue;
      const bool hit =
          line ? inst->CollisionLine(x1, y1, x2, y2, true) : inst->CollisionRectangle(x1, y1, x2, y2, true);
      if (hit) expected.insert(inst->i_id);
    }
    CDsList list;
    CInstance* r = line ? Command_CollisionLine(nullptr, 0, target, true, false, &list, x1, y1, x2, y2)
                        : Command_CollisionRectangle(nullptr, 0, target, true, false, &list, x1, y1, x2, y2);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(Ids(list), expected) << "round " << round;
    // Without a list, the first hit or none.
    CInstance* first = line ? Command_CollisionLine(nullptr, 0, target, true, false, nullptr, x1, y1, x2, y2)
                            : Command_CollisionRectangle(nullptr, 0, target, true, false, nullptr, x1, y1, x2, y2);
    EXPECT_EQ(first == nullptr, expected.empty());
    // Which hit comes first is left open, so any member of the expected set will do.
    if (first != nullptr) EXPECT_EQ(expected.count(first->i_id), 1u);
    // Move a few between rounds: the trees follow.
    for (int k = 0; k < 10; ++k) all[rng() % all.size()]->SetPosition(pos(rng), pos(rng));
  }
}

TEST_F(CollisionQueryTest, TheFirstQueryOnEveryInstanceFillsTheTrees) {
  CInstance* withSprite = world_.Instance(100001, 2, box_, 0, 0);
  // Sprite -1 gives the instance no shape, and it must stay out of the trees even after the fill.
  CInstance* withoutSprite = world_.Instance(100002, 2, -1, 0, 0);
  EXPECT_EQ(CollisionTreeMode, 0);
  // Any query for -3 triggers the fill; the area is of no interest here.
  Command_CollisionRectangle(nullptr, 0, -3, false, false, nullptr, 0, 0, 1, 1);
  EXPECT_EQ(CollisionTreeMode, 1);
  EXPECT_NE(withSprite->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  EXPECT_EQ(withoutSprite->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  EXPECT_NE(Object_FindByIndex(2)->m_flags & 0x20u, 0u);  // queried
}

TEST_F(CollisionQueryTest, NotMeWithSelfsOwnIdFindsNothing) {
  CInstance* self = world_.Instance(100001, 2, box_, 0, 0);
  const int32_t id = self->i_id;
  // The true before the list leaves out self. The instance does lie in the area, as the same query
  // with false returns it below.
  EXPECT_EQ(Command_CollisionRectangle(self, 0, id, false, true, nullptr, 0, 0, 5, 5), nullptr);
  EXPECT_EQ(Command_CollisionLine(self, 0, id, false, true, nullptr, 0, 0, 5, 5), nullptr);
  EXPECT_EQ(Command_CollisionPoint(self, id, false, true, nullptr, 2, 2), nullptr);
  EXPECT_EQ(Command_CollisionEllipse(self, id, false, true, nullptr, 0, 0, 5, 5), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(self, 0, -3, false, true, nullptr, 0, 0, 5, 5), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(self, 0, id, false, false, nullptr, 0, 0, 5, 5), self);
  EXPECT_EQ(Command_CollisionRectangle(self, 0, -1, false, false, nullptr, 0, 0, 5, 5),
            nullptr);  // self matches nothing
}

TEST_F(CollisionQueryTest, CornersInAnyOrderAndTheSpaceFilter) {
  CInstance* a = world_.Instance(100001, 2, box_, 100, 100);
  CInstance* ui = world_.Instance(100002, 2, box_, 100, 100);
  // Both instances lie at the same spot, so only the space number decides which one a query
  // returns.
  ui->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;  // space 1
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 2, false, false, nullptr, 120, 120, 105, 105), a);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 1, 2, false, false, nullptr, 105, 105, 120, 120), ui);
  EXPECT_EQ(Command_InstancePosition(1, -3, nullptr, 105, 105), ui);
  EXPECT_EQ(Command_CollisionPoint(nullptr, -3, false, false, nullptr, 105, 105), a);  // no space filter
}

TEST_F(CollisionQueryTest, CountsAndNearestAndFurthest) {
  CInstance* a = world_.Instance(100001, 0, box_, 10, 0);
  CInstance* b = world_.Instance(100002, 1, box_, -10, 0);
  CInstance* c = world_.Instance(100003, 2, box_, 50, 0);
  // Still in the room, but the counts and distances below must pass over it, even when it is asked
  // for by its own id.
  c->i_flags |= INSTANCE_DEACTIVATED;
  EXPECT_EQ(Command_InstanceNumber(-3), 2);
  EXPECT_EQ(Command_InstanceNumber(0), 2);  // obj_boss descends from obj_enemy
  EXPECT_EQ(Command_InstanceNumber(1), 1);
  EXPECT_EQ(Command_InstanceNumber(100003), 0);
  EXPECT_EQ(Command_InstanceNumber(99), 0);
  EXPECT_EQ(Command_InstanceNearest(-3, 0, 0), a);  // equally near: the earlier
  EXPECT_EQ(Command_InstanceFurthest(-3, 0, 0), a);
  // From x -8 the distances are 2 to b and 18 to a, so this answer does not depend on the order of
  // creation.
  EXPECT_EQ(Command_InstanceNearest(-3, -8, 0), b);
  // The instance exists and is active, yet an instance id as target finds nothing here.
  EXPECT_EQ(Command_InstanceNearest(100001, 0, 0), nullptr);
  EXPECT_EQ(Command_InstanceFurthest(2, 0, 0), nullptr);  // its one instance is deactivated
}

}  // namespace
