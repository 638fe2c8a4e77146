// The physics builtins called by name on a room world: world creation and
// setters, fixture definitions and binding, bound-fixture materials, forces,
// the overlap test, ray casts and joints, with their messages.
#include "Files/Function/Function_Physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FrameClock.h"
#include "Files/Physics/Physics_Box2D.h"
#include "support/BuiltinCall.h"
#include "support/PhysicsBodies.h"
#include "support/Values.h"

namespace {

using test::Real;

// Some builtins log this text alone and others put their name and a pair of brackets before it, so
// the tests spell out which form they expect.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// Shared by the tests of bodies, ray casts and joints. The room's physicsWorld points at the
// fixture's world, and tests for a missing world clear that pointer for a while. Calls go through
// the registry with an optional self and other, because many builtins act on the calling instance.
class PhysicsBuiltins : public test::PhysicsScene {
 protected:
  PhysicsBuiltins() {
    Function_ResetRegistry();
    Physics_RegisterFunctions();
    // Without gravity, the velocities a test reads come from its own calls.
    world.SetGravity(0, 0);
  }
  ~PhysicsBuiltins() override { Function_ResetRegistry(); }

  // Undefined becomes NaN. The arguments are freed here, so an array value passed in must not be
  // used again by the caller.
  double Num(const char* name, std::initializer_list<RValue> args, CInstance* self = nullptr,
             CInstance* other = nullptr) {
    RValue r = call.Call(name, args, self, other);
    for (RValue v : args) FreeRValue(&v);
    const double d = GetRValueKind(&r) == VALUE_UNDEFINED ? NAN : RValueToReal(&r);
    FreeRValue(&r);
    return d;
  }
  std::string Errors() { return call.TakeErrors(); }
  // A new fixture definition's id.
  double Fixture() { return Num("physics_fixture_create", {}); }
  // Gives null for an id with no definition, which the tests use to see that a deletion worked.
  CPhysicsFixture* Def(double id) { return CPhysicsFixture::Find(static_cast<uint32_t>(id)); }
  // An array value holding the numbers.
  static RValue Targets(std::initializer_list<double> ids) {
    // The array has to be resized before its items are written. Whoever receives the value frees
    // it; Cast does so for its arguments.
    RValue v;
    v.pArray = AllocScriptArray();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    ResizeRValueArray(v.pArray, static_cast<int32_t>(ids.size()));
    int32_t k = 0;
    for (double id : ids) SetRValueReal(&v.pArray->items[k++], id);
    return v;
  }

  test::BuiltinCaller call;
};

// ---- world ----

TEST_F(PhysicsBuiltins, CreatingAWorldTwiceKeepsItsBodiesAndRetunesScaleAndSpeed) {
  // Both clocks are shared by the process, so their values are saved here and put back at the end.
  const double savedSpeed = g_GameSpeed.load();
  const int64_t savedDelta = g_TimingFrameDelta.load();
  // With the game speed and the frame delta both 0 there is nothing to derive a speed from, and
  // creation falls back to 30.
  g_GameSpeed.store(0);
  g_TimingFrameDelta.store(0);
  // The fixture's world is detached so that the call really makes a new one. That world belongs to
  // this test, which deletes it below.
  instances.room.physicsWorld = nullptr;
  Num("physics_world_create", {Real(0.05)});
  auto* made = static_cast<CPhysicsWorld*>(instances.room.physicsWorld);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->updateSpeed, 30) << "no speed measured";
  EXPECT_FLOAT_EQ(made->pixelToMetreScale, 0.05f);

  CInstance* box = instances.Instance(100050, 0);
  // The body, gravity, iterations and pause flag are set as witnesses: a second creation that
  // replaced the world would lose them.
  ASSERT_EQ(test::BindShape(made, box, {}), 0);
  made->SetGravity(1, 2);
  made->updateIterations = 4;
  made->paused = true;
  // The speed is cut to a whole number, so 45.7 is stored as 45.
  g_GameSpeed.store(45.7);
  Num("physics_world_create", {Real(0.2)});
  EXPECT_EQ(instances.room.physicsWorld, made) << "the first world stays";
  EXPECT_EQ(made->updateSpeed, 45);
  EXPECT_FLOAT_EQ(made->pixelToMetreScale, 0.2f);
  EXPECT_EQ(made->objects.size(), 1u);
  EXPECT_FLOAT_EQ(made->GravityY(), 2);
  EXPECT_EQ(made->updateIterations, 4);
  EXPECT_TRUE(made->paused);
  EXPECT_EQ(Errors(), "");

  // The room gets the fixture's world back in place of the pointer to the deleted one.
  delete made;
  instances.room.physicsWorld = &world;
  g_GameSpeed.store(savedSpeed);
  g_TimingFrameDelta.store(savedDelta);
}

