// Instance bodies as Box2D bodies: circle scaling, mirrored polygons, fans of
// large polygons, the filter bits, and bodies that are not made.
#include "Files/Physics/PhysicsFixture_Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceWorld.h"

namespace {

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
  CInstance* Make(float xscale, float yscale, int32_t shape, std::vector<float> points) {
    points_ = std::move(points);
    type_->m_physicsShape = shape;
    type_->m_physicsPoints = points_.data();
    type_->m_physicsPointCount = shape == 0 ? 2 : static_cast<int32_t>(points_.size() / 2);
    CInstance* i = world_.Instance(next_++, 0);
    i->i_spriteindex = 0;
    i->i_imagescalex = xscale;
    i->i_imagescaley = yscale;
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
  CInstance* two = Make(2, 2, 0, {4, 6, 3, 0});
  const auto a = PhysicsObject_Fixtures(one), b = PhysicsObject_Fixtures(two);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].kind, 0);
  EXPECT_FLOAT_EQ(a[0].radius, 1.5f);
  EXPECT_FLOAT_EQ(b[0].radius, 3.0f) << "twice the radius";
  // The body sits on the circle's centre; the instance keeps the offset.
  EXPECT_FLOAT_EQ(a[0].centreX, 0.0f);
  EXPECT_FLOAT_EQ(one->i_physicsObject->PositionX(), 12.0f);  // (20 + 4) x 0.5
  EXPECT_FLOAT_EQ(two->i_physicsObject->PositionX(), 14.0f) << "the offset doubles with the image";
  EXPECT_FLOAT_EQ(two->i_physicsObject->PositionY(), 11.0f);
  EXPECT_FLOAT_EQ(two->i_physicsObject->offsetX, -8.0f);
  EXPECT_EQ(b[0].bound->group, -3);
}

TEST_F(PhysicsBodyTest, ACircleWithUnequalScalesIsReportedAndGetsNoBody) {
  test::BuiltinCaller errors;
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
  float minX = 0;
  for (size_t k = 0; k < b[0].vertices.size(); k += 2) minX = std::min(minX, b[0].vertices[k]);
  EXPECT_FLOAT_EQ(minX, -4.0f) << "x mirrored and scaled by 0.5";
}

TEST_F(PhysicsBodyTest, PolygonsOfMoreThanEightVerticesAreSplitIntoFans) {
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
  EXPECT_EQ(fixtures[1].vertices.size(), 12u);
}

TEST_F(PhysicsBodyTest, BodiesNeedASpriteAWorldAndPoints) {
  test::ConsoleCapture console;
  type_->m_physicsPointCount = 0;
  CInstance* i = world_.Instance(next_++, 0);
  i->i_spriteindex = 0;
  i->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(i->i_physicsObject, nullptr);
  EXPECT_TRUE(console.Contains("Physics data with no vertices found, ignoring\n"));
  CInstance* noSprite = Make(1, 1, 1, {0, 0, 8, 0, 8, 8, 0, 8});
  EXPECT_NE(noSprite->i_physicsObject, nullptr);
  noSprite->i_spriteindex = -1;
  CInstance* none = world_.Instance(next_++, 0);
  none->i_spriteindex = -1;
  none->CreatePhysicsBody(&world_.room);
  EXPECT_EQ(none->i_physicsObject, nullptr);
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
  for (float x : {0.0f, 1.0f, 2.0f}) f->AddPoint(x, 0);
  EXPECT_EQ(world.BindFixture(f, flat, false, 0, 0), -1);
  EXPECT_EQ(flat->i_physicsObject, nullptr);
  CPhysicsFixture::Delete(f->id);
}

}  // namespace
