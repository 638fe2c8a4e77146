/*
 * Runs whole collision passes over small worlds and checks which collision events come out of
 * them. SetUp installs Record as the event runner, so what HandleCollision triggers lands in the
 * shared g_delivered list. The usual order is to declare object types and their events, call
 * MakePairs, place instances and then call HandleCollision. Record appends and does not clear, so
 * tests that run several passes empty the list in between. The last tests look at the pair set,
 * the trees and the instances' flags and links directly.
 */
#include "Files/Collision/Collision_Pass.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "support/CollisionWorld.h"
#include "support/ConsoleCapture.h"
#include "Files/Collision/Collision_Pass.h"

namespace {

struct Delivered {
  int32_t self, other, number;
  // The x of self while its event ran. Comparing it with i_x after the pass shows whether a move
  // came before or after the event.
  float selfX;
};
std::vector<Delivered> g_delivered;

// Records the collision events a pass delivers to objects that define them.
void Record(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  if (type != EVENT_COLLISION) return;
  const CObjectType* object = Object_FindByIndex(objectIndex);
  // Drops calls for a side whose object lacks this event. The brute-force test decides its
  // expected pairs with the same GetEvent lookup.
  if (object == nullptr || object->GetEvent(type, number) == nullptr) return;
  g_delivered.push_back({self->i_id, other->i_id, number, self->i_x});
}

class CollisionPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_delivered.clear();
    Event_SetRunner(Record);
    box_ = world_.sprites.Add(test::SolidSquare(10, 0));
    test::SpriteDesc ring = test::SolidSquare(10, 1);
    // Filled only in a border two pixels wide; pixels 2 to 7 in both directions are empty. Two
    // bounding boxes can therefore overlap while the shapes do not touch.
    ring.solid = [](int32_t x, int32_t y, int32_t) { return x <= 1 || y <= 1 || x >= 8 || y >= 8; };
    ring_ = world_.sprites.Add(ring);
  }
  void TearDown() override { Event_SetRunner(nullptr); }

  // Must run after the collision events are declared, since the pairs are derived from them. The
  // capture keeps the timing line that CreateColPairs prints out of the test output.
  void MakePairs() {
    test::ConsoleCapture quiet;
    CreateColPairs();
  }

  // A player at x 95 that came from 80, with an event for a solid wall at 100.
  CInstance* PlayerIntoWall() {
    world_.Object(0, "obj_player");
    world_.Object(1, "obj_wall");
    world_.CollisionEvent(0, 1);
    MakePairs();
    CInstance* player = world_.Instance(100001, 0, box_, 95, 0);
    // The place the pass can return the player to: from 80 a box of 10 ends before the wall at
    // 100, while from 95 it reaches into it.
    player->i_xprevious = 80;
    world_.Instance(100002, 1, box_, 100, 0, true);
    return player;
  }

  // Leaves out the order of delivery but keeps duplicates, so an event that ran twice makes a
  // comparison fail.
  std::multiset<std::pair<int32_t, int32_t>> DeliveredPairs() {
    std::multiset<std::pair<int32_t, int32_t>> out;
    for (const Delivered& d : g_delivered) out.insert({d.self, d.other});
    return out;
  }

  test::CollisionWorld world_;
  int32_t box_ = 0, ring_ = 0;
};

// The oracle: every pair of instances whose shapes overlap and whose objects
// have a collision event between them gets each side's event exactly once
// per pass, and standing contacts fire again in the next pass.
TEST_F(CollisionPassTest, APassDeliversExactlyThePairsABruteForceTestFinds) {
  std::mt19937 rng(77);
  for (int32_t o = 0; o < 5; ++o) world_.Object(o, "obj");
  // The first number is the object that owns the event. 0 against 1, 2 against 0 and 3 against 4
  // are one-sided; objects 1 and 4 collide with their own kind, where both instances get an event.
  const std::pair<int32_t, int32_t> events[] = {{0, 1}, {1, 1}, {2, 0}, {3, 4}, {4, 4}};
  for (auto [a, b] : events) world_.CollisionEvent(a, b);
  MakePairs();
  std::vector<CInstance*> all;
  std::uniform_real_distribution<float> pos(0, 150);
  for (int32_t i = 0; i < 150; ++i) {
    const int32_t sprite = (rng() % 2) != 0 ? box_ : ring_;
    CInstance* inst =
        world_.Instance(100001 + i, static_cast<int32_t>(rng() % 5), sprite, pos(rng), pos(rng), rng() % 4 == 0);
    all.push_back(inst);
  }
  std::multiset<std::pair<int32_t, int32_t>> expected;
  for (size_t i = 0; i < all.size(); ++i) {
    // Starting at i + 1 tests each pair of instances once; the two directions are then looked up
    // separately, because often only one side has an event.
    for (size_t j = i + 1; j < all.size(); ++j) {
      CInstance* a = all[i];
      CInstance* b = all[j];
      if (!a->CollisionInstance(b, true)) continue;
      const bool ab = a->i_objectType->GetEvent(EVENT_COLLISION, b->i_objindex) != nullptr;
      const bool ba = b->i_objectType->GetEvent(EVENT_COLLISION, a->i_objindex) != nullptr;
      if (ab) expected.insert({a->i_id, b->i_id});
      if (ba) expected.insert({b->i_id, a->i_id});
    }
  }
  // Guards against a comparison of two nearly empty sets, which would pass without proving
  // anything.
  ASSERT_GT(expected.size(), 20u);
  // The expected set was computed once, before the first pass, so it also checks that the passes
  // do not move instances out of or into contact.
  for (int pass = 0; pass < 3; ++pass) {
    g_delivered.clear();
    HandleCollision();
    EXPECT_EQ(DeliveredPairs(), expected) << "pass " << pass;
  }
}

