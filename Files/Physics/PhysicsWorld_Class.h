#pragma once
// A room's physics world and an instance's physics record. The Box2D world
// and bodies are the state; these records hold their handles and what the
// engine adds (offsets, categories, bound fixtures, joints by id). Positions
// are metres and angles radians inside; the script face converts.
#include <cstdint>
#include <vector>

#include "Files/Physics/PhysicsContactStack.h"

class CInstance;
class b2World;
class b2Body;
class b2Fixture;
class b2Joint;
struct CPhysicsFixture;
struct CPhysicsWorld;
struct CPhysicsObject;
struct PhysicsBox2DHooks;

// Body types.
constexpr int32_t PHYSICS_BODY_STATIC = 0;
constexpr int32_t PHYSICS_BODY_KINEMATIC = 1;
constexpr int32_t PHYSICS_BODY_DYNAMIC = 2;

// One binding of a definition: the Box2D pieces it made (a large polygon is
// split into several) and the filter they share.
struct PhysicsBoundFixture {
  CPhysicsObject* owner = nullptr;
  std::vector<b2Fixture*> pieces;
  uint32_t categoryBits = 1, maskBits = 0xFFFF;
  int16_t group = 0;
};

enum class PhysicsMaterial : int32_t { Friction, Density, Restitution };

// Per instance (CInstance::i_physicsObject).
struct CPhysicsObject {
  b2Body* body = nullptr;  // its user data is the instance
  CPhysicsWorld* world = nullptr;  // the world that holds the body
  float offsetX = 0.0f, offsetY = 0.0f;  // body to instance, room units, in the body's frame
  float previousX = 0.0f, previousY = 0.0f;  // body position at the start of the last step, metres
  int32_t category = -1;
  int32_t nextFixtureIndex = 0;
  std::vector<PhysicsBoundFixture*> fixtures;  // by bound-fixture index, null once removed
  int32_t worldSlot = -1;  // place in the world's object list

  ~CPhysicsObject();

  // Reads of the body (zero without one).
  float PositionX() const;
  float PositionY() const;
  float Angle() const;
  float LinearVelocityX() const;
  float LinearVelocityY() const;
  float AngularVelocity() const;
  float LinearDamping() const;
  float AngularDamping() const;
  float Mass() const;
  float Inertia() const;  // about the body origin
  float WorldCentreX() const;
  float WorldCentreY() const;
  int32_t Type() const;
  bool IsAwake() const;
  bool IsBullet() const;
  bool IsFixedRotation() const;
  bool IsActive() const;

  // Moves the body keeping its angle and wakes it.
  void SetPosition(float x, float y);
  // Degrees, no sign change; wakes the body.
  void SetRotation(float degrees);
  // A static body given a non-zero velocity becomes kinematic; always wakes.
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float w);
  void SetLinearDamping(float d);
  void SetAngularDamping(float d);
  void SetBullet(bool on);
  void SetFixedRotation(bool on);
  void SetActive(bool on);
  void SetAwake(bool on);
  void SetType(int32_t type);
  void SetMassData(float mass, float centreX, float centreY, float inertia);
  // Dynamic bodies only; points and vectors in world metres.
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  // Point and vector in the body's frame.
  void ApplyLocalForce(float px, float py, float fx, float fy);
  void ApplyLocalImpulse(float px, float py, float ix, float iy);
  // Dynamic bodies only, woken first.
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  // The material of a bound fixture (its first piece); false when the index
  // names none. Setting writes every piece; a density resets the mass.
  bool FixtureMaterial(int32_t index, PhysicsMaterial which, float* value) const;
  void SetFixtureMaterial(int32_t index, PhysicsMaterial which, float value);
  // Nearest hit of the segment (room units) on this body's fixtures; the out
  // values are written only on a hit.
  bool RayCast(double* normalX, double* normalY, double* fraction, double x1, double y1, double x2, double y2,
               double maxFraction) const;

  int32_t AddFixture(PhysicsBoundFixture* fixture);
  // False when the index names no bound fixture.
  bool RemoveFixture(int32_t index);

  // Debug drawing in room units (factor = 1 / scale).
  void DrawDebug(float factor) const;
  void DrawDebugShapes(float factor) const;
  void DrawDebugJoints(float factor) const;
};

// Joint kinds as scripts see them.
enum PhysicsJointKind : int32_t {
  PHYSICS_JOINT_REVOLUTE = 1,
  PHYSICS_JOINT_PRISMATIC = 2,
  PHYSICS_JOINT_DISTANCE = 3,
  PHYSICS_JOINT_PULLEY = 4,
  PHYSICS_JOINT_GEAR = 6,
  PHYSICS_JOINT_WHEEL = 7,
  PHYSICS_JOINT_WELD = 8,
  PHYSICS_JOINT_FRICTION = 9,
  PHYSICS_JOINT_ROPE = 10,
};

