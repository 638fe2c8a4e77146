#pragma once
// The physics records that the physics variables and the debugger records
// read. The simulation itself belongs to the physics subsystem; this is the
// body state it leaves for them.
#include <cstdint>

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
  uint32_t flags = 0;
  int32_t type = PHYSICS_BODY_STATIC;
  float angle = 0.0f;            // radians
  float angularVelocity = 0.0f;  // radians per second
  float localCentreX = 0.0f;     // centre of mass in body space, metres
  float localCentreY = 0.0f;
  float mass = 0.0f;
  float inertia = 0.0f;          // rotational inertia about the centre of mass
};

// Per instance (CInstance::i_physicsObject).
struct CPhysicsObject {
  CPhysicsBody* body = nullptr;
  float previousX = 0.0f;  // body position at the previous step, metres
  float previousY = 0.0f;
};
