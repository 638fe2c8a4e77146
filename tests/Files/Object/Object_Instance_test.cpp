/*
 * Builds instances of a small object family and checks the records and lists that must agree about
 * them: the lists kept by each object type, the queue of object changes, the activation set, the
 * collision and depth queues, the physics body and the skeleton copies. An object change alters
 * the instance at once but moves it between lists only at the commit, so several tests look at
 * both moments. Release must undo every one of these memberships before the record goes.
 */
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceWorld.h"
#include "support/PhysicsBodies.h"
#include "support/ReportCapture.h"

namespace {

using test::InstanceWorld;

// Follows the next links from the head, so the result also shows the order of the list. A null
// head gives an empty vector.
std::vector<CInstance*> Members(const CObjectInstanceNode* node) {
  std::vector<CInstance*> out;
  for (; node != nullptr; node = node->next) out.push_back(node->instance);
  return out;
}

class InstanceRecordTest : public ::testing::Test {
 protected:
  // Object 2 descends from 1 and 1 from 0, while object 3 stands apart. An instance of 2 is
  // therefore expected in the descendant lists of 2, 1 and 0, and never in those of 3.
  void SetUp() override {
    CObjectType* wall = world_.Object(0, "obj_wall", -1, OBJECT_TYPE_SOLID | OBJECT_TYPE_VISIBLE | OBJECT_TYPE_MANAGED);
    wall->m_maskIndex = 4;
    wall->m_depth = -7;
    world_.Object(1, "obj_child", 0, OBJECT_TYPE_PERSISTENT);
    world_.Object(2, "obj_grandchild", 1, OBJECT_TYPE_VISIBLE);
    world_.Object(3, "obj_other", -1, 0);
  }
  // The change queue and the list flags are globals. A test may end with a change still queued,
  // and the entry must not be left for the next test.
  void TearDown() override {
    ChangedInstances.count = 0;
    InstanceListsChanged = {};
  }
  InstanceWorld world_;
  SkeletonInstance skeleton_{};
};

TEST_F(InstanceRecordTest, ANewInstanceHasTheDefaultsAndItsObjectsState) {
  // An unusual counter value shows that the creation stamp is copied from it; a default would not
  // be 41. It is put back to 0 at the end because it is global.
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
  // The persistent bit is part of the mask but not of the expected value, so this also checks that
  // it stays clear: the wall object does not have it.
  EXPECT_EQ(i->i_flags & (INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_MANAGED |
                          INSTANCE_PERSISTENT),
            INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_MANAGED);
  EXPECT_EQ(Members(Object_FindByIndex(0)->m_instances), std::vector<CInstance*>{i});
  EventPassCounter = 0;
}

TEST_F(InstanceRecordTest, ObjectMinusOneIsStoredAsZeroWithNoObject) {
  auto* i = new CInstance(100001, -1, true);
  // The stored index 0 looks like a real object, so only the null object type tells that there is
  // none. The count below confirms that object 0 did not gain the instance.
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
  // Instances stand in creation order whatever their depth in the family: the one of object 2 was
  // made before the one of object 1.
  EXPECT_EQ(Members(t1->m_allInstances), (std::vector<CInstance*>{deep, mid}));
  EXPECT_EQ(Members(t0->m_allInstances), (std::vector<CInstance*>{root, deep, mid}));
  EXPECT_EQ(t0->m_allInstanceCount, 3);
  // Destruction leaves every list; the last node's removal moves the tail.
  GC_FreeObjectSlot(mid, false);
  EXPECT_EQ(Members(t0->m_allInstances), (std::vector<CInstance*>{root, deep}));
  // The freed instance was the last in the descendant list of object 0, so the tail must step back
  // to the one before it. In object 1's own list it was the only node, so both ends become null.
  EXPECT_EQ(t0->m_allInstancesLast->instance, deep);
  EXPECT_EQ(t1->m_instances, nullptr);
  EXPECT_EQ(t1->m_instancesLast, nullptr);
  EXPECT_EQ(t1->m_allInstanceCount, 1);
}

TEST_F(InstanceRecordTest, AChangeTakesEffectNowAndMovesListsAtTheCommit) {
  auto* i = new CInstance(100001, 0, true);
  i->ChangeObject(3);
  i->ChangeObject(1);
  // Two changes before a commit give one queue entry. The list to leave is still that of object 0,
  // since the instance never entered the lists of object 3.
  ASSERT_EQ(ChangedInstances.count, 1);
  EXPECT_EQ(i->i_objindex, 1);
  EXPECT_EQ(i->i_objectListed, Object_FindByIndex(0));  // the first object being left
  // The flags follow the new object immediately: solid came from object 0 and is gone, persistent
  // comes from object 1.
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

TEST_F(InstanceRecordTest, AnInstanceStandsOnceInTheListsOfOneObject) {
  // Made as object 1, it stands in that object's own list and in the descendant list of object 0;
  // the counts below follow both.
  auto* i = new CInstance(100001, 1, true);
  CObjectType* wall = Object_FindByIndex(0);
  CObjectType* child = Object_FindByIndex(1);
  CObjectType* other = Object_FindByIndex(3);
  // Asked again (an activation, then the commit of a change): listed once.
  child->AddInstance(i);
  EXPECT_EQ(child->m_instanceCount, 1);
  EXPECT_EQ(wall->m_allInstanceCount, 1);
  EXPECT_EQ(i->i_objectListed, child);
  // Added to another object, it moves.
  other->AddInstance(i);
  EXPECT_EQ(child->m_instanceCount, 0);
  EXPECT_EQ(wall->m_allInstanceCount, 0);
  EXPECT_EQ(Members(other->m_instances), (std::vector<CInstance*>{i}));
  // Leaving takes it out of the lists it stands in, whatever its object is now.
  i->ChangeObject(2);
  // The instance now claims object 2 but is listed with object 3. Removal has to go by
  // i_objectListed, or the node in object 3's list would stay behind.
  i->LeaveObjectLists();
  EXPECT_EQ(other->m_instanceCount, 0);
  EXPECT_EQ(i->i_objectListed, nullptr);
  // A change committed while it is filed in the inactive list lists nothing;
  // filed back in the active list, the next commit lists it with its object.
  i->i_flags |= INSTANCE_IN_INACTIVE_LIST;
  ChangedInstances_Commit();
  EXPECT_EQ(Object_FindByIndex(2)->m_instanceCount, 0);
  EXPECT_EQ(wall->m_allInstanceCount, 0);
  i->i_flags &= ~INSTANCE_IN_INACTIVE_LIST;
  // The earlier commit used up the queue entry, so a new change is needed for the next commit to
  // handle the instance.
  i->ChangeObject(1);
  ChangedInstances_Commit();
  EXPECT_EQ(Members(child->m_instances), (std::vector<CInstance*>{i}));
  EXPECT_EQ(Members(wall->m_allInstances), (std::vector<CInstance*>{i}));
  // Freed, it leaves no node behind.
  GC_FreeObjectSlot(i, false);
  EXPECT_EQ(child->m_instanceCount, 0);
  EXPECT_EQ(wall->m_allInstanceCount, 0);
}

TEST_F(InstanceRecordTest, ActivationChangesRaiseTheListFlagsOnlyWhenTheFlagChanges) {
  auto* i = new CInstance(100001, 3, true);
  i->Deactivate();
  EXPECT_TRUE(InstanceListsChanged.active && InstanceListsChanged.inactive);
  EXPECT_TRUE(ActivationSet_Contains(i));
  // Cleared so that the second call can be judged alone: the instance is already deactivated, and
  // nothing may be raised.
  InstanceListsChanged = {};
  i->Deactivate();
  EXPECT_FALSE(InstanceListsChanged.active || InstanceListsChanged.inactive);
  // Filed in the inactive list: activation enters the set again.
  ActivationSet_Clear();
  // Set by hand to stand for the filing step. The set was emptied too, so finding the instance in
  // it afterwards can only come from Activate.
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
  // The path speed and the timeline index live in a separate record behind i_pathTimeline, so the
  // copy must end up with one of its own values there and not only with the plain fields.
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
  // The copy was made as object 3 and has to leave that list. Object 2 then counts both source and
  // copy, which now carry the same id.
  EXPECT_EQ(Object_FindByIndex(3)->m_instanceCount, 0);
  EXPECT_EQ(Object_FindByIndex(2)->m_instanceCount, 2);
}

TEST_F(InstanceRecordTest, EveryInstanceSharesTheInstancePrototype) {
  auto* a = new CInstance(100001, 0, true);
  auto* b = new CInstance(100002, 3, false);
  QVObjectBase* prototype = a->m_prototype;
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(b->m_prototype, prototype);
  EXPECT_STREQ(prototype->m_class, "[[Instance]]");
  EXPECT_EQ(prototype->m_prototype, GetStructPrototype());
  EXPECT_NE(prototype->m_flags & OBJFLAG_EXTENSIBLE, 0u);
  EXPECT_EQ(prototype->m_getOwnProperty, &JS_GetOwnProperty);
  EXPECT_EQ(a->m_kind, static_cast<uint32_t>(OBJECT_KIND_INSTANCE));
  // Once freed, the next instance gets a new one rather than the dead record.
  GC_FreeObjectSlot(prototype, false);
  auto* c = new CInstance(100003, 0, true);
  ASSERT_NE(c->m_prototype, nullptr);
  // The class name is compared and not the address, because the new prototype may be given the
  // memory of the freed one.
  EXPECT_STREQ(c->m_prototype->m_class, "[[Instance]]");
  EXPECT_EQ(Instance_GetPrototype(), c->m_prototype);
}

TEST_F(InstanceRecordTest, ReleaseLeavesEveryEngineListAndDeletionGivesTheSlotBack) {
  CInstance* i = world_.Instance(100001, 2, InstanceWorld::kEverywhereButActivation);
  CInstance* after = world_.Instance(100002, 3);
  i->Deactivate();
  i->ChangeObject(3);
  i->i_flags |= INSTANCE_SOLID;
  CollisionMarkDirty(i);
  Layer_QueueDepthChange(i);
  CPhysicsWorld physics;
  ASSERT_EQ(test::BindShape(&physics, i, {}), 0);
  i->i_skeletonCache = SkeletonInstance_Copy(&skeleton_);
  i->i_maskSkeleton = SkeletonInstance_Copy(&skeleton_);
  // Confirms that the instance really stands in these places before the release; without this the
  // checks below could pass on an instance that was never entered.
  ASSERT_TRUE(ActivationSet_Contains(i) && g_CollisionPass.pending.Contains(i) && i->i_depthQueued);
  // What the collector calls before the record may go to the free-list thread.
  i->ReleaseWeakRefs();
  EXPECT_FALSE(ActivationSet_Contains(i));
  EXPECT_EQ(ChangedInstances.count, 0);
  EXPECT_FALSE(g_CollisionPass.pending.Contains(i));
  EXPECT_EQ(g_CollisionPass.pending.first, nullptr);
  EXPECT_FALSE(i->i_depthQueued);
  EXPECT_EQ(i->i_physicsObject, nullptr);
  EXPECT_EQ(i->i_skeletonCache, nullptr);
  EXPECT_EQ(i->i_maskSkeleton, nullptr);
  // The released instance headed the room's list, so the head must move on to the second one and
  // the count drop to 1.
  EXPECT_EQ(world_.room.activeInstances, after);
  EXPECT_EQ(world_.room.activeCount, 1);
  for (int32_t object : {0, 1, 2, 3}) {
    // Only the second instance, of object 3, may still be counted. The queued change to object 3
    // must not have listed the released one there.
    EXPECT_EQ(Object_FindByIndex(object)->m_instanceCount, object == 3 ? 1 : 0) << object;
    EXPECT_EQ(Object_FindByIndex(object)->m_allInstanceCount, object == 3 ? 1 : 0) << object;
  }
  // Deleting it directly gives its collector slot back.
  const int32_t slot = i->m_slot;
  const int32_t used = g_GCObjectTable.used;
  ASSERT_GE(slot, 0);
  // The id map is cleared of the instance before the delete, so no lookup by id can reach freed
  // memory.
  InstanceIdMap_RemoveInstance(i);
  delete i;
  EXPECT_EQ(g_GCObjectTable.objects[slot], nullptr);
  EXPECT_EQ(g_GCObjectTable.used, used - 1);
}

TEST_F(InstanceRecordTest, AChangeIntoAPhysicsObjectMakesANewBody) {
  CSprite sprite;
  CSprite* sprites[1] = {&sprite};
  g_SpriteTable = {1, sprites};
  CPhysicsWorld physics;
  // With this scale the instance at (10, 4) must give a body at (5, 2), which the position checks
  // below rely on.
  physics.pixelToMetreScale = 0.5f;
  world_.room.physicsWorld = &physics;
  CObjectType* body = world_.Object(4, "obj_ball");
  body->m_usesPhysics = true;
  body->m_spriteIndex = 0;
  body->m_physicsShape = 1;
  body->m_kinematic = true;
  body->m_linearDamping = 0.25f;
  // Four points as x, y pairs, a square of side 8. The object type only borrows this local array,
  // so its pointer is cleared before the test returns, as is the sprite table that refers to a
  // local sprite.
  const float square[] = {0, 0, 8, 0, 8, 8, 0, 8};
  body->m_physicsPoints = const_cast<float*>(square);
  body->m_physicsPointCount = 4;
  auto* i = new CInstance(100001, 3, true, 10.0f, 4.0f);
  i->ChangeObject(4);
  ASSERT_NE(i->i_physicsObject, nullptr);
  const CPhysicsObject* made = i->i_physicsObject;
  EXPECT_EQ(made->Type(), PHYSICS_BODY_KINEMATIC);
  EXPECT_FLOAT_EQ(made->LinearDamping(), 0.25f);
  EXPECT_FLOAT_EQ(made->PositionX(), 5.0f);
  EXPECT_FLOAT_EQ(made->PositionY(), 2.0f);
  // Back to an object without physics: the body goes.
  i->ChangeObject(3);
  EXPECT_EQ(i->i_physicsObject, nullptr);

  // Bodies that cannot be made say why, or nothing where the Part is silent.
  test::ConsoleCapture console;
  // Without points the body is skipped with a console line and no error report, unlike the two
  // cases after it.
  body->m_physicsPointCount = 0;
  i->ChangeObject(4);
  EXPECT_EQ(i->i_physicsObject, nullptr);
  EXPECT_TRUE(console.Contains("Physics data with no vertices found, ignoring\n"));
  body->m_physicsPointCount = 4;
  body->m_physicsShape = 0;
  // The x scale is now 2 while the y scale is still 1. A circle cannot be stretched along one
  // axis, so no body is made.
  i->i_imagescalex = 2.0f;
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { i->CreatePhysicsBody(&world_.room); }),
            "Image scale for physics object using circle collision should not vary across axes: obj_ball\n");
  // The uneven scale is still set, yet the message is about the shape data, so the point count is
  // checked before the scale.
  body->m_physicsPointCount = 1;
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { i->CreatePhysicsBody(&world_.room); }),
            "Corrupt shape data for obj_ball\n");
  EXPECT_EQ(i->i_physicsObject, nullptr);
  world_.room.physicsWorld = nullptr;
  body->m_physicsPointCount = 4;
  // Scale and point count are valid again, which leaves the missing physics world as the only
  // reason for getting no body. That case must print nothing.
  i->i_imagescalex = 1.0f;
  console.Clear();
  i->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(i->i_physicsObject, nullptr);  // no world
  EXPECT_EQ(console.Text(), "");
  body->m_physicsPoints = nullptr;
  g_SpriteTable = {};
}

