// The physics builtins: the room's world, fixture definitions and their
// binding, bound-fixture materials, forces and queries on the calling
// instance's body, debug drawing and joints. Room units and degrees at the
// script face; the world's scale turns lengths into metres.
#include "Files/Function/Function_Physics.h"

#include <algorithm>
#include <cstdio>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"

namespace {

// Turns script calls into calls on the physics classes: handlers read their arguments from args,
// find the world, the calling instance's body, a fixture or a joint, and pass the converted values
// on. Helpers such as FixtureInWorld, BodyInWorld and JointWorld report a failed lookup through
// QVError and return null, so the handler leaves at once with whatever default result it had set.
// The state they share is the current room's physicsWorld pointer and the fixtures and joints
// found by id. A world must therefore be created before shapes are sized, fixtures bound or joints
// made. The tables at the end tie script names to handlers and argument counts.
const char* const kNoWorld = "The current room does not have a physics world representation";
const char* const kNoFixture = "The physics fixture does not exist";
// Also the message of F_RemoveFixture when there is no world, so its wording reaches scripts that
// unbind as well as those that bind.
const char* const kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
const char* const kNoObject = "The instance does not have an associated physics representation";
const char* const kNoJoint = "A joint does not exist";

// Reports nothing itself, so each caller picks its own message. Null stands both for no current
// room and for a room that has no world yet.
CPhysicsWorld* World() {
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}

// Code may run with a struct as self: only instances have physics.
CPhysicsObject* ObjectOf(CInstance* instance) {
  // The kind is read through QVObjectBase first, because a struct has no i_physicsObject field and
  // reading one would take unrelated memory. An instance without a body also gives null, so
  // callers handle a single "no physics" case.
  if (instance == nullptr || reinterpret_cast<const QVObjectBase*>(instance)->m_kind != OBJECT_KIND_INSTANCE)
    return nullptr;
  return instance->i_physicsObject;
}

// Instances a walk may act on: real instances neither marked nor deactivated.
// The global object comes back from a walk in instance form: its kind is
// read through the object base before any instance field.
bool Usable(CInstance* instance) {
  // Expects a non-null pointer, unlike ObjectOf: the walks below have already tested what
  // WithIterator_Next gave them.
  if (reinterpret_cast<const QVObjectBase*>(instance)->m_kind != OBJECT_KIND_INSTANCE) return false;
  // One set bit of the mask is enough to rule the instance out.
  return (instance->i_flags & INSTANCE_UNUSABLE_FLAGS) == 0;
}

// The fixture id is argument 0 of the builtins that use this helper. It is read as signed and
// cast, so -1 is looked up as 4294967295. The message has been sent when null comes back, and
// callers must not send another.
CPhysicsFixture* FixtureArg(RValue* args) {
  CPhysicsFixture* f = CPhysicsFixture::Find(static_cast<uint32_t>(QVGI32(args, 0)));
  if (f == nullptr) QVError("%s", kNoFixture);
  return f;
}

// The fixture and the world's scale, or null after the message.
CPhysicsFixture* FixtureInWorld(RValue* args, float* scale) {
  // The fixture is looked up before the world, so when both are missing only the fixture message
  // appears. The scale is written on success alone; callers start theirs at 0 and use it only
  // behind a non-null pointer.
  CPhysicsFixture* f = FixtureArg(args);
  if (f == nullptr) return nullptr;
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return nullptr;
  }
  *scale = w->pixelToMetreScale;
  return f;
}

// ---- world ----

void F_WorldCreate(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // The room is tested apart from the world, since here a missing world is the normal case and not
  // an error.
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) {
    QVError("No room is available to create a physics world for");
    return;
  }
  const float scale = QVGF(args, 0);
  // The step rate starts from the game speed as it stands at this call; F_WorldUpdateSpeed can
  // replace it afterwards.
  const int32_t speed = DoubleToInt32Sat(Timing_GetGameSpeed());
  // A repeated call keeps the existing world and changes just its scale and speed. Lengths already
  // converted are not redone here: 32 units stored at scale 0.1 became 3.2 and stay 3.2 after a
  // call with 0.5.
  if (auto* w = static_cast<CPhysicsWorld*>(room->physicsWorld)) {
    w->pixelToMetreScale = scale;
    w->updateSpeed = speed;
    return;
  }
  // The room's pointer is the one place the new world is kept, and World() finds it there from now
  // on.
  room->physicsWorld = new CPhysicsWorld(speed, scale);
}

