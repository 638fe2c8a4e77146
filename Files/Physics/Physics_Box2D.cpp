// The adapter's worlds and fixtures: the Box2D world with its listeners and
// filter, the step, the body list, fixtures made from definitions (hulls
// fanned into pieces), and particles moved against the fixtures.
#include "Files/Physics/Physics_Box2D.h"

#include <algorithm>
#include <cmath>

#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/Physics_Box2DInternal.h"
#include "Files/Physics/Physics_Particles.h"
#include "Files/Physics/PhysicsWorld_Class.h"

using namespace physics_box2d;

namespace {

// The library's polygons hold 8 vertices: larger hulls are fanned.
constexpr int32_t kPieceVertices = b2_maxPolygonVertices;

// Box2D's own rule, on the 32-bit bits the bound fixtures keep.
class ContactFilter final : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const PhysicsBoundFixture* fa = BoundOf(a);
    const PhysicsBoundFixture* fb = BoundOf(b);
    if (fa == nullptr || fb == nullptr) return true;
    if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
    return (fa->categoryBits & fb->maskBits) != 0 && (fb->categoryBits & fa->maskBits) != 0;
  }
};

class ContactListener final : public b2ContactListener {
 public:
  explicit ContactListener(CPhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) Record(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { Record(contact); }

 private:
  void Record(b2Contact* contact) {
    PhysicsBoundFixture* a = BoundOf(contact->GetFixtureA());
    PhysicsBoundFixture* b = BoundOf(contact->GetFixtureB());
    // Pairs no collision event names are not kept: the dispatch would run
    // nothing for them.
    if (a == nullptr || b == nullptr ||
        !PhysicsContact_Wanted(InstanceOf(contact->GetFixtureA()->GetBody()),
                               InstanceOf(contact->GetFixtureB()->GetBody())))
      return;
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    PhysicsWorldManifold m;
    m.pointCount = contact->GetManifold()->pointCount;
    m.normalX = wm.normal.x;
    m.normalY = wm.normal.y;
    for (int32_t k = 0; k < m.pointCount && k < 2; ++k) {
      m.pointsX[k] = wm.points[k].x;
      m.pointsY[k] = wm.points[k].y;
    }
    world_->contacts.AddContact(a, b, m);
  }
  CPhysicsWorld* world_;
};

PhysicsStepRecorder s_StepRecorder = nullptr;

// Convex hull, anticlockwise in Box2D's frame (as b2PolygonShape::Set makes
// it), of up to 32 points; 0 when the points span no area.
int32_t Hull(const b2Vec2* in, int32_t n, b2Vec2* out) {
  b2Vec2 ps[kPhysicsPolygonPoints];
  int32_t count = 0;
  for (int32_t i = 0; i < n && i < kPhysicsPolygonPoints; ++i) {
    bool unique = true;
    for (int32_t j = 0; j < count; ++j)
      if (b2DistanceSquared(in[i], ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) unique = false;
    if (unique) ps[count++] = in[i];
  }
  if (count < 3) return 0;
  int32_t i0 = 0;
  for (int32_t i = 1; i < count; ++i)
    if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
  int32_t hull[kPhysicsPolygonPoints];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    if (m == kPhysicsPolygonPoints) return 0;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < count; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  for (int32_t k = 0; k < m; ++k) out[k] = ps[hull[k]];
  return m;
}

float Area(const b2Vec2* v, int32_t n) {
  float a = 0.0f;
  for (int32_t k = 0; k < n; ++k) a += b2Cross(v[k], v[(k + 1) % n]);
  return 0.5f * a;
}

bool PieceUsable(const b2Vec2* v, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (!Usable(v[k].x) || !Usable(v[k].y)) return false;
  return n >= 3 && Area(v, n) > b2_linearSlop * b2_linearSlop;
}

b2Fixture* MakePiece(b2Body* body, b2FixtureDef def, const b2Shape* shape, PhysicsBoundFixture* bound) {
  MassChange change(body);
  change.added = shape;
  change.addedDensity = def.density;
  if (def.density > 0.0f && !CheckMass(body, change)) return nullptr;
  def.shape = shape;
  def.userData.pointer = reinterpret_cast<uintptr_t>(bound);
  b2Fixture* made = body->CreateFixture(&def);
  if (made != nullptr) bound->pieces.push_back(made);
  return made;
}

b2Body* BodyOf(const CPhysicsObject* o) { return o != nullptr ? o->body : nullptr; }

// A joint Box2D drops with its body leaves its record without one.
class DestructionListener final : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override {
    if (CPhysicsJoint* record = CPhysicsJoint::FindByJoint(joint)) record->joint = nullptr;
  }
  void SayGoodbye(b2Fixture*) override {}
};

}  // namespace

