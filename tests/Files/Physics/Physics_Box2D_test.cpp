// What the adapter adds over Box2D: joints and their value codes, body
// control and queries, debug drawing, and the checks that keep hostile
// input away from the library.
#include "Files/Physics/Physics_Box2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/PhysicsBodies.h"
#include "support/Values.h"

namespace {

// Runs joints, bodies, queries and debug drawing through small scenes and compares what they
// report with hand-worked figures. The scenes count 0.1 m to a room unit, so a length of 5 m reads
// as 50. Joints are reached by numeric id, and a joint pointer is good only until its record goes,
// whether by deletion or with one of its bodies. Refused calls report the text of the failed check
// while Physics_SetDebug is on; that switch outlives a test, so the tests that turn it on turn it
// off again. The drawing tests put a world in the room and count the vertices that reach the
// recorded draws.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PhysicsAdapterTest : public test::PhysicsScene {
 protected:
  // The body pointer is taken from the instance unchecked, so the shape has to be one that binds;
  // refused shapes need an instance of their own, as in the mass test.
  CPhysicsObject* At(float x, float y, test::BodyShape shape = {}) { return Body(x, y, shape)->i_physicsObject; }
};

// ---- joints ----

TEST_F(PhysicsAdapterTest, DistanceJointsReadAndWriteInTheirUnits) {
  CPhysicsObject* a = At(0, 0);
  CPhysicsObject* b = At(30, 40);
  // The anchors are in room units: 30 across and 40 down are 50 apart, which the joint holds as 5
  // m.
  const int32_t id = world.CreateDistanceJoint(a, b, false, 0, 0, 30, 40);
  ASSERT_GT(id, 0);
  CPhysicsJoint* j = CPhysicsJoint::Find(static_cast<uint32_t>(id));
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->kind, PHYSICS_JOINT_DISTANCE);
  EXPECT_NEAR(j->GetValue(15), 50, 1e-3) << "5 m at 0.1";
  // Reading and writing use different units for this code: 50 goes in as metres and comes out as
  // 50 / 0.1 = 500. Writing back a value just read would therefore make the joint ten times
  // longer.
  j->SetValue(15, 50);
  EXPECT_NEAR(j->GetValue(15), 500, 1e-2) << "written in metres";
  // Codes 2 and 3 give back the second anchor in room units, as passed at creation.
  EXPECT_NEAR(j->GetValue(2), 30, 1e-3);
  EXPECT_NEAR(j->GetValue(3), 40, 1e-3);
  // Codes that do not apply read 0 and write nothing.
  EXPECT_EQ(j->GetValue(7), 0);
  // Code 7 does apply to a revolute joint, as the next test shows, so the joint's kind decides
  // whether the write is dropped.
  j->SetValue(7, 3);
  EXPECT_EQ(j->GetValue(7), 0);
  // 25 and -1 are not codes of this joint either; they take the same path and read 0.
  EXPECT_EQ(j->GetValue(25), 0);
  EXPECT_EQ(j->GetValue(-1), 0);
  // A spring reads back as set, and acts: the bodies may move apart.
  j->SetValue(18, 2);
  // Both spring values are compared exactly: 2 and 0.5 have exact float forms and come back
  // without a unit conversion.
  j->SetValue(17, 0.5f);
  EXPECT_EQ(j->GetValue(18), 2);
  EXPECT_EQ(j->GetValue(17), 0.5f);
  EXPECT_TRUE(world.DeleteJoint(static_cast<uint32_t>(id)));
  // The id is looked up on each call, so a second delete finds no record and returns false. From
  // the first delete on, j dangles and must not be used.
  EXPECT_FALSE(world.DeleteJoint(static_cast<uint32_t>(id)));
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<uint32_t>(id)), nullptr);
}

