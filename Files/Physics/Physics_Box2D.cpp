#include "Files/Physics/Physics_Box2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/Physics_Particles.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"

namespace {

constexpr float kPi = 3.1415927f;
// The library's polygons hold 8 vertices: larger hulls are fanned.
constexpr int32_t kPieceVertices = b2_maxPolygonVertices;

bool Check(bool condition, const wchar_t* expression) {
  if (!condition && g_PhysicsAssertHandler != nullptr) g_PhysicsAssertHandler(false, expression);
  return condition;
}
#define KOVRA_PHYSICS_CHECK(condition) Check((condition), L## #condition)

// Finite and small enough that the solver's squares and sums stay finite:
// a NaN that reached a body would stop Box2D at its next bounding box.
bool Usable(float v) { return std::isfinite(v) && std::fabs(v) < 1e18f; }

PhysicsBoundFixture* BoundOf(const b2Fixture* f) {
  return reinterpret_cast<PhysicsBoundFixture*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

CPhysicsWorld* CurrentWorld() {
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}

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
        !PhysicsContact_Wanted(Box2D_BodyInstance(contact->GetFixtureA()->GetBody()),
                               Box2D_BodyInstance(contact->GetFixtureB()->GetBody())))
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

// Draws through the primitives in room units, restoring the draw colour.
class DebugDraw final : public b2Draw {
 public:
  explicit DebugDraw(CPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    for (int32 k = 0; k < n; ++k) {
      const b2Vec2& p = v[k];
      const b2Vec2& q = v[(k + 1) % n];
      GR_Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
    }
  }
  void DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    for (int32 k = 1; k + 1 < n; ++k)
      GR_Draw_Triangle(false, v[0].x * f, v[0].y * f, v[k].x * f, v[k].y * f, v[k + 1].x * f, v[k + 1].y * f);
  }
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    GR_Draw_Ellipse(g_DrawColour, g_DrawColour, true, (centre.x - radius) * f, (centre.y - radius) * f,
                    (centre.x + radius) * f, (centre.y + radius) * f);
  }
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    GR_Draw_Ellipse(g_DrawColour, g_DrawColour, false, (centre.x - radius) * f, (centre.y - radius) * f,
                    (centre.x + radius) * f, (centre.y + radius) * f);
  }
  void DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    GR_Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
  }
  void DrawTransform(const b2Transform& xf) override {
    const float f = Factor();
    const b2Vec2 p = xf.p;
    const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
    DrawSegment(p, px, b2Color(1, 0, 0));
    DrawSegment(p, py, b2Color(0, 0, 1));
    (void)f;
  }
  void DrawPoint(const b2Vec2& p, float, const b2Color& c) override {
    Colour scope(c);
    const float f = Factor();
    GR_Draw_Point(p.x * f, p.y * f);
  }

 private:
  // The colour as the engine packs it while one routine draws.
  struct Colour {
    uint32_t saved;
    explicit Colour(const b2Color& c) : saved(g_DrawColour) {
      auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 256.0f)) & 0xFF; };
      GR_SetDrawColour(channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16);
    }
    ~Colour() { GR_SetDrawColour(saved & 0xFFFFFF); }
  };
  float Factor() const { return 1.0f / world_->pixelToMetreScale; }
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

bool Among(const b2Fixture* f, const b2Fixture* const* list, size_t count) {
  return std::find(list, list + count, f) != list + count;
}

