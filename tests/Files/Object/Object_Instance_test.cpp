#include "Files/Object/Object_Instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "support/InstanceWorld.h"

namespace {

using test::InstanceWorld;

std::vector<CInstance*> Members(const CObjectInstanceNode* node) {
  std::vector<CInstance*> out;
  for (; node != nullptr; node = node->next) out.push_back(node->instance);
  return out;
}

class InstanceRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CObjectType* wall = world_.Object(0, "obj_wall", -1, OBJECT_TYPE_SOLID | OBJECT_TYPE_VISIBLE | OBJECT_TYPE_MANAGED);
    wall->m_maskIndex = 4;
    wall->m_depth = -7;
    world_.Object(1, "obj_child", 0, OBJECT_TYPE_PERSISTENT);
    world_.Object(2, "obj_grandchild", 1, OBJECT_TYPE_VISIBLE);
    world_.Object(3, "obj_other", -1, 0);
  }
  void TearDown() override {
    ChangedInstances.count = 0;
    InstanceListsChanged = {};
  }
  InstanceWorld world_;
};

TEST_F(InstanceRecordTest, ANewInstanceHasTheDefaultsAndItsObjectsState) {
  EventPassCounter = 41;
  auto* i = new CInstance(100001, 0, true, 10.0f, 20.0f);
  EXPECT_EQ(i->i_creationStamp, 41);
  EXPECT_FLOAT_EQ(i->i_gravitydir, 270.0f);
  for (float one : {i->i_imagespeed, i->i_imagescalex, i->i_imagescaley, i->i_imagealpha, i->i_sequenceSpeedFactor})
    EXPECT_FLOAT_EQ(one, 1.0f);
  EXPECT_EQ(i->i_imageblend, 0xFFFFFFu);
  for (int32_t alarm : i->i_timer) EXPECT_EQ(alarm, -1);
  EXPECT_FLOAT_EQ(i->i_frameCountSeen, -1.0f);
  EXPECT_EQ(i->i_layer, -1);
  EXPECT_FLOAT_EQ(i->i_xstart, 10.0f);
  EXPECT_FLOAT_EQ(i->i_yprevious, 20.0f);
  EXPECT_EQ(i->i_maskindex, 4);
  EXPECT_FLOAT_EQ(i->i_depth, -7.0f);
  EXPECT_EQ(i->i_flags & (INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_MANAGED |
                          INSTANCE_PERSISTENT),
            INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_MANAGED);
  EXPECT_EQ(Members(Object_FindByIndex(0)->m_instances), std::vector<CInstance*>{i});
  EventPassCounter = 0;
}

TEST_F(InstanceRecordTest, ObjectMinusOneIsStoredAsZeroWithNoObject) {
  auto* i = new CInstance(100001, -1, true);
  EXPECT_EQ(i->i_objindex, 0);
  EXPECT_EQ(i->i_objectType, nullptr);
  EXPECT_EQ(i->i_flags, INSTANCE_DRAWN_BY_SEQUENCE);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 0);
  auto* engine = new CInstance(0, 3, false);
  EXPECT_EQ(engine->i_objectType, Object_FindByIndex(3));
  EXPECT_EQ(Object_FindByIndex(3)->m_instanceCount, 0);  // engine instances are never listed
}

TEST_F(InstanceRecordTest, DescendantListsFollowTheParentChain) {
  auto* root = new CInstance(100001, 0, true);
  auto* deep = new CInstance(100002, 2, true);
  auto* mid = new CInstance(100003, 1, true);
  const CObjectType* t0 = Object_FindByIndex(0);
  const CObjectType* t1 = Object_FindByIndex(1);
  const CObjectType* t2 = Object_FindByIndex(2);
  EXPECT_EQ(Members(t2->m_instances), std::vector<CInstance*>{deep});
  EXPECT_EQ(Members(t2->m_allInstances), std::vector<CInstance*>{deep});
  EXPECT_EQ(Members(t1->m_allInstances), (std::vector<CInstance*>{deep, mid}));
  EXPECT_EQ(Members(t0->m_allInstances), (std::vector<CInstance*>{root, deep, mid}));
  EXPECT_EQ(t0->m_allInstanceCount, 3);
  // Destruction leaves every list; the last node's removal moves the tail.
  GC_FreeObjectSlot(mid, false);
  EXPECT_EQ(Members(t0->m_allInstances), (std::vector<CInstance*>{root, deep}));
  EXPECT_EQ(t0->m_allInstancesLast->instance, deep);
  EXPECT_EQ(t1->m_instances, nullptr);
  EXPECT_EQ(t1->m_instancesLast, nullptr);
  EXPECT_EQ(t1->m_allInstanceCount, 1);
}