TEST_F(PhysicsAdapterTest, RevoluteWeldAndRopeValues) {
  CPhysicsObject* a = At(0, 0);
  CPhysicsObject* b = At(20, 0);
  // Creation takes the limits in radians while codes 19 and 20 work in degrees: 0.5 * 180 / pi =
  // 28.6479.
  const int32_t revolute = world.CreateRevoluteJoint(a, b, true, false, false, 10, 0, -0.5f, 0.5f, 0, 0);
  CPhysicsJoint* r = CPhysicsJoint::Find(static_cast<uint32_t>(revolute));
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->GetValue(19), -28.6479, 1e-3);
  EXPECT_NEAR(r->GetValue(20), 28.6479, 1e-3);
  EXPECT_EQ(r->GetValue(21), 1);
  // 45 lies above the upper limit of 28.6479. Box2D needs lower <= upper, so the upper limit is
  // raised to 45 along with it.
  r->SetValue(19, 45);
  EXPECT_NEAR(r->GetValue(19) * 3.1415927 / 180, 3.1415927 / 4, 1e-5);
  EXPECT_NEAR(r->GetValue(20), 45, 1e-3) << "a crossed upper limit follows";
  // Raising the upper limit crosses nothing, so the lower one stays at 45.
  r->SetValue(20, 60);
  EXPECT_NEAR(r->GetValue(20), 60, 1e-3);
  EXPECT_NEAR(r->GetValue(19), 45, 1e-3);
  r->SetValue(7, 2);
  EXPECT_EQ(r->GetValue(7), 2);

  // The reference angle goes in as 90 degrees and reads back in radians with its sign turned: -90
  // * pi / 180 = -1.5708. The revolute limits above read in degrees, so the unit depends on the
  // code.
  const int32_t weld = world.CreateWeldJoint(a, b, false, 10, 0, 90, 0, 0);
  EXPECT_NEAR(CPhysicsJoint::Find(static_cast<uint32_t>(weld))->GetValue(8), -1.5708, 1e-4);

  const int32_t rope = world.CreateRopeJoint(a, b, false, 0, 0, 20, 0, 35);
  CPhysicsJoint* rj = CPhysicsJoint::Find(static_cast<uint32_t>(rope));
  ASSERT_NE(rj, nullptr);
  EXPECT_EQ(rj->kind, PHYSICS_JOINT_ROPE);
  EXPECT_NEAR(rj->GetValue(22), 35, 1e-3);
  // As with the distance joint, 5 m written reads as 5 / 0.1 = 50, although the 35 given at
  // creation was in room units.
  rj->SetValue(22, 5);
  EXPECT_NEAR(rj->GetValue(22), 50, 1e-3) << "metres in, room units out";
}

TEST_F(PhysicsAdapterTest, GearsNeedRevoluteOrPrismaticJointsAndGoFirst) {
  // Density 0 makes the body static. Both hinges share it as their first body, the usual layout
  // for a Box2D gear.
  CPhysicsObject* ground = At(0, 0, {.density = 0});
  CPhysicsObject* a = At(20, 0);
  CPhysicsObject* b = At(40, 0);
  const int32_t ra = world.CreateRevoluteJoint(ground, a, false, false, false, 20, 0, 0, 0, 0, 0);
  const int32_t rb = world.CreateRevoluteJoint(ground, b, false, false, false, 40, 0, 0, 0, 0, 0);
  const int32_t d = world.CreateDistanceJoint(a, b, false, 20, 0, 40, 0);
  CPhysicsJoint* ja = CPhysicsJoint::Find(static_cast<uint32_t>(ra));
  CPhysicsJoint* jb = CPhysicsJoint::Find(static_cast<uint32_t>(rb));
  CPhysicsJoint* jd = CPhysicsJoint::Find(static_cast<uint32_t>(d));
  EXPECT_EQ(world.CreateGearJoint(ja, jd, 1), -1);
  // Ids are handed out in sequence, so a record made and left behind by the refused gear would sit
  // at d + 1.
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<uint32_t>(d) + 1), nullptr) << "nothing created";
  const int32_t gear = world.CreateGearJoint(ja, jb, 2);
  ASSERT_GT(gear, 0);
  // A Box2D gear keeps pointers to the two joints it couples and has to be destroyed before either
  // of them. Deleting one hinge therefore deletes the gear too; the other hinge lives on until its
  // body goes.
  EXPECT_TRUE(world.DeleteJoint(static_cast<uint32_t>(ra)));
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<uint32_t>(gear)), nullptr) << "the gear went first";
  // A body's physics ending takes its joints' records.
  PhysicsObject_Destroy(b);
  // Box2D destroys a body's joints with the body. Both rb and d hang on b, so their records must
  // go as well, or Find would hand out pointers to freed joints.
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<uint32_t>(rb)), nullptr);
  EXPECT_EQ(CPhysicsJoint::Find(static_cast<uint32_t>(d)), nullptr);
}