// Iterations past the ceiling (each sub-step runs them all) are clamped
// silently, like the sub-steps.
TEST_F(PhysicsBuiltins, UpdateIterationsAreClampedToTheCeiling) {
  struct Case {
    double asked;
    // The stored value is held to 0 to 1000: 1000 passes, 1001 is cut to 1000 and -5 is raised to
    // 0.
    int32_t stored;
  } cases[] = {{7, 7}, {0, 0}, {1000, 1000}, {1001, 1000}, {2147483647, 1000}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Num("physics_world_update_iterations", {Real(c.asked)});
    EXPECT_EQ(world.updateIterations, c.stored);
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(PhysicsBuiltins, WorldSettersChangeTheWorldOrSayWhatIsMissing) {
  Num("physics_world_gravity", {Real(3), Real(-4)});
  Num("physics_world_update_speed", {Real(120)});
  Num("physics_world_update_iterations", {Real(7)});
  Num("physics_pause_enable", {Real(1)});
  EXPECT_FLOAT_EQ(world.GravityX(), 3);
  EXPECT_FLOAT_EQ(world.GravityY(), -4);
  EXPECT_EQ(world.updateSpeed, 120);
  EXPECT_EQ(world.updateIterations, 7);
  EXPECT_TRUE(world.paused);
  EXPECT_EQ(Errors(), "");

  struct Case {
    // False means no current room at all, true a room without a world. The world builtins word the
    // two differently, while physics_pause_enable says the same for both.
    bool room;
    const char* name;
    const char* message;
  } cases[] = {
      {false, "physics_world_create", "No room is available to create a physics world for"},
      {false, "physics_world_gravity", "No room is available to create a physics world for"},
      {false, "physics_world_update_speed", "No room is available to create a physics world for"},
      {false, "physics_world_update_iterations", "No room is available to create a physics world for"},
      {true, "physics_world_gravity", kNoWorld},
      {true, "physics_world_update_speed", kNoWorld},
      {true, "physics_world_update_iterations", kNoWorld},
      {false, "physics_pause_enable", "physics_pause_enable() The current room does not have a physics world representation"},
      {true, "physics_pause_enable", "physics_pause_enable() The current room does not have a physics world representation"},
  };
  instances.room.physicsWorld = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_CurrentRoom = c.room ? &instances.room : nullptr;
    // Two arguments suit the longest call in the table; the others are given one more than they
    // need.
    Num(c.name, {Real(1), Real(1)});
    EXPECT_EQ(Errors(), c.message);
    // A refused call must not attach a world to the room either.
    EXPECT_EQ(instances.room.physicsWorld, nullptr);
  }
  // The current room is a global, so it has to point at the fixture's room again before the test
  // ends.
  g_CurrentRoom = &instances.room;
  instances.room.physicsWorld = &world;
}

// ---- fixture definitions ----

TEST_F(PhysicsBuiltins, DefinitionSettersStoreTheirValuesAsConverted) {
  const double f = Fixture();
  ASSERT_NE(Def(f), nullptr);
  struct Case {
    const char* name;
    double value;
    // A pointer to member lets one loop check a different float field in each row.
    float CPhysicsFixture::*field;
    float stored;
  } cases[] = {
      {"physics_fixture_set_friction", -0.5, &CPhysicsFixture::friction, 0.0f},
      {"physics_fixture_set_friction", 0.7, &CPhysicsFixture::friction, 0.7f},
      {"physics_fixture_set_density", -2, &CPhysicsFixture::density, -2.0f},
      {"physics_fixture_set_restitution", -1, &CPhysicsFixture::restitution, -1.0f},
      {"physics_fixture_set_linear_damping", -3, &CPhysicsFixture::linearDamping, -3.0f},
      {"physics_fixture_set_angular_damping", 0.25, &CPhysicsFixture::angularDamping, 0.25f},
  };
  // Friction alone is raised to 0 when negative; density, restitution and linear damping keep
  // their negative values.
  for (const Case& c : cases) {
    Num(c.name, {Real(f), Real(c.value)});
    EXPECT_EQ(Def(f)->*c.field, c.stored) << c.name << " " << c.value;
  }
  // The group is kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464, while -3 fits as it is.
  Num("physics_fixture_set_collision_group", {Real(f), Real(70000)});
  EXPECT_EQ(Def(f)->group, 4464);
  Num("physics_fixture_set_collision_group", {Real(f), Real(-3)});
  EXPECT_EQ(Def(f)->group, -3);
  Num("physics_fixture_set_sensor", {Real(f), Real(1)});
  Num("physics_fixture_set_awake", {Real(f), Real(0)});
  Num("physics_fixture_set_kinematic", {Real(f)});
  EXPECT_TRUE(Def(f)->sensor);
  EXPECT_FALSE(Def(f)->awake);
  EXPECT_TRUE(Def(f)->kinematic);
  EXPECT_EQ(Errors(), "");

  // Shapes in room units become metres at the world's scale of 0.1.
  Num("physics_fixture_set_circle_shape", {Real(f), Real(20)});
  // The radius is scaled when it is set: 20 * 0.1 = 2 m. A later change of the world's scale is
  // not what this stored value reflects.
  EXPECT_EQ(Def(f)->shape, PhysicsShapeKind::Circle);
  EXPECT_FLOAT_EQ(Def(f)->radius, 2);
  // The arguments are half sizes, and the sign is kept. The corners run (-w, -h), (w, -h), (w, h),
  // (-w, h), so h = -0.5 puts the first corner at y = 0.5.
  Num("physics_fixture_set_box_shape", {Real(f), Real(10), Real(-5)});
  EXPECT_EQ(Def(f)->polygon, (std::vector<float>{-1, 0.5f, 1, 0.5f, 1, -0.5f, -1, -0.5f}));
  Num("physics_fixture_set_edge_shape", {Real(f), Real(0), Real(10), Real(20), Real(30)});
  EXPECT_EQ(Def(f)->points, (std::vector<float>{0, 1, 2, 3}));
  // Choosing the chain shape empties the point list. The edge before it left two points, yet the
  // list holds one after the next point is added.
  Num("physics_fixture_set_chain_shape", {Real(f), Real(1)});
  EXPECT_EQ(Def(f)->shape, PhysicsShapeKind::Chain);
  EXPECT_TRUE(Def(f)->chainLoop);
  Num("physics_fixture_add_point", {Real(f), Real(10), Real(20)});
  EXPECT_EQ(Def(f)->points, (std::vector<float>{1, 2}));
  EXPECT_EQ(Errors(), "");

  Num("physics_fixture_delete", {Real(f)});
  EXPECT_EQ(Def(f), nullptr);
  Num("physics_fixture_delete", {Real(f)});
  EXPECT_EQ(Errors(), "") << "deleting an unknown id says nothing";
}

TEST_F(PhysicsBuiltins, DefinitionBuiltinsRefuseUnknownIdsAndShapesWithoutAWorld) {
  const char* const builtins[] = {
      "physics_fixture_set_kinematic",      "physics_fixture_set_awake",        "physics_fixture_set_density",
      "physics_fixture_set_restitution",    "physics_fixture_set_friction",     "physics_fixture_set_collision_group",
      "physics_fixture_set_sensor",         "physics_fixture_set_linear_damping", "physics_fixture_set_angular_damping",
      "physics_fixture_set_circle_shape",   "physics_fixture_set_box_shape",    "physics_fixture_set_edge_shape",
      "physics_fixture_set_polygon_shape",  "physics_fixture_set_chain_shape",  "physics_fixture_add_point",
  };
  for (const char* name : builtins) {
    // Id 0 names no definition. Five arguments are enough for the edge shape, the longest call
    // here, and the check of the id comes before any use of the others.
    Num(name, {Real(0), Real(1), Real(1), Real(1), Real(1)});
    EXPECT_EQ(Errors(), "The physics fixture does not exist") << name;
  }
  const double f = Fixture();
  // Choosing a polygon converts no coordinates. The four builtins below turn room units into
  // metres and so need the world for its scale.
  Num("physics_fixture_set_polygon_shape", {Real(f)});
  instances.room.physicsWorld = nullptr;
  for (const char* name : {"physics_fixture_set_circle_shape", "physics_fixture_set_box_shape",
                           "physics_fixture_set_edge_shape", "physics_fixture_add_point"}) {
    Num(name, {Real(f), Real(1), Real(1), Real(1), Real(1)});
    EXPECT_EQ(Errors(), kNoWorld) << name;
  }
  // The refusal must come before the definition is touched, or the circle, box or edge call would
  // have changed its shape.
  EXPECT_EQ(Def(f)->shape, PhysicsShapeKind::Polygon) << "left as it was";
  EXPECT_EQ(Def(f)->PointCount(), 0);
  instances.room.physicsWorld = &world;
}

TEST_F(PhysicsBuiltins, PointsAreRefusedAfterEdgeAndBoxShapes) {
  const char* const refusal =
      "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
  const double f = Fixture();
  Num("physics_fixture_set_edge_shape", {Real(f), Real(0), Real(0), Real(10), Real(0)});
  Num("physics_fixture_add_point", {Real(f), Real(5), Real(5)});
  EXPECT_EQ(Errors(), refusal);
  // The edge's own two end points are still there and the refused one was not added.
  EXPECT_EQ(Def(f)->PointCount(), 2);

  // A box's outline is complete: a point neither joins it nor starts a list.
  Num("physics_fixture_set_box_shape", {Real(f), Real(10), Real(10)});
  Num("physics_fixture_add_point", {Real(f), Real(5), Real(5)});
  EXPECT_EQ(Errors(), refusal);
  EXPECT_EQ(Def(f)->PointCount(), 0);
  // Four corners of two floats each. A box keeps its outline in polygon, apart from the point
  // list, which is why the point count is 0.
  EXPECT_EQ(Def(f)->polygon.size(), 8u);

  // Choosing the polygon shape starts a fresh list, so points are accepted again after the box.
  Num("physics_fixture_set_polygon_shape", {Real(f)});
  // Right and then down is clockwise on a screen whose y grows downwards, the order the refusal
  // message asks for.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}})
    Num("physics_fixture_add_point", {Real(f), Real(x), Real(y)});
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Def(f)->PointCount(), 3);
}