// b2Body::ResetMassData replayed in its own order and float steps: whether
// the inertia about the centre of mass stays positive, which the library
// asserts. Cancellation breaks it for a small fixture far from its body's
// origin (the inertia about the origin less the mass times the centre's
// squared distance); a margin of a few rounding steps is refused too.
bool MassStaysPositive(const b2Body* body, const MassChange& c) {
  if (c.type != b2_dynamicBody || c.fixedRotation) return true;
  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  auto add = [&](const b2Shape* shape, float density) {
    if (density == 0.0f) return;
    b2MassData m;
    shape->ComputeMass(&m, density);
    mass += m.mass;
    centre += m.mass * m.center;
    inertia += m.I;
  };
  if (c.added != nullptr) add(c.added, c.addedDensity);
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (Among(f, c.removed, c.removedCount)) continue;
    const bool changed = c.changed != nullptr && Among(f, c.changed->data(), c.changed->size());
    add(f->GetShape(), changed ? c.density : f->GetDensity());
  }
  if (mass > 0.0f) centre *= 1.0f / mass;
  if (!(inertia > 0.0f)) return true;
  const float centred = inertia - mass * b2Dot(centre, centre);
  return centred > 4.0f * b2_epsilon * inertia;
}

// Box2D's own assertion text, for the handler.
bool CheckMass(const b2Body* body, const MassChange& c) { return Check(MassStaysPositive(body, c), L"m_I > 0.0f"); }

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

}  // namespace

namespace {

// A joint Box2D drops with its body leaves its record without one.
class DestructionListener final : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override {
    if (CPhysicsJoint* record = CPhysicsJoint::FindByJoint(joint)) record->joint = nullptr;
  }
  void SayGoodbye(b2Fixture*) override {}
};

}  // namespace

struct PhysicsBox2DHooks {
  ContactListener listener;
  ContactFilter filter;
  DebugDraw draw;
  DestructionListener destruction;
  explicit PhysicsBox2DHooks(CPhysicsWorld* w) : listener(w), draw(w) {}
};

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
CInstance* Box2D_BodyInstance(const b2Body* body) {
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
void Box2D_VisitInstanceBodies(b2World* world, PhysicsBodyVisitor visit, void* context) {
  if (world == nullptr) return;
  for (b2Body* b = world->GetBodyList(); b != nullptr;) {
    b2Body* next = b->GetNext();
    auto* instance = reinterpret_cast<CInstance*>(b->GetUserData().pointer);
    CPhysicsObject* o = instance != nullptr ? instance->i_physicsObject : nullptr;
    if (o != nullptr && o->body == b) {
      const b2Vec2& p = b->GetPosition();
      visit(context, instance, o, p.x, p.y, b->GetAngle());
    }
    b = next;
  }
}

void Box2D_ClearForces(b2World* world) { world->ClearForces(); }
int32_t Box2D_BodyCount(b2World* world) { return world != nullptr ? world->GetBodyCount() : 0; }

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
  def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  return world->CreateBody(&def);
}

void Box2D_DestroyBody(b2World* world, b2Body* body) {
  if (world == nullptr || body == nullptr || !KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return;
  world->DestroyBody(body);
}

bool Box2D_BodyHasFixtures(const b2Body* body) { return body->GetFixtureList() != nullptr; }

void Box2D_SetTransform(b2Body* body, float x, float y, float angle) {
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  if (!KOVRA_PHYSICS_CHECK(b2IsValid(x) && b2IsValid(y) && b2IsValid(angle))) return;
  body->SetTransform(b2Vec2(x, y), angle);
}

std::vector<b2Joint*> Box2D_BodyJoints(b2Body* body) {
  std::vector<b2Joint*> out;
  for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) out.push_back(e->joint);
  return out;
}

std::vector<b2Joint*> Box2D_WorldJoints(b2World* world) {
  std::vector<b2Joint*> out;
  for (b2Joint* j = world->GetJointList(); j != nullptr; j = j->GetNext()) out.push_back(j);
  return out;
}

bool Box2D_GearUses(const b2Joint* gear, const b2Joint* joint) {
  if (gear->GetType() != e_gearJoint) return false;
  const auto* g = static_cast<const b2GearJoint*>(gear);
  return const_cast<b2GearJoint*>(g)->GetJoint1() == joint || const_cast<b2GearJoint*>(g)->GetJoint2() == joint;
}

