/*
 * Keeps the registry of fixture definitions and binds a definition to an instance as real Box2D
 * fixtures. A shape setter wipes the old geometry and picks the kind, AddPoint then extends a
 * polygon or chain, and BindFixture reads the finished definition. The first binding makes the
 * body and, if needed, the instance's physics record; later ones attach to that body. Binding does
 * not use the definition up, so one definition can serve many instances.
 */
#include "Files/Physics/PhysicsFixture_Class.h"

#include <cmath>
#include <map>
#include <memory>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"

namespace {

// Definitions by id; ids from 1, never reused, kept across rooms.
std::map<uint32_t, std::unique_ptr<CPhysicsFixture>>& Fixtures() {
  static std::map<uint32_t, std::unique_ptr<CPhysicsFixture>> fixtures;
  return fixtures;
}
// Raised before use, so the first id is 1 and 0 names no definition.
uint32_t g_NextFixtureId = 0;

// Capacity counts points while the vector counts floats, hence the doubling. A pointCapacity above
// 0 also marks a shape as built from a point list, which AddPoint and BindFixture test.
void FreshPointList(CPhysicsFixture* f, int32_t capacity) {
  f->points.clear();
  f->points.shrink_to_fit();
  f->points.reserve(static_cast<size_t>(capacity) * 2);
  f->pointCapacity = capacity;
}

// Resets geometry alone: density, damping, group and the other material values survive a change of
// shape.
void ClearShape(CPhysicsFixture* f) {
  f->shape = PhysicsShapeKind::None;
  f->radius = 0.0f;
  f->polygon.clear();
  f->points.clear();
  f->pointCapacity = 0;
}

// Gives a printable name for messages and never null: the type's own name first, then a lookup by
// object index, then a fixed text.
const char* NameOf(const CInstance* instance) {
  if (instance->i_objectType != nullptr && instance->i_objectType->m_name != nullptr)
    return instance->i_objectType->m_name;
  const char* name = Object_GetName(instance->i_objindex);
  return name != nullptr ? name : "<undefined>";
}

// Turns the vector in place by a radians: (1, 0) with a quarter turn becomes (0, 1). Both results
// are computed before either is stored, since each needs the old x and y.
void Rotate(float a, float* x, float* y) {
  if (*x == 0.0f && *y == 0.0f) return;
  const float c = std::cos(a), s = std::sin(a);
  const float rx = c * *x - s * *y, ry = s * *x + c * *y;
  *x = rx;
  *y = ry;
}

}  // namespace

CPhysicsFixture* CPhysicsFixture::Create() {
  auto record = std::make_unique<CPhysicsFixture>();
  record->id = ++g_NextFixtureId;
  // The map owns the record; the raw pointer holds until Delete, because growing the map moves no
  // record.
  CPhysicsFixture* made = record.get();
  Fixtures()[made->id] = std::move(record);
  return made;
}

CPhysicsFixture* CPhysicsFixture::Find(uint32_t id) {
  auto it = Fixtures().find(id);
  return it != Fixtures().end() ? it->second.get() : nullptr;
}

bool CPhysicsFixture::Delete(uint32_t id) { return Fixtures().erase(id) != 0; }

void CPhysicsFixture::SetCircleShape(float r) {
  ClearShape(this);
  shape = PhysicsShapeKind::Circle;
  radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh) {
  ClearShape(this);
  shape = PhysicsShapeKind::Polygon;
  // The corners go straight into polygon and pointCapacity stays 0, so BindFixture does not
  // overwrite them from the empty point list.
  polygon = {-hw, -hh, hw, -hh, hw, hh, -hw, hh};
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  ClearShape(this);
  shape = PhysicsShapeKind::Edge;
  FreshPointList(this, 2);
  points = {x1, y1, x2, y2};
}