// The world of the setters, or null after the message.
CPhysicsWorld* SetterWorld() {
  // World() cannot tell a missing room from a missing world, so the room is tested first to give
  // each its own message.
  if (Room_GetCurrent() == nullptr) {
    QVError("No room is available to create a physics world for");
    return nullptr;
  }
  CPhysicsWorld* w = World();
  if (w == nullptr) QVError("%s", kNoWorld);
  return w;
}

// The two components go to the world as given, without the length scale.
void F_WorldGravity(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsWorld* w = SetterWorld()) w->SetGravity(QVGF(args, 0), QVGF(args, 1));
}

// Overrides the speed that F_WorldCreate took from the game. The value is stored as read, with no
// range applied, unlike the iteration count below.
void F_WorldUpdateSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsWorld* w = SetterWorld()) w->updateSpeed = QVGI32(args, 0);
}

void F_WorldUpdateIterations(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Held between 0 and kPhysicsMaxIterations, both included: -5 is stored as 0, and a value above
  // the maximum as the maximum.
  if (CPhysicsWorld* w = SetterWorld()) w->updateIterations = std::clamp(QVGI32(args, 0), 0, kPhysicsMaxIterations);
}

// Does not go through SetterWorld, because its message starts with the builtin's name. A missing
// room and a missing world get the same text here.
void F_PauseEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("physics_pause_enable() %s", kNoWorld);
    return;
  }
  w->paused = QVGB(args, 0);
}

// Works without a world or a room, since the flag is passed to Physics_SetDebug and not stored in
// a world.
void F_Debug(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Physics_SetDebug(QVGB(args, 0)); }

// ---- fixture definitions ----

void F_FixtureCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // The script receives the id, not the pointer; later calls hand it back as argument 0 and
  // FixtureArg turns it into the fixture again.
  SetRValueReal(result, CPhysicsFixture::Create()->id);
}

// Takes no flag: the call can only switch the setting on for this definition.
void F_FixtureSetKinematic(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) f->kinematic = true;
}

// The definition settings stored as given.
template <auto Field>
void F_FixtureSetValue(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Field is a pointer to a member chosen in the table below, so one body serves density,
  // restitution and both dampings. Values are not limited here; friction has its own handler for
  // that reason.
  if (CPhysicsFixture* f = FixtureArg(args)) f->*Field = QVGF(args, 1);
}
// The boolean counterpart, used for awake and sensor. A separate template is needed because the
// argument is read with QVGB instead of QVGF.
template <auto Field>
void F_FixtureSetFlag(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) f->*Field = QVGB(args, 1);
}

// Negative friction becomes 0: -0.5 is stored as 0 and 0.3 as 0.3. The test is written as "greater
// than 0", so a NaN, which fails each comparison, also ends up as 0.
void F_FixtureSetFriction(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) {
    const float friction = QVGF(args, 1);
    f->friction = friction > 0.0f ? friction : 0.0f;
  }
}

// The group is stored in 16 bits, so only values from -32768 to 32767 come through the cast
// unchanged.
void F_FixtureSetCollisionGroup(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) f->group = static_cast<int16_t>(QVGI32(args, 1));
}

// A length, so it needs the world's scale: 16 units at scale 0.1 reach the fixture as 1.6. Without
// a world there is no scale and the shape is left as it was.
void F_FixtureSetCircleShape(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  if (CPhysicsFixture* f = FixtureInWorld(args, &s)) f->SetCircleShape(QVGF(args, 1) * s);
}

// Both lengths are scaled before the fixture sees them, so a definition holds sizes for the scale
// in force when this was called.
void F_FixtureSetBoxShape(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  if (CPhysicsFixture* f = FixtureInWorld(args, &s)) f->SetBoxShape(QVGF(args, 1) * s, QVGF(args, 2) * s);
}

// The edge is given by four coordinates in one call, so it needs no later F_FixtureAddPoint; each
// of them is scaled.
void F_FixtureSetEdgeShape(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  if (CPhysicsFixture* f = FixtureInWorld(args, &s))
    f->SetEdgeShape(QVGF(args, 1) * s, QVGF(args, 2) * s, QVGF(args, 3) * s, QVGF(args, 4) * s);
}

