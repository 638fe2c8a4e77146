#pragma once
// Bodies for tests: a box or circle definition bound to an instance and
// deleted again, as the fixture builtins do.
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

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

}  // namespace test