namespace {

// A body of the list with the instance and record holding it.
struct HeldBody {
  b2Body* body;
  CInstance* instance;
  CPhysicsObject* object;
};

}  // namespace

struct PhysicsBox2DHooks {
  ContactListener listener;
  ContactFilter filter;
  DebugDraw draw;
  DestructionListener destruction;
  // The held bodies in list order, as of body-list version `heldVersion`.
  std::vector<HeldBody> held;
  uint64_t heldVersion = 0;
  explicit PhysicsBox2DHooks(CPhysicsWorld* w) : listener(w), draw(w) {}
};

uint64_t physics_box2d::g_BodyListVersion = 1;

DebugDraw& physics_box2d::DebugDrawOf(PhysicsBox2DHooks* hooks) { return hooks->draw; }

// ---- worlds ----

void Box2D_NewWorld(CPhysicsWorld* world, float gx, float gy) {
  world->world = new b2World(b2Vec2(gx, gy));
  world->hooks = new PhysicsBox2DHooks(world);
  world->world->SetContactListener(&world->hooks->listener);
  world->world->SetContactFilter(&world->hooks->filter);
  world->world->SetDebugDraw(&world->hooks->draw);
  world->world->SetDestructionListener(&world->hooks->destruction);
  // Forces last the whole frame, over all its sub-steps.
  world->world->SetAutoClearForces(false);
}

