/*
 * Checks the run-time instance lists: the id table, the ring of just-activated instances, the list
 * of instances whose object changed, and the iterator that joins them into one walk for a target.
 * The tests choose which lists an instance enters when it is made, then compare the ids or
 * pointers found, mostly in order. A walk is Init, then Next and Skip in turn. The id table's size
 * is compared with a count taken beforehand, and a room list linked by hand is unlinked at the end
 * of the test.
 */
#include "Files/Object/Object_Lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Collision/Collision_Query.h"
#include "support/InstanceWorld.h"

namespace {

using test::InstanceWorld;

class ObjectListsTest : public ::testing::Test {
 protected:
  // The third argument is the parent, so the line runs obj_final (3) -> obj_boss (1) -> obj_enemy
  // (0), with obj_wall (2) outside it. A walk over 0 must reach instances of 1 and 3 but none of
  // 2.
  void SetUp() override {
    world_.Object(0, "obj_enemy");
    world_.Object(1, "obj_boss", 0);
    world_.Object(2, "obj_wall");
    world_.Object(3, "obj_final", 1);
  }
  // Runs one whole walk and returns the ids in visiting order. The 0 handed to Init leaves
  // deactivated instances out, and the Skip in the loop is what moves the iterator on.
  std::vector<int32_t> Walk(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr) {
    WithIterator it;
    WithIterator_Init(&it, target, self, other, 0);
    std::vector<int32_t> ids;
    for (CInstance* i = WithIterator_NextTakingPart(&it); i != nullptr; i = WithIterator_NextTakingPart(&it)) {
      // The kind is tested before i_id is read, because target -5 yields the global object, which
      // is not an instance; it is recorded as -5.
      ids.push_back(i->m_kind == OBJECT_KIND_INSTANCE ? i->i_id : -5);
      WithIterator_Skip(&it);
    }
    return ids;
  }
  InstanceWorld world_;
};

TEST_F(ObjectListsTest, InstanceIdTable) {
  CInstance* a = world_.Instance(100001, 0);
  EXPECT_EQ(Instance_FindById(100001), a);
  EXPECT_EQ(Instance_FindById(100001 + 512), nullptr);  // same bucket, other id
  CInstance* b = world_.Instance(100001 + 512, 0);
  EXPECT_EQ(Instance_FindById(100001 + 512), b);
  // The count is taken with both instances filed, so the checks below hold whatever else the table
  // contains.
  const int32_t count = InstanceIdMap.count;
  InstanceIdMap_RemoveInstance(a);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(Instance_FindById(100001 + 512), b);
  EXPECT_EQ(InstanceIdMap.count, count - 1);
  InstanceIdMap_RemoveInstance(a);  // nothing left to remove
  EXPECT_EQ(InstanceIdMap.count, count - 1);
}

// Removal goes by instance, not just by id: taking out the first node leaves the second one to be
// found under the same id.
TEST_F(ObjectListsTest, ADuplicateIdIsFoundAtItsFirstNodeAndNegativeIdsFindNothing) {
  CInstance* first = world_.Instance(100001, 0);
  CInstance* second = world_.Instance(100001, 0);
  EXPECT_EQ(Instance_FindById(100001), first);
  InstanceIdMap_RemoveInstance(first);
  EXPECT_EQ(Instance_FindById(100001), second);
  CInstance* negative = world_.Instance(-1, 0);
  // The table itself does hold id -1, so the null on the next line comes from Instance_FindById
  // refusing negative ids, not from a missing entry.
  ASSERT_EQ(InstanceIdMap.Find(-1), negative);
  EXPECT_EQ(Instance_FindById(-1), nullptr);
}

TEST_F(ObjectListsTest, SetIdMovesTheTableEntryOnlyWhenAsked) {
  CInstance* a = world_.Instance(100001, 0);
  const int32_t count = InstanceIdMap.count;
  CInstance_SetId(a, 100777, true);
  EXPECT_EQ(a->i_id, 100777);
  EXPECT_EQ(Instance_FindById(100777), a);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  // An unchanged count shows a move: one entry left under 100001 and one gained under 100777.
  EXPECT_EQ(InstanceIdMap.count, count);

  CInstance_SetId(a, 100888, false);  // the field only: the table still files it as before
  EXPECT_EQ(a->i_id, 100888);
  EXPECT_EQ(Instance_FindById(100777), a);
  EXPECT_EQ(Instance_FindById(100888), nullptr);
  // Puts the field back in step with the table, where the instance is still filed under 100777.
  CInstance_SetId(a, 100777, false);

  // An instance not filed under its id takes no other instance's entry.
  CInstance* b = world_.Instance(100002, 0);
  // Now b's field says 100777 while that entry belongs to a. The move to 100003 starts from this
  // stale id, so a removal matching the id alone would drop a from the table.
  CInstance_SetId(b, 100777, false);
  CInstance_SetId(b, 100003, true);
  EXPECT_EQ(Instance_FindById(100777), a);
  EXPECT_EQ(Instance_FindById(100003), b);
}

// Adding twice and removing twice both report false the second time and leave the set as it was.
TEST_F(ObjectListsTest, ActivationSetKeepsInsertionOrder) {
  CInstance* a = world_.Instance(100001, 0, 0);
  CInstance* b = world_.Instance(100002, 0, 0);
  CInstance* c = world_.Instance(100003, 0, 0);
  for (CInstance* i : {a, b, c}) EXPECT_TRUE(ActivationSet_Add(i));
  EXPECT_FALSE(ActivationSet_Add(b));
  EXPECT_EQ(ActivationSet.count, 3);
  EXPECT_TRUE(ActivationSet_Remove(a));
  EXPECT_FALSE(ActivationSet_Remove(a));
  EXPECT_FALSE(ActivationSet_Contains(a));
  std::vector<CInstance*> order;
  const ActivationNode* n = ActivationSet.head;
  // The nodes form a ring with no null end, so the walk stops on coming back to the head, and the
  // test has to follow the step.
  do {
    order.push_back(n->instance);
    n = n->next;
  } while (n != ActivationSet.head);
  EXPECT_EQ(order, (std::vector<CInstance*>{b, c}));
  EXPECT_TRUE(ActivationSet_Add(a));
  // The tail is the node before the head. Having been removed and added again, a now comes last:
  // b, c, a.
  EXPECT_EQ(ActivationSet.head->previous->instance, a);
}

TEST_F(ObjectListsTest, AnInstanceChangedOrActivatedInOneStepIsGivenAndCountedOnce) {
  // Listed with obj_boss and changed into obj_final, both in obj_enemy's line.
  CInstance* within = world_.Instance(100001, 1);
  // From here the instance is in two places, obj_boss's list and the changed list, and a walk over
  // 0 or 1 could meet it in both.
  within->ChangeObject(3);
  // Filed in the inactive list, activated, then changed into obj_final.
  CInstance* woken = world_.Instance(100002, 2, InstanceWorld::kActivationSet);
  // Without this flag a walk would pass over an instance that is only in the activation set, as
  // the notFiled case further down shows.
  woken->i_flags |= INSTANCE_IN_INACTIVE_LIST;
  woken->ChangeObject(3);
  struct Case {
    int32_t target;
    std::vector<int32_t> ids;
  } cases[] = {
      {0, {100001, 100002}},  // the object list, then the changed one not in it
      {1, {100001, 100002}},  // still listed with obj_boss until the update
      {3, {100001, 100002}},  // both only through the changed instances
      {2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Walk(c.target), c.ids);
    // The count has to follow the same rules as the walk, or a duplicate removed from one would
    // still show in the other.
    EXPECT_EQ(Command_InstanceNumber(c.target), static_cast<int32_t>(c.ids.size()));
  }
}

TEST_F(ObjectListsTest, ChangedInstancesRemoveKeepsOrder) {
  CInstance* a = world_.Instance(100001, 0, InstanceWorld::kChanged);
  CInstance* b = world_.Instance(100002, 0, InstanceWorld::kChanged);
  CInstance* c = world_.Instance(100003, 0, InstanceWorld::kChanged);
  ChangedInstances_Add(b);  // listed once
  ChangedInstances_Remove(b);
  // Two entries are left only if the repeated add made no second entry for b; otherwise one b
  // would remain between a and c.
  ASSERT_EQ(ChangedInstances.count, 2);
  EXPECT_EQ(ChangedInstances.items[0], a);
  EXPECT_EQ(ChangedInstances.items[1], c);
}

TEST_F(ObjectListsTest, AncestorTest) {
  CInstance* final = world_.Instance(100001, 3);
  EXPECT_TRUE(Instance_IsOfObject(final, 3));
  EXPECT_TRUE(Instance_IsOfObject(final, 1));
  EXPECT_TRUE(Instance_IsOfObject(final, 0));
  EXPECT_FALSE(Instance_IsOfObject(final, 2));
  EXPECT_FALSE(Instance_IsOfObject(nullptr, 0));
}

// Covers the special negative targets, object indexes and instance ids in one table. Object 9 and
// id 100099 do not exist, and such targets give an empty walk rather than an error.
TEST_F(ObjectListsTest, IteratorWalksWhatATargetNames) {
  CInstance* e1 = world_.Instance(100001, 0);
  CInstance* boss = world_.Instance(100002, 1);
  world_.Instance(100003, 0)->i_flags |= INSTANCE_DEACTIVATED;
  world_.Instance(100004, 2);
  world_.Instance(100005, 3);
  world_.Instance(100006, 0)->i_flags = 0;  // not alive yet
  world_.Global();
  struct Case {
    int32_t target;
    std::vector<int32_t> ids;
  } cases[] = {
      {-1, {100001}},
      {-2, {100002}},
      {-5, {-5}},
      {-3, {100001, 100002, 100004, 100005}},
      {0, {100001, 100002, 100005}},  // the object first, then its descendants in table order
      {1, {100002, 100005}},
      {2, {100004}},
      {100004, {100004}},
      {100003, {}},  // deactivated
      {100099, {}},
      {9, {}},
      {-4, {}},
      {-7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Walk(c.target, e1, boss), c.ids);
  }
  // With no self given, target -1 names nobody.
  EXPECT_TRUE(Walk(-1).empty());
}

TEST_F(ObjectListsTest, NextStaysUntilSkipped) {
  world_.Instance(100001, 0);
  world_.Instance(100002, 0);
  world_.Instance(100003, 1);
  WithIterator it;
  WithIterator_Init(&it, 0, nullptr, nullptr, 0);
  // Skip works before any Next as well: it passes 100001, so the first instance handed out is
  // 100002.
  WithIterator_Skip(&it);
  CInstance* second = WithIterator_Next(&it);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->i_id, 100002);
  EXPECT_EQ(WithIterator_Next(&it), second);
  WithIterator_Skip(&it);
  ASSERT_NE(WithIterator_Next(&it), nullptr);
  EXPECT_EQ(WithIterator_Next(&it)->i_id, 100003);  // a descendant's instance
  WithIterator_Skip(&it);
  EXPECT_EQ(WithIterator_Next(&it), nullptr);
  // An exhausted iterator keeps answering null when asked again.
  EXPECT_EQ(WithIterator_Next(&it), nullptr);
}