// Needs no world, as no length is given yet: the corners follow through F_FixtureAddPoint, which
// scales each one as it arrives.
void F_FixtureSetPolygonShape(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) f->SetPolygonShape();
}

// Like the polygon, this takes no lengths and so works without a world; argument 1 is passed on as
// a flag.
void F_FixtureSetChainShape(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) f->SetChainShape(QVGB(args, 1));
}

// AddPoint judges the point and returns false to refuse it. The null test comes first for two
// reasons: the call needs a fixture, and a failed lookup has already sent its own message, so the
// shape message must not follow it.
void F_FixtureAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  CPhysicsFixture* f = FixtureInWorld(args, &s);
  if (f != nullptr && !f->AddPoint(QVGF(args, 1) * s, QVGF(args, 2) * s))
    QVError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Binds the definition to every usable instance the target names; -1 and
// -2 both stand for the calling instance.
void BindToTargets(RValue* result, CInstance* self, RValue* args, float offsetX, float offsetY) {
  // Set before the first check, so a missing fixture, a missing world and a target with no usable
  // instance all give -1.
  SetRValueReal(result, -1.0);
  CPhysicsFixture* f = FixtureArg(args);
  if (f == nullptr) return;
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoBindWorld);
    return;
  }
  int32_t index = -1;
  WithIterator it;
  // self is passed in the place of other as well, which is what makes -2 mean the caller here. The
  // other walks in these builtins pass the real other.
  WithIterator_Init(&it, QVGI32(args, 1), self, self, 0);
  while (CInstance* i = WithIterator_Next(&it)) {
    // Called before the filter below, so that a skipped instance passes it too and no continue can
    // bypass it.
    WithIterator_Skip(&it);
    if (!Usable(i)) continue;
    // One definition can be bound to many instances in a single call, but just the last index is
    // kept: with three targets the script gets the index of the third binding.
    index = w->BindFixture(f, i, false, offsetX, offsetY);
  }
  SetRValueReal(result, index);
}

void F_FixtureBind(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  BindToTargets(result, self, args, 0.0f, 0.0f);
}

// The offsets are read before the fixture and the world are checked, and are handed to BindFixture
// in the script's units, without scaling here.
void F_FixtureBindExt(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  BindToTargets(result, self, args, QVGF(args, 2), QVGF(args, 3));
}

// Passes the id straight to Delete and does not use FixtureArg, so no message is sent from here
// for an unknown id.
void F_FixtureDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPhysicsFixture::Delete(static_cast<uint32_t>(QVGI32(args, 0)));
}

// ---- bound fixtures ----

void F_RemoveFixture(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  // Stays -1 when there is no world or when no target has a body, which tells those cases from a
  // removal that was tried and failed (0).
  SetRValueReal(result, -1.0);
  if (World() == nullptr) {
    QVError("%s", kNoBindWorld);
    return;
  }
  // Both arguments are read once before the walk, so the same index is removed from each instance
  // visited.
  const int32_t target = QVGI32(args, 0);
  const int32_t index = QVGI32(args, 1);
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  while (CInstance* i = WithIterator_Next(&it)) {
    WithIterator_Skip(&it);
    // Usable must come first: it proves the kind, and only then may i_physicsObject be read.
    if (!Usable(i) || i->i_physicsObject == nullptr) continue;
    // The last instance visited decides the result: a success followed by a failure returns 0,
    // even though the first fixture was removed.
    SetRValueReal(result, i->i_physicsObject->RemoveFixture(index) ? 1.0 : 0.0);
  }
}

// Keeps two failures apart: -1 with a message when the caller has no body, and 0 without a message
// when the body does not find the fixture.
void GetMaterial(RValue* result, CInstance* self, RValue* args, PhysicsMaterial which) {
  SetRValueReal(result, -1.0);
  CPhysicsObject* o = ObjectOf(self);
  if (o == nullptr) {
    QVError("%s", kNoObject);
    return;
  }
  float value = 0.0f;
  // Put back to 0 on failure, so the result does not depend on what FixtureMaterial may have
  // written before giving up.
  if (!o->FixtureMaterial(QVGI32(args, 0), which, &value)) value = 0.0f;
  SetRValueReal(result, value);
}