void Box2D_DestroyJoint(b2World* world, b2Joint* joint) {
  if (!KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return;
  world->DestroyJoint(joint);
}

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

// ---- body reads and control ----

float CPhysicsObject::PositionX() const { return body != nullptr ? body->GetPosition().x : 0.0f; }
float CPhysicsObject::PositionY() const { return body != nullptr ? body->GetPosition().y : 0.0f; }
float CPhysicsObject::Angle() const { return body != nullptr ? body->GetAngle() : 0.0f; }
float CPhysicsObject::LinearVelocityX() const { return body != nullptr ? body->GetLinearVelocity().x : 0.0f; }
float CPhysicsObject::LinearVelocityY() const { return body != nullptr ? body->GetLinearVelocity().y : 0.0f; }
float CPhysicsObject::AngularVelocity() const { return body != nullptr ? body->GetAngularVelocity() : 0.0f; }
float CPhysicsObject::LinearDamping() const { return body != nullptr ? body->GetLinearDamping() : 0.0f; }
float CPhysicsObject::AngularDamping() const { return body != nullptr ? body->GetAngularDamping() : 0.0f; }
float CPhysicsObject::Mass() const { return body != nullptr ? body->GetMass() : 0.0f; }
float CPhysicsObject::Inertia() const { return body != nullptr ? body->GetInertia() : 0.0f; }
float CPhysicsObject::WorldCentreX() const { return body != nullptr ? body->GetWorldCenter().x : 0.0f; }
float CPhysicsObject::WorldCentreY() const { return body != nullptr ? body->GetWorldCenter().y : 0.0f; }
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

void CPhysicsObject::SetRotation(float degrees) {
  if (body == nullptr) return;
  Box2D_SetTransform(body, body->GetPosition().x, body->GetPosition().y, degrees * kPi / 180.0f);
  body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(vx) && Usable(vy))) return;
  const float lengthSquared = vx * vx + vy * vy;
  if (lengthSquared > 0.0f && body->GetType() == b2_staticBody) SetType(PHYSICS_BODY_KINEMATIC);
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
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
void CPhysicsObject::SetFixedRotation(bool on) {
  if (body == nullptr) return;
  MassChange change(body);
  change.fixedRotation = on;
  if (CheckMass(body, change)) body->SetFixedRotation(on);
}
void CPhysicsObject::SetActive(bool on) {
  if (body != nullptr && KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) body->SetEnabled(on);
}
void CPhysicsObject::SetAwake(bool on) {
  if (body != nullptr) body->SetAwake(on);
}
void CPhysicsObject::SetType(int32_t type) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(type >= 0 && type <= 2)) return;
  if (!KOVRA_PHYSICS_CHECK(body->GetWorld()->IsLocked() == false)) return;
  MassChange change(body);
  change.type = static_cast<b2BodyType>(type);
  if (!CheckMass(body, change)) return;
  body->SetType(static_cast<b2BodyType>(type));
}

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
  if (!KOVRA_PHYSICS_CHECK(body->GetType() != b2_dynamicBody || inertia <= 0.0f || body->IsFixedRotation() ||
                           inertia - effective * (cx * cx + cy * cy) > 0.0f))
    return;
  body->SetMassData(&data);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(px) && Usable(py) && Usable(fx) && Usable(fy))) return;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(px) && Usable(py) && Usable(ix) && Usable(iy))) return;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  if (body == nullptr) return;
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
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body == nullptr || !KOVRA_PHYSICS_CHECK(Usable(impulse))) return;
  body->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::FixtureMaterial(int32_t index, PhysicsMaterial which, float* value) const {
  if (index < 0 || static_cast<size_t>(index) >= fixtures.size() || fixtures[static_cast<size_t>(index)] == nullptr)
    return false;
  const PhysicsBoundFixture* bound = fixtures[static_cast<size_t>(index)];
  if (bound->pieces.empty()) return false;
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
      case PhysicsMaterial::Friction: f->SetFriction(value); break;
      case PhysicsMaterial::Density:
        if (!KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
        f->SetDensity(value);
        break;
      case PhysicsMaterial::Restitution: f->SetRestitution(value); break;
    }
  }
  if (which == PhysicsMaterial::Density && body != nullptr && !body->GetWorld()->IsLocked()) body->ResetMassData();
}