// ---- body control and queries ----

TEST_F(PhysicsAdapterTest, VelocityOnAStaticBodyMakesItKinematic) {
  CPhysicsObject* still = At(0, 0, {.density = 0});
  still->SetAwake(false);
  // A zero velocity is no reason to change the type, so the body stays static.
  still->SetLinearVelocity(0, 0);
  EXPECT_EQ(still->Type(), PHYSICS_BODY_STATIC);
  EXPECT_EQ(still->LinearVelocityX(), 0);
  CPhysicsObject* moving = At(0, 0, {.density = 0});
  // Box2D ignores velocity on a static body; turning it kinematic is what lets it move. One update
  // at 60 per second carries it 1 m/s * 1/60 s = 0.0167 m.
  moving->SetLinearVelocity(1, 0);
  EXPECT_EQ(moving->Type(), PHYSICS_BODY_KINEMATIC);
  PhysicsWorldUpdate(&world, 60, false);
  EXPECT_NEAR(moving->PositionX(), 1.0f / 60, 1e-5);
}

TEST_F(PhysicsAdapterTest, ForcesMoveOnlyDynamicBodies) {
  // Without gravity, any speed seen after the step comes from the force and the impulse.
  world.SetGravity(0, 0);
  CPhysicsObject* kinematic = At(0, 0, {.density = 0, .kinematic = true});
  CPhysicsObject* fixed = At(10, 0, {.density = 0});
  CPhysicsObject* dynamic = At(20, 0);
  for (CPhysicsObject* o : {kinematic, fixed, dynamic}) {
    o->ApplyForce(o->PositionX(), o->PositionY(), 100, 0);
    o->ApplyLocalImpulse(0, 0, 1, 0);
  }
  // Box2D turns a force into velocity during the step, so the speeds are read after it.
  PhysicsWorldUpdate(&world, 60, false);
  EXPECT_EQ(kinematic->LinearVelocityX(), 0);
  EXPECT_EQ(fixed->LinearVelocityX(), 0);
  EXPECT_GT(dynamic->LinearVelocityX(), 0);
}

TEST_F(PhysicsAdapterTest, OverlapWithAChainTestsItsFirstEdge) {
  CInstance* box = Body(0, 0, {.halfWidth = 0.5f, .halfHeight = 0.5f});
  auto chain = [&](std::vector<std::pair<float, float>> points) {
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetChainShape(false);
    for (auto [x, y] : points) f->AddPoint(x, y);
    // The id is made from the number of points (100403 and 100404 here), so two chains of equal
    // length would land on the same instance.
    CInstance* i = instances.Instance(100400 + static_cast<int32_t>(points.size()), 0);
    EXPECT_EQ(world.BindFixture(f, i, false, 0, 0), 0);
    // The definition can go at once: the bound fixture lives on without it, and the overlap tests
    // below still use it.
    CPhysicsFixture::Delete(f->id);
    return i;
  };
  CInstance* farFirst = chain({{5, -1}, {5, 1}, {0, 0}});  // the second edge runs through the box
  CInstance* nearFirst = chain({{-1, 0}, {1, 0}, {5, 5}, {6, 5}});
  // The first edge stands at x = 5, well clear of a box reaching to 0.5, so the answer is false
  // although the edge from (5, 1) to (0, 0) enters the box.
  EXPECT_FALSE(world.TestOverlap(box, farFirst, 0, 0, 0));
  EXPECT_TRUE(world.TestOverlap(box, nearFirst, 0, 0, 0));
  // The shift is in metres. Taken as room units, 3 would be 0.3 m and the edge would still cross
  // the box, which reaches 0.5 m from its centre.
  EXPECT_FALSE(world.TestOverlap(box, nearFirst, 0, 3, 0)) << "moved away by the transform given";
}