// The result is 0 on success and on failure alike, so a script cannot read from it whether the
// fixture was found.
void SetMaterial(RValue* result, CInstance* self, RValue* args, PhysicsMaterial which) {
  SetRValueReal(result, 0.0);
  CPhysicsObject* o = ObjectOf(self);
  if (o == nullptr) {
    QVError("%s", kNoObject);
    return;
  }
  float value = QVGF(args, 1);
  // Bound fixtures follow the same rule as F_FixtureSetFriction, NaN included. Density and
  // restitution pass through unchanged.
  if (which == PhysicsMaterial::Friction && !(value > 0.0f)) value = 0.0f;
  o->SetFixtureMaterial(QVGI32(args, 0), which, value);
}

// The six handlers from here on differ only in the PhysicsMaterial value they pass; checks and
// conversions belong in GetMaterial and SetMaterial, where they reach all of them.
void F_GetFriction(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  GetMaterial(r, self, a, PhysicsMaterial::Friction);
}
void F_GetDensity(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  GetMaterial(r, self, a, PhysicsMaterial::Density);
}
void F_GetRestitution(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  GetMaterial(r, self, a, PhysicsMaterial::Restitution);
}
void F_SetFriction(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetMaterial(r, self, a, PhysicsMaterial::Friction);
}
void F_SetDensity(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetMaterial(r, self, a, PhysicsMaterial::Density);
}
void F_SetRestitution(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetMaterial(r, self, a, PhysicsMaterial::Restitution);
}

// ---- forces and queries ----

// The calling instance's physics object and the world's scale, or null
// after the message.
CPhysicsObject* BodyInWorld(CInstance* self, float* scale) {
  // The body is checked before the world, so an instance without physics gets that message even in
  // a room with no world. As with FixtureInWorld, the scale is valid only when the returned
  // pointer is not null.
  CPhysicsObject* o = ObjectOf(self);
  if (o == nullptr) {
    QVError("%s", kNoObject);
    return nullptr;
  }
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return nullptr;
  }
  *scale = w->pixelToMetreScale;
  return o;
}

// Arguments 1 and 2 are lengths and are scaled; 0 and 3 are handed on as given.
void F_MassProperties(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  if (CPhysicsObject* o = BodyInWorld(self, &s))
    o->SetMassData(QVGF(args, 0), QVGF(args, 1) * s, QVGF(args, 2) * s, QVGF(args, 3));
}

using PointPush = void (CPhysicsObject::*)(float, float, float, float);

// Scales the point of application but not the force or impulse: 100, 50, 0, 20 at scale 0.1 is
// applied at 10, 5 with components 0 and 20. A member pointer selects the call, so the four push
// builtins share these checks.
void Push(CInstance* self, RValue* args, PointPush push) {
  float s = 0.0f;
  if (CPhysicsObject* o = BodyInWorld(self, &s))
    (o->*push)(QVGF(args, 0) * s, QVGF(args, 1) * s, QVGF(args, 2), QVGF(args, 3));
}

void F_ApplyForce(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  Push(self, a, &CPhysicsObject::ApplyForce);
}
void F_ApplyImpulse(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  Push(self, a, &CPhysicsObject::ApplyImpulse);
}
void F_ApplyLocalForce(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  Push(self, a, &CPhysicsObject::ApplyLocalForce);
}
void F_ApplyLocalImpulse(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  Push(self, a, &CPhysicsObject::ApplyLocalImpulse);
}

// Uses ObjectOf and not BodyInWorld, because a torque has no point to scale; so this builtin makes
// no check for a world.
void F_ApplyTorque(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CPhysicsObject* o = ObjectOf(self);
  if (o == nullptr) {
    QVError("%s", kNoObject);
    return;
  }
  o->ApplyTorque(QVGF(args, 0));
}

// The scale is not applied to the value. BodyInWorld is called for its checks, which makes a world
// a condition here, unlike F_ApplyTorque.
void F_ApplyAngularImpulse(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  float s = 0.0f;
  if (CPhysicsObject* o = BodyInWorld(self, &s)) o->ApplyAngularImpulse(QVGF(args, 0));
}

