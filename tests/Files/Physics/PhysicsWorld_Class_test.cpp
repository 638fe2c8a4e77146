// The world step and what it writes back, collision categories, contact
// records and their collision events, and worlds across rooms. Positions
// are checked coarsely: the solver's drift is not the engine's.
#include "Files/Physics/PhysicsWorld_Class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Type.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Files/Room/Room_Main.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/PhysicsBodies.h"

namespace {

// The arguments of one Box2D step, kept so that a test can check how a frame was divided.
struct StepCall {
  float h;
  int32_t velocityIterations, positionIterations;
};
// The recorder captures nothing, so its calls land in this global list. The fixture's constructor
// empties it, which keeps steps of an earlier test out.
std::vector<StepCall> g_Steps;

class PhysicsWorldTest : public test::PhysicsScene {
 protected:
  PhysicsWorldTest() {
    g_Steps.clear();
    Box2D_SetStepRecorder([](float h, int32_t vi, int32_t pi) { g_Steps.push_back({h, vi, pi}); });
  }
  // The recorder is global as well and has to go with the fixture, or steps in later tests would
  // still be recorded.
  ~PhysicsWorldTest() override { Box2D_SetStepRecorder(nullptr); }
  // Runs a whole frame as the room would: sub-steps, writing back and event dispatch. Tests that
  // need to look at contact records step Box2D directly instead, because the dispatch clears them.
  void Frame(int32_t roomSpeed = 60, bool paths = false) { PhysicsWorldUpdate(&world, roomSpeed, paths); }
  // A 2 x 2 m box of a positive group: it touches whatever the categories
  // say, so the contact exists and only the pair set decides whether it is
  // kept. Objects past the scene's have no type.
  CInstance* GroupBox(float x, float y, int32_t object, bool sensor, float density) {
    // An object without a type has no instance list to join, so such an instance is entered in the
    // room alone.
    const uint32_t places = Object_FindByIndex(object) != nullptr
                                ? test::InstanceWorld::kObjectList | test::InstanceWorld::kRoom
                                : test::InstanceWorld::kRoom;
    CInstance* i = instances.Instance(nextGroupId_++, object, places);
    i->i_x = x;
    i->i_y = y;
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetBoxShape(1, 1);
    f->density = density;
    f->sensor = sensor;
    f->group = 1;
    EXPECT_GE(world.BindFixture(f, i, false, 0, 0), 0);
    CPhysicsFixture::Delete(f->id);
    return i;
  }
  int32_t nextGroupId_ = 100200;
  // Box2D steps of 1/60 s without the dispatch: the records stay.
  int32_t RecordsAfterStep() {
    // Box2D_Step adds to the records and does not clear them, so the count has to start at 0 to
    // show this step alone.
    world.contacts.count = 0;
    Box2D_Step(world.world, 1.0f / 60.0f, 10, 10);
    return world.contacts.count;
  }
};

TEST_F(PhysicsWorldTest, SubStepsFollowTheUpdateSpeedAgainstTheRoomSpeed) {
  // A frame lasts 1 / roomSpeed and is cut into steps of at most 1 / updateSpeed, with the
  // remainder as a last shorter step. At 60 against 45 the frame is 4/180 s, a step of 3/180 and
  // one of 1/180. A room speed of 0 gives no steps instead of a division by zero.
  struct Case {
    int32_t updateSpeed, roomSpeed;
    std::vector<float> steps;
  } cases[] = {
      {60, 60, {1.0f / 60}},
      {30, 60, {1.0f / 60}},  // half a step of 1/30
      {60, 30, {1.0f / 60, 1.0f / 60}},
      {60, 45, {1.0f / 60, 1.0f / 180}},
      {60, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.updateSpeed) + " at " + std::to_string(c.roomSpeed));
    g_Steps.clear();
    world.updateSpeed = c.updateSpeed;
    Frame(c.roomSpeed);
    ASSERT_EQ(g_Steps.size(), c.steps.size());
    for (size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_NEAR(g_Steps[k].h, c.steps[k], 1e-7);
      EXPECT_EQ(g_Steps[k].velocityIterations, 10);
      EXPECT_EQ(g_Steps[k].positionIterations, 10);
    }
  }
}