void CPhysicsFixture::SetPolygonShape() {
  ClearShape(this);
  shape = PhysicsShapeKind::Polygon;
  // Starts without vertices; BindFixture refuses the polygon until it has three.
  FreshPointList(this, kPhysicsPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  ClearShape(this);
  shape = PhysicsShapeKind::Chain;
  chainLoop = loop;
  FreshPointList(this, kPhysicsPolygonPoints);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  switch (shape) {
    case PhysicsShapeKind::None:
      QVError("physics_fixture_add_point called without shape having been set");
      return false;
    case PhysicsShapeKind::Polygon:
      // A box leaves no point list: its outline takes no more points.
      if (pointCapacity == 0) return false;
      if (PointCount() >= kPhysicsPolygonPoints) return false;
      points.push_back(x);
      points.push_back(y);
      // The check reads the list, so the point is stored first. One or two points enclose nothing
      // and pass unchecked.
      if (PointCount() >= 3 && !CheckConvex()) {
        QVError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", static_cast<int>(id));
        return false;
      }
      return true;
    case PhysicsShapeKind::Chain:
      if (PointCount() >= pointCapacity) {
        // Room for points grows by half: 32 becomes 48, then 72. The limit of 32 that stops a
        // polygon does not apply to chains.
        pointCapacity = PointCount() * 3 / 2;
        points.reserve(static_cast<size_t>(pointCapacity) * 2);
      }
      points.push_back(x);
      points.push_back(y);
      return true;
    // Circles have no points, and an edge got both of its ends from its setter.
    default: return false;
  }
}

// Takes each edge, the closing one included, and asks that every other point lie on the same side
// of it by the sign of a cross product. For (0,0), (1,0), (1,1) the first edge gives 1*1 - 1*0 = 1
// and passes; in the order (0,0), (1,1), (1,0) it gives 0*1 - 1*1 = -1 and fails. Points in line
// give 0 and are accepted, with a small tolerance for rounding.
bool CPhysicsFixture::CheckConvex() const {
  const int32_t n = PointCount();
  if (n < 3) return true;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = (i + 1) % n;
    const float ex = points[2 * j] - points[2 * i], ey = points[2 * j + 1] - points[2 * i + 1];
    for (int32_t k = 0; k < n; ++k) {
      if (k == i || k == j) continue;
      const float dx = points[2 * k] - points[2 * i], dy = points[2 * k + 1] - points[2 * i + 1];
      if (dy * ex - dx * ey <= -1e-5f) return false;
    }
  }
  return true;
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, bool objectForm, float offsetX,
                                   float offsetY) {
  if (fixture == nullptr || instance == nullptr || world == nullptr) return -1;
  // The shape from the point list, again at every binding.
  if (fixture->shape == PhysicsShapeKind::Polygon && fixture->pointCapacity > 0) {
    if (fixture->PointCount() < 3) {
      QVError("Too few vertices in polygon shape fixture for %s", NameOf(instance));
      return -1;
    }
    fixture->polygon = fixture->points;
  }
  if (fixture->shape == PhysicsShapeKind::None) {
    QVError("No fixture shape data present for %s\n", NameOf(instance));
    return -1;
  }
  // Tested before a category is assigned or a body made, so a refusal here leaves the world as it
  // was. Box2D does not accept new bodies or fixtures while it is stepping.
  if (IsLocked() || !std::isfinite(instance->i_x) || !std::isfinite(instance->i_y) ||
      !std::isfinite(instance->i_imageangle) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) {
    if (g_PhysicsAssertHandler != nullptr)
      g_PhysicsAssertHandler(false, L"IsLocked() == false && b2IsValid(position) && b2IsValid(angle)");
    return -1;
  }
  const int32_t slot = AssignCollisionCategory(instance->i_objindex);
  auto bound = std::make_unique<PhysicsBoundFixture>();
  // Without a slot both values are 0, and a category of 0 meets no mask.
  bound->categoryBits = slot >= 0 ? categories[slot].bit : 0;
  bound->maskBits = slot >= 0 ? categories[slot].mask : 0;
  bound->group = fixture->group;
  int32_t type = PHYSICS_BODY_STATIC;
  // Density decides first: a definition with density above 0 is dynamic even when marked
  // kinematic.
  if (fixture->density > 0.0f) type = PHYSICS_BODY_DYNAMIC;
  else if (fixture->kinematic) type = PHYSICS_BODY_KINEMATIC;
  // Degrees to radians with the sign turned: an image angle of 90 gives about -1.57.
  const float a = -instance->i_imageangle * kPiF / 180.0f;
  const float s = pixelToMetreScale;
  CPhysicsObject* object = instance->i_physicsObject;
  // A record can exist without a body, for instance after its world was destroyed; it is then
  // reused.
  if (object == nullptr || object->body == nullptr) {
    float bx = 0.0f, by = 0.0f;
    // In the object form the offset moves the body, not the fixture. At angle 0 and scale 0.1, an
    // instance at x 100 with offset 10 gets its body at (100 - 10) * 0.1 = 9 m.
    if (objectForm) {
      bx = offsetX;
      by = offsetY;
      Rotate(a, &bx, &by);
    }
    b2Body* body = Box2D_CreateBody(world, type, (instance->i_x - bx) * s, (instance->i_y - by) * s, a, fixture->awake,
                                    fixture->linearDamping, fixture->angularDamping, instance);
    if (body == nullptr) return -1;
    float sx = 0.0f, sy = 0.0f;
    // In the other form the body sits on the instance and the offset places the fixture.
    if (!objectForm) {
      sx = offsetX * s;
      sy = offsetY * s;
      Rotate(a, &sx, &sy);
    }
    if (!Box2D_AttachFixture(body, *fixture, sx, sy, bound.get())) {
      // The body was made for this fixture alone, so it goes too; the unique_ptr frees the bound
      // record.
      Box2D_DestroyBody(world, body);
      return -1;
    }
    if (object == nullptr) {
      void* memory = MemoryManager::CheckedAlloc(sizeof(CPhysicsObject), __FILE__, __LINE__, true);
      if (memory == nullptr) {
        Box2D_DestroyBody(world, body);
        return -1;
      }
      // Built in memory from MemoryManager, so it must be released through PhysicsObject_Free and
      // not by delete.
      object = new (memory) CPhysicsObject();
      instance->i_physicsObject = object;
    }
    // Set before the position reads below, which give zero without a body.
    object->body = body;
    object->world = this;
    AddObject(object);
    object->category = slot;
    object->offsetX = objectForm ? offsetX : 0.0f;
    object->offsetY = objectForm ? offsetY : 0.0f;
    // Previous and start positions begin at the body's place, so no movement shows before the
    // first step.
    object->previousX = object->startX = object->PositionX();
    object->previousY = object->startY = object->PositionY();
    // Ownership of the bound fixture passes to the physics record here.
    const int32_t index = object->AddFixture(bound.release());
    // The new fixture has its slot's bits already; older ones change only
    // when a mask grew.
    if (filtersStale) RefreshCollisionFilters();
    return index;
  }
  // The first fixture settles the body type; later ones change it only if the body has become
  // empty.
  if (!Box2D_BodyHasFixtures(object->body)) object->SetType(type);
  float sx = offsetX * s, sy = offsetY * s;
  Rotate(a, &sx, &sy);
  if (!Box2D_AttachFixture(object->body, *fixture, sx, sy, bound.get())) return -1;
  return object->AddFixture(bound.release());
}