TEST_F(CollisionPassTest, NoEventBetweenTheObjectsMakesNoPair) {
  world_.Object(0, "obj_a", OBJECT_TYPE_SOLID);
  world_.Object(1, "obj_b", OBJECT_TYPE_SOLID);
  world_.Object(2, "obj_c");
  // Object 0 does have an event, but against object 2, which has no instance here. The two solid
  // boxes overlap, so being solid and touching is shown not to be enough for a pair.
  world_.CollisionEvent(0, 2);
  MakePairs();
  world_.Instance(100001, 0, box_, 0, 0, true);
  world_.Instance(100002, 1, box_, 5, 5, true);
  HandleCollision();
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_EQ(g_CollisionPass.pairCount, 0);
}

TEST_F(CollisionPassTest, SolidInstancesGoBackBeforeTheEventsRun) {
  CInstance* player = PlayerIntoWall();
  HandleCollision();
  ASSERT_EQ(g_delivered.size(), 1u);
  // 80 inside the event means the player was put back before its event ran, not afterwards.
  EXPECT_EQ(g_delivered[0].selfX, 80);
  EXPECT_EQ(player->i_x, 80);
  EXPECT_EQ(g_delivered[0].number, 1);
}

TEST_F(CollisionPassTest, WithWholePixelsASolidPairIsSteppedAgainAndPutBackIfStillTouching) {
  world_.WholePixel(true);
  CInstance* player = PlayerIntoWall();
  player->i_hspeed = 10;  // from 80 the step lands at 90, clear of the wall
  HandleCollision();
  EXPECT_EQ(player->i_x, 90);
  // The speed is still 10 from the first half; only the starting point changes.
  player->i_xprevious = 84;
  player->SetPosition(95, 0);
  HandleCollision();  // from 84 the step lands at 94, still touching: back to 84
  EXPECT_EQ(player->i_x, 84);
}

TEST_F(CollisionPassTest, APairFoundFromBothSidesRunsOnceAndDeactivatedOnesGetNothing) {
  world_.Object(0, "obj_a");
  world_.CollisionEvent(0, 0);
  MakePairs();
  world_.Instance(100001, 0, box_, 0, 0);
  world_.Instance(100002, 0, box_, 5, 0);
  HandleCollision();
  EXPECT_EQ(g_delivered.size(), 2u);  // each side once
  CInstance* c = world_.Instance(100003, 0, box_, 3, 0);
  // At x 3 this box overlaps both others and its object has the event, so the flag alone keeps it
  // out.
  c->i_flags |= INSTANCE_DEACTIVATED;
  g_delivered.clear();
  HandleCollision();
  for (const Delivered& d : g_delivered) EXPECT_NE(d.self, 100003);
  // The size also rules out events that name 100003 as the other side, which the loop does not
  // look at.
  EXPECT_EQ(g_delivered.size(), 2u);
}

TEST_F(CollisionPassTest, ADestroyedInstanceNeitherQueriesNorCollides) {
  world_.Object(0, "obj_a");
  world_.CollisionEvent(0, 0);
  MakePairs();
  CInstance* a = world_.Instance(100001, 0, box_, 0, 0);
  world_.Instance(100002, 0, box_, 5, 0);
  a->i_flags |= INSTANCE_DESTROYED;
  HandleCollision();
  EXPECT_TRUE(g_delivered.empty());
  // The destroyed instance must not stay linked as a candidate after the pass.
  EXPECT_EQ(a->i_candidateLink.owner, nullptr);
}