void Box2D_FreeWorld(CPhysicsWorld* world) {
  if (world->world != nullptr) {
    world->world->SetContactListener(nullptr);
    world->world->SetDestructionListener(nullptr);
    delete world->world;
    world->world = nullptr;
  }
  delete world->hooks;
  world->hooks = nullptr;
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  if (world == nullptr || !KOVRA_PHYSICS_CHECK(Usable(gx) && Usable(gy))) return;
  world->SetGravity(b2Vec2(gx, gy));
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

float CPhysicsWorld::GravityX() const { return world != nullptr ? world->GetGravity().x : 0.0f; }
float CPhysicsWorld::GravityY() const { return world != nullptr ? world->GetGravity().y : 0.0f; }
bool CPhysicsWorld::IsLocked() const { return world != nullptr && world->IsLocked(); }

void Box2D_SetStepRecorder(PhysicsStepRecorder recorder) { s_StepRecorder = recorder; }

void Box2D_Step(b2World* world, float h, int32_t vi, int32_t pi) {
  if (s_StepRecorder != nullptr) s_StepRecorder(h, vi, pi);
  if (!KOVRA_PHYSICS_CHECK(Usable(h) && h >= 0.0f) || !KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return;
  PhysicsContact_SyncPairs();
  world->Step(h, vi, pi);
}

b2Body* Box2D_FirstBody(b2World* world) { return world != nullptr ? world->GetBodyList() : nullptr; }
b2Body* Box2D_NextBody(b2Body* body) { return body->GetNext(); }
CInstance* Box2D_BodyInstance(const b2Body* body) { return InstanceOf(body); }

namespace {

// The step's walks go through a flat copy of the body list: following the
// list, each body's next pointer and user data are loads that wait on the
// one before (most of the walks' time with many sleeping bodies). The copy
// is made again after any body was made or destroyed; each entry is checked
// again as it is used, as the list walk would check it.
const std::vector<HeldBody>& HeldBodies(CPhysicsWorld* w) {
  PhysicsBox2DHooks* h = w->hooks;
  if (h->heldVersion != g_BodyListVersion) {
    h->held.clear();
    for (b2Body* b = w->world->GetBodyList(); b != nullptr; b = b->GetNext()) {
      CInstance* instance = InstanceOf(b);
      CPhysicsObject* o = instance != nullptr ? instance->i_physicsObject : nullptr;
      if (o != nullptr && o->body == b) h->held.push_back({b, instance, o});
    }
    h->heldVersion = g_BodyListVersion;
  }
  return h->held;
}

inline bool StillHeld(const HeldBody& e) { return e.instance->i_physicsObject == e.object && e.object->body == e.body; }

}  // namespace

void Box2D_PrepareBodies(CPhysicsWorld* w) {
  if (w->world == nullptr) return;
  const std::vector<HeldBody>& held = HeldBodies(w);
  const HeldBody* entries = held.data();
  // Only the instance is read: a record and body of the copy stay together
  // until one of them goes, which makes the copy again. A destroyed body
  // leaves each later entry as it was: it takes only its own joints along.
  for (size_t k = 0, n = held.size(); k < n; ++k) {
    const HeldBody e = entries[k];
    if (e.instance->i_physicsObject != e.object || (e.instance->i_flags & INSTANCE_DESTROYED) == 0) continue;
    PhysicsObject_Destroy(e.object);
    PhysicsObject_Free(e.object);
    e.instance->i_physicsObject = nullptr;
  }
}

void Box2D_WriteBackBodies(CPhysicsWorld* w) {
  if (w->world == nullptr) return;
  const float scale = w->pixelToMetreScale;
  const std::vector<HeldBody>& held = HeldBodies(w);
  const HeldBody* entries = held.data();
  for (size_t k = 0, n = held.size(); k < n; ++k) {
    const HeldBody e = entries[k];
    if (!StillHeld(e)) continue;
    CInstance* instance = e.instance;
    const b2Vec2& p = e.body->GetPosition();
    const float a = e.body->GetAngle();
    float ox = e.object->offsetX, oy = e.object->offsetY;
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(a), s = std::sin(a);
      const float rx = c * ox - s * oy, ry = s * ox + c * oy;
      ox = rx;
      oy = ry;
    }
    e.object->previousX = e.object->startX;
    e.object->previousY = e.object->startY;
    e.object->startX = p.x;
    e.object->startY = p.y;
    instance->i_x = p.x / scale + ox;
    instance->i_y = p.y / scale + oy;
    // The setter does nothing for an unchanged angle: a sleeping body skips the call.
    const float degrees = -a * 180.0f / kPiF;
    if (!(degrees == instance->i_imageangle)) instance->SetImageAngle(degrees);
    instance->i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(instance);
  }
}

void Box2D_ClearForces(b2World* world) { world->ClearForces(); }
int32_t Box2D_BodyCount(b2World* world) { return world != nullptr ? world->GetBodyCount() : 0; }

// ---- fixtures ----

bool Box2D_AttachFixture(b2Body* body, const CPhysicsFixture& d, float ox, float oy, PhysicsBoundFixture* bound) {
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return false;
  if (!KOVRA_PHYSICS_CHECK(Usable(ox) && Usable(oy))) return false;
  b2FixtureDef def;
  if (!KOVRA_PHYSICS_CHECK(Usable(d.friction) && Usable(d.restitution) && Usable(d.density))) return false;
  def.friction = d.friction;
  def.restitution = d.restitution;
  def.density = Usable(d.density) && d.density >= 0.0f ? d.density : 0.0f;
  def.isSensor = d.sensor;
  // The filter is ours (32-bit, in the bound fixture): Box2D's lets all pass.
  def.filter.categoryBits = 0xFFFF;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
  const b2Vec2 offset(ox, oy);
  auto points = [&](const std::vector<float>& list) {
    std::vector<b2Vec2> v;
    for (size_t k = 0; k + 1 < list.size(); k += 2) v.emplace_back(list[k] + ox, list[k + 1] + oy);
    return v;
  };
  switch (d.shape) {
    case PhysicsShapeKind::Circle: {
      if (!KOVRA_PHYSICS_CHECK(Usable(d.radius) && d.radius > 0.0f)) return false;
      b2CircleShape shape;
      shape.m_radius = d.radius;
      shape.m_p = offset;
      MakePiece(body, def, &shape, bound);
      break;
    }
    case PhysicsShapeKind::Edge: {
      const std::vector<b2Vec2> v = points(d.points);
      if (!KOVRA_PHYSICS_CHECK(v.size() == 2 && Usable(v[0].x) && Usable(v[0].y) && Usable(v[1].x) && Usable(v[1].y)))
        return false;
      b2EdgeShape shape;
      shape.SetTwoSided(v[0], v[1]);
      MakePiece(body, def, &shape, bound);
      break;
    }
    case PhysicsShapeKind::Polygon: {
      const std::vector<b2Vec2> v = points(d.polygon);
      b2Vec2 hull[kPhysicsPolygonPoints];
      const int32_t h = Hull(v.data(), static_cast<int32_t>(v.size()), hull);
      if (!KOVRA_PHYSICS_CHECK(h >= 3 && PieceUsable(hull, h))) return false;
      // Fans from vertex 0, each of at most 8 vertices sharing an edge with the next.
      for (int32_t start = 1; start + 1 < h; start += kPieceVertices - 2) {
        b2Vec2 piece[kPieceVertices];
        int32_t n = 0;
        piece[n++] = hull[0];
        for (int32_t k = start; k < h && n < kPieceVertices; ++k) piece[n++] = hull[k];
        if (!PieceUsable(piece, n)) continue;
        b2PolygonShape shape;
        shape.Set(piece, n);
        if (MakePiece(body, def, &shape, bound) == nullptr) {
          // All or nothing: the pieces made go again, newest first, so each
          // mass reset meets a state the body already had.
          for (auto made = bound->pieces.rbegin(); made != bound->pieces.rend(); ++made) body->DestroyFixture(*made);
          bound->pieces.clear();
          return false;
        }
      }
      break;
    }
    case PhysicsShapeKind::Chain: {
      const std::vector<b2Vec2> v = points(d.points);
      const int32_t n = static_cast<int32_t>(v.size());
      bool spaced = n >= (d.chainLoop ? 3 : 2);
      for (int32_t k = 0; spaced && k < n; ++k) {
        if (!Usable(v[k].x) || !Usable(v[k].y)) spaced = false;
        if (k > 0 && b2DistanceSquared(v[k - 1], v[k]) <= b2_linearSlop * b2_linearSlop) spaced = false;
      }
      if (d.chainLoop && spaced && b2DistanceSquared(v[0], v[n - 1]) <= b2_linearSlop * b2_linearSlop) spaced = false;
      if (!KOVRA_PHYSICS_CHECK(spaced)) return false;
      b2ChainShape shape;
      if (d.chainLoop) {
        shape.CreateLoop(v.data(), n);
      } else {
        shape.CreateChain(v.data(), n, v[0] + (v[0] - v[1]), v[n - 1] + (v[n - 1] - v[n - 2]));
      }
      MakePiece(body, def, &shape, bound);
      break;
    }
    case PhysicsShapeKind::None: return false;
  }
  return !bound->pieces.empty();
}

void Box2D_DestroyFixture(b2Body* body, b2Fixture* fixture) {
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  MassChange change(body);
  change.removed = &fixture;
  change.removedCount = 1;
  if (!CheckMass(body, change)) return;
  body->DestroyFixture(fixture);
}

void Box2D_Refilter(PhysicsBoundFixture* bound) {
  // Box2D's bits stay open; touching the filter flags the contacts for the filter again.
  for (b2Fixture* f : bound->pieces) f->Refilter();
}

bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) {
  if (a == nullptr || b == nullptr || a->i_physicsObject == nullptr || b->i_physicsObject == nullptr) return false;
  b2Body* ba = BodyOf(a->i_physicsObject);
  b2Body* bb = BodyOf(b->i_physicsObject);
  if (ba == nullptr || bb == nullptr || !KOVRA_PHYSICS_CHECK(b2IsValid(x) && b2IsValid(y) && b2IsValid(angle)))
    return false;
  const b2Transform xa(b2Vec2(x, y), b2Rot(angle));
  for (b2Fixture* fa = ba->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
    for (b2Fixture* fb = bb->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xa, bb->GetTransform())) return true;
  return false;
}