TEST_F(PhysicsAdapterTest, ARayFindsTheNearerOfTwoCircles) {
  CInstance* i = Body(0, 0, {.radius = 0.5f});
  // BindShape returns the index of the new fixture; 1 shows that it joined the existing body
  // beside the circle at 0.
  ASSERT_EQ(test::BindShape(&world, i, {.radius = 0.5f}, 30, 0), 1);  // a second circle at x 30
  // 7 is a marker no hit here could produce, so the miss below can show that the outputs were left
  // alone.
  double nx = 7, ny = 7, fraction = 7;
  // From the right: the circle at 30 (edge at 35) comes first.
  ASSERT_TRUE(i->i_physicsObject->RayCast(&nx, &ny, &fraction, 100, 0, -100, 0, 1));
  // The ray runs 200 units from x = 100 to -100 and meets the edge at 35 after 65 of them: 65 /
  // 200 = 0.325. The normal faces back towards the start, hence +1.
  EXPECT_NEAR(fraction, (100 - 35) / 200.0, 1e-4);
  EXPECT_NEAR(nx, 1, 1e-5);
  nx = ny = fraction = 7;
  // At y = 50 the ray passes both circles, whose radius is 5 room units.
  EXPECT_FALSE(i->i_physicsObject->RayCast(&nx, &ny, &fraction, 100, 50, -100, 50, 1));
  EXPECT_EQ(nx, 7);
  EXPECT_EQ(ny, 7);
  EXPECT_EQ(fraction, 7);
}

// ---- assertions ----

TEST_F(PhysicsAdapterTest, FailedChecksReachTheAssertHandler) {
  test::BuiltinCaller errors;
  CPhysicsObject* a = At(0, 0);
  // The joint is refused in both modes; the debug switch only decides whether the failed condition
  // is reported.
  EXPECT_EQ(world.CreateDistanceJoint(a, a, false, 0, 0, 1, 1), -1);
  EXPECT_EQ(errors.TakeErrors(), "") << "silent by default";
  Physics_SetDebug(true);
  EXPECT_EQ(world.CreateDistanceJoint(a, a, false, 0, 0, 1, 1), -1);
  EXPECT_EQ(errors.TakeErrors(), "a->body != b->body");
  a->SetPosition(kNaN, 0);
  EXPECT_EQ(errors.TakeErrors(), "b2IsValid(x) && b2IsValid(y) && b2IsValid(angle)");
  // The switch is not part of the test fixture, so it has to be put back by hand for the tests
  // that follow.
  Physics_SetDebug(false);
  a->SetPosition(kNaN, 0);
  EXPECT_EQ(errors.TakeErrors(), "");
  EXPECT_EQ(a->PositionX(), 0) << "the body stayed";
}