TEST_F(CollisionPassTest, PairsAreMadeAtGameStartWithTheirTimingLine) {
  world_.Object(0, "obj_a");
  world_.Object(1, "obj_b");
  world_.Object(2, "obj_c");
  world_.CollisionEvent(0, 1);
  world_.CollisionEvent(1, 0);
  world_.CollisionEvent(2, 2);
  {
    test::ConsoleCapture console;
    CreateColPairs();
    EXPECT_TRUE(console.Contains("CreateColPairs took ")) << console.All();
    // Three events give a final size of 2: 0 against 1 and 1 against 0 are one unordered pair, and
    // 2 against 2 is the other.
    EXPECT_TRUE(console.Contains(" for 16 object types obj_col_numb=0 physobjcount=3 resizes 0 final size 2\n"))
        << console.All();
  }
  EXPECT_TRUE(CollisionPairSet_Contains(1, 0));
  EXPECT_TRUE(CollisionPairSet_Contains(2, 2));
  EXPECT_FALSE(CollisionPairSet_Contains(0, 2));
  for (int32_t o = 0; o < 3; ++o) EXPECT_NE(Object_FindByIndex(o)->m_flags & test::kObjectCollides, 0u);

  // Without the feature bit, managed objects or physics: flags only.
  Collision_Shutdown();
  // The three events are still declared, so the zero sizes below come from the mask and not from a
  // lack of events.
  GeneralInfo.facilityMask = 0;
  test::ConsoleCapture console;
  CreateColPairs();
  EXPECT_TRUE(console.Contains("physobjcount=0 resizes 0 final size 0\n")) << console.All();
}

TEST_F(CollisionPassTest, MovingAndRemovingKeepTheTreeEntryCurrent) {
  // Passing the flag here stands in for MakePairs, which would otherwise set it from the declared
  // events.
  world_.Object(0, "obj_a", test::kObjectCollides);
  CInstance* a = world_.Instance(100001, 0, box_, 0, 0);
  FlushCollisionTreeUpdates();
  ASSERT_NE(a->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  a->SetPosition(300, 300);
  // SetPosition only queues the instance; the tree entry is brought up to date by the flush that
  // follows.
  EXPECT_NE(a->i_pendingLink.owner, nullptr);
  FlushCollisionTreeUpdates();
  EXPECT_EQ(a->i_pendingLink.owner, nullptr);
  EXPECT_EQ(a->i_bbox[0], 300);
  CollisionTree_RemoveInstance(a);
  EXPECT_EQ(a->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  EXPECT_EQ(a->i_candidateLink.owner, nullptr);
  const char* fault = nullptr;
  EXPECT_TRUE(GetCollisionTree(0)->CheckInvariants(&fault)) << fault;
  EXPECT_EQ(GetCollisionTree(0)->Root()->count, 0);
}

TEST_F(CollisionPassTest, ARebuildRefillsTheTreesFromTheRoom) {
  world_.Object(0, "obj_solid", OBJECT_TYPE_SOLID);
  world_.Object(1, "obj_plain");
  CInstance* solid = world_.Instance(100001, 0, box_, 0, 0, true);
  CInstance* plain = world_.Instance(100002, 1, box_, 0, 0);
  RebuildCollisionTrees(true);
  EXPECT_NE(solid->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  EXPECT_EQ(plain->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  // A reset has to empty the trees and also leave no instance queued for an update.
  ResetCollisionTrees();
  EXPECT_EQ(solid->i_pendingLink.owner, nullptr);
  EXPECT_EQ(GetCollisionTree(0)->Root()->count, 0);
}

// While a rollback game runs, managed instances stay out of the trees and
// meet through the object pair set instead.
TEST_F(CollisionPassTest, ManagedInstancesMeetThroughThePairSetDuringARollbackGame) {
  world_.Object(0, "obj_player", OBJECT_TYPE_MANAGED);
  world_.Object(1, "obj_coin");
  world_.CollisionEvent(0, 1);
  MakePairs();
  ASSERT_TRUE(CollisionPairSet_Contains(0, 1));
  // Instances with a flag in this mask are kept out of the trees. The mask is global, so it is
  // taken back right after the pass, before later tests can see it.
  CollisionTreeFlagMask |= INSTANCE_MANAGED;
  CInstance* player = world_.Instance(100001, 0, box_, 0, 0);
  player->i_flags |= INSTANCE_MANAGED;
  world_.Instance(100002, 1, box_, 5, 0);
  HandleCollision();
  CollisionTreeFlagMask &= ~INSTANCE_MANAGED;
  EXPECT_EQ(player->i_flags & INSTANCE_IN_COLLISION_TREE, 0u);
  // Only the player's object has an event, so one delivery is expected and none for the coin.
  EXPECT_EQ(DeliveredPairs(), (std::multiset<std::pair<int32_t, int32_t>>{{100001, 100002}}));
}

}  // namespace