std::vector<PhysicsFixtureView> PhysicsObject_Fixtures(const CInstance* instance) {
  std::vector<PhysicsFixtureView> out;
  if (instance == nullptr || instance->i_physicsObject == nullptr) return out;
  const b2Body* body = instance->i_physicsObject->body;
  if (body == nullptr) return out;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    PhysicsFixtureView view{};
    const b2Shape* shape = f->GetShape();
    view.kind = static_cast<int32_t>(shape->GetType());
    view.radius = shape->m_radius;
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      view.centreX = c->m_p.x;
      view.centreY = c->m_p.y;
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      for (int32_t k = 0; k < p->m_count; ++k) {
        view.vertices.push_back(p->m_vertices[k].x);
        view.vertices.push_back(p->m_vertices[k].y);
      }
    } else if (shape->GetType() == b2Shape::e_edge) {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      view.vertices = {e->m_vertex1.x, e->m_vertex1.y, e->m_vertex2.x, e->m_vertex2.y};
    } else if (shape->GetType() == b2Shape::e_chain) {
      const auto* c = static_cast<const b2ChainShape*>(shape);
      for (int32_t k = 0; k < c->m_count; ++k) {
        view.vertices.push_back(c->m_vertices[k].x);
        view.vertices.push_back(c->m_vertices[k].y);
      }
    }
    view.friction = f->GetFriction();
    view.restitution = f->GetRestitution();
    view.density = f->GetDensity();
    view.sensor = f->IsSensor();
    view.bound = BoundOf(f);
    out.insert(out.begin(), view);  // Box2D lists the newest first
  }
  return out;
}