// ---- binding and bound fixtures ----

TEST_F(PhysicsBuiltins, BindingNamesTheCallingInstanceForSelfAndOther) {
  CInstance* a = instances.Instance(100010, 1);
  CInstance* b = instances.Instance(100011, 2);
  const double f = Fixture();
  Num("physics_fixture_set_box_shape", {Real(f), Real(10), Real(10)});
  Num("physics_fixture_set_density", {Real(f), Real(1)});
  // The result is the index of the fixture on its body. Both -2 and -1 name the calling instance,
  // so the two calls add fixtures 0 and 1 to a and leave b without a body.
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(-2)}, a, b), 0);
  EXPECT_NE(a->i_physicsObject, nullptr);
  EXPECT_EQ(b->i_physicsObject, nullptr) << "other names the caller";
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(-1)}, a, b), 1);
  // A small number is an object index, so 2 finds b, whose first fixture gets index 0.
  EXPECT_EQ(Num("physics_fixture_bind_ext", {Real(f), Real(2), Real(30), Real(0)}, a), 0);
  ASSERT_NE(b->i_physicsObject, nullptr);
  float left = 1e9f;
  const std::vector<float> corners = PhysicsObject_Fixtures(b)[0].vertices;
  // The corners are stored as x, y pairs, so a step of two visits the x values.
  for (size_t k = 0; k < corners.size(); k += 2) left = std::min(left, corners[k]);
  EXPECT_NEAR(left, 2, 1e-5) << "offset 30 room units: 3 - 1 m";

  // No live instance: -1 and nothing said.
  CInstance* gone = instances.Instance(100012, 3);
  // The instance still exists but is marked destroyed, so neither its object index 3 nor its id
  // may find it. Object 4 has no instances at all.
  gone->i_flags |= INSTANCE_DESTROYED;
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(3)}, a), -1);
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(4)}, a), -1);
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(100012)}, a), -1);
  EXPECT_EQ(gone->i_physicsObject, nullptr);
  // The global object is no instance: passed over by every walk.
  instances.Global();
  // With no instance found, each builtin gives its own empty answer: -1 for binding and removing,
  // 0 for the overlap and undefined for the ray cast.
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(-5)}, a), -1);
  EXPECT_EQ(Num("physics_remove_fixture", {Real(-5), Real(0)}, a), -1);
  EXPECT_EQ(Num("physics_test_overlap", {Real(0), Real(0), Real(0), Real(-5)}, a), 0);
  EXPECT_TRUE(std::isnan(Num("physics_raycast", {Real(-100), Real(0), Real(100), Real(0), Real(-5)}, a)));
  EXPECT_EQ(Errors(), "");

  // The world is present here, so the unknown definition is what gets reported.
  EXPECT_EQ(Num("physics_fixture_bind", {Real(0), Real(-1)}, a), -1);
  EXPECT_EQ(Errors(), "The physics fixture does not exist");
  instances.room.physicsWorld = nullptr;
  EXPECT_EQ(Num("physics_fixture_bind", {Real(f), Real(-1)}, a), -1);
  // Removing needs the world as well and shares the wording of the bind message.
  EXPECT_EQ(Num("physics_remove_fixture", {Real(-1), Real(0)}, a), -1);
  EXPECT_EQ(Errors(), "Cannot bind a fixture if no physics world exists for the current room|"
                      "Cannot bind a fixture if no physics world exists for the current room");
  instances.room.physicsWorld = &world;
}

