#pragma once
// A room's physics world and an instance's physics record. The Box2D world
// and bodies are the state; these records hold their handles and what the
// engine adds (offsets, categories, bound fixtures, joints by id). Positions
// are metres and angles radians inside; the script face converts.
#include <cstdint>
#include <vector>

#include "Files/Physics/PhysicsContactStack.h"
#include "Files/Physics/Physics_Particles.h"

class CInstance;
class IBuffer;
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
  // Where the next step starts from: the end of the last one or a placement
  // since; it becomes the previous position as the step is written back.
  float startX = 0.0f, startY = 0.0f;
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

// The codes a script reads and writes joint values by (the numbers are
// theirs); a code that does not apply to a joint's kind reads 0.
enum class JointValue : int32_t {
  AnchorAX = 0,
  AnchorAY = 1,
  AnchorBX = 2,
  AnchorBY = 3,
  ReactionForceX = 4,
  ReactionForceY = 5,
  ReactionTorque = 6,
  MotorSpeed = 7,
  Angle = 8,
  MotorTorque = 9,
  MaxMotorTorque = 10,
  Translation = 11,
  Speed = 12,
  MotorForce = 13,
  MaxMotorForce = 14,
  Length = 15,
  LengthB = 16,
  DampingRatio = 17,
  Frequency = 18,
  LowerAngle = 19,
  UpperAngle = 20,
  LimitEnabled = 21,
  MaxLength = 22,
  MaxTorque = 23,
  MaxForce = 24,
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

// Velocity and position iterations a script may ask for per sub-step; more
// would stall the frame.
constexpr int32_t kPhysicsMaxIterations = 1000;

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
  bool filtersStale = false;  // a slot's mask grew since the fixtures were last refreshed
  bool forcesApplied = false;  // a force or torque was applied since the bodies' forces were last cleared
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
  // Every fixture of a categorised body to its slot's bit and mask.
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

  // Particles. Room units, degrees and colours 0xBBGGRR with alpha 0..1 at
  // this face; a particle's category is its user data (0: every category
  // in the filters). Group ids are slots of particles.slots.
  PhysicsParticleSystem particles;
  ParticleGroupDef pendingGroup;  // the group being described; its shape stays for the next one
  // The index, -1 when the maximum count is reached, 0 while locked.
  int32_t CreateParticle(uint32_t flags, uint32_t colour, int32_t category, float x, float y, float vx, float vy,
                         float alpha);
  // An index outside the particles goes to the assert handler only.
  void DeleteParticle(int32_t index);
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, uint32_t colour, int32_t category, float x, float y,
                          float angle, float vx, float vy, float angularVelocity, float alpha, float strength);
  void SetParticleGroupCircle(float radius);
  // A zero half size counts as 1.
  void SetParticleGroupBox(float halfWidth, float halfHeight);
  void SetParticleGroupPolygon();
  // Only onto a pending polygon of fewer than 32 vertices.
  void AddParticleGroupPoint(float x, float y);
  int32_t EndParticleGroup();
  // Slot b is emptied once its particles joined a's; a slot with itself does nothing.
  void JoinParticleGroups(int32_t slotA, int32_t slotB);
  void DeleteParticleGroup(int32_t slot);
  void DeleteParticlesInCircle(float x, float y, float radius);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  // (x, y) pairs; at most 32 are used, fewer than three give the 2 x 2 m
  // box about the origin.
  void DeleteParticlesInPolygon(const float* points, int32_t count);
  void SetParticleFlagsByCategory(int32_t category, uint32_t flags);
  // Particles [start, end) into the buffer at its position, which is put
  // back after: fields 1 flags (u32), 2 position (2 f32), 4 velocity
  // (2 f32), 8 colour (u32 0xAARRGGBB), 16 category (s32). A buffer that
  // cannot take a value ends the write there.
  void GetParticleData(IBuffer* buffer, uint32_t fields, int32_t start, int32_t end);
  // Statistics of a group slot: 0 for an empty or missing slot.
  enum class GroupValue { Mass, Inertia, CentreX, CentreY, VelocityX, VelocityY, AngularVelocity, X, Y, Angle };
  float ParticleGroupValue(int32_t slot, GroupValue which) const;
  // A sprite frame per particle whose flags are 0 or meet the mask, of the
  // category (0: all); the sprite index must name a sprite.
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage);
  // Scaled, turned (radians) and coloured alike.
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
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