// ---- particles against fixtures ----

namespace {

// How far off a surface a stopped or pushed-out particle is put.
constexpr float kParticleSkin = 0.005f;

class FixtureCollector final : public b2QueryCallback {
 public:
  explicit FixtureCollector(std::vector<b2Fixture*>* out) : out_(out) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) out_->push_back(fixture);
    return true;
  }

 private:
  std::vector<b2Fixture*>* out_;
};

// The nearest hit of the segment on the fixtures, as a fraction and normal.
bool FirstHit(const std::vector<b2Fixture*>& fixtures, const b2Vec2& p0, const b2Vec2& p1, float* fraction,
              b2Vec2* normal, float* restitution) {
  b2RayCastInput in;
  in.p1 = p0;
  in.p2 = p1;
  in.maxFraction = 1.0f;
  bool hit = false;
  for (b2Fixture* f : fixtures) {
    const int32_t children = f->GetShape()->GetChildCount();
    for (int32_t c = 0; c < children; ++c) {
      b2RayCastOutput out;
      if (!f->RayCast(&out, in, c)) continue;
      in.maxFraction = out.fraction;
      *fraction = out.fraction;
      *normal = out.normal;
      *restitution = f->GetRestitution();
      hit = true;
    }
  }
  return hit;
}

// A point inside a circle or polygon fixture goes to its nearest side; the
// outward normal comes back.
bool PushOut(b2Fixture* f, b2Vec2* p, b2Vec2* normal) {
  const b2Transform& xf = f->GetBody()->GetTransform();
  const b2Shape* shape = f->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const b2Vec2 centre = b2Mul(xf, circle->m_p);
    b2Vec2 d = *p - centre;
    if (d.LengthSquared() > circle->m_radius * circle->m_radius) return false;
    const float len = d.Length();
    d = len > 1.0e-9f ? (1.0f / len) * d : b2Vec2(0.0f, -1.0f);
    *p = centre + (circle->m_radius + kParticleSkin) * d;
    *normal = d;
    return true;
  }
  if (shape->GetType() != b2Shape::e_polygon) return false;
  const auto* poly = static_cast<const b2PolygonShape*>(shape);
  const b2Vec2 local = b2MulT(xf, *p);
  int32_t best = -1;
  float separation = -b2_maxFloat;
  for (int32_t i = 0; i < poly->m_count; ++i) {
    const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
    if (s > 0.0f) return false;
    if (s > separation) separation = s, best = i;
  }
  if (best < 0) return false;
  const b2Vec2 moved = local + (kParticleSkin - separation) * poly->m_normals[best];
  *p = b2Mul(xf, moved);
  *normal = b2Mul(xf.q, poly->m_normals[best]);
  return true;
}