TEST_F(PhysicsBuiltins, RemovingAFixtureAnswersForTheLastInstanceWithPhysics) {
  CInstance* first = Body(0, 0, {});
  CInstance* last = Body(100, 0, {});
  CInstance* plain = instances.Instance(100090, 0);  // after both, without physics
  // The last body loses its fixture beforehand, so the walk below succeeds on the first body and
  // then fails on the last.
  ASSERT_TRUE(last->i_physicsObject->RemoveFixture(0));
  // The 0 is the answer of the last body. The instance after it has no physics and is skipped,
  // otherwise the result would be -1.
  EXPECT_EQ(Num("physics_remove_fixture", {Real(-3), Real(0)}, plain), 0);
  // Removal leaves an empty slot, so the indices of a body's other fixtures do not shift.
  EXPECT_EQ(first->i_physicsObject->fixtures[0], nullptr) << "the earlier one lost it";
  // The results mean: 1 removed, 0 no such fixture on the body, -1 no physics object.
  EXPECT_EQ(Num("physics_remove_fixture", {Real(first->i_id), Real(0)}, plain), 0);
  EXPECT_EQ(Num("physics_remove_fixture", {Real(plain->i_id), Real(0)}, plain), -1) << "no physics object";
  CInstance* again = Body(0, 50, {});
  EXPECT_EQ(Num("physics_remove_fixture", {Real(-1), Real(0)}, again), 1);
  EXPECT_EQ(Errors(), "");
}

