// Instance bodies as Box2D bodies: circle scaling, mirrored polygons, fans of
// large polygons, the filter bits, and bodies that are not made.
#include "Files/Physics/PhysicsFixture_Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceWorld.h"
#include "support/PhysicsBodies.h"

namespace {

// Gives one object type a physics shape and builds instances of it through CreatePhysicsBody. The
// sprite table is swapped for a table of one sprite and put back afterwards, because it is global.
// The scale is 0.5 metres per room unit, so expected sizes are half of those in the point lists.
class PhysicsBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSprites_ = g_SpriteTable;
    g_SpriteTable = {1, sprites_};
    physics_.pixelToMetreScale = 0.5f;
    world_.room.physicsWorld = &physics_;
    type_ = world_.Object(0, "obj_body");
    type_->m_usesPhysics = true;
    type_->m_spriteIndex = 0;
    type_->m_collisionGroup = -3;
  }
  void TearDown() override {
    world_.room.physicsWorld = nullptr;
    g_SpriteTable = savedSprites_;
  }
  // Sets the shape on the shared type, then makes an instance at (20, 10) and its body. The type
  // just points into points_, so a second call replaces the list under it; bodies made earlier
  // must no longer depend on that list.
  CInstance* Make(float xscale, float yscale, int32_t shape, std::vector<float> points) {
    points_ = std::move(points);
    type_->m_physicsShape = shape;
    type_->m_physicsPoints = points_.data();
    // A circle's list is x, y, radius and an unused fourth value, which counts as two points.
    // Other shapes have one point per pair of values.
    type_->m_physicsPointCount = shape == 0 ? 2 : static_cast<int32_t>(points_.size() / 2);
    CInstance* i = world_.Instance(next_++, 0);
    i->i_spriteindex = 0;
    i->i_imagescalex = xscale;
    i->i_imagescaley = yscale;
    // Scale, position and sprite have to be in place before the body is created, since it is built
    // from them.
    i->i_x = 20;
    i->i_y = 10;
    i->CreatePhysicsBody(&world_.room);
    return i;
  }

  CSprite sprite_;
  CSprite* sprites_[1] = {&sprite_};
  SpriteTableRecord savedSprites_;
  CPhysicsWorld physics_;  // declared before the world: the instances go first
  test::InstanceWorld world_;
  CObjectType* type_ = nullptr;
  std::vector<float> points_;
  int32_t next_ = 100001;
};

TEST_F(PhysicsBodyTest, ACircleScalesItsRadiusAndOffsetWithTheImage) {
  // Centre (4, 6), radius 3 (the third value of the list).
  CInstance* one = Make(1, 1, 0, {4, 6, 3, 0});
  // At scale 2 the centre (4, 6) becomes (8, 12), so the body is at ((20 + 8) x 0.5, (10 + 12) x
  // 0.5) = (14, 11).
  CInstance* two = Make(2, 2, 0, {4, 6, 3, 0});
  const auto a = PhysicsObject_Fixtures(one), b = PhysicsObject_Fixtures(two);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].kind, 0);
  // 3 x 0.5; the image scale is 1 here.
  EXPECT_FLOAT_EQ(a[0].radius, 1.5f);
  EXPECT_FLOAT_EQ(b[0].radius, 3.0f) << "twice the radius";
  // The body sits on the circle's centre; the instance keeps the offset.
  EXPECT_FLOAT_EQ(a[0].centreX, 0.0f);
  EXPECT_FLOAT_EQ(one->i_physicsObject->PositionX(), 12.0f);  // (20 + 4) x 0.5
  EXPECT_FLOAT_EQ(two->i_physicsObject->PositionX(), 14.0f) << "the offset doubles with the image";
  EXPECT_FLOAT_EQ(two->i_physicsObject->PositionY(), 11.0f);
  // The kept offset is the scaled centre with its sign turned, -(4 x 2), in room units and not in
  // metres. It leads from the body back to the instance's origin.
  EXPECT_FLOAT_EQ(two->i_physicsObject->offsetX, -8.0f);
  EXPECT_EQ(b[0].bound->group, -3);
}