void F_TestOverlap(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  if (ObjectOf(self) == nullptr) {
    QVError("%s", kNoObject);
    return;
  }
  int32_t target = QVGI32(args, 3);
  // Replaces the self keyword by the caller's own id before the walk. Reading i_id is valid
  // because ObjectOf has just shown that self is a non-null instance.
  if (target == TARGET_SELF) target = self->i_id;
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return;
  }
  // The test position is scaled and the angle turned to radians once, before the walk: 90 degrees
  // becomes about 1.571. They describe where self is to be tried, not where it is now.
  const float x = QVGF(args, 0) * w->pixelToMetreScale;
  const float y = QVGF(args, 1) * w->pixelToMetreScale;
  const float angle = QVGF(args, 2) * kDegToRadF;
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  while (CInstance* i = WithIterator_Next(&it)) {
    WithIterator_Skip(&it);
    if (!Usable(i)) continue;
    // The first overlap settles the answer, so the walk ends there and the remaining targets are
    // not tested.
    if (w->TestOverlap(self, i, x, y, angle)) {
      SetRValueReal(result, 1.0);
      return;
    }
  }
}

// Carries one ray result between F_Raycast and AppendHit. The fraction is the position along the
// line, from 0 at its start to 1 at its end, and the instance is held as an id, which is also what
// the script receives.
struct RayHit {
  double normalX, normalY, fraction;
  int32_t instance;
};

// One hit struct at the end of the result's array (which the first makes).
void AppendHit(RValue* result, const RayHit& hit, double x1, double y1, double x2, double y2) {
  RValue item;
  SetRValueUndefined(&item);
  JS_NewStruct(&item);
  // Without a struct there is nothing to fill, and the hit is dropped before pObj is read.
  if (GetRValueKind(&item) != VALUE_OBJECT) return;
  QVObjectBase* s = item.pObj;
  QVObjectBase::AddReal(s, "normalX", hit.normalX);
  QVObjectBase::AddReal(s, "normalY", hit.normalY);
  // The point is worked out from the fraction: with x1 = 0, x2 = 200 and a fraction of 0.25,
  // hitpointX is 50. As the ends are in room units, so is the point.
  QVObjectBase::AddReal(s, "hitpointX", x1 + (x2 - x1) * hit.fraction);
  QVObjectBase::AddReal(s, "hitpointY", y1 + (y2 - y1) * hit.fraction);
  QVObjectBase::AddReal(s, "fraction", hit.fraction);
  QVObjectBase::AddReal(s, "instance", hit.instance);
  // The current length is the next free index, so hits are appended at 0, 1, 2 and so on. A result
  // that is not yet an array counts as length 0.
  const int32_t at =
      GetRValueKind(result) == VALUE_ARRAY && result->pArray != nullptr ? result->pArray->length : 0;
  SetVariableArrayElement(result, &item, nullptr, at);
  // Must come after the element is set, since the line above still reads item.
  FreeRValue(&item);
}

// Sets no default result: when the ray meets nothing, result stays as the caller passed it, so a
// script tells a miss by not getting an array.
void F_Raycast(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (World() == nullptr) {
    QVError("physics_raycast() %s", kNoWorld);
    return;
  }
  if (argc < 5) {
    QVError("physics_raycast() :: must have at least 5 parameters");
    return;
  }
  // The ends stay in room units; unlike F_TestOverlap, no scale is applied before RayCast is
  // called.
  const double x1 = QVGR(args, 0), y1 = QVGR(args, 1), x2 = QVGR(args, 2), y2 = QVGR(args, 3);
  // argc is tested before args[5] is looked at, so an omitted argument is not read. An explicit
  // undefined counts as omitted, and the default is the nearest hit alone.
  const bool allHits = argc > 5 && GetRValueKind(&args[5]) != VALUE_UNDEFINED && QVGB(args, 5);
  // Defaults to 1.0, the far end of the line.
  const double maxFraction = argc > 6 && GetRValueKind(&args[6]) != VALUE_UNDEFINED ? QVGR(args, 6) : 1.0;

  // The targets: each element of an array, or the one value.
  RValue* targets = &args[4];
  int32_t targetCount = 1;
  // Moves targets to the array's first element, so the loop can read targets[t] in both forms. An
  // empty array gives a count of 0 and no hits.
  if (GetRValueKind(targets) == VALUE_ARRAY) {
    if (targets->pArray == nullptr) return;
    targetCount = targets->pArray->length;
    targets = targets->pArray->items;
  }
  RayHit best{0, 0, 0, -1};
  bool found = false;
  for (int32_t t = 0; t < targetCount; ++t) {
    WithIterator it;
    WithIterator_Init(&it, QVGI32(targets, t), self, other, 0);
    while (CInstance* i = WithIterator_Next(&it)) {
      WithIterator_Skip(&it);
      // The kind check in Usable guards the read of i_physicsObject here too; instances without a
      // body cannot be hit.
      if (!Usable(i) || i->i_physicsObject == nullptr) continue;
      RayHit hit{0, 0, 0, i->i_id};
      if (!i->i_physicsObject->RayCast(&hit.normalX, &hit.normalY, &hit.fraction, x1, y1, x2, y2, maxFraction))
        continue;
      // In this mode hits are appended in walk order, not sorted by distance, and an instance
      // reached through two targets, such as an object and the instance's own id, is listed twice.
      // Otherwise the smallest fraction wins, and on a tie the one met first stays.
      if (allHits) {
        AppendHit(result, hit, x1, y1, x2, y2);
      } else if (!found || hit.fraction < best.fraction) {
        best = hit;
        found = true;
      }
    }
  }
  // found is set in nearest-hit mode alone, so the mode that lists all hits does not get an extra
  // entry here. The single hit is still wrapped in an array of length 1.
  if (found) AppendHit(result, best, x1, y1, x2, y2);
}