TEST_F(PhysicsBuiltins, BoundMaterialsReadAndWriteTheCallersFixtures) {
  CInstance* box = Body(0, 0, {.density = 2});
  const float mass = box->i_physicsObject->Mass();
  EXPECT_EQ(Num("physics_get_density", {Real(0)}, box), 2);
  EXPECT_FLOAT_EQ(Num("physics_get_friction", {Real(0)}, box), 0.2f);
  EXPECT_EQ(Num("physics_get_restitution", {Real(0)}, box), 0);
  // An index without a fixture reads 0 silently; -1 is kept for an instance without physics.
  EXPECT_EQ(Num("physics_get_density", {Real(5)}, box), 0) << "never given";
  EXPECT_EQ(Num("physics_get_density", {Real(-1)}, box), 0);

  // Bound fixtures treat friction as definitions do: a negative value is stored as 0.
  EXPECT_EQ(Num("physics_set_friction", {Real(0), Real(-0.5)}, box), 0);
  EXPECT_EQ(Num("physics_get_friction", {Real(0)}, box), 0);
  Num("physics_set_restitution", {Real(0), Real(0.75)}, box);
  EXPECT_EQ(Num("physics_get_restitution", {Real(0)}, box), 0.75);
  // Going from 2 to 4 doubles the mass, which shows that the body's mass is worked out again when
  // the density changes.
  Num("physics_set_density", {Real(0), Real(4)}, box);
  EXPECT_NEAR(box->i_physicsObject->Mass(), mass * 2, 1e-4) << "the mass follows";
  // Setting an index that has no fixture does nothing and logs nothing.
  Num("physics_set_density", {Real(7), Real(4)}, box);
  EXPECT_EQ(Errors(), "");

  // An instance without physics, and a struct running as self.
  const char* const message = "The instance does not have an associated physics representation";
  // The global object is not a CInstance; the cast passes it as self the way a call from a struct
  // would. The builtins must recognise this before they look for a physics object.
  for (CInstance* caller : {instances.Instance(100091, 0), reinterpret_cast<CInstance*>(instances.Global())}) {
    for (const char* name : {"physics_get_friction", "physics_get_density", "physics_get_restitution"}) {
      EXPECT_EQ(Num(name, {Real(0)}, caller), -1) << name;
      EXPECT_EQ(Errors(), message);
    }
    for (const char* name : {"physics_set_friction", "physics_set_density", "physics_set_restitution"}) {
      // The setters give 0 on success too, so the message is what tells a failure apart.
      EXPECT_EQ(Num(name, {Real(0), Real(1)}, caller), 0) << name;
      EXPECT_EQ(Errors(), message);
    }
  }
}

// ---- forces and queries ----

TEST_F(PhysicsBuiltins, ForcesActOnTheCallersBodyOrSayWhatIsMissing) {
  CInstance* box = Body(0, 0, {.density = 1});
  // The impulse is applied at the body's centre, so the velocity gained is simply impulse / mass.
  // The 4 is not scaled to metres.
  Num("physics_apply_impulse", {Real(0), Real(0), Real(4), Real(0)}, box);
  EXPECT_NEAR(box->i_physicsObject->LinearVelocityX(), 4 / box->i_physicsObject->Mass(), 1e-4);
  Num("physics_apply_angular_impulse", {Real(1)}, box);
  EXPECT_GT(box->i_physicsObject->AngularVelocity(), 0);
  // The body is put to sleep by hand so that the next check can show the torque waking it.
  box->i_physicsObject->SetAwake(false);
  Num("physics_apply_torque", {Real(5)}, box);
  EXPECT_TRUE(box->i_physicsObject->IsAwake()) << "woken";
  // The given mass of 3 replaces the one worked out from the density.
  Num("physics_mass_properties", {Real(3), Real(0), Real(0), Real(10)}, box);
  EXPECT_FLOAT_EQ(box->i_physicsObject->Mass(), 3);
  EXPECT_EQ(Errors(), "");

  CInstance* plain = instances.Instance(100092, 0);
  const char* const noObject = "The instance does not have an associated physics representation";
  struct Case {
    const char* name;
    bool world;
    // Empty for physics_apply_torque without a world: that call logs nothing, unlike the other
    // rows.
    const char* message;
  } cases[] = {
      {"physics_apply_force", true, noObject},          {"physics_apply_impulse", true, noObject},
      {"physics_apply_local_force", true, noObject},    {"physics_apply_local_impulse", true, noObject},
      {"physics_apply_torque", true, noObject},         {"physics_apply_angular_impulse", true, noObject},
      {"physics_mass_properties", true, noObject},      {"physics_test_overlap", true, noObject},
      {"physics_apply_force", false, kNoWorld},         {"physics_apply_local_impulse", false, kNoWorld},
      {"physics_apply_angular_impulse", false, kNoWorld}, {"physics_mass_properties", false, kNoWorld},
      {"physics_test_overlap", false, kNoWorld},        {"physics_apply_torque", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.world ? "" : " without a world"));
    instances.room.physicsWorld = c.world ? &world : nullptr;
    // One thing is missing at a time: rows with a world use the instance without a body, and rows
    // without a world use the box, which has one.
    Num(c.name, {Real(0), Real(0), Real(1), Real(1)}, c.world ? plain : box);
    EXPECT_EQ(Errors(), c.message);
  }
  instances.room.physicsWorld = &world;
}