TEST_F(PhysicsWorldTest, TheBodyIsWrittenBackOverTheScriptsValues) {
  CInstance* box = Body(100, 50, {});
  box->i_imageangle = 45;  // a script's value
  // The body is still at x 10 metres, so this value has to be lost when the frame writes 100 back.
  box->i_x = 7;
  Frame();
  EXPECT_NEAR(box->i_x, 100, 0.01);
  EXPECT_GT(box->i_y, 50) << "fell";
  EXPECT_NEAR(box->i_y, 50, 1) << "one frame of fall";
  EXPECT_FLOAT_EQ(box->i_imageangle, 0);
  // The previous position is in metres; times 10 it is the 50 the box started from, not where it
  // ended up.
  EXPECT_NEAR(box->i_physicsObject->previousY * 10, 50, 1e-3) << "where the step began";
  // The rotation variable's routine: degrees without a sign change.
  box->i_physicsObject->SetRotation(90);
  EXPECT_NEAR(box->i_physicsObject->Angle(), 1.5707964f, 1e-6);
  Frame();
  // The sign turns when the angle is written to the instance: a body at +90 degrees shows as image
  // angle -90.
  EXPECT_NEAR(box->i_imageangle, -90, 1e-3);
}

// The previous position is where the last step began: the end of the step
// before, or wherever the body was placed since.
TEST_F(PhysicsWorldTest, ThePreviousPositionIsWhereTheLastStepBegan) {
  CPhysicsObject* o = Body(100, 50, {})->i_physicsObject;
  Frame();
  // Read between two frames, this is both the end of the first and the start of the second.
  const float end = o->PositionY();
  Frame();
  EXPECT_FLOAT_EQ(o->previousY, end) << "the end of the step before";
  // Two placements before one frame: the first was never the start of a step, so it must leave no
  // trace in the previous position.
  o->SetPosition(3, 4);
  o->SetPosition(2, 1);
  Frame();
  EXPECT_FLOAT_EQ(o->previousX, 2) << "the last placement";
  EXPECT_FLOAT_EQ(o->previousY, 1);
  world.paused = true;
  o->SetPosition(6, 0);
  Frame();
  EXPECT_FLOAT_EQ(o->previousY, 1) << "a paused world takes no step";
  world.paused = false;
  Frame();
  EXPECT_FLOAT_EQ(o->previousX, 6) << "placed while paused";
  EXPECT_FLOAT_EQ(o->previousY, 0);
  world.updateSpeed = 0;
  // With no sub-step to begin from, the previous position becomes the current one, so the two do
  // not differ for a frame without motion.
  const float here = o->PositionY();
  Frame();
  EXPECT_FLOAT_EQ(o->previousY, here) << "no sub-step";
}

TEST_F(PhysicsWorldTest, AnOffsetTurnsWithTheBody) {
  // Object form: offset (16, 0) at image_angle 90, so body angle -90 degrees.
  CInstance* i = instances.Instance(100050, 0);
  i->i_x = 200;
  i->i_y = 100;
  i->i_imageangle = 90;
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetBoxShape(1, 1);
  // The true argument selects the object form, in which the physics object keeps the offset and
  // the instance is placed from it. A new definition has density 0, so the body does not fall and
  // the figures below hold.
  ASSERT_EQ(world.BindFixture(f, i, true, 16, 0), 0);
  CPhysicsFixture::Delete(f->id);
  Frame();
  const CPhysicsObject* o = i->i_physicsObject;
  EXPECT_NEAR(o->Angle(), -1.5707964f, 1e-6);
  EXPECT_NEAR(i->i_x, o->PositionX() * 10, 1e-3);
  // The offset (16, 0) turned by -90 degrees is (0, -16). The body origin is therefore at y 116
  // and the instance is still at 100.
  EXPECT_NEAR(i->i_y, o->PositionY() * 10 - 16, 1e-3) << "16 units above the body origin";
  EXPECT_NEAR(i->i_y, 100, 1e-3);
}

TEST_F(PhysicsWorldTest, APausedWorldStillMovesItsPathFollowers) {
  // A kinematic body is not moved by gravity, so a change in its position comes from the path. The
  // dynamic one is there to show that the pause does hold.
  CInstance* mover = Body(10, 10, {.density = 0, .kinematic = true});
  CInstance* faller = Body(50, 10, {});
  PathTimelineState path;
  mover->i_pathTimeline = &path;
  mover->i_x = 15;  // where its path took it
  world.paused = true;
  Frame(60, true);
  // The path state is a local of this test, so the instance must let go of it before it goes out
  // of scope.
  mover->i_pathTimeline = nullptr;
  EXPECT_TRUE(g_Steps.empty()) << "no step while paused";
  EXPECT_NEAR(mover->i_physicsObject->PositionX(), 1.5f, 1e-5) << "x 15 at scale 0.1";
  EXPECT_NEAR(faller->i_y, 10, 1e-5);
  world.paused = false;
  Frame(60, false);
  EXPECT_GT(faller->i_y, 10);
}