struct CPhysicsJoint {
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;  // null once Box2D dropped it
  uint32_t id = 0;
  int32_t kind = 0;
  float frequency = 0.0f, dampingRatio = 0.0f;  // as the script set them

  static CPhysicsJoint* Find(uint32_t id);
  static CPhysicsJoint* FindByJoint(const b2Joint* joint);
  float GetValue(int32_t code) const;
  // Revolute, prismatic and wheel joints (waking both bodies); others not.
  void EnableMotor(bool on);
  void SetValue(int32_t code, float value);
};

struct PhysicsCategorySlot {
  int32_t objectIndex = -1;  // -1 free
  uint32_t bit = 0;
  uint32_t mask = 0;
};

// Per room (CRoom::physicsWorld).
struct CPhysicsWorld {
  PhysicsContactStack contacts;
  PhysicsContactRecord* currentContact = nullptr;  // while its collision events run
  b2World* world = nullptr;
  PhysicsBox2DHooks* hooks = nullptr;  // contact listener, filter and debug draw
  int32_t updateSpeed = 60;
  int32_t updateIterations = 10;
  float pixelToMetreScale = 0.1f;
  bool paused = false;
  PhysicsCategorySlot categories[32];
  std::vector<CPhysicsObject*> objects;  // those with a body in this world

  void AddObject(CPhysicsObject* object);
  void RemoveObject(CPhysicsObject* object);

  explicit CPhysicsWorld(int32_t updateSpeed = 60, float pixelToMetreScale = 0.1f);
  // Settings and gravity of the other world; no bodies, joints or categories.
  CPhysicsWorld(const CPhysicsWorld& other);
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  ~CPhysicsWorld();

  void SetGravity(float gx, float gy);
  float GravityX() const;
  float GravityY() const;
  bool IsLocked() const;

  int32_t AssignCollisionCategory(int32_t objectIndex);
  // The bound-fixture index, or -1 when nothing was bound.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, bool objectForm, float offsetX, float offsetY);
  void RefreshCollisionFilters();
  void DispatchCollisionEvents();
  // Stored records, and the one whose events run, stop naming the fixture.
  void ForgetFixture(const PhysicsBoundFixture* fixture);
  void DestroyBody(CPhysicsObject* object);

  // Joints: the new joint's id, or -1. Positions in room units.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay, float bx,
                              float by);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay, float bx, float by,
                          float maxLength);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor, bool collide,
                              float x, float y, float lower, float upper, float maxMotorTorque, float motorSpeed);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor, bool collide,
                               float x, float y, float axisX, float axisY, float lower, float upper,
                               float maxMotorForce, float motorSpeed);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float groundAX, float groundAY,
                            float groundBX, float groundBY, float localAX, float localAY, float localBX, float localBY,
                            float ratio);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableMotor, bool collide, float x, float y,
                           float axisX, float axisY, float maxMotorTorque, float motorSpeed, float frequency,
                           float dampingRatio);
  int32_t CreateGearJoint(CPhysicsJoint* jointA, CPhysicsJoint* jointB, float ratio);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y, float referenceDegrees,
                          float frequency, float dampingRatio);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y, float maxForce,
                              float maxTorque);
  bool DeleteJoint(uint32_t id);

  bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);
  // Engine flags: 1 shapes, 2 joints, 4 centres of mass, 8 boxes, 64 pairs.
  void DrawDebug(uint32_t flags);
};

// The instance's physics ends: its joints are deleted, then its body (with
// no current physics world the body is left); the caller frees the record.
void PhysicsObject_Destroy(CPhysicsObject* object);
void PhysicsObject_Free(CPhysicsObject* object);

// One frame of the world (the motion phase's stepper); the seam lets tests
// stand in for it, and null puts the real one back.
using PhysicsWorldStepper = void (*)(void* world, int32_t roomSpeed, bool pathsActive);
void PhysicsWorld_SetStepper(PhysicsWorldStepper stepper);
void PhysicsWorldUpdate(void* world, int32_t roomSpeed, bool pathsActive);

// Box2D's conditions that would assert reach this handler with the condition
// (true when it holds) and the expression text.
using PhysicsAssertHandler = void (*)(bool condition, const wchar_t* expression);
extern PhysicsAssertHandler g_PhysicsAssertHandler;
// Raises a failed condition as a runtime error.
void PhysicsAssertReport(bool condition, const wchar_t* expression);
// physics_debug: the reporting handler when on, the silent one when off.
void Physics_SetDebug(bool on);