TEST_F(PhysicsBodyTest, ACircleWithUnequalScalesIsReportedAndGetsNoBody) {
  test::BuiltinCaller errors;
  // Scales of 2 and 1 would make an ellipse, which a circle shape cannot hold. The message names
  // the object, and the instance is left without a body.
  CInstance* i = Make(2, 1, 0, {4, 6, 3, 0});
  EXPECT_EQ(errors.TakeErrors(),
            "Image scale for physics object using circle collision should not vary across axes: obj_body\n");
  EXPECT_EQ(i->i_physicsObject, nullptr);
}

TEST_F(PhysicsBodyTest, AMirroredPolygonIsBuiltMirroredAndStaysValid) {
  // A triangle; Box2D keeps counter-clockwise winding, so a mirrored one must
  // come in reversed to stay a valid polygon.
  CInstance* plain = Make(1, 1, 2, {0, 0, 8, 0, 0, 8});
  CInstance* mirrored = Make(-1, 1, 2, {0, 0, 8, 0, 0, 8});
  const auto a = PhysicsObject_Fixtures(plain), b = PhysicsObject_Fixtures(mirrored);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].vertices.size(), 6u);
  // Starting at 0 does no harm, as the triangle has a corner at the origin. The corner at x 8
  // becomes 8 x -1 x 0.5 = -4.
  float minX = 0;
  for (size_t k = 0; k < b[0].vertices.size(); k += 2) minX = std::min(minX, b[0].vertices[k]);
  EXPECT_FLOAT_EQ(minX, -4.0f) << "x mirrored and scaled by 0.5";
}

TEST_F(PhysicsBodyTest, PolygonsOfMoreThanEightVerticesAreSplitIntoFans) {
  // Twelve corners are more than the eight a Box2D polygon takes by default, so the shape has to
  // become several fixtures.
  std::vector<float> circle;
  for (int k = 0; k < 12; ++k) {
    const float a = static_cast<float>(k) * 3.1415927f * 2.0f / 12.0f;
    circle.push_back(20.0f * std::cos(a));
    circle.push_back(20.0f * std::sin(a));
  }
  CInstance* i = Make(1, 1, 2, circle);
  const auto fixtures = PhysicsObject_Fixtures(i);
  ASSERT_EQ(fixtures.size(), 2u) << "vertices 0-7 and 0, 7-11";
  EXPECT_EQ(fixtures[0].vertices.size(), 16u);
  // The second fan starts again at vertex 0 and repeats vertex 7, where the first one ended, so no
  // gap is left between them. That makes 6 vertices, or 12 floats.
  EXPECT_EQ(fixtures[1].vertices.size(), 12u);
}

TEST_F(PhysicsBodyTest, TheObjectsOwnMaterialIsKept) {
  type_->m_density = 2;
  type_->m_friction = 0.7f;
  type_->m_restitution = 0.4f;
  type_->m_sensor = true;
  CInstance* i = Make(1, 1, 1, {0, 0, 8, 0, 8, 8, 0, 8});
  const auto f = PhysicsObject_Fixtures(i);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_FLOAT_EQ(f[0].friction, 0.7f);
  EXPECT_FLOAT_EQ(f[0].restitution, 0.4f);
  EXPECT_FLOAT_EQ(f[0].density, 2);
  EXPECT_TRUE(f[0].sensor);
  // The box is 8 units wide, 4 metres at scale 0.5, so its area is 16 and its mass at density 2 is
  // 32.
  EXPECT_NEAR(i->i_physicsObject->Mass(), 2 * 16, 1e-3) << "4 x 4 metres";
  EXPECT_EQ(i->i_physicsObject->Type(), PHYSICS_BODY_DYNAMIC);
}

TEST_F(PhysicsBodyTest, BodiesNeedASpriteAWorldAndPoints) {
  test::ConsoleCapture console;
  // The sprite and the world are both present here, so the missing points are the one reason for
  // getting no body.
  type_->m_physicsPointCount = 0;
  CInstance* i = world_.Instance(next_++, 0);
  i->i_spriteindex = 0;
  i->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(i->i_physicsObject, nullptr);
  EXPECT_TRUE(console.Contains("Physics data with no vertices found, ignoring\n"));
  // Make sets a point count again, so this instance does get a body. It shows that the setup works
  // before the next two cases take away one requirement each.
  CInstance* noSprite = Make(1, 1, 1, {0, 0, 8, 0, 8, 8, 0, 8});
  EXPECT_NE(noSprite->i_physicsObject, nullptr);
  noSprite->i_spriteindex = -1;
  CInstance* none = world_.Instance(next_++, 0);
  none->i_spriteindex = -1;
  none->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(none->i_physicsObject, nullptr);
  // The sprite is valid again but the room has no physics world. No body is made, and the call
  // must cope with the null pointer.
  world_.room.physicsWorld = nullptr;
  CInstance* noWorld = world_.Instance(next_++, 0);
  noWorld->i_spriteindex = 0;
  noWorld->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(noWorld->i_physicsObject, nullptr);
}

