// The adapter's bodies: creation and transforms, the reads and controls of
// an instance's body, fixture materials and removal, ray casts, and the
// replay of Box2D's mass reset that keeps a change from breaking it.
#include <algorithm>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/Physics_Box2DInternal.h"
#include "Files/Physics/PhysicsWorld_Class.h"

using namespace physics_box2d;

namespace {

// Linear search by pointer. A null list with a count of 0 is a valid empty range, so it matches
// nothing.
bool Among(const b2Fixture* f, const b2Fixture* const* list, size_t count) {
  return std::find(list, list + count, f) != list + count;
}

// b2Body::ResetMassData replayed in its own order and float steps: whether
// the inertia about the centre of mass stays positive, which the library
// asserts. Cancellation breaks it for a small fixture far from its body's
// origin (the inertia about the origin less the mass times the centre's
// squared distance); a margin of a few rounding steps is refused too.
bool MassStaysPositive(const b2Body* body, const MassChange& c) {
  // Box2D keeps rotational inertia only for a dynamic body that may turn, so in the other cases
  // there is no subtraction that could fail.
  if (c.type != b2_dynamicBody || c.fixedRotation) return true;
  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  auto add = [&](const b2Shape* shape, float density) {
    // Box2D leaves massless fixtures out of the sum as well; adding them here would make the
    // replay differ from the library.
    if (density == 0.0f) return;
    b2MassData m;
    shape->ComputeMass(&m, density);
    mass += m.mass;
    centre += m.mass * m.center;
    inertia += m.I;
  };
  // CreateFixture puts a new fixture at the head of the body's list, so the added shape is summed
  // first. Float sums depend on their order, and another order could pass a change the library
  // then asserts on.
  if (c.added != nullptr) add(c.added, c.addedDensity);
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    // Removal is tested before the density change, so a fixture in both lists counts as gone.
    if (Among(f, c.removed, c.removedCount)) continue;
    const bool changed = c.changed != nullptr && Among(f, c.changed->data(), c.changed->size());
    add(f->GetShape(), changed ? c.density : f->GetDensity());
  }
  // Until here the centre is a mass-weighted sum. With no mass it stays zero, which avoids a
  // division by zero.
  if (mass > 0.0f) centre *= 1.0f / mass;
  // Box2D subtracts only from a positive inertia, so nothing can go wrong without one.
  if (!(inertia > 0.0f)) return true;
  const float centred = inertia - mass * b2Dot(centre, centre);
  // Example: a circle of mass 1 and radius 0.01 placed 100 m from the origin has inertia
  // 10000.00005, which a float stores as 10000. Less 1 * 100 * 100 that leaves 0, below the margin
  // of about 0.005, so the change is refused.
  return centred > 4.0f * b2_epsilon * inertia;
}

}  // namespace

namespace physics_box2d {

// Box2D's own assertion text, for the handler.
bool CheckMass(const b2Body* body, const MassChange& c) { return Check(MassStaysPositive(body, c), L"m_I > 0.0f"); }

}  // namespace physics_box2d