// A 0.05 m box 1,000 m from its body's origin: about the centre of mass its
// inertia cancels to nothing in float, which Box2D asserts against. Each way
// a mass is reset refuses such a state through the handler and keeps the body
// as it was.
TEST_F(PhysicsAdapterTest, AMassBox2DWouldAssertOnIsRefused) {
  test::BuiltinCaller errors;
  Physics_SetDebug(true);
  // Per unit of density the box has mass 0.1 * 0.1 = 0.01 and inertia 0.01 * (0.1² + 0.1²) / 12 =
  // 0.0000167 about its own centre. At 1,000 m its inertia about the body's origin is near 0.01 *
  // 1000² = 10,000, where floats lie about 0.001 apart. The small part is rounded away, and taking
  // the 10,000 off again leaves nothing.
  const test::BodyShape tiny{.halfWidth = 0.05f, .halfHeight = 0.05f};
  const test::BodyShape tinyStill{.halfWidth = 0.05f, .halfHeight = 0.05f, .density = 0};
  struct Case {
    const char* name;
    // Sets a body up (every step must succeed) and tries the change; the
    // change's result (true: it took place).
    bool (*change)(CPhysicsWorld& w, CInstance* i, const test::BodyShape& tiny, const test::BodyShape& still);
  } cases[] = {
      {"bound to a new body", [](CPhysicsWorld& w, CInstance* i, const test::BodyShape& tiny,
                                 const test::BodyShape&) { return test::BindShape(&w, i, tiny, 10000, 0) >= 0; }},
      {"a static body made dynamic",
       [](CPhysicsWorld& w, CInstance* i, const test::BodyShape&, const test::BodyShape& still) {
         CPhysicsFixture* f = CPhysicsFixture::Create();
         f->SetBoxShape(0.05f, 0.05f);
         f->density = 1;  // a static body (made by a definition of density 0) takes a dense fixture
         // This first binding creates the body, and its density of 0 makes it static. The dense
         // fixture can then join as index 1, because a static body has no mass to work out until
         // SetType asks for it.
         EXPECT_EQ(test::BindShape(&w, i, still), 0);
         EXPECT_EQ(w.BindFixture(f, i, false, 10000, 0), 1);
         CPhysicsFixture::Delete(f->id);
         i->i_physicsObject->SetType(PHYSICS_BODY_DYNAMIC);
         return i->i_physicsObject->Type() == PHYSICS_BODY_DYNAMIC;
       }},
      {"its rotation set free",
       [](CPhysicsWorld& w, CInstance* i, const test::BodyShape&, const test::BodyShape& still) {
         EXPECT_EQ(test::BindShape(&w, i, still, 10000, 0), 0);
         CPhysicsObject* o = i->i_physicsObject;
         // Box2D works out no inertia about the centre while rotation is fixed. That lets the body
         // become dynamic here, and the refusal comes only when rotation is freed.
         o->SetFixedRotation(true);
         // The density is raised while the body is still static, so this step does not meet the
         // check.
         o->SetFixtureMaterial(0, PhysicsMaterial::Density, 1);
         o->SetType(PHYSICS_BODY_DYNAMIC);
         EXPECT_EQ(o->Type(), PHYSICS_BODY_DYNAMIC);
         o->SetFixedRotation(false);
         return !o->IsFixedRotation();
       }},
      {"the other fixture's density taken away",
       [](CPhysicsWorld& w, CInstance* i, const test::BodyShape& tiny, const test::BodyShape&) {
         EXPECT_EQ(test::BindShape(&w, i, {}), 0);
         EXPECT_EQ(test::BindShape(&w, i, tiny, 10000, 0), 1) << "a large box at the origin keeps it";
         // With its density at 0 the large box adds no mass, which leaves the tiny far box alone
         // to set the inertia.
         i->i_physicsObject->SetFixtureMaterial(0, PhysicsMaterial::Density, 0);
         // Starts at -1 so that a read that failed could not pass for a density of 0.
         float density = -1;
         i->i_physicsObject->FixtureMaterial(0, PhysicsMaterial::Density, &density);
         return density == 0;
       }},
      {"the other fixture removed",
       [](CPhysicsWorld& w, CInstance* i, const test::BodyShape& tiny, const test::BodyShape&) {
         EXPECT_EQ(test::BindShape(&w, i, {}), 0);
         EXPECT_EQ(test::BindShape(&w, i, tiny, 10000, 0), 1);
         // The same state by another route: without fixture 0 only the far box remains, so the
         // removal must be refused and return false.
         return i->i_physicsObject->RemoveFixture(0);
       }},
  };
  int32_t id = 100700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case gives it an instance without a body, which the fixture indices 0 and
    // 1 expected above depend on.
    CInstance* i = instances.Instance(id++, 0);
    // Drops whatever the previous round's update may have reported, so the text compared below
    // belongs to this case.
    errors.TakeErrors();
    EXPECT_FALSE(c.change(world, i, tiny, tinyStill));
    EXPECT_EQ(errors.TakeErrors(), "m_I > 0.0f");
    // The first case may leave the instance with no body at all, since its only binding was
    // refused.
    if (CPhysicsObject* o = i->i_physicsObject) {
      EXPECT_TRUE(std::isfinite(o->Inertia()));
      // A step would spread a bad inverse mass or inertia into the position, so the refusal is
      // checked after one as well.
      PhysicsWorldUpdate(&world, 60, false);
      EXPECT_TRUE(std::isfinite(o->PositionY()));
    }
  }
  // Near its origin the same box binds, and far off one twenty times its size.
  EXPECT_EQ(test::BindShape(&world, instances.Instance(id++, 0), tiny, 10, 0), 0);
  // Per unit of density this box has 4 * (2² + 2²) / 12 = 2.67 of its own inertia against about
  // 4,000,000 at the origin. Floats there lie 0.25 apart, so the difference stays positive.
  EXPECT_EQ(test::BindShape(&world, instances.Instance(id++, 0), {.halfWidth = 1, .halfHeight = 1}, 10000, 0), 0);
  EXPECT_EQ(errors.TakeErrors(), "");
  Physics_SetDebug(false);
}