bool CPhysicsObject::RayCast(double* nx, double* ny, double* fraction, double x1, double y1, double x2, double y2,
                             double maxFraction) const {
  CPhysicsWorld* w = CurrentWorld();
  if (body == nullptr || w == nullptr) return false;
  const double s = w->pixelToMetreScale;
  b2RayCastInput input;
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
    const int32_t children = f->GetType() == b2Shape::e_chain ? f->GetShape()->GetChildCount() : 1;
    for (int32_t c = 0; c < children; ++c) {
      b2RayCastOutput out;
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
    for (size_t k = 1; k <= bound->pieces.size(); ++k) {
      change.removedCount = k;
      if (!CheckMass(body, change)) return false;
    }
  }
  if (CPhysicsWorld* w = CurrentWorld()) w->ForgetFixture(bound);
  if (world != nullptr) world->ForgetFixture(bound);
  if (destroy)
    for (b2Fixture* f : bound->pieces) body->DestroyFixture(f);
  delete bound;
  fixtures[static_cast<size_t>(index)] = nullptr;
  return true;
}

// ---- debug drawing ----

void CPhysicsObject::DrawDebug(float factor) const {
  if (body == nullptr) return;
  DrawDebugShapes(factor);
  DrawDebugJoints(factor);
}

void CPhysicsObject::DrawDebugShapes(float f) const {
  if (body == nullptr) return;
  const b2Transform& xf = body->GetTransform();
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 centre = b2Mul(xf, c->m_p);
      const float r = c->m_radius;
      GR_Draw_Ellipse(g_DrawColour, g_DrawColour, true, (centre.x - r) * f, (centre.y - r) * f, (centre.x + r) * f,
                      (centre.y + r) * f);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      for (int32_t k = 0; k < p->m_count; ++k) {
        const b2Vec2 a = b2Mul(xf, p->m_vertices[k]);
        const b2Vec2 b = b2Mul(xf, p->m_vertices[(k + 1) % p->m_count]);
        GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
      }
    }
  }
}

void CPhysicsObject::DrawDebugJoints(float f) const {
  if (body == nullptr) return;
  for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
    b2Joint* j = e->joint;
    const CPhysicsJoint* record = CPhysicsJoint::FindByJoint(j);
    const int32_t kind = record != nullptr ? record->kind : static_cast<int32_t>(j->GetType());
    const b2Vec2 a = j->GetAnchorA();
    const b2Vec2 b = j->GetAnchorB();
    switch (kind) {
      case PHYSICS_JOINT_REVOLUTE: {
        const float x = a.x * f, y = a.y * f;
        GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
        GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
        break;
      }
      case PHYSICS_JOINT_PRISMATIC:
        GR_Draw_Line(a.x * f, a.y * f, body->GetPosition().x * f, body->GetPosition().y * f);
        break;
      case PHYSICS_JOINT_DISTANCE: GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f); break;
      case PHYSICS_JOINT_PULLEY: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        if (j->GetBodyA() == body) {
          GR_Draw_Line(a.x * f, a.y * f, ga.x * f, ga.y * f);
        } else {
          GR_Draw_Line(b.x * f, b.y * f, gb.x * f, gb.y * f);
        }
        GR_Draw_Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
      }
      default: break;
    }
  }
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
  if (world == nullptr || hooks == nullptr) return;
  uint32_t native = 0;
  if ((flags & 1) != 0) native |= b2Draw::e_shapeBit;
  if ((flags & 2) != 0) native |= b2Draw::e_jointBit;
  if ((flags & 4) != 0) native |= b2Draw::e_centerOfMassBit;
  if ((flags & 8) != 0) native |= b2Draw::e_aabbBit;
  if (native != 0) {
    hooks->draw.SetFlags(native);
    world->DebugDraw();
    hooks->draw.SetFlags(0);
  }
  // This Box2D no longer draws broad-phase pairs: a segment joins the box
  // centres of each pair's fixtures.
  if ((flags & 64) != 0) {
    const b2Color colour(0.3f, 0.9f, 0.9f);
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext()) {
      const b2Vec2 a = c->GetFixtureA()->GetAABB(c->GetChildIndexA()).GetCenter();
      const b2Vec2 b = c->GetFixtureB()->GetAABB(c->GetChildIndexB()).GetCenter();
      hooks->draw.DrawSegment(a, b, colour);
    }
  }
}