// An update speed of 0 or less runs no sub-step, but the frame still ends:
// the instance follows its body, forces go, contacts are dispatched.
TEST_F(PhysicsWorldTest, WithoutAnUpdateSpeedTheFrameStillEnds) {
  for (int32_t speed : {0, -5}) {
    SCOPED_TRACE(speed);
    world.updateSpeed = 60;
    // The two objects need to be a pair, or the overlap would not be recorded and there would be
    // nothing to dispatch.
    Pairs({{1, 2}});
    CInstance* box = Body(320, 0, {}, 1);
    Body(320, 15, {}, 2);  // overlapping the box
    // Leaves records behind on purpose. The frame without a sub-step has to clear them, and this
    // makes sure there are some.
    ASSERT_GT(RecordsAfterStep(), 0);
    g_Steps.clear();
    world.updateSpeed = speed;
    box->i_physicsObject->SetPosition(5, 0);  // 50 in room units
    // No step consumes this force. If it were kept, the next frame at speed 60 would turn it into
    // sideways velocity, which is checked to be 0 below.
    box->i_physicsObject->ApplyForce(5, 0, 1000, 0);
    Frame();
    EXPECT_TRUE(g_Steps.empty());
    EXPECT_NEAR(box->i_x, 50, 1e-3) << "written back";
    EXPECT_EQ(world.contacts.count, 0) << "dispatched";
    world.updateSpeed = 60;
    Frame();
    EXPECT_NEAR(box->i_physicsObject->LinearVelocityX(), 0, 1e-3) << "the force went with the frame";
    // Releases the bodies so that the second speed starts with just its own pair. The pointer is
    // cleared after the free, because the instances stay in the room.
    for (CInstance* i = instances.room.activeInstances; i != nullptr; i = i->i_nextInRoom)
      if (i->i_physicsObject != nullptr) {
        PhysicsObject_Destroy(i->i_physicsObject);
        PhysicsObject_Free(i->i_physicsObject);
        i->i_physicsObject = nullptr;
      }
  }
}

// A force or torque lasts every sub-step of the frame it was given in (or
// of the next one that steps, past a paused world), then goes.
TEST_F(PhysicsWorldTest, AForceLastsTheSubStepsOfOneSteppedFrame) {
  world.SetGravity(0, 0);
  world.updateSpeed = 120;  // two sub-steps a frame
  CPhysicsObject* o = Body(0, 0, {})->i_physicsObject;
  // The change of velocity is force x time / mass, and likewise torque x time / inertia. The frame
  // lasts 1/60 s in two sub-steps of 1/120, so a force dropped after the first would give half of
  // this.
  const float dv = 60 / o->Mass() / 60, dw = 60 / o->Inertia() / 60;
  auto push = [&] {
    // Applied at the body's own position, the force adds no turn, so the angular velocity comes
    // from the torque alone.
    o->ApplyForce(o->PositionX(), o->PositionY(), 60, 0);
    o->ApplyTorque(60);
  };
  push();
  Frame();
  EXPECT_NEAR(o->LinearVelocityX(), dv, 1e-4) << "both sub-steps";
  EXPECT_NEAR(o->AngularVelocity(), dw, 1e-4);
  Frame();
  EXPECT_NEAR(o->LinearVelocityX(), dv, 1e-4) << "gone after its frame";
  EXPECT_NEAR(o->AngularVelocity(), dw, 1e-4);
  world.paused = true;
  // Given while paused, the push must neither act nor expire. It adds a second dv in the first
  // frame that steps, and nothing in the one after.
  push();
  Frame();
  EXPECT_NEAR(o->LinearVelocityX(), dv, 1e-4) << "paused: no step";
  world.paused = false;
  Frame();
  EXPECT_NEAR(o->LinearVelocityX(), 2 * dv, 1e-4) << "kept for the next step";
  EXPECT_NEAR(o->AngularVelocity(), 2 * dw, 1e-4);
  Frame();
  EXPECT_NEAR(o->LinearVelocityX(), 2 * dv, 1e-4);
  EXPECT_NEAR(o->AngularVelocity(), 2 * dw, 1e-4);
}

