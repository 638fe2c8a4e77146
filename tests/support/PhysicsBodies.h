#pragma once
// Bodies for tests: a box or circle definition bound to an instance and
// deleted again, as the fixture builtins do; and a scene of a world in the
// current room with its instances and the collision-pair set the categories
// read.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "support/InstanceWorld.h"

namespace test {

struct BodyShape {
  float halfWidth = 1.0f, halfHeight = 1.0f;  // metres; a box unless radius is set
  float radius = 0.0f;
  float density = 1.0f;
  bool kinematic = false;
  bool sensor = false;
};

// The bound-fixture index, or -1.
inline int32_t BindShape(CPhysicsWorld* world, CInstance* instance, const BodyShape& shape, float offsetX = 0.0f,
                         float offsetY = 0.0f) {
  CPhysicsFixture* f = CPhysicsFixture::Create();
  if (shape.radius > 0.0f) f->SetCircleShape(shape.radius);
  else f->SetBoxShape(shape.halfWidth, shape.halfHeight);
  f->density = shape.density;
  f->kinematic = shape.kinematic;
  f->sensor = shape.sensor;
  const int32_t index = world->BindFixture(f, instance, false, offsetX, offsetY);
  CPhysicsFixture::Delete(f->id);
  return index;
}

// A world (scale 0.1, gravity (0, 10)) in the current room; objects 0 to
// 39 named "obj_<n>"; the pair set given by Pairs().
class PhysicsScene : public ::testing::Test {
 protected:
  PhysicsScene() {
    instances.room.physicsWorld = &world;
    for (int32_t k = 0; k < 40; ++k) {
      names_.push_back("obj_" + std::to_string(k));
    }
    for (int32_t k = 0; k < 40; ++k) instances.Object(k, names_[static_cast<size_t>(k)].c_str());
    savedKeys_ = g_CollisionPass.pairKeys;
    savedCount_ = g_CollisionPass.pairKeyCount;
    Pairs({});
  }
  ~PhysicsScene() override {
    g_CollisionPass.pairKeys = savedKeys_;
    g_CollisionPass.pairKeyCount = savedCount_;
    instances.room.physicsWorld = nullptr;
  }
  // The collision-pair set, in this order.
  void Pairs(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    keys_.clear();
    for (auto [a, b] : pairs) {
      const auto lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
      keys_.push_back(static_cast<uint64_t>(lo) | static_cast<uint64_t>(hi) << 32);
    }
    g_CollisionPass.pairKeys = keys_.data();
    g_CollisionPass.pairKeyCount = static_cast<int32_t>(keys_.size());
  }
  // An instance of the object at room (x, y) with the shape bound.
  CInstance* Body(float x, float y, const BodyShape& shape, int32_t object = 0) {
    CInstance* i = instances.Instance(nextId_++, object);
    i->i_x = x;
    i->i_y = y;
    EXPECT_GE(BindShape(&world, i, shape), 0);
    return i;
  }

  CPhysicsWorld world;  // before the instances: they go first
  InstanceWorld instances{40};

 private:
  std::vector<std::string> names_;
  std::vector<uint64_t> keys_;
  uint64_t* savedKeys_ = nullptr;
  int32_t savedCount_ = 0;
  int32_t nextId_ = 100001;
};

}  // namespace test
