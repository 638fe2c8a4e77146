#include "Files/Physics/PhysicsFixture_Class.h"

#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

std::vector<std::unique_ptr<PhysicsFixture>> g_Fixtures;
constexpr int32_t kMaxPolygon = b2_maxPolygonVertices;

b2FixtureDef Material(const PhysicsFixture& f) {
  b2FixtureDef def;
  def.friction = f.friction;
  def.restitution = f.restitution;
  def.density = f.density;
  def.isSensor = f.sensor;
  def.filter.categoryBits = static_cast<uint16_t>(f.categoryBits);
  def.filter.maskBits = static_cast<uint16_t>(f.maskBits);
  def.filter.groupIndex = static_cast<int16_t>(f.group);
  return def;
}

b2World* NativeWorld(CPhysicsWorld* world) {
  if (world->native == nullptr) world->native = new b2World(b2Vec2(0.0f, 10.0f));
  return static_cast<b2World*>(world->native);
}

// One convex polygon of the given vertices onto the body; false when Box2D
// cannot make a polygon of them (too few or degenerate).
bool AddPolygon(b2Body* body, const b2FixtureDef& material, const b2Vec2* vertices, int32_t count) {
  if (count < 3) return false;
  // Box2D refuses a hull of no area by asserting: such a piece is skipped.
  float area = 0.0f;
  for (int32_t k = 0; k < count; ++k) area += b2Cross(vertices[k], vertices[(k + 1) % count]);
  if (std::fabs(area) * 0.5f <= b2_linearSlop * b2_linearSlop) return false;
  b2PolygonShape shape;
  shape.Set(vertices, count);
  b2FixtureDef def = material;
  def.shape = &shape;
  body->CreateFixture(&def);
  return true;
}

}  // namespace

int32_t PhysicsFixture_Create() {
  for (size_t k = 0; k < g_Fixtures.size(); ++k) {
    if (g_Fixtures[k] == nullptr) {
      g_Fixtures[k] = std::make_unique<PhysicsFixture>();
      return static_cast<int32_t>(k);
    }
  }
  g_Fixtures.push_back(std::make_unique<PhysicsFixture>());
  return static_cast<int32_t>(g_Fixtures.size() - 1);
}

PhysicsFixture* PhysicsFixture_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_Fixtures.size()) return nullptr;
  return g_Fixtures[static_cast<size_t>(id)].get();
}

void PhysicsFixture_Delete(int32_t id) {
  if (PhysicsFixture_Get(id) != nullptr) g_Fixtures[static_cast<size_t>(id)].reset();
}

void PhysicsFixture_SetCircleShape(int32_t id, float radius) {
  if (PhysicsFixture* f = PhysicsFixture_Get(id)) {
    f->shape = PhysicsShapeKind::Circle;
    f->radius = radius;
    f->points.clear();
  }
}

void PhysicsFixture_SetPolygonShape(int32_t id) {
  if (PhysicsFixture* f = PhysicsFixture_Get(id)) {
    f->shape = PhysicsShapeKind::Polygon;
    f->points.clear();
  }
}

void PhysicsFixture_AddPolygonPoint(int32_t id, float x, float y) {
  PhysicsFixture* f = PhysicsFixture_Get(id);
  if (f == nullptr || f->shape != PhysicsShapeKind::Polygon) return;
  f->points.push_back(x);
  f->points.push_back(y);
}

bool PhysicsWorld_CreateBody(CPhysicsWorld* world, CInstance* instance, const PhysicsFixture& fixture, float offsetX,
                             float offsetY) {
  if (world == nullptr || instance == nullptr) return false;
  b2World* native = NativeWorld(world);
  b2BodyDef bodyDef;
  bodyDef.type = fixture.kinematic ? b2_kinematicBody : b2_dynamicBody;
  bodyDef.position.Set(instance->i_x * world->scale, instance->i_y * world->scale);
  bodyDef.awake = fixture.awake;
  bodyDef.linearDamping = fixture.linearDamping;
  bodyDef.angularDamping = fixture.angularDamping;
  b2Body* body = native->CreateBody(&bodyDef);
  const b2FixtureDef material = Material(fixture);
  if (fixture.shape == PhysicsShapeKind::Circle) {
    b2CircleShape shape;
    shape.m_radius = fixture.radius;
    shape.m_p.Set(offsetX, offsetY);
    b2FixtureDef def = material;
    def.shape = &shape;
    body->CreateFixture(&def);
  } else if (fixture.shape == PhysicsShapeKind::Polygon) {
    std::vector<b2Vec2> v;
    for (size_t k = 0; k + 1 < fixture.points.size(); k += 2) v.emplace_back(fixture.points[k], fixture.points[k + 1]);
    const int32_t n = static_cast<int32_t>(v.size());
    if (n <= kMaxPolygon) {
      AddPolygon(body, material, v.data(), n);
    } else {
      // Fans from the first vertex, each sharing its last edge with the next.
      for (int32_t start = 1; start < n - 1; start += kMaxPolygon - 2) {
        b2Vec2 fan[kMaxPolygon];
        fan[0] = v[0];
        int32_t count = 1;
        for (int32_t k = start; k < n && count < kMaxPolygon; ++k) fan[count++] = v[static_cast<size_t>(k)];
        AddPolygon(body, material, fan, count);
      }
    }
  }
  CPhysicsObject* object = PhysicsObject_Create(instance);
  if (object == nullptr) {
    native->DestroyBody(body);
    return false;
  }
  object->native = body;
  object->nativeWorld = native;
  body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
  object->categoryBits = fixture.categoryBits;
  object->maskBits = fixture.maskBits;
  CPhysicsBody* record = object->body;
  record->linearDamping = fixture.linearDamping;
  record->angularDamping = fixture.angularDamping;
  record->type = fixture.kinematic ? PHYSICS_BODY_KINEMATIC : PHYSICS_BODY_DYNAMIC;
  if (fixture.awake) record->flags |= PHYSICS_BODY_AWAKE;
  else record->flags &= ~PHYSICS_BODY_AWAKE;
  record->SetTransform(bodyDef.position.x, bodyDef.position.y, 0.0f);
  object->previousX = record->positionX;
  object->previousY = record->positionY;
  return true;
}

void PhysicsWorld_Free(CPhysicsWorld* world) {
  if (world == nullptr || world->native == nullptr) return;
  auto* native = static_cast<b2World*>(world->native);
  // The bodies go with the world: their objects forget them first.
  for (b2Body* b = native->GetBodyList(); b != nullptr; b = b->GetNext()) {
    if (auto* object = reinterpret_cast<CPhysicsObject*>(b->GetUserData().pointer)) {
      object->native = nullptr;
      object->nativeWorld = nullptr;
    }
  }
  delete native;
  world->native = nullptr;
}

std::vector<PhysicsFixtureView> PhysicsObject_Fixtures(const CInstance* instance) {
  std::vector<PhysicsFixtureView> out;
  if (instance == nullptr || instance->i_physicsObject == nullptr) return out;
  auto* body = static_cast<b2Body*>(instance->i_physicsObject->native);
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
    }
    view.categoryBits = f->GetFilterData().categoryBits;
    view.maskBits = f->GetFilterData().maskBits;
    view.groupIndex = f->GetFilterData().groupIndex;
    view.sensor = f->IsSensor();
    out.insert(out.begin(), view);  // Box2D lists the newest first
  }
  return out;
}

CPhysicsWorld::~CPhysicsWorld() { PhysicsWorld_Free(this); }