TEST_F(PhysicsWorldTest, OnlyNonZeroGravityWakesTheBodies) {
  CInstance* box = Body(0, 0, {});
  // Put to sleep by hand so that a change of gravity is what wakes it, or does not.
  box->i_physicsObject->SetAwake(false);
  world.SetGravity(0, 0);
  EXPECT_FALSE(box->i_physicsObject->IsAwake());
  EXPECT_EQ(world.GravityY(), 0);
  world.SetGravity(0, 5);
  EXPECT_TRUE(box->i_physicsObject->IsAwake());
}

TEST_F(PhysicsWorldTest, AnInstanceMarkedForDeletionLeavesAtTheNextStep) {
  CInstance* box = Body(0, 0, {});
  box->i_flags |= INSTANCE_DESTROYED;
  Frame();
  // Both ends have to go: the instance's pointer and the body in the Box2D world. A pointer left
  // behind would refer to a freed object.
  EXPECT_EQ(box->i_physicsObject, nullptr);
  EXPECT_EQ(Box2D_BodyCount(world.world), 0);
}

// The walks before and after the step follow bodies made and lost between
// frames, and keep the body list's order (newest first), which the
// collision refresh queue shows: each marked instance goes to its front.
TEST_F(PhysicsWorldTest, TheWalksFollowBodiesMadeAndLostBetweenFrames) {
  auto add = [&](float x) {
    CInstance* i = Body(x, 0, {});
    i->i_flags |= INSTANCE_SOLID;  // queued for the collision refresh when written back
    return i;
  };
  // The queue as one frame leaves it.
  auto frame = [&] {
    // The queue is global and keeps its entries, so it is emptied first to show what this one
    // frame adds.
    g_CollisionPass.pending.Clear();
    Frame();
  };
  auto queued = [] {
    std::vector<CInstance*> order;
    for (CInstance* i = g_CollisionPass.pending.first; i != nullptr; i = i->i_pendingLink.next) order.push_back(i);
    return order;
  };
  CInstance* a = add(0);
  CInstance* b = add(50);
  frame();
  // The body list is b, a. The walk marks b first, then a goes in front of it, so the queue reads
  // in the order the bodies were made.
  EXPECT_EQ(queued(), (std::vector<CInstance*>{a, b}));
  CInstance* c = add(100);  // made after a walk
  CPhysicsObject* leaving = a->i_physicsObject;  // as an instance leaving the room
  // The body is destroyed before the physics object is freed, and then the instance's pointer is
  // cleared. The next frame must not meet this body in its walk.
  PhysicsObject_Destroy(leaving);
  PhysicsObject_Free(leaving);
  a->i_physicsObject = nullptr;
  a->i_x = 7;
  c->i_x = 3;
  frame();
  EXPECT_FLOAT_EQ(a->i_x, 7) << "no body: not written back";
  EXPECT_NEAR(c->i_x, 100, 0.01) << "the new body is written back";
  EXPECT_NEAR(c->i_physicsObject->previousX * 10, 100, 1e-3);
  // The list is now c, b: a has gone and the new body joined at the front.
  EXPECT_EQ(queued(), (std::vector<CInstance*>{b, c}));
  // One marked for deletion in the middle of the list: the others still
  // start from their bodies and are written back.
  CInstance* d = add(150);
  frame();
  // The list is d, c, b, so removing c in mid-walk puts b at risk, which is reached after it. Its
  // previous position and its x show that the walk went on.
  c->i_flags |= INSTANCE_DESTROYED;
  b->i_x = d->i_x = 1;
  const float bStart = b->i_physicsObject->PositionY(), dStart = d->i_physicsObject->PositionY();
  frame();
  EXPECT_EQ(c->i_physicsObject, nullptr);
  EXPECT_EQ(Box2D_BodyCount(world.world), 2);
  EXPECT_NEAR(b->i_x, 50, 0.01);
  EXPECT_NEAR(d->i_x, 150, 0.01);
  EXPECT_FLOAT_EQ(b->i_physicsObject->previousY, bStart) << "after the lost one in the list";
  EXPECT_FLOAT_EQ(d->i_physicsObject->previousY, dStart);
  EXPECT_EQ(queued(), (std::vector<CInstance*>{b, d}));
  // The queue would otherwise still refer to instances that end with this test.
  g_CollisionPass.pending.Clear();
}