TEST(PhysicsFixtureTest, ADegeneratePolygonMakesNoBody) {
  CPhysicsWorld world;
  test::InstanceWorld instances;
  instances.Object(0, "obj");
  CInstance* flat = instances.Instance(100002, 0);
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetPolygonShape();
  // All three points lie on the line y = 0, so the polygon has no area. Binding has to fail with
  // -1 before a body is attached to the instance.
  for (float x : {0.0f, 1.0f, 2.0f}) f->AddPoint(x, 0);
  EXPECT_EQ(world.BindFixture(f, flat, false, 0, 0), -1);
  EXPECT_EQ(flat->i_physicsObject, nullptr);
  CPhysicsFixture::Delete(f->id);
}

}  // namespace

namespace {

// ---- definitions ----

TEST(PhysicsDefinitionTest, IdsStartAtOneAndAreNeverReused) {
  // A fresh process, so that the first id is the process's first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program anew for the child process, so definitions made
  // by other tests have not moved its id counter. The child reports through its exit code, 0 when
  // the ids were 1, 2 and 3 although the first was deleted before the third was made.
  EXPECT_EXIT(
      {
        const uint32_t first = CPhysicsFixture::Create()->id;
        const uint32_t second = CPhysicsFixture::Create()->id;
        CPhysicsFixture::Delete(first);
        const uint32_t third = CPhysicsFixture::Create()->id;
        std::exit(first == 1 && second == 2 && third == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  CPhysicsFixture* f = CPhysicsFixture::Create();
  const uint32_t id = f->id;
  EXPECT_TRUE(CPhysicsFixture::Delete(id));
  EXPECT_FALSE(CPhysicsFixture::Delete(id));
  EXPECT_EQ(CPhysicsFixture::Find(id), nullptr);
  // The id just deleted belonged to the newest definition, and even that one is not handed out
  // again.
  EXPECT_GT(CPhysicsFixture::Create()->id, id);
}

TEST(PhysicsDefinitionTest, ANewDefinitionHasTheRecordDefaults) {
  const CPhysicsFixture* f = CPhysicsFixture::Create();
  EXPECT_FLOAT_EQ(f->friction, 0.2f);
  EXPECT_FLOAT_EQ(f->restitution, 0.0f);
  EXPECT_FLOAT_EQ(f->density, 0.0f);
  // By default the mask covers the low 16 bits, although the fields are compared as 32-bit values
  // when contacts are filtered.
  EXPECT_EQ(f->maskBits, 0xFFFFu);
  EXPECT_EQ(f->categoryBits, 1u);
  EXPECT_TRUE(f->awake);
  EXPECT_EQ(f->shape, PhysicsShapeKind::None);
  CPhysicsFixture::Delete(f->id);
}

TEST(PhysicsDefinitionTest, PointListsFollowThePolygonAndChainRules) {
  test::BuiltinCaller errors;
  CPhysicsFixture* f = CPhysicsFixture::Create();
  // Without a shape a point is refused with an error. For a circle or an edge, further down, the
  // refusal is silent.
  EXPECT_FALSE(f->AddPoint(0, 0));
  EXPECT_EQ(errors.TakeErrors(), "physics_fixture_add_point called without shape having been set");

  // With y pointing down, a clockwise list has a positive cross product at each turn. In the last
  // case the edges (2, 0) and (-1, 0.5) give 1, but (-1, 0.5) and (1, 1.5) give -2, so the fourth
  // point reports the concave turn. A refused point still counts towards kept.
  struct Case {
    std::vector<std::pair<float, float>> points;
    bool lastAccepted;
    int32_t kept;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}}, true, 3},  // clockwise on screen
      {{{0, 0}, {0, 1}, {1, 1}}, false, 3},  // anticlockwise: refused, the point stays
      {{{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}}, false, 4},  // concave at the third point's turn
  };
  for (const Case& c : cases) {
    // Setting the shape again drops the earlier points; the counts expected below rely on each
    // case starting from none.
    f->SetPolygonShape();
    bool last = false;
    // Just the answer to the last point is compared, as the fault shows once that point closes a
    // turn.
    for (auto [x, y] : c.points) last = f->AddPoint(x, y);
    EXPECT_EQ(last, c.lastAccepted);
    EXPECT_EQ(f->PointCount(), c.kept);
    const std::string said = errors.TakeErrors();
    if (!c.lastAccepted) {
      EXPECT_NE(said.find("ERROR: The polygon shape for fixture " + std::to_string(f->id) +
                          " is concave or ordered anti-clockwise"),
                std::string::npos);
    } else {
      EXPECT_EQ(said, "");
    }
  }

  // 32 points on a circle, clockwise on screen; the 33rd fails silently.
  f->SetPolygonShape();
  for (int k = 0; k < 33; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / 32.0f;
    EXPECT_EQ(f->AddPoint(std::cos(a), std::sin(a)), k < 32) << k;
  }
  EXPECT_EQ(f->PointCount(), 32);
  EXPECT_EQ(errors.TakeErrors(), "");

  f->SetChainShape(false);
  // Collects each new capacity as the list grows. It starts at 32 and grows by half each time: 48,
  // 72, then 108, which holds all 100 points. Unlike a polygon, a chain has no limit of 32 points
  // here.
  std::vector<int32_t> capacities;
  for (int k = 0; k < 100; ++k) {
    EXPECT_TRUE(f->AddPoint(static_cast<float>(k), static_cast<float>(k % 2)));
    if (capacities.empty() || capacities.back() != f->pointCapacity) capacities.push_back(f->pointCapacity);
  }
  EXPECT_EQ(f->PointCount(), 100);
  EXPECT_EQ(capacities, (std::vector<int32_t>{32, 48, 72, 108}));

  f->SetCircleShape(1);
  EXPECT_FALSE(f->AddPoint(0, 0));
  f->SetEdgeShape(0, 0, 1, 0);
  EXPECT_FALSE(f->AddPoint(0, 0));
  // An edge keeps its two ends in the point list, and the refused point has not been added to
  // them.
  EXPECT_EQ(f->PointCount(), 2);
  EXPECT_EQ(errors.TakeErrors(), "");
  CPhysicsFixture::Delete(f->id);
}

// ---- binding ----

class PhysicsBindTest : public test::PhysicsScene {
 protected:
  // Position and angle are in room units and degrees, and are set before binding because the first
  // binding places the body from them. Ten room units make a metre in this scene.
  CInstance* Instance(float x = 0, float y = 0, float angle = 0) {
    CInstance* i = instances.Instance(next_++, 1);
    i->i_x = x;
    i->i_y = y;
    i->i_imageangle = angle;
    return i;
  }
  int32_t next_ = 100200;
};

TEST_F(PhysicsBindTest, ALargePolygonBindsAsPiecesOfTheWholeMass) {
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetPolygonShape();
  for (int k = 0; k < 32; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / 32.0f;
    f->AddPoint(2 * std::cos(a), 2 * std::sin(a));
  }
  f->density = 1;
  CInstance* i = Instance();
  ASSERT_EQ(world.BindFixture(f, i, false, 0, 0), 0);
  const auto pieces = PhysicsObject_Fixtures(i);
  // A fan of 8 vertices covers 6 triangles, and a polygon of 32 vertices has 30, hence 5 pieces.
  ASSERT_EQ(pieces.size(), 5u) << "ceil(30 / 6) fans of at most 8";
  for (const auto& p : pieces) {
    // The pieces are separate Box2D fixtures but share one bound fixture, so scripts see a single
    // index and filtering changes reach all of them.
    EXPECT_EQ(p.bound, i->i_physicsObject->fixtures[0]) << "one bound fixture";
    EXPECT_LE(p.vertices.size(), 16u);
  }
  // The area of a regular polygon with n corners and radius r is n x r x r x sin(2 pi / n) / 2,
  // here with n 32 and r 2. At density 1 this is also the mass, so pieces that overlapped or left
  // a gap would show.
  const float area = 0.5f * 32 * 4 * std::sin(6.2831853f / 32);
  EXPECT_NEAR(i->i_physicsObject->Mass(), area, 1e-4);

  // A concave list binds as its hull: the dent's point is inside.
  test::BuiltinCaller errors;
  f->SetPolygonShape();
  for (auto [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}) f->AddPoint(x, y);
  EXPECT_NE(errors.TakeErrors(), "");
  CInstance* dented = Instance();
  ASSERT_EQ(world.BindFixture(f, dented, false, 0, 0), 0);
  // The hull is the 2 x 2 square. The density of 1 set earlier survives the change of shape, so
  // the mass is 4.
  EXPECT_NEAR(dented->i_physicsObject->Mass(), 4, 1e-4);
  CPhysicsFixture::Delete(f->id);
}

TEST_F(PhysicsBindTest, DefinitionsThatCannotBindSayWhy) {
  test::BuiltinCaller errors;
  CPhysicsFixture* f = CPhysicsFixture::Create();
  CInstance* i = Instance();
  // A new definition has no shape until one is set, and the message names the instance's object so
  // that the caller can be found.
  EXPECT_EQ(world.BindFixture(f, i, false, 0, 0), -1);
  EXPECT_EQ(errors.TakeErrors(), "No fixture shape data present for obj_1\n");
  f->SetPolygonShape();
  f->AddPoint(0, 0);
  // Two points are one short of a polygon.
  f->AddPoint(1, 0);
  EXPECT_EQ(world.BindFixture(f, i, false, 0, 0), -1);
  EXPECT_EQ(errors.TakeErrors(), "Too few vertices in polygon shape fixture for obj_1");
  EXPECT_EQ(i->i_physicsObject, nullptr) << "no body made";
  CPhysicsFixture::Delete(f->id);
}

TEST_F(PhysicsBindTest, TheBodyTypeComesFromTheFirstBinding) {
  // A density above 0 makes the body dynamic even when the kinematic flag is set. At density 0 the
  // flag decides between kinematic and static.
  struct Case {
    float density;
    bool kinematic;
    int32_t type;
  } cases[] = {{0, true, PHYSICS_BODY_KINEMATIC}, {0.5f, true, PHYSICS_BODY_DYNAMIC}, {0, false, PHYSICS_BODY_STATIC}};
  for (const Case& c : cases) {
    CInstance* i = Instance();
    ASSERT_EQ(test::BindShape(&world, i, {.density = c.density, .kinematic = c.kinematic}), 0);
    EXPECT_EQ(i->i_physicsObject->Type(), c.type) << c.density;
    // A second binding adds to the same body; the type stays.
    const b2Body* body = i->i_physicsObject->body;
    // The second density is picked to suggest the opposite type, so a type worked out again on
    // every binding would show. The result 1 is the index of the new fixture.
    EXPECT_EQ(test::BindShape(&world, i, {.radius = 1, .density = c.density > 0 ? 0.0f : 1.0f}), 1);
    EXPECT_EQ(i->i_physicsObject->body, body);
    EXPECT_EQ(i->i_physicsObject->Type(), c.type);
  }
}

TEST_F(PhysicsBindTest, AnOffsetMovesTheFixtureNotTheBody) {
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetCircleShape(0.5f);
  f->density = 1;
  CInstance* i = Instance(100, 50, 90);
  // The offset of 10 room units is 1 metre. The body stays at the instance, (100, 50) x 0.1 = (10,
  // 5), and just the shape is shifted.
  ASSERT_EQ(world.BindFixture(f, i, false, 10, 0), 0);
  EXPECT_NEAR(i->i_physicsObject->PositionX(), 10, 1e-5);
  EXPECT_NEAR(i->i_physicsObject->PositionY(), 5, 1e-5);
  const auto pieces = PhysicsObject_Fixtures(i);
  ASSERT_EQ(pieces.size(), 1u);
  // (1, 0) metres turned by -90 degrees, in the body's frame as Box2D keeps it.
  EXPECT_NEAR(pieces[0].centreX, 0, 1e-5);
  // An image angle of 90 is a body angle of -90, and (1, 0) turned by that is (0, -1).
  EXPECT_NEAR(pieces[0].centreY, -1, 1e-5);
  EXPECT_FLOAT_EQ(f->radius, 0.5f) << "the definition is unchanged";
  EXPECT_EQ(i->i_physicsObject->offsetX, 0) << "only the object form keeps an offset";
  // Deleting the definition leaves the bound fixture.
  CPhysicsFixture::Delete(f->id);
  EXPECT_EQ(PhysicsObject_Fixtures(i).size(), 1u);
}

TEST_F(PhysicsBindTest, RemovingABoundFixtureTakesAllItsPieces) {
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetPolygonShape();
  for (int k = 0; k < 12; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / 12.0f;
    f->AddPoint(std::cos(a), std::sin(a));
  }
  CInstance* i = Instance();
  ASSERT_EQ(world.BindFixture(f, i, false, 0, 0), 0);
  ASSERT_EQ(test::BindShape(&world, i, {.radius = 1}), 1);
  // The polygon of 12 corners takes two Box2D fixtures and the circle one, although just two
  // indices were handed out.
  ASSERT_EQ(PhysicsObject_Fixtures(i).size(), 3u);
  EXPECT_TRUE(i->i_physicsObject->RemoveFixture(0));
  // A removed index stays empty, and the circle keeps index 1. Both a second removal and an index
  // that was never bound answer false.
  EXPECT_FALSE(i->i_physicsObject->RemoveFixture(0));
  EXPECT_FALSE(i->i_physicsObject->RemoveFixture(7));
  const auto left = PhysicsObject_Fixtures(i);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, 0);
  CPhysicsFixture::Delete(f->id);
}