void F_DrawDebug(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return;
  }
  // Drawing goes from metres back to room units, so the inverse is passed: scale 0.1 gives 10. An
  // instance without a body draws nothing and sends no message.
  if (CPhysicsObject* o = ObjectOf(self)) o->DrawDebug(1.0f / w->pixelToMetreScale);
}

void F_WorldDrawDebug(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return;
  }
  // Argument 0 is read as unsigned and passed on whole; its bits are not interpreted here.
  w->DrawDebug(QVGU32(args, 0));
}

// ---- joints ----

// The instance an argument names: -1 self, -2 other, an id from 100000,
// else the first instance of that object; null after the message.
CInstance* JointInstance(RValue* args, int32_t index, CInstance* self, CInstance* other) {
  // The order of the tests matters: the two keywords are compared first, then ids, which start at
  // INSTANCE_ID_BASE, and only a value below that is tried as an object index.
  const int32_t value = QVGI32(args, index);
  CInstance* found = nullptr;
  if (value == TARGET_SELF) {
    found = self;
  } else if (value == TARGET_OTHER) {
    found = other;
  } else if (value >= INSTANCE_ID_BASE) {
    found = Instance_FindById(value);
  } else if (const CObjectType* type = Object_FindByIndex(value)) {
    // An object that exists but has no instances has an empty list; found then stays null and ends
    // in the same message as an unknown id.
    if (type->m_allInstances != nullptr) found = type->m_allInstances->instance;
  }
  if (found == nullptr) {
    char text[256];
    snprintf(text, sizeof text, "Unable to find instance: %d", value);
    QVError("%s", text);
  }
  return found;
}

// Both objects of a creation builtin; false after the message.
bool JointObjects(const char* name, RValue* args, CInstance* self, CInstance* other, CPhysicsObject** a,
                  CPhysicsObject** b) {
  // Stops at the first instance that cannot be found, so one call sends one message. The outputs
  // are written only once both instances are known.
  CInstance* ia = JointInstance(args, 0, self, other);
  if (ia == nullptr) return false;
  CInstance* ib = JointInstance(args, 1, self, other);
  if (ib == nullptr) return false;
  *a = ObjectOf(ia);
  *b = ObjectOf(ib);
  // Without a world the world message is preferred, since the lack of one says more than a missing
  // body. With a world, the message names the builtin but not which of the two instances was at
  // fault.
  if (*a != nullptr && *b != nullptr) return true;
  if (World() == nullptr) QVError("%s", kNoWorld);
  else QVError("%s: An instance does not have an associated physics representation", name);
  return false;
}

// The world of a creation builtin whose result starts at -1, or null after
// the message.
CPhysicsWorld* JointWorld(const char* name, RValue* result, RValue* args, CInstance* self, CInstance* other,
                          CPhysicsObject** a, CPhysicsObject** b) {
  // Set before the checks, so a script gets -1 from a creation builtin that failed a lookup here.
  SetRValueReal(result, -1.0);
  if (!JointObjects(name, args, self, other, a, b)) return nullptr;
  // Needed even when both bodies were found, since JointObjects looks at the world only when a
  // body is missing.
  CPhysicsWorld* w = World();
  if (w == nullptr) QVError("%s", kNoWorld);
  return w;
}