// ---- categories ----

TEST_F(PhysicsWorldTest, CategoriesGivePartnersEachOthersBits) {
  Pairs({{1, 2}, {2, 4}});
  Object_FindByIndex(4)->m_parentIndex = 1;  // as many pairs as its parent
  // Slots are given in the order of asking. Objects 1 and 2 get slots 0 and 1, and each mask holds
  // the other's bit, 1 << 1 = 2 and 1 << 0 = 1.
  EXPECT_EQ(world.AssignCollisionCategory(1), 0);
  EXPECT_EQ(world.AssignCollisionCategory(2), 1);
  EXPECT_EQ(world.AssignCollisionCategory(3), -1) << "no collision events";
  EXPECT_EQ(world.AssignCollisionCategory(4), 0) << "the parent's slot";
  EXPECT_EQ(world.categories[0].mask, 2u);
  EXPECT_EQ(world.categories[1].mask, 1u);
  EXPECT_EQ(world.AssignCollisionCategory(2), 1) << "again: nothing changes";
  EXPECT_EQ(world.categories[1].mask, 1u);
}

TEST_F(PhysicsWorldTest, TheThirtyThirdKeyIsRefused) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // Object 0 is paired with 1 to 33, so 34 objects have collision events. The first 32 use up the
  // slots, one for each bit of the mask.
  for (int32_t k = 1; k <= 33; ++k) pairs.emplace_back(0, k);
  Pairs(pairs);
  for (int32_t k = 0; k < 32; ++k) ASSERT_EQ(world.AssignCollisionCategory(k), k);
  test::BuiltinCaller errors;
  EXPECT_EQ(world.AssignCollisionCategory(32), -1);
  EXPECT_EQ(errors.TakeErrors(),
            "Unable to assign a collision category for object obj_32.\nConsider using parenting to reduce collision "
            "overheads where possible.");
}

TEST_F(PhysicsWorldTest, ObjectsWithoutPartnersTouchNothing) {
  CInstance* ground = Body(0, 20, {.halfWidth = 5, .halfHeight = 1, .density = 0});
  CInstance* box = Body(0, 0, {.halfWidth = 1, .halfHeight = 1});
  // No pairs are set in this test, so the box has no partner and its mask stays empty.
  EXPECT_EQ(box->i_physicsObject->fixtures[0]->maskBits, 0u);
  for (int k = 0; k < 60; ++k) Frame();
  // The ground reaches 10 units below its centre and the box 10 above its own, so a distance of 20
  // means the box is wholly past it.
  EXPECT_GT(box->i_y, ground->i_y + 20) << "fell through";
}

// ---- contacts ----

TEST_F(PhysicsWorldTest, ASensorOverlapIsRecordedWhenItBegins) {
  Pairs({{1, 2}});
  world.SetGravity(0, 0);
  Body(0, 0, {.sensor = true}, 1);
  Body(5, 0, {}, 2);
  // A sensor gives a record in the step where the overlap starts. With no gravity the two stay
  // overlapped, yet the second step adds nothing.
  EXPECT_EQ(RecordsAfterStep(), 1);
  EXPECT_EQ(RecordsAfterStep(), 0) << "staying";
}

TEST_F(PhysicsWorldTest, TouchingBodiesGiveOneRecordPerFrameUntilTheySleep) {
  Pairs({{1, 2}});
  Body(0, 22, {.halfWidth = 10, .halfHeight = 1, .density = 0}, 1);
  CInstance* box = Body(0, 10, {.halfWidth = 1, .halfHeight = 1}, 2);
  int32_t touching = 0, asleep = 0;
  for (int k = 0; k < 600; ++k) {
    // Read before the step, since the box may fall asleep during it and still leave a record. No
    // record is expected just for steps that begin with the box asleep.
    const bool awake = box->i_physicsObject->IsAwake();
    const int32_t n = RecordsAfterStep();
    EXPECT_LE(n, 1) << "one record for the pair";
    if (n == 1) {
      ++touching;
      EXPECT_LE(world.contacts.records[0].manifoldCount, 1);
    }
    if (!awake) {
      ++asleep;
      EXPECT_EQ(n, 0) << "frame " << k;
    }
  }
  // Makes sure the loop really saw both states; without this the checks inside it could pass
  // without having run.
  EXPECT_GT(touching, 10);
  EXPECT_GT(asleep, 10) << "the box went to sleep";
}