// The order is the object lists, then changed instances, then activated ones, then the inactive
// list if asked for. Next also returns 100002, which is marked destroyed, so callers of Next have
// to expect marked instances.
TEST_F(ObjectListsTest, ChangedActivatedAndInactiveInstancesFollowTheList) {
  CInstance* listed = world_.Instance(100001, 0);
  CInstance* marked = world_.Instance(100002, 0);
  marked->i_flags |= INSTANCE_DESTROYED;
  CInstance* changed = world_.Instance(100003, 2);
  changed->ChangeObject(1);  // now a descendant of 0, still listed with 2
  CInstance* activated = world_.Instance(100004, 3, InstanceWorld::kActivationSet);
  activated->i_flags |= INSTANCE_IN_INACTIVE_LIST;
  CInstance* notFiled = world_.Instance(100005, 3, InstanceWorld::kActivationSet);
  CInstance* inactive = world_.Instance(100006, 1, 0);
  inactive->i_flags |= INSTANCE_DEACTIVATED;
  // The instance was made in no list, so this head is the only way a walk can reach it.
  world_.room.inactiveInstances = inactive;
  auto walk = [](int32_t target, int32_t includeDeactivated) {
    WithIterator it;
    WithIterator_Init(&it, target, nullptr, nullptr, includeDeactivated);
    std::vector<int32_t> ids;
    for (CInstance* i = WithIterator_Next(&it); i != nullptr; i = WithIterator_Next(&it)) {
      ids.push_back(i->i_id);
      WithIterator_Skip(&it);
    }
    return ids;
  };
  EXPECT_EQ(walk(0, 0), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  EXPECT_EQ(walk(0, 1), (std::vector<int32_t>{100001, 100002, 100003, 100004, 100006}));
  EXPECT_EQ(walk(2, 0), std::vector<int32_t>{100003});  // the old object's list until the commit
  EXPECT_EQ(walk(-4, 1), std::vector<int32_t>{});
  // All: the active list as it is, marked instances included.
  EXPECT_EQ(walk(-3, 1), (std::vector<int32_t>{100001, 100002, 100003}));
  (void)listed;
  (void)notFiled;  // just activated but never filed in the inactive list: not visited
  world_.room.inactiveInstances = nullptr;
  ChangedInstances_Commit();
}

TEST_F(ObjectListsTest, InstancesMadeDuringAWalkAreNotPartOfIt) {
  world_.Instance(100001, 0);
  world_.Instance(100002, 1);
  ASSERT_EQ(Walk(0).size(), 2u);
  for (int32_t target : {0, TARGET_ALL}) {
    SCOPED_TRACE(target);
    // Taken anew for each target, since the pass before has added instances: the walk over 0
    // starts with two, the walk over all with four.
    const std::vector<int32_t> before = Walk(target);
    WithIterator it;
    WithIterator_Init(&it, target, nullptr, nullptr, 0);
    std::vector<int32_t> seen;
    // Every visit makes another instance of the target: the walk still ends.
    for (CInstance* i = WithIterator_Next(&it); i != nullptr && seen.size() < 10; i = WithIterator_Next(&it)) {
      seen.push_back(i->i_id);
      // The target is part of the id, so the two passes make different ids; the first one made for
      // target 0 is 200301. ChangeObject also puts the newcomer in the changed list, so both
      // places a walk reads are growing.
      world_.Instance(200000 + static_cast<int32_t>(seen.size()) + 100 * (target + 3), 0)->ChangeObject(1);
      WithIterator_Skip(&it);
    }
    EXPECT_EQ(seen, before);
    // A walk begun afterwards sees them.
    EXPECT_GT(Walk(target).size(), before.size());
  }
  // The changed list outlives the test, so the pending changes are settled here.
  ChangedInstances_Commit();
}

TEST_F(ObjectListsTest, SkippingPastTheActivationSetStartsTheInactiveList) {
  CInstance* activated = world_.Instance(100001, 0, InstanceWorld::kActivationSet);
  activated->i_flags |= INSTANCE_IN_INACTIVE_LIST;
  // Filed nowhere and reached only through the room's inactive list, so it shows whether that list
  // was started.
  CInstance* inactive = world_.Instance(100002, 0, 0);
  world_.room.inactiveInstances = inactive;
  for (int32_t include : {1, 0}) {
    SCOPED_TRACE(include);
    WithIterator it;
    WithIterator_Init(&it, 0, nullptr, nullptr, include);
    EXPECT_EQ(WithIterator_Next(&it), activated);
    // Two skips and no Next in between: the second leaves the set's end.
    WithIterator_Skip(&it);
    WithIterator_Skip(&it);
    EXPECT_EQ(WithIterator_Next(&it), include != 0 ? inactive : nullptr);
  }
  world_.room.inactiveInstances = nullptr;
}

}  // namespace