// ---- joints ----

namespace {

float ScaleOf(const CPhysicsWorld* own) {
  const CPhysicsWorld* w = CurrentWorld();
  return w != nullptr ? w->pixelToMetreScale : own->pixelToMetreScale;
}

bool JointBodies(CPhysicsObject* a, CPhysicsObject* b) {
  if (!KOVRA_PHYSICS_CHECK(a != nullptr && b != nullptr && a->body != nullptr && b->body != nullptr)) return false;
  if (!KOVRA_PHYSICS_CHECK(a->body != b->body)) return false;
  if (!KOVRA_PHYSICS_CHECK(a->body->GetWorld()->IsLocked() == false)) return false;
  a->body->SetAwake(true);
  b->body->SetAwake(true);
  return true;
}

bool UsableAll(std::initializer_list<float> values) {
  for (float v : values)
    if (!Usable(v)) return false;
  return true;
}

// A spring on a distance joint acts only between unequal limits.
void DistanceSpring(b2DistanceJoint* j, float frequency, float dampingRatio) {
  float stiffness = 0.0f, damping = 0.0f;
  if (frequency > 0.0f) {
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
    j->SetMaxLength(b2_maxFloat);
    j->SetMinLength(0.0f);
  } else {
    const float length = j->GetLength();
    if (length > j->GetMaxLength()) {
      j->SetMaxLength(length);
      j->SetMinLength(length);
    } else {
      j->SetMinLength(length);
      j->SetMaxLength(length);
    }
  }
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Enter(CPhysicsWorld* world, b2Joint* joint, int32_t kind);

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay,
                                           float bx, float by) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({ax, ay, bx, by})) || !JointBodies(a, b)) return -1;
  const float s = pixelToMetreScale;
  b2DistanceJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_DISTANCE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay, float bx,
                                       float by, float maxLength) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({ax, ay, bx, by, maxLength})) || !JointBodies(a, b)) return -1;
  const float s = pixelToMetreScale;
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * s, ay * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * s, by * s));
  def.length = b2Max(maxLength * s, b2_linearSlop);
  def.minLength = 0.0f;
  def.maxLength = b2Max(maxLength * s, b2_linearSlop);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_ROPE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor,
                                           bool collide, float x, float y, float lower, float upper,
                                           float maxMotorTorque, float motorSpeed) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, lower, upper, maxMotorTorque, motorSpeed})) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
  // Box2D asserts ordered limits.
  def.lowerAngle = b2Min(lower, upper);
  def.upperAngle = b2Max(lower, upper);
  def.enableLimit = enableLimit;
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_REVOLUTE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor,
                                            bool collide, float x, float y, float axisX, float axisY, float lower,
                                            float upper, float maxMotorForce, float motorSpeed) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed})) ||
      !KOVRA_PHYSICS_CHECK(axisX * axisX + axisY * axisY > 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2PrismaticJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.lowerTranslation = b2Min(lower, upper) * s;
  def.upperTranslation = b2Max(lower, upper) * s;
  def.enableLimit = enableLimit;
  def.enableMotor = enableMotor;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_PRISMATIC);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float gax, float gay,
                                         float gbx, float gby, float lax, float lay, float lbx, float lby,
                                         float ratio) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({gax, gay, gbx, gby, lax, lay, lbx, lby, ratio})) ||
      !KOVRA_PHYSICS_CHECK(ratio > b2_epsilon) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2PulleyJointDef def;
  const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(lax, lay));
  const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(lbx, lby));
  def.Initialize(a->body, b->body, b2Vec2(gax * s, gay * s), b2Vec2(gbx * s, gby * s), anchorA, anchorB, ratio);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_PULLEY);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableMotor, bool collide, float x,
                                        float y, float axisX, float axisY, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio})) ||
      !KOVRA_PHYSICS_CHECK(axisX * axisX + axisY * axisY > 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  if (frequency > 0.0f) b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_WHEEL);
  if (record == nullptr) return -1;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  return static_cast<int32_t>(record->id);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsJoint* ja, CPhysicsJoint* jb, float ratio) {
  auto gearable = [](const CPhysicsJoint* j) {
    return j != nullptr && j->joint != nullptr &&
           (j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC);
  };
  if (!gearable(ja) || !gearable(jb) || !KOVRA_PHYSICS_CHECK(Usable(ratio))) return -1;
  if (!KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return -1;
  b2GearJointDef def;
  def.joint1 = ja->joint;
  def.joint2 = jb->joint;
  def.bodyA = ja->joint->GetBodyB();
  def.bodyB = jb->joint->GetBodyB();
  if (!KOVRA_PHYSICS_CHECK(def.bodyA != def.bodyB)) return -1;
  def.ratio = ratio;
  def.collideConnected = false;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_GEAR);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y,
                                       float referenceDegrees, float frequency, float dampingRatio) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, referenceDegrees, frequency, dampingRatio})) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2WeldJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.referenceAngle = -referenceDegrees * kPi / 180.0f;
  if (frequency > 0.0f) b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_WELD);
  if (record == nullptr) return -1;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  return static_cast<int32_t>(record->id);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y,
                                           float maxForce, float maxTorque) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, maxForce, maxTorque})) ||
      !KOVRA_PHYSICS_CHECK(maxForce >= 0.0f && maxTorque >= 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2FrictionJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_FRICTION);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

