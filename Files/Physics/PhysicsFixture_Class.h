#pragma once
// Fixture records: the shape and material of a body's fixture before the
// world makes it, kept by id. A body's fixtures are Box2D fixtures; polygons
// of more than 8 vertices are split into fans, and the 32-bit collision
// filter bits are kept beside Box2D's 16-bit ones.
#include <cstdint>
#include <vector>

class CInstance;
struct CPhysicsWorld;

enum class PhysicsShapeKind : int32_t { None = -1, Circle = 0, Polygon = 1 };

struct PhysicsFixture {
  PhysicsShapeKind shape = PhysicsShapeKind::None;
  float radius = 0.0f;  // metres, circles
  std::vector<float> points;  // x, y pairs in metres, polygons
  float linearDamping = 0.0f, angularDamping = 0.0f;
  bool awake = true, kinematic = false;
  // The shape definition.
  float friction = 0.2f, restitution = 0.1f, density = 0.5f;
  bool sensor = false;
  int32_t group = 0;
  uint32_t categoryBits = 1, maskBits = 0xFFFFFFFFu;  // the full 32-bit filter
};

// A new record; its id.
int32_t PhysicsFixture_Create();
// Null for an id that names no record.
PhysicsFixture* PhysicsFixture_Get(int32_t id);
void PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_SetCircleShape(int32_t id, float radius);
void PhysicsFixture_SetPolygonShape(int32_t id);
void PhysicsFixture_AddPolygonPoint(int32_t id, float x, float y);

// The world's Box2D side, made on first use; the body of the instance with
// the fixture, its shape offset by (offsetX, offsetY) metres; false when no
// body could be made.
bool PhysicsWorld_CreateBody(CPhysicsWorld* world, CInstance* instance, const PhysicsFixture& fixture, float offsetX,
                             float offsetY);
// The Box2D world goes with every body in it.
void PhysicsWorld_Free(CPhysicsWorld* world);

// What the Box2D body of an instance holds, for tests and the debugger:
// fixture count, and per fixture its kind (0 circle, 2 polygon), radius,
// vertex count and vertices (x, y pairs).
struct PhysicsFixtureView {
  int32_t kind;
  float radius;
  float centreX, centreY;
  std::vector<float> vertices;
  uint16_t categoryBits, maskBits;
  int16_t groupIndex;
  bool sensor;
};
std::vector<PhysicsFixtureView> PhysicsObject_Fixtures(const CInstance* instance);