TEST_F(PhysicsBuiltins, TheOverlapTestTurnsTheShapeByThePositiveAngle) {
  // A 2 m bar whose centre lies 2 m along the body's x axis.
  CInstance* bar = instances.Instance(100020, 1);
  // At scale 0.1 the offset of 20 is 2 m, so the bar covers x from 1 m to 3 m in the body's own
  // frame.
  ASSERT_EQ(test::BindShape(&world, bar, {.halfWidth = 1, .halfHeight = 0.1f}, 20, 0), 0);
  // This box sits 2 m below the origin, at the middle of the bar once the bar is turned downwards.
  CInstance* below = Body(0, 20, {.halfWidth = 0.2f, .halfHeight = 0.2f}, 2);
  CInstance* plain = instances.Instance(100093, 2);
  // Turned by +pi/2 the bar's x axis points down the screen.
  struct Case {
    // The placement to test, in room units and degrees. At 90 the bar covers y from 1 m to 3 m and
    // meets the box; at -90 it points up and misses. Placed at y = 40 and turned by -90, it
    // reaches from 4 m back up over 3 m to 1 m and meets it again.
    double x, y, angle;
    double result;
  } cases[] = {{0, 0, 90, 1}, {0, 0, -90, 0}, {0, 0, 0, 0}, {0, 40, -90, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(Num("physics_test_overlap", {Real(c.x), Real(c.y), Real(c.angle), Real(2)}, bar), c.result)
        << c.angle << " at " << c.y;
  // An id works as well as an object index, and a target without physics counts as no overlap,
  // without a message.
  EXPECT_EQ(Num("physics_test_overlap", {Real(0), Real(0), Real(90), Real(below->i_id)}, bar), 1);
  EXPECT_EQ(Num("physics_test_overlap", {Real(0), Real(0), Real(90), Real(plain->i_id)}, bar), 0);
  // Its own body, at its own placement: -1 is the caller's id.
  EXPECT_EQ(Num("physics_test_overlap", {Real(0), Real(0), Real(0), Real(-1)}, bar), 1);
  // The deactivated box still has its body, but the search for targets passes over it.
  below->i_flags |= INSTANCE_DEACTIVATED;
  EXPECT_EQ(Num("physics_test_overlap", {Real(0), Real(0), Real(90), Real(2)}, bar), 0);
  EXPECT_EQ(Errors(), "");
}

// Adds two boxes on the line y = 0, so a ray from x = 0 meets a at 20 and b at 60. Cast turns the
// returned array of structs into plain hits that the tests can compare.
class PhysicsRaycast : public PhysicsBuiltins {
 protected:
  // Boxes 20 units wide centred at x = 30 (a) and 70 (b) on the ray's line.
  PhysicsRaycast() : a(Body(30, 0, {}, 1)), b(Body(70, 0, {}, 2)) {}
  struct Hit {
    double fraction, instance, hitX, normalX;
  };
  std::vector<Hit> Cast(std::initializer_list<RValue> args) {
    RValue r = call.Call("physics_raycast", args);
    for (RValue v : args) FreeRValue(&v);
    std::vector<Hit> hits;
    // A miss and a refused call both give undefined and so an empty list; the tests tell them
    // apart by the logged errors.
    if (GetRValueKind(&r) == VALUE_UNDEFINED) return hits;
    EXPECT_EQ(GetRValueKind(&r), VALUE_ARRAY);
    // The check is repeated because EXPECT_EQ does not stop the function, and pArray may be read
    // only when the value is an array.
    if (GetRValueKind(&r) == VALUE_ARRAY) {
      for (int32_t k = 0; k < r.pArray->length; ++k) {
        QVObjectBase* s = r.pArray->items[k].pObj;
        hits.push_back({QVObjectBase::FindMember(s, "fraction")->val, QVObjectBase::FindMember(s, "instance")->val,
                        QVObjectBase::FindMember(s, "hitpointX")->val, QVObjectBase::FindMember(s, "normalX")->val});
        // The y members are checked for presence alone; the tests compare the x values.
        EXPECT_NE(QVObjectBase::FindMember(s, "normalY"), nullptr);
        EXPECT_NE(QVObjectBase::FindMember(s, "hitpointY"), nullptr);
      }
    }
    FreeRValue(&r);
    return hits;
  }
  CInstance* a;
  CInstance* b;
};

TEST_F(PhysicsRaycast, ClosestModeGivesOneHitAndAllHitsModeFollowsTheTargets) {
  std::vector<Hit> hits = Cast({Real(0), Real(0), Real(100), Real(0), Targets({2, 1})});
  ASSERT_EQ(hits.size(), 1u);
  // The near side of a is at 30 - 10 = 20, and 20 / 100 = 0.2. Object 2 comes first in the
  // targets, yet the nearer a wins.
  EXPECT_NEAR(hits[0].fraction, 0.2, 1e-4);
  EXPECT_EQ(hits[0].instance, a->i_id);
  EXPECT_NEAR(hits[0].hitX, 20, 1e-3);
  // The normal points back towards the start of the ray.
  EXPECT_FLOAT_EQ(hits[0].normalX, -1);

  // The sixth argument, 1, asks for all hits in place of the closest.
  hits = Cast({Real(0), Real(0), Real(100), Real(0), Targets({2, 1}), Real(1)});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].instance, b->i_id) << "the order of the targets, not of the distance";
  EXPECT_NEAR(hits[0].fraction, 0.6, 1e-5);
  EXPECT_EQ(hits[1].instance, a->i_id);

  // Undefined flags mean closest and a fraction of 1; 0.5 drops b.
  EXPECT_EQ(Cast({Real(0), Real(0), Real(100), Real(0), Targets({1, 2}), test::Undefined(), test::Undefined()}).size(), 1u);
  // The seventh argument limits the fraction: a at 0.2 is kept and b at 0.6 is beyond 0.5.
  hits = Cast({Real(0), Real(0), Real(100), Real(0), Real(-3), Real(1), Real(0.5)});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].instance, a->i_id);
  // A longer reach reports fractions above 1, beyond the end point.
  hits = Cast({Real(0), Real(0), Real(50), Real(0), Real(2), Real(0), Real(2)});
  ASSERT_EQ(hits.size(), 1u);
  // The ray is 50 long, and a limit of 2 lets it reach 100. The near side of b is at 60, so the
  // fraction is 60 / 50 = 1.2.
  EXPECT_NEAR(hits[0].fraction, 1.2, 1e-5);
  EXPECT_NEAR(hits[0].hitX, 60, 1e-3);
  // This ray runs at y = 50, while the boxes reach no further than y = 10.
  EXPECT_TRUE(Cast({Real(0), Real(50), Real(100), Real(50), Real(-3)}).empty()) << "a miss gives undefined";
  EXPECT_EQ(Errors(), "");
}

