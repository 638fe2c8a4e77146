#pragma once
// The physics records that the physics variables and the debugger records
// read and steer. The simulation itself belongs to the physics subsystem;
// this is the body state it keeps, shaped as the body of the physics
// library (positions in metres, angles in radians).
#include <cstdint>

class CInstance;

// Body flags.
constexpr uint32_t PHYSICS_BODY_AWAKE = 0x2;
constexpr uint32_t PHYSICS_BODY_BULLET = 0x8;
constexpr uint32_t PHYSICS_BODY_FIXED_ROTATION = 0x10;
constexpr uint32_t PHYSICS_BODY_ACTIVE = 0x20;

// Body types.
constexpr int32_t PHYSICS_BODY_STATIC = 0;
constexpr int32_t PHYSICS_BODY_KINEMATIC = 1;
constexpr int32_t PHYSICS_BODY_DYNAMIC = 2;

struct CPhysicsBody {
  uint32_t flags = PHYSICS_BODY_AWAKE | PHYSICS_BODY_ACTIVE;
  int32_t type = PHYSICS_BODY_STATIC;
  float sleepTime = 0.0f;
  float positionX = 0.0f;  // transform position, metres
  float positionY = 0.0f;
  float angle = 0.0f;  // radians
  float worldCentreX = 0.0f;  // centre of mass in world space, metres
  float worldCentreY = 0.0f;
  float localCentreX = 0.0f;  // centre of mass in body space, metres
  float localCentreY = 0.0f;
  float linearVelocityX = 0.0f;  // metres per second
  float linearVelocityY = 0.0f;
  float angularVelocity = 0.0f;  // radians per second
  float mass = 0.0f;
  float inertia = 0.0f;  // rotational inertia about the centre of mass (0 with fixed rotation)
  float shapeInertia = 0.0f;  // what the shapes give about the centre of mass
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;

  void SetAwake();
  // Moves the body to (x, y) at `angle` and updates the world centre.
  void SetTransform(float x, float y, float angle);
  // No effect on a static body.
  void SetAngularVelocity(float w);
  void SetFixedRotation(bool fixed);
  void ResetMassData();
};

// Per instance (CInstance::i_physicsObject).
struct CPhysicsObject {
  CPhysicsBody* body = nullptr;
  void* native = nullptr;  // the Box2D body, null when none
  void* nativeWorld = nullptr;  // the Box2D world that holds it
  uint32_t categoryBits = 1;  // the 32-bit filter kept beside Box2D's 16 bits
  uint32_t maskBits = 0xFFFFFFFFu;
  float previousX = 0.0f;  // body position at the previous step, metres
  float previousY = 0.0f;

  // Sets the velocity (a static body given a non-zero one becomes
  // kinematic) and wakes the body.
  void SetLinearVelocity(float vx, float vy);
  // Moves the body keeping its angle and wakes it.
  void SetPosition(float x, float y);
  void SetActive(bool active);
};

// A contact's manifold: up to two points (metres) sharing one normal.
struct PhysicsManifold {
  int32_t pointCount = 0;
  float pointsX[2] = {0, 0};
  float pointsY[2] = {0, 0};
  float normalX = 0.0f;
  float normalY = 0.0f;
};

struct PhysicsContact {
  CInstance* instanceA = nullptr;  // the instances of the two fixtures
  CInstance* instanceB = nullptr;
  int32_t manifoldCount = 0;
  PhysicsManifold* manifolds = nullptr;
};

// Per room (CRoom::physicsWorld).
struct CPhysicsWorld {
  float scale = 0.1f;  // metres per pixel
  void* native = nullptr;  // the Box2D world, made with the first body
  PhysicsContact* contact = nullptr;  // of the collision event being run

  CPhysicsWorld() = default;
  ~CPhysicsWorld();  // the Box2D world and its bodies go with it
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
};

// Makes a physics object with a body for the instance (the physics subsystem
// fills the body); null when memory ran out.
CPhysicsObject* PhysicsObject_Create(CInstance* instance);
// Destroys the body in the current room's world; the caller frees the record
// with PhysicsObject_Free and clears the instance's pointer.
void PhysicsObject_Destroy(CPhysicsObject* object);
void PhysicsObject_Free(CPhysicsObject* object);

// True with the contact normal when the instance is in the current contact
// and the index is within its points.
bool PhysicsContact_GetData(CPhysicsWorld* world, CInstance* instance, int32_t pointIndex, float* nx, float* ny);