// Returns null when the world is in a step or the place or angle is not finite. Unusable or
// negative damping does not refuse the body; it becomes 0.
b2Body* Box2D_CreateBody(b2World* world, int32_t type, float x, float y, float angle, bool awake, float linearDamping,
                         float angularDamping, CInstance* instance) {
  if (!KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return nullptr;
  if (!KOVRA_PHYSICS_CHECK(b2IsValid(x) && b2IsValid(y) && b2IsValid(angle))) return nullptr;
  b2BodyDef def;
  def.type = static_cast<b2BodyType>(type);
  def.position.Set(x, y);
  def.angle = angle;
  def.awake = awake;
  def.linearDamping = Usable(linearDamping) && linearDamping >= 0.0f ? linearDamping : 0.0f;
  def.angularDamping = Usable(angularDamping) && angularDamping >= 0.0f ? angularDamping : 0.0f;
  // The only link from the body back to its instance; Box2D_SetTransform follows it to reach the
  // physics record.
  def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  b2Body* body = world->CreateBody(&def);
  // Creation and destruction both bump the version after changing the list, so a version read
  // earlier no longer matches. A refused call leaves it alone.
  ++g_BodyListVersion;
  return body;
}

// Box2D destroys the body's fixtures and joints along with it, so pointers to those are dead after
// this call too.
void Box2D_DestroyBody(b2World* world, b2Body* body) {
  if (world == nullptr || body == nullptr || !KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return;
  world->DestroyBody(body);
  ++g_BodyListVersion;
}

bool Box2D_BodyHasFixtures(const b2Body* body) { return body->GetFixtureList() != nullptr; }

// Does not wake the body; SetPosition and SetRotation do that themselves after calling it.
void Box2D_SetTransform(b2Body* body, float x, float y, float angle) {
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  if (!KOVRA_PHYSICS_CHECK(b2IsValid(x) && b2IsValid(y) && b2IsValid(angle))) return;
  body->SetTransform(b2Vec2(x, y), angle);
  // Outside a step only a placement moves a body: the next step starts here.
  CInstance* instance = InstanceOf(body);
  CPhysicsObject* o = instance != nullptr ? instance->i_physicsObject : nullptr;
  // The record may hold another body or none by now, and then its start position is not this
  // body's to change.
  if (o != nullptr && o->body == body) {
    o->startX = body->GetPosition().x;
    o->startY = body->GetPosition().y;
  }
}

// ---- body reads and control ----

float CPhysicsObject::PositionX() const { return body != nullptr ? body->GetPosition().x : 0.0f; }
// The reads answer zero or false when the instance has no body, so callers need no test of their
// own.
float CPhysicsObject::PositionY() const { return body != nullptr ? body->GetPosition().y : 0.0f; }
// Radians, whereas SetRotation takes degrees.
float CPhysicsObject::Angle() const { return body != nullptr ? body->GetAngle() : 0.0f; }
float CPhysicsObject::LinearVelocityX() const { return body != nullptr ? body->GetLinearVelocity().x : 0.0f; }
float CPhysicsObject::LinearVelocityY() const { return body != nullptr ? body->GetLinearVelocity().y : 0.0f; }
float CPhysicsObject::AngularVelocity() const { return body != nullptr ? body->GetAngularVelocity() : 0.0f; }
float CPhysicsObject::LinearDamping() const { return body != nullptr ? body->GetLinearDamping() : 0.0f; }
float CPhysicsObject::AngularDamping() const { return body != nullptr ? body->GetAngularDamping() : 0.0f; }
float CPhysicsObject::Mass() const { return body != nullptr ? body->GetMass() : 0.0f; }
// Box2D gives this about the body's origin, not about the centre of mass.
float CPhysicsObject::Inertia() const { return body != nullptr ? body->GetInertia() : 0.0f; }
float CPhysicsObject::WorldCentreX() const { return body != nullptr ? body->GetWorldCenter().x : 0.0f; }
float CPhysicsObject::WorldCentreY() const { return body != nullptr ? body->GetWorldCenter().y : 0.0f; }
// 0 is also the value of a static body, so the result alone does not tell a static body from a
// missing one.
int32_t CPhysicsObject::Type() const { return body != nullptr ? static_cast<int32_t>(body->GetType()) : 0; }
bool CPhysicsObject::IsAwake() const { return body != nullptr && body->IsAwake(); }
bool CPhysicsObject::IsBullet() const { return body != nullptr && body->IsBullet(); }
bool CPhysicsObject::IsFixedRotation() const { return body != nullptr && body->IsFixedRotation(); }
bool CPhysicsObject::IsActive() const { return body != nullptr && body->IsEnabled(); }

void CPhysicsObject::SetPosition(float x, float y) {
  if (body == nullptr) return;
  Box2D_SetTransform(body, x, y, body->GetAngle());
  body->SetAwake(true);
}

// Turns the body about its origin, keeping its position. 90 degrees becomes about 1.5708 radians.
void CPhysicsObject::SetRotation(float degrees) {
  if (body == nullptr) return;
  Box2D_SetTransform(body, body->GetPosition().x, body->GetPosition().y, degrees * kPiF / 180.0f);
  body->SetAwake(true);
}

// A static body cannot move, so a nonzero velocity first makes it kinematic. Zero velocity leaves
// it static.
void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(vx) && Usable(vy))) return;
  const float lengthSquared = vx * vx + vy * vy;
  if (lengthSquared > 0.0f && body->GetType() == b2_staticBody) SetType(PHYSICS_BODY_KINEMATIC);
  // Tested again because SetType refuses during a step, and the body is then still static.
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
  // Box2D itself wakes a body only for a nonzero velocity; this wakes it for zero as well.
  body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float w) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(w))) return;
  body->SetAngularVelocity(w);
  body->SetAwake(true);
}