void F_JointDistanceCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_distance_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // The flag is script argument 6 but goes ahead of the numbers. Coordinates are passed to the
  // world in the script's units, as in the other joint builtins; scale is not applied here.
  SetRValueReal(result, w->CreateDistanceJoint(a, b, QVGB(args, 6), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                               QVGF(args, 5)));
}

void F_JointRopeCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_rope_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // One number more than the distance joint, so the flag moves to argument 7.
  SetRValueReal(result, w->CreateRopeJoint(a, b, QVGB(args, 7), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                           QVGF(args, 5), QVGF(args, 6)));
}

void F_JointRevoluteCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_revolute_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // The three flags are arguments 6, 9 and 10. Arguments 4 and 5 are angles and the only ones
  // converted: -45 and 90 degrees become about -0.785 and 1.571.
  SetRValueReal(result, w->CreateRevoluteJoint(a, b, QVGB(args, 6), QVGB(args, 9), QVGB(args, 10), QVGF(args, 2),
                                               QVGF(args, 3), QVGF(args, 4) * kDegToRadF, QVGF(args, 5) * kDegToRadF,
                                               QVGF(args, 7), QVGF(args, 8)));
}

void F_JointPrismaticCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_prismatic_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // The flags are arguments 8, 11 and 12, and the remaining numbers keep their script order. No
  // value is converted to radians, unlike in the revolute joint.
  SetRValueReal(result, w->CreatePrismaticJoint(a, b, QVGB(args, 8), QVGB(args, 11), QVGB(args, 12), QVGF(args, 2),
                                                QVGF(args, 3), QVGF(args, 4), QVGF(args, 5), QVGF(args, 6),
                                                QVGF(args, 7), QVGF(args, 9), QVGF(args, 10)));
}

void F_JointPulleyCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_pulley_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // Nine numbers, arguments 2 to 10, follow the flag, which the script gives last, as argument 11.
  SetRValueReal(result, w->CreatePulleyJoint(a, b, QVGB(args, 11), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                             QVGF(args, 5), QVGF(args, 6), QVGF(args, 7), QVGF(args, 8),
                                             QVGF(args, 9), QVGF(args, 10)));
}

void F_JointWheelCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_wheel_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // Arguments 6 and 11 are the flags, so the numbers jump from 5 to 7. Keep that gap when changing
  // the list.
  SetRValueReal(result, w->CreateWheelJoint(a, b, QVGB(args, 6), QVGB(args, 11), QVGF(args, 2), QVGF(args, 3),
                                            QVGF(args, 4), QVGF(args, 5), QVGF(args, 7), QVGF(args, 8),
                                            QVGF(args, 9), QVGF(args, 10)));
}

void F_JointGearCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  CPhysicsObject *a = nullptr, *b = nullptr;
  // Does not use JointWorld, because the two joints are checked before the world. The bodies are
  // looked up for their checks; the gear itself is built from the joints named by arguments 2 and
  // 3.
  if (!JointObjects("physics_joint_gear_create", args, self, other, &a, &b)) return;
  CPhysicsJoint* ja = CPhysicsJoint::Find(static_cast<uint32_t>(QVGI32(args, 2)));
  CPhysicsJoint* jb = CPhysicsJoint::Find(static_cast<uint32_t>(QVGI32(args, 3)));
  // A record whose joint is gone counts as missing.
  if (ja == nullptr || jb == nullptr || ja->joint == nullptr || jb->joint == nullptr) {
    QVError("%s", kNoJoint);
    return;
  }
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return;
  }
  SetRValueReal(result, w->CreateGearJoint(ja, jb, QVGF(args, 4)));
}

void F_JointWeldCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_weld_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // Arguments 2 to 6 are passed unconverted, with the flag from argument 7 ahead of them.
  SetRValueReal(result, w->CreateWeldJoint(a, b, QVGB(args, 7), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                           QVGF(args, 5), QVGF(args, 6)));
}