TEST_F(PhysicsWorldTest, SubStepsOfAFrameShareTheRecord) {
  Pairs({{1, 2}});
  Body(0, 12, {.halfWidth = 10, .halfHeight = 1, .density = 0}, 1);
  Body(0, 0, {.halfWidth = 1, .halfHeight = 1}, 2);  // resting on the ground
  world.contacts.count = 0;
  for (int k = 0; k < 3; ++k) Box2D_Step(world.world, 1.0f / 60.0f, 10, 10);
  ASSERT_EQ(world.contacts.count, 1);
  // Three steps without a dispatch add one manifold each to the same record, so the pair will get
  // its events once for the frame.
  EXPECT_EQ(world.contacts.records[0].manifoldCount, 3);
}

// Stands in as the event runner. Being set is what matters, because the test that uses it steps
// without a dispatch and so does not call it.
void NoEvent(CInstance*, CInstance*, int32_t, int32_t, int32_t) {}

// A contact is kept only where a collision event could run for it: its
// objects are a pair of the set and one of them exists (or a stand-in
// runner takes the events); without a set every contact is kept.
TEST_F(PhysicsWorldTest, ContactsAreKeptOnlyForPairsThatCanHaveEvents) {
  // The group boxes overlap and touch whatever their categories say, so the record count shows the
  // pair set and the existence of the objects alone. An empty pairs list means that there is no
  // set.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int32_t objectA, objectB;
    bool sensor, runner;
    int32_t records;
  } cases[] = {
      {"a pair of the set", {{1, 2}}, 1, 2, false, false, 1},
      {"the pair the other way round", {{1, 2}}, 2, 1, false, false, 1},
      {"a set of other pairs", {{1, 3}, {2, 4}}, 1, 2, false, false, 0},
      {"a sensor of a pair", {{1, 2}}, 1, 2, true, false, 1},
      {"a sensor of no pair", {{1, 3}}, 1, 2, true, false, 0},
      {"no set", {}, 1, 2, false, false, 1},
      {"objects that do not exist", {{45, 46}}, 45, 46, false, false, 0},
      {"objects that do not exist, a stand-in runner", {{45, 46}}, 45, 46, false, true, 1},
      {"one object exists", {{1, 45}}, 1, 45, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pairs(c.pairs);
    if (c.runner) Event_SetRunner(NoEvent);
    world.SetGravity(0, 0);
    CInstance* a = GroupBox(0, 0, c.objectA, c.sensor, 1);
    CInstance* b = GroupBox(5, 0, c.objectB, false, 1);
    EXPECT_EQ(RecordsAfterStep(), c.records);
    // The runner is global, and the next case expects none unless it sets its own.
    Event_SetRunner(nullptr);
    // Frees both boxes, because the next case puts its own in the same places and would otherwise
    // touch these as well.
    for (CInstance* i : {a, b}) {
      PhysicsObject_Destroy(i->i_physicsObject);
      PhysicsObject_Free(i->i_physicsObject);
      i->i_physicsObject = nullptr;
    }
  }
}

// The set is read again at every step, also when it changes in place.
TEST_F(PhysicsWorldTest, KeptContactsFollowTheSetFromStepToStep) {
  Pairs({{1, 2}});
  GroupBox(0, 12, 1, false, 0);
  GroupBox(0, -8, 2, false, 1);  // resting on it
  // The boxes stay in contact throughout, and just the set changes. The pair of object 2 with
  // itself does not cover 1 and 2, so nothing is kept; with no set at all, the contact is kept
  // again.
  struct Step {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int32_t records;
  } steps[] = {{{{1, 2}}, 1}, {{{1, 3}}, 0}, {{{1, 2}}, 1}, {{{2, 2}}, 0}, {{}, 1}};
  for (const Step& s : steps) {
    Pairs(s.pairs);
    EXPECT_EQ(RecordsAfterStep(), s.records) << s.pairs.size() << " pairs";
  }
}

