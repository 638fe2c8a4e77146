#pragma once
// What the Box2D adapter's own files share (Physics_Box2D.cpp: worlds and
// fixtures; Physics_Box2DBody.cpp: bodies; Physics_Box2DJoint.cpp: joints;
// Physics_Box2DDraw.cpp: debug drawing). These files and this header alone
// include Box2D: scripts/check-layers fails on a <box2d/...> include
// anywhere else.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MathConstants.h"

namespace physics_box2d {

inline bool Check(bool condition, const wchar_t* expression) {
  if (!condition && g_PhysicsAssertHandler != nullptr) g_PhysicsAssertHandler(false, expression);
  return condition;
}
#define KOVRA_PHYSICS_CHECK(condition) ::physics_box2d::Check((condition), L## #condition)

// Finite and small enough that the solver's squares and sums stay finite:
// a NaN that reached a body would stop Box2D at its next bounding box.
inline bool Usable(float v) { return std::isfinite(v) && std::fabs(v) < 1e18f; }

inline PhysicsBoundFixture* BoundOf(const b2Fixture* f) {
  return reinterpret_cast<PhysicsBoundFixture*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

// Moves on whenever a body is made or destroyed in any world.
extern uint64_t g_BodyListVersion;

inline CInstance* InstanceOf(const b2Body* b) {
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(b)->GetUserData().pointer);
}

inline CPhysicsWorld* CurrentWorld() {
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}

// A body's fixtures as a change would leave them, for replaying Box2D's mass
// reset: added shapes are linked first (as CreateFixture does), removed
// fixtures skipped, and changed ones given the new density.
struct MassChange {
  b2BodyType type;
  bool fixedRotation;
  const b2Shape* added = nullptr;
  float addedDensity = 0.0f;
  const b2Fixture* const* removed = nullptr;
  size_t removedCount = 0;
  const std::vector<b2Fixture*>* changed = nullptr;
  float density = 0.0f;
  explicit MassChange(const b2Body* body) : type(body->GetType()), fixedRotation(body->IsFixedRotation()) {}
};

// False, through the assert handler, when the change would leave a dynamic
// body's inertia about its centre of mass not positive.
bool CheckMass(const b2Body* body, const MassChange& c);

// Draws through the primitives in room units, restoring the draw colour.
class DebugDraw final : public b2Draw {
 public:
  explicit DebugDraw(CPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) override;
  void DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& c) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& c) override;
  void DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& c) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& c) override;

 private:
  float Factor() const { return 1.0f / world_->pixelToMetreScale; }
  CPhysicsWorld* world_;
};

// The world's own debug draw, kept with its listeners.
DebugDraw& DebugDrawOf(PhysicsBox2DHooks* hooks);

}  // namespace physics_box2d