TEST_F(InstanceRecordTest, AssignCopiesSkeletonsAndKeepsItsOwnWhenTheSourceHasNone) {
  auto* source = new CInstance(100001, 0, true);
  auto* copy = new CInstance(100002, 0, true);
  source->i_skeletonCache = SkeletonInstance_Copy(&skeleton_);
  source->i_maskSkeleton = SkeletonInstance_Copy(&skeleton_);
  copy->i_maskSkeleton = SkeletonInstance_Copy(&skeleton_);
  copy->Assign(source, false);
  ASSERT_NE(copy->i_skeletonCache, nullptr);
  ASSERT_NE(copy->i_maskSkeleton, nullptr);
  // The copy needs skeletons of its own: with shared pointers, releasing one instance would take
  // them from the other.
  EXPECT_NE(copy->i_skeletonCache, source->i_skeletonCache);
  EXPECT_NE(copy->i_maskSkeleton, source->i_maskSkeleton);
  // A source without them: the own animation stays (it animates the same
  // sprite's data, here none), the mask's goes.
  auto* plain = new CInstance(100003, 0, true);
  SkeletonInstance* own = copy->i_skeletonCache;
  copy->Assign(plain, false);
  EXPECT_EQ(copy->i_skeletonCache, own);
  EXPECT_EQ(copy->i_maskSkeleton, nullptr);
}

}  // namespace