// Takes the normal part out of the velocity (bounced by the restitution)
// when it runs into the surface.
void Reflect(b2Vec2* v, const b2Vec2& n, float restitution) {
  const float vn = b2Dot(*v, n);
  if (vn < 0.0f) *v -= (1.0f + std::max(0.0f, std::min(restitution, 1.0f))) * vn * n;
}

}  // namespace

void Box2D_MoveParticles(b2World* world, float h, int32_t count, ParticleVec* positions, ParticleVec* velocities,
                         const uint32_t* flags) {
  std::vector<b2Fixture*> fixtures;
  FixtureCollector collect(&fixtures);
  for (int32_t i = 0; i < count; ++i) {
    if ((flags[i] & PARTICLE_WALL) != 0) continue;
    const b2Vec2 p0(positions[i].x, positions[i].y);
    b2Vec2 v(velocities[i].x, velocities[i].y);
    b2Vec2 p1 = p0 + h * v;
    if (world == nullptr || !Usable(p0.x) || !Usable(p0.y) || !Usable(p1.x) || !Usable(p1.y)) {
      positions[i] = {p1.x, p1.y};
      continue;
    }
    fixtures.clear();
    b2AABB box;
    box.lowerBound = b2Min(p0, p1) - b2Vec2(kParticleSkin, kParticleSkin);
    box.upperBound = b2Max(p0, p1) + b2Vec2(kParticleSkin, kParticleSkin);
    world->QueryAABB(&collect, box);
    if (!fixtures.empty()) {
      float fraction = 1.0f, restitution = 0.0f;
      b2Vec2 n;
      if (FirstHit(fixtures, p0, p1, &fraction, &n, &restitution)) {
        p1 = p0 + fraction * (p1 - p0) + kParticleSkin * n;
        Reflect(&v, n, restitution);
        // Near a corner the step back out may cross another side: stay.
        float again = 1.0f, r2 = 0.0f;
        b2Vec2 n2;
        if (FirstHit(fixtures, p0, p1, &again, &n2, &r2)) p1 = p0;
      }
      // Moved bodies may have come over the particle.
      for (b2Fixture* f : fixtures) {
        b2Vec2 out;
        if (PushOut(f, &p1, &out)) Reflect(&v, out, f->GetRestitution());
      }
    }
    positions[i] = {p1.x, p1.y};
    velocities[i] = {v.x, v.y};
  }
}