void CPhysicsJoint::EnableMotor(bool on) {
  if (joint == nullptr) return;
  switch (kind) {
    case PHYSICS_JOINT_REVOLUTE: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
    case PHYSICS_JOINT_PRISMATIC: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
    case PHYSICS_JOINT_WHEEL: static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
    default: break;
  }
}

float CPhysicsJoint::GetValue(int32_t code) const {
  if (joint == nullptr || world == nullptr) return 0.0f;
  const float s = ScaleOf(world);
  CPhysicsWorld* current = CurrentWorld();
  const float currentSpeed = current != nullptr && current->updateSpeed > 0 ? current->updateSpeed : 60.0f;
  const float ownSpeed = world->updateSpeed > 0 ? static_cast<float>(world->updateSpeed) : 60.0f;
  const bool motorised =
      kind == PHYSICS_JOINT_REVOLUTE || kind == PHYSICS_JOINT_PRISMATIC || kind == PHYSICS_JOINT_WHEEL;
  switch (code) {
    case 0: return joint->GetAnchorA().x / s;
    case 1: return joint->GetAnchorA().y / s;
    case 2: return joint->GetAnchorB().x / s;
    case 3: return joint->GetAnchorB().y / s;
    case 4: return joint->GetReactionForce(1.0f / currentSpeed).x;
    case 5: return joint->GetReactionForce(1.0f / currentSpeed).y;
    case 6: return joint->GetReactionTorque(1.0f / currentSpeed);
    case 7:
      if (!motorised) return 0.0f;
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
    case 8:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (kind == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0.0f;
    case 9:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(1.0f / ownSpeed);
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(1.0f / ownSpeed);
      return 0.0f;
    case 10:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / s;
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / s;
      return 0.0f;
    case 12:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetJointAngularSpeed();
      return 0.0f;
    case 13:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(1.0f / ownSpeed);
      return 0.0f;
    case 14:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce();
      return 0.0f;
    case 15:
      if (kind == PHYSICS_JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(joint)->GetLength() / s;
      if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / s;
      return 0.0f;
    case 16:
      if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(joint)->GetLengthB() / s;
      return 0.0f;
    case 17:
      return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD ? dampingRatio
                                                                                                         : 0.0f;
    case 18:
      return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD ? frequency
                                                                                                         : 0.0f;
    case 19:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * 180.0f / kPi;
      return 0.0f;
    case 20:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * 180.0f / kPi;
      return 0.0f;
    case 21:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1.0f : 0.0f;
      return 0.0f;
    case 22:
      if (kind == PHYSICS_JOINT_ROPE) return static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / s;
      return 0.0f;
    case 23:
      if (kind == PHYSICS_JOINT_FRICTION) return static_cast<b2FrictionJoint*>(joint)->GetMaxTorque();
      return 0.0f;
    case 24:
      if (kind == PHYSICS_JOINT_FRICTION) return static_cast<b2FrictionJoint*>(joint)->GetMaxForce();
      return 0.0f;
    default: return 0.0f;
  }
}

void CPhysicsJoint::SetValue(int32_t code, float value) {
  if (joint == nullptr || world == nullptr || code < 7 || code > 24 || !KOVRA_PHYSICS_CHECK(Usable(value))) return;
  auto wake = [&] {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
  };
  switch (code) {
    case 7:
      if (kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
      else return;
      wake();
      break;
    case 10:
      if (kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
      else if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
      else return;
      wake();
      break;
    case 14:
      if (kind != PHYSICS_JOINT_PRISMATIC) return;
      static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
      wake();
      break;
    case 15: {
      if (kind != PHYSICS_JOINT_DISTANCE) return;
      auto* j = static_cast<b2DistanceJoint*>(joint);
      const float length = j->SetLength(value);
      if (frequency <= 0.0f) {
        if (length > j->GetMaxLength()) {
          j->SetMaxLength(length);
          j->SetMinLength(length);
        } else {
          j->SetMinLength(length);
          j->SetMaxLength(length);
        }
      }
      break;
    }
    case 17:
    case 18: {
      if (kind != PHYSICS_JOINT_DISTANCE && kind != PHYSICS_JOINT_WHEEL && kind != PHYSICS_JOINT_WELD) return;
      if (code == 17) dampingRatio = value;
      else frequency = value;
      float stiffness = 0.0f, damping = 0.0f;
      if (kind == PHYSICS_JOINT_DISTANCE) {
        DistanceSpring(static_cast<b2DistanceJoint*>(joint), frequency, dampingRatio);
      } else if (kind == PHYSICS_JOINT_WHEEL) {
        if (frequency > 0.0f)
          b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
      } else {
        if (frequency > 0.0f)
          b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
      }
      break;
    }
    case 19:
    case 20: {
      if (kind != PHYSICS_JOINT_REVOLUTE) return;
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      float lower = j->GetLowerLimit(), upper = j->GetUpperLimit();
      const float limit = value * kPi / 180.0f;
      (code == 19 ? lower : upper) = limit;
      // Box2D aborts on crossed limits: the one written holds and the other
      // follows it.
      if (!KOVRA_PHYSICS_CHECK(lower <= upper)) lower = upper = limit;
      j->SetLimits(lower, upper);
      break;
    }
    case 21: {
      if (kind != PHYSICS_JOINT_REVOLUTE) return;
      static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
      break;
    }
    case 22:
      if (kind != PHYSICS_JOINT_ROPE) return;
      static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      break;
    case 23:
      if (kind != PHYSICS_JOINT_FRICTION || !KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
      static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
      break;
    case 24:
      if (kind != PHYSICS_JOINT_FRICTION || !KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
      static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
      break;
    default: break;
  }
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