void CPhysicsObject::SetLinearDamping(float d) {
  if (body != nullptr && KOVRA_PHYSICS_CHECK(Usable(d))) body->SetLinearDamping(d);
}
void CPhysicsObject::SetAngularDamping(float d) {
  if (body != nullptr && KOVRA_PHYSICS_CHECK(Usable(d))) body->SetAngularDamping(d);
}
void CPhysicsObject::SetBullet(bool on) {
  if (body != nullptr) body->SetBullet(on);
}
// Allowing rotation again brings the inertia back, so that direction can be refused; fixing it
// passes the mass check.
void CPhysicsObject::SetFixedRotation(bool on) {
  if (body == nullptr) return;
  MassChange change(body);
  change.fixedRotation = on;
  if (CheckMass(body, change)) body->SetFixedRotation(on);
}
// Enabling and disabling adds or removes the body's broad-phase proxies, which Box2D forbids
// during a step.
void CPhysicsObject::SetActive(bool on) {
  if (body != nullptr && KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) body->SetEnabled(on);
}
void CPhysicsObject::SetAwake(bool on) {
  if (body != nullptr) body->SetAwake(on);
}
// Takes 0 static, 1 kinematic or 2 dynamic. Becoming dynamic makes Box2D compute the mass from the
// fixtures, so that change is replayed first; the other two types carry no mass and pass.
void CPhysicsObject::SetType(int32_t type) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(type >= 0 && type <= 2)) return;
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  MassChange change(body);
  change.type = static_cast<b2BodyType>(type);
  if (!CheckMass(body, change)) return;
  body->SetType(static_cast<b2BodyType>(type));
}

// Inertia is about the body's origin and the centre is in the body's frame. The values last only
// until Box2D next resets the mass, as it does when a fixture is removed or the type changes.
void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(mass) && Usable(cx) && Usable(cy) && Usable(inertia))) return;
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  b2MassData data;
  data.mass = mass;
  data.center.Set(cx, cy);
  data.I = inertia;
  // Box2D asserts a positive inertia about the centre (taking a mass of 1
  // for a mass that is not positive).
  const float effective = mass > 0.0f ? mass : 1.0f;
  // With mass 2 and centre (1, 0), an inertia of 3 leaves 1 and passes, while 2 leaves 0 and is
  // refused.
  if (!KOVRA_PHYSICS_CHECK(body->GetType() != b2_dynamicBody || inertia <= 0.0f || body->IsFixedRotation() ||
                           inertia - effective * (cx * cx + cy * cy) > 0.0f))
    return;
  body->SetMassData(&data);
}

// Point and force are in world coordinates; a force off the centre of mass also adds torque.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(px) && Usable(py) && Usable(fx) && Usable(fy))) return;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
  // Box2D accumulates forces and torques until they are cleared, so the world notes that there are
  // some. Impulses change the velocity at once and need no note.
  if (world != nullptr) world->forcesApplied = true;
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(px) && Usable(py) && Usable(ix) && Usable(iy))) return;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  if (body == nullptr) return;
  // The point is rotated and moved, the force only rotated. For a body at (10, 0) turned 90
  // degrees, local point (1, 0) becomes (10, 1) and local force (1, 0) becomes (0, 1).
  const b2Vec2 p = body->GetWorldPoint(b2Vec2(px, py));
  const b2Vec2 f = body->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(p.x, p.y, f.x, f.y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr) return;
  const b2Vec2 p = body->GetWorldPoint(b2Vec2(px, py));
  const b2Vec2 i = body->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(p.x, p.y, i.x, i.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(torque))) return;
  body->ApplyTorque(torque, true);
  if (world != nullptr) world->forcesApplied = true;
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(impulse))) return;
  body->ApplyAngularImpulse(impulse, true);
}

// Returns false and leaves the value untouched for an index out of range, a removed fixture or one
// without pieces.
bool CPhysicsObject::FixtureMaterial(int32_t index, PhysicsMaterial which, float* value) const {
  if (index < 0 || static_cast<size_t>(index) >= fixtures.size() || fixtures[static_cast<size_t>(index)] == nullptr)
    return false;
  const PhysicsBoundFixture* bound = fixtures[static_cast<size_t>(index)];
  if (bound->pieces.empty()) return false;
  // The first piece can speak for all, since SetFixtureMaterial writes the same value to each.
  const b2Fixture* f = bound->pieces.front();
  switch (which) {
    case PhysicsMaterial::Friction: *value = f->GetFriction(); break;
    case PhysicsMaterial::Density: *value = f->GetDensity(); break;
    case PhysicsMaterial::Restitution: *value = f->GetRestitution(); break;
  }
  return true;
}