TEST_F(PhysicsRaycast, EqualFractionsKeepTheEarlierTarget) {
  // The twin lies exactly on a, so both are hit at the same fraction and the order of the targets
  // has to decide. A later hit must be strictly nearer to replace an earlier one.
  CInstance* twin = Body(30, 0, {}, 3);
  std::vector<Hit> hits = Cast({Real(0), Real(0), Real(100), Real(0), Targets({3, 1})});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].instance, twin->i_id);
  hits = Cast({Real(0), Real(0), Real(100), Real(0), Targets({1, 3})});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].instance, a->i_id);
}

TEST_F(PhysicsRaycast, TooFewArgumentsAndNoWorldAreReported) {
  // The targets are the fifth argument, so four are too few even though the ray itself is
  // complete.
  EXPECT_TRUE(Cast({Real(0), Real(0), Real(100), Real(0)}).empty());
  EXPECT_EQ(Errors(), "physics_raycast() :: must have at least 5 parameters");
  instances.room.physicsWorld = nullptr;
  EXPECT_TRUE(Cast({Real(0), Real(0), Real(100), Real(0), Real(-3)}).empty());
  EXPECT_EQ(Errors(), "physics_raycast() The current room does not have a physics world representation");
  Num("physics_draw_debug", {});
  Num("physics_world_draw_debug", {Real(1)});
  // Both draw calls log the bare text, while the ray cast puts its name in front of it.
  EXPECT_EQ(Errors(), std::string(kNoWorld) + "|" + kNoWorld);
  instances.room.physicsWorld = &world;
  Num("physics_draw_debug", {}, instances.Instance(100094, 0));
  EXPECT_EQ(Errors(), "") << "an instance without physics draws nothing";
}

// ---- joints ----

class PhysicsJoints : public PhysicsBuiltins {
 protected:
  PhysicsJoints() : a(Body(0, 0, {}, 1)), b(Body(50, 0, {}, 2)) {}
  // The limits are given in degrees, and the anchor at x = 25 lies halfway between the bodies.
  double Revolute(double lower, double upper, CInstance* self = nullptr) {
    return Num("physics_joint_revolute_create",
               {Real(a->i_id), Real(b->i_id), Real(25), Real(0), Real(lower), Real(upper), Real(1), Real(0), Real(0),
                Real(0), Real(0)},
               self);
  }
  // The first two arguments are passed on as they are, so a test can name instances by id, by
  // object index or as -1 and -2. The anchors are the centres of the two boxes.
  double Distance(double first, double second, CInstance* self = nullptr, CInstance* other = nullptr) {
    return Num("physics_joint_distance_create",
               {Real(first), Real(second), Real(0), Real(0), Real(50), Real(0), Real(0)}, self, other);
  }
  CInstance* a;
  CInstance* b;
};