TEST_F(InstanceRecordTest, AChangeTakesEffectNowAndMovesListsAtTheCommit) {
  auto* i = new CInstance(100001, 0, true);
  i->ChangeObject(3);
  i->ChangeObject(1);
  ASSERT_EQ(ChangedInstances.count, 1);
  EXPECT_EQ(i->i_objindex, 1);
  EXPECT_EQ(i->i_objectLeaving, Object_FindByIndex(0));  // the first object being left
  EXPECT_EQ(i->i_flags & (INSTANCE_SOLID | INSTANCE_PERSISTENT), INSTANCE_PERSISTENT);
  // Still listed with the old object until the commit.
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 1);
  EXPECT_EQ(Object_FindByIndex(1)->m_instanceCount, 0);
  ChangedInstances_Commit();
  EXPECT_EQ(ChangedInstances.count, 0);
  EXPECT_EQ(Object_FindByIndex(0)->m_instanceCount, 0);
  EXPECT_EQ(Object_FindByIndex(1)->m_instanceCount, 1);
  EXPECT_EQ(Object_FindByIndex(0)->m_allInstanceCount, 1);  // as a descendant's instance
  EXPECT_EQ(i->i_flags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
}

TEST_F(InstanceRecordTest, ActivationChangesRaiseTheListFlagsOnlyWhenTheFlagChanges) {
  auto* i = new CInstance(100001, 3, true);
  i->Deactivate();
  EXPECT_TRUE(InstanceListsChanged.active && InstanceListsChanged.inactive);
  EXPECT_TRUE(ActivationSet_Contains(i));
  InstanceListsChanged = {};
  i->Deactivate();
  EXPECT_FALSE(InstanceListsChanged.active || InstanceListsChanged.inactive);
  // Filed in the inactive list: activation enters the set again.
  ActivationSet_Clear();
  i->i_flags |= INSTANCE_IN_INACTIVE_LIST;
  i->Activate();
  EXPECT_TRUE(ActivationSet_Contains(i));
  EXPECT_EQ(i->i_flags & INSTANCE_DEACTIVATED, 0u);
  EXPECT_TRUE(InstanceListsChanged.active);
}

TEST_F(InstanceRecordTest, AssignCopiesStateAndJoinsTheObject) {
  auto* source = new CInstance(100001, 2, true, 5.0f, 6.0f);
  source->i_timer[3] = 9;
  source->i_imageangle = 45.0f;
  source->SetPathSpeed(3.0f);
  source->SetTimelineIndex(2);
  auto* copy = new CInstance(100002, 3, true);
  copy->Assign(source, true);
  EXPECT_EQ(copy->i_id, 100001);
  EXPECT_EQ(copy->i_objindex, 2);
  EXPECT_FLOAT_EQ(copy->i_x, 5.0f);
  EXPECT_EQ(copy->i_timer[3], 9);
  EXPECT_FLOAT_EQ(copy->i_imageangle, 45.0f);
  EXPECT_EQ(copy->i_flags, source->i_flags);
  ASSERT_NE(copy->i_pathTimeline, nullptr);
  EXPECT_FLOAT_EQ(copy->i_pathTimeline->pathSpeed, 3.0f);
  EXPECT_EQ(copy->i_pathTimeline->timelineIndex, 2);
  EXPECT_EQ(Object_FindByIndex(3)->m_instanceCount, 0);
  EXPECT_EQ(Object_FindByIndex(2)->m_instanceCount, 2);
}

}  // namespace