TEST(PhysicsContactStackTest, ANinthManifoldIsDroppedWithAWarning) {
  PhysicsContactStack stack;
  PhysicsBoundFixture a, b;
  test::ConsoleCapture console;
  // Nine manifolds for one pair, given in alternating order. The record holds eight, so the ninth
  // is dropped with the warning and the record stays usable.
  for (int k = 0; k < 9; ++k) stack.AddContact(k % 2 == 0 ? &a : &b, k % 2 == 0 ? &b : &a, PhysicsWorldManifold{});
  ASSERT_EQ(stack.count, 1) << "either order is the one pair";
  EXPECT_EQ(stack.records[0].manifoldCount, 8);
  EXPECT_TRUE(console.Contains("WARNING: Too many manifolds in collision\n"));
  // The store grows by ten records.
  std::vector<PhysicsBoundFixture> more(25);
  // 25 fixtures in a chain make 24 new pairs, 25 records with the first. Growing by tens, that
  // takes room for 30.
  for (size_t k = 0; k + 1 < more.size(); ++k) stack.AddContact(&more[k], &more[k + 1], PhysicsWorldManifold{});
  EXPECT_EQ(stack.count, 25);
  EXPECT_EQ(stack.capacity, 30);
  // The pair of the second record, given the other way round. It has to be found at its place
  // after the store has moved.
  stack.AddContact(&more[1], &more[0], PhysicsWorldManifold{});
  EXPECT_EQ(stack.count, 25) << "found again after the growth";
  EXPECT_EQ(stack.records[1].manifoldCount, 2);
  // Blanks just the side that held the fixture. The record stays where it is, so the other records
  // keep their places.
  stack.ForgetFixture(&a);
  EXPECT_EQ(stack.records[0].fixtureA, nullptr);
  EXPECT_EQ(stack.records[0].fixtureB, &b);
  // A new frame starts from no records.
  stack.count = 0;
  // Setting the count to 0 is the whole reset. A pair known from the old frame must not be found
  // again: it gets the first record, starting from one manifold.
  stack.AddContact(&more[1], &more[0], PhysicsWorldManifold{});
  EXPECT_EQ(stack.count, 1);
  EXPECT_EQ(stack.records[0].manifoldCount, 1);
}