TEST_F(PhysicsJoints, RevoluteLimitsAndWeldAnglesAreDegreesAtTheScriptFace) {
  const double j = Revolute(-45, 45);
  ASSERT_GT(j, 0);
  // Values 19 and 20 read the lower and upper limit, turned back into degrees.
  EXPECT_NEAR(Num("physics_joint_get_value", {Real(j), Real(19)}), -45, 1e-3);
  EXPECT_NEAR(Num("physics_joint_get_value", {Real(j), Real(20)}), 45, 1e-3);
  EXPECT_EQ(Num("physics_joint_get_value", {Real(j), Real(25)}), 0);
  Num("physics_joint_set_value", {Real(j), Real(7), Real(3)});
  EXPECT_EQ(Num("physics_joint_get_value", {Real(j), Real(7)}), 3);
  Num("physics_joint_enable_motor", {Real(j), Real(1)});

  const double w = Num("physics_joint_weld_create",
                       {Real(a->i_id), Real(b->i_id), Real(25), Real(0), Real(90), Real(0), Real(0), Real(0)});
  ASSERT_GT(w, 0);
  // The weld angle is not turned back: 90 degrees go in, and the value read is in radians with the
  // sign changed, -pi / 2.
  EXPECT_NEAR(Num("physics_joint_get_value", {Real(w), Real(8)}), -1.5707963, 1e-5);
  EXPECT_EQ(Errors(), "");
}

TEST_F(PhysicsJoints, InstanceArgumentsNameSelfOtherIdsAndObjects) {
  CInstance* hundred = Body(100, 0, {}, 4);
  // 100000 is the first number taken as an instance id; the row with 99999 is its neighbour, still
  // read as an object index.
  CInstance_SetId(hundred, 100000, true);
  struct Case {
    // A joint needs one definite instance on either side, so -3 is refused here although the ray
    // cast takes it as a target.
    double first, second;
    bool made;
    std::string message;
  } cases[] = {
      {-1, -2, true, ""},
      {100000, 1, true, ""},  // an id, then object 1's first instance
      {-3, 2, false, "Unable to find instance: -3"},
      {1, 99999, false, "Unable to find instance: 99999"},  // an object index
      {1, 5, false, "Unable to find instance: 5"},  // an object with no instances
      {-4, 2, false, "Unable to find instance: -4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second));
    // The calling instance is a and the other one is b, which is what -1 and -2 resolve to in the
    // first row.
    const double j = Distance(c.first, c.second, a, b);
    EXPECT_EQ(j > 0, c.made) << j;
    if (!c.made) {
      EXPECT_EQ(j, -1);
    }
    EXPECT_EQ(Errors(), c.message);
  }
}

TEST_F(PhysicsJoints, MissingPartsAreReportedAndKindsThatDoNotApplyDoNothing) {
  CInstance* plain = instances.Instance(100095, 3);
  // The instance is found but has no body. This message carries the builtin's name, unlike the one
  // for an instance that cannot be found.
  EXPECT_EQ(Distance(a->i_id, plain->i_id), -1);
  EXPECT_EQ(Errors(), "physics_joint_distance_create: An instance does not have an associated physics representation");

  const double d = Distance(a->i_id, b->i_id);
  ASSERT_GT(d, 0);
  // This joint is of a kind a gear accepts, so the refusal below is due to the distance joint
  // alone.
  const double r = Revolute(-10, 10);
  // A gear needs two revolute or prismatic joints: -1, silently.
  EXPECT_EQ(Num("physics_joint_gear_create", {Real(a->i_id), Real(b->i_id), Real(d), Real(r), Real(1)}), -1);
  EXPECT_EQ(Errors(), "");
  // A joint id that does not exist is reported, while an existing joint of the wrong kind is
  // refused without a word.
  EXPECT_EQ(Num("physics_joint_gear_create", {Real(a->i_id), Real(b->i_id), Real(999), Real(r), Real(1)}), -1);
  EXPECT_EQ(Errors(), "A joint does not exist");

  Num("physics_joint_enable_motor", {Real(d), Real(1)});
  EXPECT_EQ(Errors(), "") << "no motor on a distance joint";
  Num("physics_joint_delete", {Real(d)});
  Num("physics_joint_delete", {Real(d)});
  EXPECT_EQ(Errors(), "") << "deleting twice says nothing";
  // Reading, setting and switching the motor all report the deleted joint, one message each,
  // though deleting it again did not.
  EXPECT_EQ(Num("physics_joint_get_value", {Real(d), Real(15)}), 0);
  Num("physics_joint_set_value", {Real(d), Real(15), Real(1)});
  Num("physics_joint_enable_motor", {Real(d), Real(1)});
  EXPECT_EQ(Errors(), "A joint does not exist|A joint does not exist|A joint does not exist");

  instances.room.physicsWorld = nullptr;
  Num("physics_joint_delete", {Real(r)});
  EXPECT_EQ(Errors(), kNoWorld);
  // Both the body and the world are missing; the world is checked first, so its message is the one
  // logged.
  EXPECT_EQ(Distance(a->i_id, plain->i_id), -1);
  EXPECT_EQ(Errors(), kNoWorld) << "no physics object and no world";
  instances.room.physicsWorld = &world;
  EXPECT_GT(Num("physics_joint_get_value", {Real(r), Real(19)}), -11) << "not deleted without a world";
}

}  // namespace