void F_JointFrictionCreate(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CPhysicsObject *a = nullptr, *b = nullptr;
  CPhysicsWorld* w = JointWorld("physics_joint_friction_create", result, args, self, other, &a, &b);
  if (w == nullptr) return;
  // Same argument layout as the distance joint: four numbers from 2 to 5 and the flag last, at 6.
  SetRValueReal(result, w->CreateFrictionJoint(a, b, QVGB(args, 6), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                               QVGF(args, 5)));
}

// The joint an argument names, or null after the message; a record whose
// joint is gone counts as missing.
CPhysicsJoint* JointArg(RValue* args) {
  // Finding the record is not enough: its joint pointer may have been cleared, and the callers go
  // on to use the joint through it.
  CPhysicsJoint* j = CPhysicsJoint::Find(static_cast<uint32_t>(QVGI32(args, 0)));
  if (j == nullptr || j->joint == nullptr) {
    QVError("%s", kNoJoint);
    return nullptr;
  }
  return j;
}

void F_JointEnableMotor(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsJoint* j = JointArg(args)) j->EnableMotor(QVGB(args, 1));
}

// The 0 set first is also the answer for a missing joint, so only the message tells that case from
// a real value of 0.
void F_JointGetValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  if (CPhysicsJoint* j = JointArg(args)) SetRValueReal(result, j->GetValue(QVGI32(args, 1)));
}

// Argument 1 selects which value is meant, with the same kind of number that F_JointGetValue
// takes.
void F_JointSetValue(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPhysicsJoint* j = JointArg(args)) j->SetValue(QVGI32(args, 1), QVGF(args, 2));
}

// Asks for a world but does not use JointArg: the id goes to DeleteJoint as it is, and no message
// about a missing joint is sent from here.
void F_JointDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPhysicsWorld* w = World();
  if (w == nullptr) {
    QVError("%s", kNoWorld);
    return;
  }
  w->DeleteJoint(static_cast<uint32_t>(QVGI32(args, 0)));
}

// The number beside a handler must cover the highest argument index it reads, because these
// handlers do not look at argc: the revolute joint reads 0 to 10 and is entered with 11. Names are
// what scripts call, so changing one breaks those scripts.
const FunctionEntry kPhysicsFunctions[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_FixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_FixtureSetFlag<&CPhysicsFixture::awake>, 2},
    {"physics_fixture_set_density", F_FixtureSetValue<&CPhysicsFixture::density>, 2},
    {"physics_fixture_set_restitution", F_FixtureSetValue<&CPhysicsFixture::restitution>, 2},
    {"physics_fixture_set_friction", F_FixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_FixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_FixtureSetFlag<&CPhysicsFixture::sensor>, 2},
    {"physics_fixture_set_linear_damping", F_FixtureSetValue<&CPhysicsFixture::linearDamping>, 2},
    {"physics_fixture_set_angular_damping", F_FixtureSetValue<&CPhysicsFixture::angularDamping>, 2},
    {"physics_fixture_set_circle_shape", F_FixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_FixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_FixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_FixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyForce, 4},
    {"physics_apply_impulse", F_ApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_ApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_friction", F_GetFriction, 1},
    {"physics_get_density", F_GetDensity, 1},
    {"physics_get_restitution", F_GetRestitution, 1},
    {"physics_set_friction", F_SetFriction, 2},
    {"physics_set_density", F_SetDensity, 2},
    {"physics_set_restitution", F_SetRestitution, 2},
    {"physics_joint_distance_create", F_JointDistanceCreate, 7},
    {"physics_joint_rope_create", F_JointRopeCreate, 8},
    {"physics_joint_revolute_create", F_JointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_JointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_JointWheelCreate, 12},
    {"physics_joint_gear_create", F_JointGearCreate, 5},
    {"physics_joint_weld_create", F_JointWeldCreate, 8},
    {"physics_joint_friction_create", F_JointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
};

// After the particle builtins.
const FunctionEntry kPhysicsQueryFunctions[] = {
    {"physics_raycast", F_Raycast, 5},
    {"physics_debug", F_Debug, 1},
};

}  // namespace

// The particle builtins are registered between the two tables, which is why raycast and debug have
// a table of their own. Merging them into the first would change the order of registration.
void Physics_RegisterFunctions() {
  Function_AddTable(kPhysicsFunctions);
  Physics_RegisterParticleFunctions();
  Function_AddTable(kPhysicsQueryFunctions);
}
