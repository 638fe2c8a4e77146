/*
 * Dirties the global state of the object area by hand, resets it once and checks that the tables
 * and lists are empty and the event variables are back at their start values, which is -1 rather
 * than 0 for the current event's object.
 */
#include "Files/Object/Object_State.h"

#include <gtest/gtest.h>

#include "Files/Object/Object_Lists.h"
#include "support/ObjectChunk.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "support/StateGuard.h"

namespace {

using ObjectStateTest = test::ObjectPackageFixture;

TEST_F(ObjectStateTest, OneResetGivesAFreshRunsObjectArea) {
  test::StateGuard guard;
  ASSERT_TRUE(LoadObjects({Named("A")}));
  CInstance* i = CInstance::Create(100001, 0, true, 0, 0);
  InstanceIdMap_Add(i);
  ActivationSet_Add(i);
  // Index 1 is the internal object that loading appends after A, so the change has a valid target.
  i->ChangeObject(1);
  CurrentEvent.object = 4;
  EventRecursionDepth = 3;
  EventPassCounter = 9;
  InstanceListsChanged.active = true;
  GC_FreeObjectSlot(i, false);  // leaves the object lists and the changed list
  Object_ResetState();
  EXPECT_EQ(ObjectTypeTable.count, 0);
  EXPECT_EQ(InstanceIdMap.count, 0);
  EXPECT_EQ(ActivationSet.count, 0);
  EXPECT_EQ(ChangedInstances.count, 0);
  EXPECT_EQ(CurrentEvent.object, -1);
  EXPECT_EQ(EventRecursionDepth, 0);
  EXPECT_EQ(EventPassCounter, 0);
  EXPECT_FALSE(InstanceListsChanged.active);
}

}  // namespace
