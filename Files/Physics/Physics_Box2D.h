#pragma once
// The one adapter over Box2D. Its files (Physics_Box2D.cpp, worlds and
// fixtures; Physics_Box2DBody.cpp; Physics_Box2DJoint.cpp;
// Physics_Box2DDraw.cpp; their shared Physics_Box2DInternal.h) are the only
// code that sees Box2D's headers: scripts/check-layers fails on a
// <box2d/...> include anywhere else. It checks the conditions Box2D would
// assert on before calling it and hands a failed one to the physics assert
// handler, so hostile input never reaches the library.
#include <cstdint>
#include <vector>

class CInstance;
class b2World;
class b2Body;
class b2Fixture;
class b2Joint;
struct CPhysicsFixture;
struct CPhysicsObject;
struct CPhysicsWorld;
struct PhysicsBoundFixture;
struct ParticleVec;

// Makes the world's Box2D world (gravity (gx, gy)) with its listener, filter
// and debug draw; frees them again.
void Box2D_NewWorld(CPhysicsWorld* world, float gx, float gy);
void Box2D_FreeWorld(CPhysicsWorld* world);

// Every Box2D step goes through here; a recorder, when set, sees each one.
using PhysicsStepRecorder = void (*)(float h, int32_t velocityIterations, int32_t positionIterations);
void Box2D_SetStepRecorder(PhysicsStepRecorder recorder);
void Box2D_Step(b2World* world, float h, int32_t velocityIterations, int32_t positionIterations);

// Moves the particles by their velocities over h seconds. A move into a
// fixture stops at its surface, the velocity bounced by the fixture's
// restitution; a particle left inside a circle or polygon is pushed out.
// Wall particles stay. A null world only moves them.
void Box2D_MoveParticles(b2World* world, float h, int32_t count, ParticleVec* positions, ParticleVec* velocities,
                         const uint32_t* flags);

// The body list, newest first.
b2Body* Box2D_FirstBody(b2World* world);
b2Body* Box2D_NextBody(b2Body* body);
CInstance* Box2D_BodyInstance(const b2Body* body);
// The step's two walks of the body list, over each body whose instance's
// physics record holds it, in list order. Before the step an instance
// marked for deletion loses its body; after it each instance takes its
// body's place and angle, its box marked for a refresh, and the record's
// previous position becomes where the step started.
void Box2D_PrepareBodies(CPhysicsWorld* world);
void Box2D_WriteBackBodies(CPhysicsWorld* world);
void Box2D_ClearForces(b2World* world);
int32_t Box2D_BodyCount(b2World* world);

b2Body* Box2D_CreateBody(b2World* world, int32_t type, float x, float y, float angle, bool awake, float linearDamping,
                         float angularDamping, CInstance* instance);
void Box2D_DestroyBody(b2World* world, b2Body* body);
bool Box2D_BodyHasFixtures(const b2Body* body);
// Places the body (metres, radians); its record's next step starts there.
void Box2D_SetTransform(b2Body* body, float x, float y, float angle);
// The joints on a body, and every joint of a world (list order).
std::vector<b2Joint*> Box2D_BodyJoints(b2Body* body);
std::vector<b2Joint*> Box2D_WorldJoints(b2World* world);
void Box2D_DestroyJoint(b2World* world, b2Joint* joint);
// True when the gear joint turns with the joint.
bool Box2D_GearUses(const b2Joint* gear, const b2Joint* joint);

// The definition's shape onto the body, moved by (ox, oy) metres; the
// pieces go to `bound`, each naming it in its user data. False when no
// piece could be made.
bool Box2D_AttachFixture(b2Body* body, const CPhysicsFixture& definition, float ox, float oy,
                         PhysicsBoundFixture* bound);
void Box2D_DestroyFixture(b2Body* body, b2Fixture* fixture);
// Re-filters the pieces after the bound fixture's bits changed.
void Box2D_Refilter(PhysicsBoundFixture* bound);

// What an instance's body holds, for tests and the debugger, oldest fixture
// first: per Box2D fixture its kind (0 circle, 1 edge, 2 polygon, 3 chain),
// radius, centre (circles), vertices (x, y pairs, body frame), whether it
// is a sensor, and the bound fixture it belongs to.
struct PhysicsFixtureView {
  int32_t kind;
  float radius;
  float centreX, centreY;
  std::vector<float> vertices;
  float friction, restitution, density;
  bool sensor;
  const PhysicsBoundFixture* bound;
};
std::vector<PhysicsFixtureView> PhysicsObject_Fixtures(const CInstance* instance);
