#include "Files/Physics/PhysicsWorld_Class.h"

#include <box2d/box2d.h>

#include <cmath>
#include <new>

#include "Files/Object/Object_Instance.h"
#include "Platform/MemoryManager.h"

void CPhysicsBody::SetAwake() {
  if ((flags & PHYSICS_BODY_AWAKE) != 0) return;
  flags |= PHYSICS_BODY_AWAKE;
  sleepTime = 0.0f;
}

void CPhysicsBody::SetTransform(float x, float y, float a) {
  positionX = x;
  positionY = y;
  angle = a;
  float c = std::cos(a);
  float s = std::sin(a);
  worldCentreX = x + c * localCentreX - s * localCentreY;
  worldCentreY = y + s * localCentreX + c * localCentreY;
}

void CPhysicsBody::SetAngularVelocity(float w) {
  if (type == PHYSICS_BODY_STATIC) return;
  if (w * w > 0.0f) SetAwake();
  angularVelocity = w;
}

void CPhysicsBody::ResetMassData() {
  inertia = (flags & PHYSICS_BODY_FIXED_ROTATION) != 0 || type != PHYSICS_BODY_DYNAMIC ? 0.0f : shapeInertia;
}

void CPhysicsBody::SetFixedRotation(bool fixed) {
  bool current = (flags & PHYSICS_BODY_FIXED_ROTATION) != 0;
  if (current == fixed) return;
  if (fixed) {
    flags |= PHYSICS_BODY_FIXED_ROTATION;
  } else {
    flags &= ~PHYSICS_BODY_FIXED_ROTATION;
  }
  angularVelocity = 0.0f;
  ResetMassData();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (body == nullptr) return;
  if (body->type == PHYSICS_BODY_STATIC && (vx != 0.0f || vy != 0.0f)) body->type = PHYSICS_BODY_KINEMATIC;
  if (vx * vx + vy * vy > 0.0f) body->SetAwake();
  body->linearVelocityX = vx;
  body->linearVelocityY = vy;
  body->SetAwake();
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (body == nullptr) return;
  body->SetTransform(x, y, body->angle);
  body->SetAwake();
}

void CPhysicsObject::SetActive(bool active) {
  if (body == nullptr) return;
  if (((body->flags & PHYSICS_BODY_ACTIVE) != 0) == active) return;
  if (active) {
    body->flags |= PHYSICS_BODY_ACTIVE;
  } else {
    body->flags &= ~PHYSICS_BODY_ACTIVE;
  }
}

CPhysicsObject* PhysicsObject_Create(CInstance* instance) {
  void* objMem = MemoryManager::CheckedAlloc(sizeof(CPhysicsObject), __FILE__, __LINE__, true);
  if (objMem == nullptr) return nullptr;
  void* bodyMem = MemoryManager::CheckedAlloc(sizeof(CPhysicsBody), __FILE__, __LINE__, true);
  if (bodyMem == nullptr) {
    MemoryManager::Free(objMem);
    return nullptr;
  }
  auto* object = new (objMem) CPhysicsObject();
  object->body = new (bodyMem) CPhysicsBody();
  if (instance != nullptr) instance->i_physicsObject = object;
  return object;
}

void PhysicsObject_Destroy(CPhysicsObject* object) {
  if (object == nullptr) return;
  if (object->native != nullptr && object->nativeWorld != nullptr) {
    auto* body = static_cast<b2Body*>(object->native);
    body->GetUserData().pointer = 0;
    static_cast<b2World*>(object->nativeWorld)->DestroyBody(body);
  }
  object->native = nullptr;
  if (object->body == nullptr) return;
  object->body->~CPhysicsBody();
  MemoryManager::Free(object->body);
  object->body = nullptr;
}

void PhysicsObject_Free(CPhysicsObject* object) {
  if (object == nullptr) return;
  PhysicsObject_Destroy(object);
  object->~CPhysicsObject();
  MemoryManager::Free(object);
}

bool PhysicsContact_GetData(CPhysicsWorld* world, CInstance* instance, int32_t pointIndex, float* nx, float* ny) {
  if (world == nullptr || instance == nullptr || pointIndex < 0) return false;
  const PhysicsContact* contact = world->contact;
  if (contact == nullptr || (contact->instanceA != instance && contact->instanceB != instance)) return false;
  int32_t first = 0;
  for (int32_t m = 0; m < contact->manifoldCount; ++m) {
    const PhysicsManifold& manifold = contact->manifolds[m];
    if (pointIndex < first + manifold.pointCount) {
      *nx = manifold.normalX;
      *ny = manifold.normalY;
      return true;
    }
    first += manifold.pointCount;
  }
  return false;
}