TEST_F(PhysicsWorldTest, NormalsByPointIndexAndSide) {
  CInstance* a = Body(0, 0, {});
  CInstance* b = Body(50, 0, {});
  CInstance* stranger = Body(100, 0, {});
  // A record filled in by hand with two manifolds of two points each. The point index runs on
  // across them: 0 and 1 belong to the first, 2 and 3 to the second, and 4 is past the end.
  PhysicsContactRecord record;
  record.fixtureA = a->i_physicsObject->fixtures[0];
  record.fixtureB = b->i_physicsObject->fixtures[0];
  record.manifoldCount = 2;
  record.worldManifolds[0].pointCount = 2;
  record.worldManifolds[0].normalX = 1;
  record.worldManifolds[1].pointCount = 2;
  record.worldManifolds[1].normalY = 1;
  float nx = 9, ny = 9;
  EXPECT_FALSE(PhysicsContact_GetData(&world, a, 0, &nx, &ny)) << "no event running";
  world.currentContact = &record;
  struct Case {
    CInstance* asking;
    // The normal is stored as seen from fixture A, so b gets it with the sign turned. An instance
    // on neither side gets no answer.
    int32_t index;
    bool found;
    float nx, ny;
  } cases[] = {{a, 0, true, 1, 0},  {a, 1, true, 1, 0},  {a, 2, true, 0, 1},  {a, 3, true, 0, 1},
               {a, 4, false, 0, 0}, {b, 0, true, -1, 0}, {b, 3, true, 0, -1}, {stranger, 0, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Set to a value no normal has, so that results left over from the case before cannot pass.
    nx = ny = 9;
    ASSERT_EQ(PhysicsContact_GetData(&world, c.asking, c.index, &nx, &ny), c.found);
    if (!c.found) continue;
    EXPECT_EQ(nx, c.nx);
    EXPECT_EQ(ny, c.ny);
  }
  // The record is a local of this test, so the world must not keep pointing to it.
  world.currentContact = nullptr;
}

TEST_F(PhysicsWorldTest, AnInstanceDestroyedWithRecordsLeavesNoneNamingIt) {
  Pairs({{1, 2}});
  world.SetGravity(0, 0);
  CInstance* a = Body(0, 0, {}, 1);
  Body(5, 0, {}, 2);
  world.contacts.count = 0;
  Box2D_Step(world.world, 1.0f / 60.0f, 10, 10);
  ASSERT_EQ(world.contacts.count, 1);
  // The body goes while the record still names its fixture, as when an instance is destroyed
  // between a step and its dispatch.
  PhysicsObject_Destroy(a->i_physicsObject);
  PhysicsObject_Free(a->i_physicsObject);
  a->i_physicsObject = nullptr;
  const PhysicsContactRecord& r = world.contacts.records[0];
  // Box2D decides which of the two bodies comes first in a contact, so either side may be the
  // blank one.
  EXPECT_TRUE(r.fixtureA == nullptr || r.fixtureB == nullptr);
  world.DispatchCollisionEvents();  // skips the record
  EXPECT_EQ(world.contacts.count, 0);
}

TEST_F(PhysicsWorldTest, ARemovedFixtureLeavesTheRecordOfTheRunningEvent) {
  CInstance* a = Body(0, 0, {});
  CInstance* b = Body(50, 0, {});
  PhysicsContactRecord running;
  running.manifoldCount = 1;
  running.worldManifolds[0].pointCount = 1;
  running.fixtureA = a->i_physicsObject->fixtures[0];
  running.fixtureB = b->i_physicsObject->fixtures[0];
  // This record is not in the world's contact list. Removing the fixture therefore has to look at
  // the current contact as well, or a running event would be left with a pointer to a freed
  // fixture.
  world.currentContact = &running;
  ASSERT_TRUE(b->i_physicsObject->RemoveFixture(0));
  EXPECT_EQ(running.fixtureB, nullptr);
  EXPECT_EQ(running.fixtureA, a->i_physicsObject->fixtures[0]);
  float nx = 0, ny = 0;
  EXPECT_FALSE(PhysicsContact_GetData(&world, b, 0, &nx, &ny)) << "b is no longer in it";
  world.currentContact = nullptr;
}

// ---- worlds and rooms ----

TEST_F(PhysicsWorldTest, ACopiedWorldHasTheSettingsAndNoBodies) {
  world.SetGravity(2, 7);
  world.updateSpeed = 45;
  world.updateIterations = 6;
  world.pixelToMetreScale = 0.25f;
  Pairs({{1, 2}});
  Body(0, 0, {}, 1);
  // Gravity, speeds and scale are carried over. Bodies and category slots are not: the first slot
  // of the copy is unused, marked by -1.
  CPhysicsWorld copy(world);
  EXPECT_EQ(copy.updateSpeed, 45);
  EXPECT_EQ(copy.updateIterations, 6);
  EXPECT_FLOAT_EQ(copy.pixelToMetreScale, 0.25f);
  EXPECT_FLOAT_EQ(copy.GravityX(), 2);
  EXPECT_FLOAT_EQ(copy.GravityY(), 7);
  EXPECT_EQ(Box2D_BodyCount(copy.world), 0);
  EXPECT_EQ(copy.categories[0].objectIndex, -1);
  EXPECT_FALSE(copy.paused);
}

TEST_F(PhysicsWorldTest, FreeingTheCurrentRoomsWorldTakesItsBodies) {
  auto* own = new CPhysicsWorld(60, 0.1f);
  // Made the room's own world, so that its deletion goes through the room's instances and takes
  // their physics objects.
  instances.room.physicsWorld = own;
  CInstance* box = instances.Instance(100090, 0);
  ASSERT_EQ(test::BindShape(own, box, {}), 0);
  delete own;
  // Puts the scene's world back, because the room would otherwise still hold the deleted one.
  instances.room.physicsWorld = &world;
  EXPECT_EQ(box->i_physicsObject, nullptr);
}

TEST_F(PhysicsWorldTest, AWorldOfAnotherRoomVisitsNoInstance) {
  // This world is not the room's, so deleting it does not reach the instance. The physics object
  // survives with a null body, and calls such as Mass have to cope with that and answer 0.
  auto* other = new CPhysicsWorld(60, 0.1f);
  CInstance* box = instances.Instance(100091, 0);
  ASSERT_EQ(test::BindShape(other, box, {}), 0);
  CPhysicsObject* kept = box->i_physicsObject;
  delete other;
  EXPECT_EQ(box->i_physicsObject, kept) << "the record stays with its instance";
  EXPECT_EQ(kept->body, nullptr);
  EXPECT_EQ(kept->Mass(), 0);
}

}  // namespace