void CPhysicsObject::SetFixtureMaterial(int32_t index, PhysicsMaterial which, float value) {
  if (index < 0 || static_cast<size_t>(index) >= fixtures.size() || fixtures[static_cast<size_t>(index)] == nullptr)
    return;
  if (!KOVRA_PHYSICS_CHECK(Usable(value))) return;
  const std::vector<b2Fixture*>& pieces = fixtures[static_cast<size_t>(index)]->pieces;
  // A density change alters the mass, so it is tested for all pieces together before any is
  // touched; a refusal changes nothing.
  if (which == PhysicsMaterial::Density && body != nullptr) {
    if (!KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
    MassChange change(body);
    change.changed = &pieces;
    change.density = value;
    if (!CheckMass(body, change)) return;
  }
  // Every piece of a split polygon carries the binding's material.
  for (b2Fixture* f : pieces) {
    switch (which) {
      // Box2D keeps the mixed friction and restitution of contacts that already exist, so new
      // values show in later contacts.
      case PhysicsMaterial::Friction: f->SetFriction(value); break;
      case PhysicsMaterial::Density:
        if (!KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
        f->SetDensity(value);
        break;
      case PhysicsMaterial::Restitution: f->SetRestitution(value); break;
    }
  }
  // SetDensity alone leaves the body's mass as it was. One reset after the loop covers all pieces,
  // so no half-changed state is computed.
  if (which == PhysicsMaterial::Density && body != nullptr && !body->GetWorld()->IsLocked()) body->ResetMassData();
}

// Takes pixels and finds the nearest hit on this body's fixtures. The outputs are written only on
// a hit.
bool CPhysicsObject::RayCast(double* nx, double* ny, double* fraction, double x1, double y1, double x2, double y2,
                             double maxFraction) const {
  CPhysicsWorld* w = CurrentWorld();
  if (body == nullptr || w == nullptr) return false;
  const double s = w->pixelToMetreScale;
  b2RayCastInput input;
  // Only the points need scaling, as the fraction has no unit. At a scale of 0.1, a ray from (0,
  // 0) to (100, 0) runs 10 m; a hit at 4 m gives 0.4, which is pixel 40.
  input.p1.Set(static_cast<float>(x1 * s), static_cast<float>(y1 * s));
  input.p2.Set(static_cast<float>(x2 * s), static_cast<float>(y2 * s));
  input.maxFraction = static_cast<float>(maxFraction);
  if (!KOVRA_PHYSICS_CHECK(b2IsValid(input.p1.x) && b2IsValid(input.p1.y) && b2IsValid(input.p2.x) &&
                           b2IsValid(input.p2.y) && b2IsValid(input.maxFraction)))
    return false;
  if (b2DistanceSquared(input.p1, input.p2) <= 0.0f) return false;  // no direction to cast along
  if (!KOVRA_PHYSICS_CHECK(input.maxFraction >= 0.0f)) return false;
  double best = b2_maxFloat;
  bool hit = false;
  b2Vec2 normal(0, 0);
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    // Each edge of a chain is a child that must be cast against separately; the other shapes have
    // one child.
    const int32_t children = f->GetType() == b2Shape::e_chain ? f->GetShape()->GetChildCount() : 1;
    for (int32_t c = 0; c < children; ++c) {
      b2RayCastOutput out;
      // The strict comparison keeps the first of two equal hits, which is the one on the newer
      // fixture.
      if (f->RayCast(&out, input, c) && out.fraction < best) {
        best = out.fraction;
        normal = out.normal;
        hit = true;
      }
    }
  }
  if (hit) {
    *nx = normal.x;
    *ny = normal.y;
    *fraction = best;
  }
  return hit;
}

// The slot is set to null, not erased, so the indices of the other fixtures stay valid. Removing
// the same index twice returns false.
bool CPhysicsObject::RemoveFixture(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= fixtures.size() || fixtures[static_cast<size_t>(index)] == nullptr)
    return false;
  PhysicsBoundFixture* bound = fixtures[static_cast<size_t>(index)];
  const bool destroy = body != nullptr && !body->GetWorld()->IsLocked();
  if (destroy) {
    // The pieces go one by one, each resetting the mass: every state between
    // must keep it, or the fixture stays.
    MassChange change(body);
    change.removed = bound->pieces.data();
    // Tests each growing prefix in the order the destroy loop uses: for three pieces, the first
    // gone, then two, then all three. Changing one order means changing the other.
    for (size_t k = 1; k <= bound->pieces.size(); ++k) {
      change.removedCount = k;
      if (!CheckMass(body, change)) return false;
    }
  }
  // The current world and the record's own world can differ, so both drop the binding while its
  // pointer is still valid. This comes after the mass test, so a refusal forgets nothing.
  if (CPhysicsWorld* w = CurrentWorld()) w->ForgetFixture(bound);
  if (world != nullptr) world->ForgetFixture(bound);
  if (destroy)
    for (b2Fixture* f : bound->pieces) body->DestroyFixture(f);
  // Freed only after the pieces, because each names the binding in its user data and Box2D reports
  // the end of a fixture's contacts while destroying it.
  delete bound;
  fixtures[static_cast<size_t>(index)] = nullptr;
  return true;
}
