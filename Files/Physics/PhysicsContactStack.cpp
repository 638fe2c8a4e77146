#include "Files/Physics/PhysicsContactStack.h"

#include "Files/Base/Console.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kContactGrowth = 10;
}

PhysicsContactStack::PhysicsContactStack() {
  records = static_cast<PhysicsContactRecord*>(MemoryManager::Alloc(
      sizeof(PhysicsContactRecord) * kContactGrowth, __FILE__, __LINE__, true));
  if (records != nullptr) capacity = kContactGrowth;
}

PhysicsContactStack::~PhysicsContactStack() { MemoryManager::Free(records); }

void PhysicsContactStack::AddContact(PhysicsBoundFixture* a, PhysicsBoundFixture* b,
                                     const PhysicsWorldManifold& manifold) {
  for (int32_t k = 0; k < count; ++k) {
    PhysicsContactRecord& r = records[k];
    if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) {
      if (r.manifoldCount == kPhysicsManifoldsPerContact) {
        ErrorConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
      }
      r.worldManifolds[r.manifoldCount++] = manifold;
      return;
    }
  }
  if (count == capacity) {
    const int32_t grown = capacity + kContactGrowth;
    auto* more = static_cast<PhysicsContactRecord*>(MemoryManager::Alloc(
        sizeof(PhysicsContactRecord) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    if (more == nullptr) return;
    for (int32_t k = 0; k < count; ++k) more[k] = records[k];
    MemoryManager::Free(records);
    records = more;
    capacity = grown;
  }
  PhysicsContactRecord& r = records[count++];
  r = PhysicsContactRecord{};
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.worldManifolds[0] = manifold;
}

void PhysicsContactStack::ForgetFixture(const PhysicsBoundFixture* fixture) {
  for (int32_t k = 0; k < count; ++k) {
    if (records[k].fixtureA == fixture) records[k].fixtureA = nullptr;
    if (records[k].fixtureB == fixture) records[k].fixtureB = nullptr;
  }
}

CInstance* PhysicsContact_Instance(const PhysicsBoundFixture* fixture) {
  if (fixture == nullptr || fixture->owner == nullptr || fixture->owner->body == nullptr) return nullptr;
  return Box2D_BodyInstance(fixture->owner->body);
}

const PhysicsWorldManifold* PhysicsContact_Point(const PhysicsContactRecord* record, int32_t index,
                                                 int32_t* inManifold) {
  if (record == nullptr || index < 0) return nullptr;
  int32_t before = 0;
  for (int32_t m = 0; m < record->manifoldCount; ++m) {
    const PhysicsWorldManifold& manifold = record->worldManifolds[m];
    if (index < before + manifold.pointCount) {
      *inManifold = index - before;
      return &manifold;
    }
    before += manifold.pointCount;
  }
  return nullptr;
}

bool PhysicsContact_GetData(CPhysicsWorld* world, CInstance* instance, int32_t index, float* nx, float* ny) {
  if (world == nullptr || instance == nullptr) return false;
  const PhysicsContactRecord* r = world->currentContact;
  if (r == nullptr) return false;
  const CInstance* a = PhysicsContact_Instance(r->fixtureA);
  const CInstance* b = PhysicsContact_Instance(r->fixtureB);
  if (instance != a && instance != b) return false;
  int32_t at = 0;
  const PhysicsWorldManifold* m = PhysicsContact_Point(r, index, &at);
  if (m == nullptr) return false;
  // Seen from the side owning fixture B the normal turns round.
  const bool sideB = r->fixtureB != nullptr && r->fixtureB->owner == instance->i_physicsObject;
  *nx = sideB ? -m->normalX : m->normalX;
  *ny = sideB ? -m->normalY : m->normalY;
  return true;
}