TEST_F(PhysicsBindTest, FilteringUsesAllThirtyTwoBitsAndTheGroups) {
  world.SetGravity(0, 0);
  CInstance* a = Instance(0, 0);
  // The bodies are half a metre apart and overlap from the start. With no gravity they meet in
  // every case, so the filter alone decides the result.
  CInstance* b = Instance(5, 0);
  ASSERT_EQ(test::BindShape(&world, a, {}), 0);
  ASSERT_EQ(test::BindShape(&world, b, {}), 0);
  PhysicsBoundFixture* fa = a->i_physicsObject->fixtures[0];
  PhysicsBoundFixture* fb = b->i_physicsObject->fixtures[0];
  // Two fixtures touch when each one's mask holds the other's category bit. An equal group other
  // than 0 overrides this, positive for contact and negative for none. Bits 20 and 3 are used so
  // that a filter cut down to 16 bits would fail.
  struct Case {
    uint32_t categoryA, maskA;
    int16_t groupA;
    uint32_t categoryB, maskB;
    int16_t groupB;
    bool touch;
  } cases[] = {
      {1u << 20, ~0u, 0, 1u << 3, ~(1u << 20), 0, false},  // B's mask lacks bit 20
      {1u << 20, ~0u, 0, 1u << 3, 1u << 20, 0, true},  // B's mask has it
      {1u << 20, ~(1u << 3), 0, 1u << 3, 1u << 20, 0, false},  // A's mask lacks B's bit
      {1u << 20, 0, 2, 1u << 3, 0, 2, true},  // the same positive group always
      {1u << 20, ~0u, -2, 1u << 3, ~0u, -2, false},  // the same negative group never
      {1u << 20, ~0u, 1, 1u << 3, ~0u, 2, true},  // different groups: the bits decide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.categoryA | c.maskA);
    fa->categoryBits = c.categoryA;
    fa->maskBits = c.maskA;
    fa->group = c.groupA;
    fb->categoryBits = c.categoryB;
    fb->maskBits = c.maskB;
    fb->group = c.groupB;
    // The pair may already have a contact from the case before, and Box2D does not filter an
    // existing contact again on its own. Both sides are marked after all six fields have been set.
    Box2D_Refilter(fa);
    Box2D_Refilter(fb);
    // The first step finds the pair, the second solves it.
    world.contacts.count = 0;
    Box2D_Step(world.world, 1.0f / 60.0f, 10, 10);
    Box2D_Step(world.world, 1.0f / 60.0f, 10, 10);
    EXPECT_EQ(world.contacts.count > 0, c.touch);
  }
}

}  // namespace