TEST_F(PhysicsAdapterTest, HostileInputNeverAbortsTheProcess) {
  // In this style the child process runs the test again from its start instead of carrying on from
  // a fork, which suits a process that may hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process. Exit code 0 is reached only if every call before
  // std::exit returns; an abort ends the child by a signal and fails the test. The empty pattern
  // accepts any error output.
  EXPECT_EXIT(
      {
        CPhysicsObject* a = At(0, 0);
        CInstance* bi = Body(10, 0, {});
        CPhysicsObject* b = bi->i_physicsObject;
        CPhysicsFixture* f = CPhysicsFixture::Create();
        // Zero-area polygons and a NaN circle.
        f->SetBoxShape(0, 0);
        world.BindFixture(f, bi, false, 0, 0);
        f->SetPolygonShape();
        for (int k = 0; k < 3; ++k) f->AddPoint(1, 1);
        world.BindFixture(f, bi, false, 0, 0);
        f->SetCircleShape(kNaN);
        world.BindFixture(f, bi, false, 0, 0);
        f->SetCircleShape(1);
        f->friction = kNaN;
        world.BindFixture(f, bi, false, 0, 0);
        f->friction = 0.2f;
        f->restitution = 1e30f;
        world.BindFixture(f, bi, false, 0, 0);
        f->restitution = 0;
        f->SetChainShape(true);
        f->AddPoint(0, 0);
        f->AddPoint(0, 0);
        world.BindFixture(f, bi, false, 0, 0);
        // A small box far from its body's origin, bound, retyped, freed to
        // turn, and its neighbour's density and fixture taken away.
        CInstance* far = instances.Instance(100600, 0);
        CPhysicsFixture* small = CPhysicsFixture::Create();
        small->SetBoxShape(0.05f, 0.05f);
        small->density = 1;
        world.BindFixture(small, far, false, 10000, 0);
        small->density = 0;
        world.BindFixture(small, far, false, 10000, 0);
        small->density = 1;
        world.BindFixture(small, far, false, 10000, 0);
        if (CPhysicsObject* o = far->i_physicsObject) {
          o->SetType(PHYSICS_BODY_DYNAMIC);
          // With rotation fixed the type change needs no inertia, so the second SetType takes a
          // different path from the first, and freeing rotation afterwards meets the check on its
          // own.
          o->SetFixedRotation(true);
          o->SetType(PHYSICS_BODY_DYNAMIC);
          o->SetFixedRotation(false);
          o->SetFixtureMaterial(0, PhysicsMaterial::Density, 1);
          o->RemoveFixture(0);
        }
        CInstance* pair = instances.Instance(100601, 0);
        test::BindShape(&world, pair, {});
        world.BindFixture(small, pair, false, 10000, 0);
        pair->i_physicsObject->SetFixtureMaterial(0, PhysicsMaterial::Density, 0);
        pair->i_physicsObject->RemoveFixture(0);
        CPhysicsFixture::Delete(small->id);
        // NaN positions, velocities and gravity.
        bi->i_x = kNaN;
        world.BindFixture(f, instances.Instance(100500, 0), false, kNaN, 0);
        a->SetPosition(kNaN, kNaN);
        a->SetLinearVelocity(kNaN, 1);
        a->SetMassData(kNaN, 0, 0, 1);
        world.SetGravity(kNaN, 0);
        world.TestOverlap(bi, bi, kNaN, 0, 0);
        // A body joined to itself; joints with bad values.
        world.CreateRevoluteJoint(a, a, false, false, false, 0, 0, 0, 0, 0, 0);
        world.CreatePulleyJoint(a, b, false, 0, 0, 1, 0, 0, 0, 0, 0, 0);
        world.CreatePrismaticJoint(a, b, false, false, false, 0, 0, 0, 0, 0, 0, 0, 0);
        world.CreateFrictionJoint(a, b, false, 0, 0, -1, -1);
        const int32_t hinge = world.CreateRevoluteJoint(a, b, true, false, false, 0, 0, 0.5f, -0.5f, 0, 0);
        if (CPhysicsJoint* h = CPhysicsJoint::Find(static_cast<uint32_t>(hinge))) {
          // The hinge was made with its limits already crossed (0.5 above -0.5). These writes push
          // each limit past the other and then try NaN, which compares false with everything and
          // so slips through a plain ordering test.
          h->SetValue(20, -90);
          h->SetValue(19, 90);
          h->SetValue(19, kNaN);
        }
        a->ApplyForce(0, 0, 3e38f, 0);
        a->ApplyImpulse(0, 0, 0, -3e38f);
        a->SetAngularVelocity(1e30f);
        a->SetMassData(0, 5, 5, 1);
        a->SetMassData(1, 5, 5, 1);
        double out = 0;
        a->RayCast(&out, &out, &out, -100, 0, 100, 0, -1);
        a->RayCast(&out, &out, &out, 0, 0, 0, 0, 1);
        // A joint on a deleted body, a fixture on a destroyed instance.
        const int32_t id = world.CreateDistanceJoint(a, b, false, 0, 0, 10, 0);
        PhysicsObject_Destroy(b);
        world.CreateDistanceJoint(a, b, false, 0, 0, 10, 0);
        CPhysicsJoint* gone = CPhysicsJoint::Find(static_cast<uint32_t>(id));
        if (gone != nullptr) gone->SetValue(15, 1);
        b->RemoveFixture(0);
        b->SetLinearVelocity(1, 1);
        PhysicsWorldUpdate(&world, 60, false);
        CPhysicsFixture::Delete(f->id);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- debug drawing ----

class PhysicsDrawTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, since Open and the frame need it. The room then gets the world,
    // which is where the drawing builtins find it.
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    instances_.room.physicsWorld = &world_;
  }
  void TearDown() override {
    // The room only borrows world_, so it lets go of the pointer before the graphics are taken
    // down.
    instances_.room.physicsWorld = nullptr;
    GraphicsFixture::TearDown();
  }
  // Vertices drawn by the call.
  template <typename F>
  int32_t Drawn(F draw) {
    // Vertices still queued from earlier calls are pushed out before the record is cleared, or
    // they would be counted for draw. The flush afterwards brings out what draw itself left in the
    // batch.
    Graphics::FlushBatch();
    gpu.draws.clear();
    draw();
    Graphics::FlushBatch();
    int32_t n = 0;
    for (const auto& d : gpu.draws) n += static_cast<int32_t>(d.count);
    return n;
  }
  // Declared before instances_ and so destroyed after it: the world outlives the instances whose
  // bodies live in it.
  CPhysicsWorld world_;
  test::InstanceWorld instances_;
};

TEST_F(PhysicsDrawTest, DebugDrawingDrawsWhatTheFlagsAskAndRestoresTheColour) {
  instances_.Object(0, "obj");
  CInstance* a = instances_.Instance(100001, 0);
  CInstance* b = instances_.Instance(100002, 0);
  b->i_x = 50;
  ASSERT_EQ(test::BindShape(&world_, a, {}), 0);
  ASSERT_EQ(test::BindShape(&world_, b, {.radius = 1}), 0);
  ASSERT_GT(world_.CreateDistanceJoint(a->i_physicsObject, b->i_physicsObject, false, 0, 0, 50, 0), 0);
  GR_SetDrawColour(0x123456);
  // The colour is read back rather than compared with the literal, so the test does not depend on
  // the form it is stored in.
  const uint32_t before = g_DrawColour;
  const int32_t shapes = Drawn([&] { world_.DrawDebug(1); });
  const int32_t both = Drawn([&] { world_.DrawDebug(1 | 2); });
  EXPECT_GT(shapes, 0);
  EXPECT_GT(both, shapes) << "the joint too";
  // Flag 16 asks for nothing that is drawn here, though the world has bodies and a joint.
  EXPECT_EQ(Drawn([&] { world_.DrawDebug(16); }), 0);
  EXPECT_EQ(g_DrawColour, before);
  EXPECT_GT(Drawn([&] { a->i_physicsObject->DrawDebug(10); }), 0);

  CPhysicsFixture* edge = CPhysicsFixture::Create();
  edge->SetEdgeShape(0, 0, 1, 0);
  CInstance* e = instances_.Instance(100003, 0);
  ASSERT_EQ(world_.BindFixture(edge, e, false, 0, 0), 0);
  CPhysicsFixture::Delete(edge->id);
  // A lone edge gives no vertices through DrawDebugShapes, even on a body with a valid fixture.
  EXPECT_EQ(Drawn([&] { e->i_physicsObject->DrawDebugShapes(10); }), 0);
}

TEST_F(PhysicsDrawTest, BroadPhasePairsAreDrawnOnTheirOwnFlag) {
  instances_.Object(0, "obj");
  CInstance* a = instances_.Instance(100001, 0);
  CInstance* b = instances_.Instance(100002, 0);
  b->i_x = 15;  // boxes of 2 m overlapping by half
  ASSERT_EQ(test::BindShape(&world_, a, {}), 0);
  ASSERT_EQ(test::BindShape(&world_, b, {}), 0);
  for (CInstance* i : {a, b}) {
    PhysicsBoundFixture* f = i->i_physicsObject->fixtures[0];
    // Box2D lets two fixtures collide when each one's category is in the other's mask. With
    // category 1 and all mask bits set that holds both ways; Box2D_Refilter then has to pass the
    // changed bits on.
    f->categoryBits = 1;
    f->maskBits = ~0u;
    Box2D_Refilter(f);
  }
  // Overlapping is not enough: Box2D records a pair as a contact during a step, so there is
  // nothing to draw yet.
  EXPECT_EQ(Drawn([&] { world_.DrawDebug(64); }), 0) << "no pair before a step finds it";
  Box2D_Step(world_.world, 1.0f / 60.0f, 10, 10);
  const int32_t shapes = Drawn([&] { world_.DrawDebug(1); });
  const int32_t pairs = Drawn([&] { world_.DrawDebug(64); });
  EXPECT_GT(pairs, 0);
  // The flags draw independently, so the vertex counts add up exactly.
  EXPECT_EQ(Drawn([&] { world_.DrawDebug(1 | 64); }), shapes + pairs);
  EXPECT_EQ(Drawn([&] { world_.DrawDebug(32); }), 0);

  // The same through the builtins; one instance's body, and none without.
  Function_ResetRegistry();
  Physics_RegisterFunctions();
  test::BuiltinCaller call;
  // The caller owns the returned value, so it is freed here after each call.
  auto builtin = [&](const char* name, std::initializer_list<RValue> args, CInstance* self) {
    RValue r = call.Call(name, args, self);
    FreeRValue(&r);
  };
  // No instance is passed: the builtin reaches the world through the room set in SetUp and must
  // draw the same count as the direct call.
  EXPECT_EQ(Drawn([&] { builtin("physics_world_draw_debug", {test::Real(1 | 64)}, nullptr); }), shapes + pairs);
  EXPECT_EQ(Drawn([&] { builtin("physics_world_draw_debug", {test::Real(32)}, nullptr); }), 0);
  EXPECT_GT(Drawn([&] { builtin("physics_draw_debug", {}, a); }), 0);
  // This instance has no body, so the builtin draws nothing and, as the next check shows, reports
  // no error.
  EXPECT_EQ(Drawn([&] { builtin("physics_draw_debug", {}, instances_.Instance(100003, 0)); }), 0);
  EXPECT_EQ(call.TakeErrors(), "");
  // The registry is shared by the whole process, so it is emptied again for the tests that come
  // after.
  Function_ResetRegistry();
}

}  // namespace
