/*
 * Runs a room's physics frame and manages what hangs on a world: physics records, collision
 * categories, contacts and joints. A frame moves path followers, runs the sub-steps, writes bodies
 * back to instances and then fires collision events from the gathered contacts. Bodies, bound
 * fixtures and joints are referred to from several places, so teardown clears those references
 * before freeing the target. Joint records sit in one table shared by all worlds, and categories
 * are handed out as fixtures are bound.
 */
#include "Files/Physics/PhysicsWorld_Class.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"

namespace {

// Joint records by id; ids from 1, never reused.
std::map<uint32_t, CPhysicsJoint*>& Joints() {
  // Holds raw pointers that DeleteJoint frees. A record whose world has ended stays here, with
  // null joint and world, until its id is deleted.
  static std::map<uint32_t, CPhysicsJoint*> joints;
  return joints;
}
uint32_t g_NextJointId = 0;

void AssertSilent(bool, const wchar_t*) {}

// Declared ahead so that the stepper pointer can start on it.
void RealStep(void* world, int32_t roomSpeed, bool pathsActive);
PhysicsWorldStepper s_Stepper = RealStep;

}  // namespace

PhysicsAssertHandler g_PhysicsAssertHandler = AssertSilent;

// Narrows the text and raises it through "%s", so a percent sign in the expression is not read as
// a format. Text beyond 1023 bytes is cut.
void PhysicsAssertReport(bool condition, const wchar_t* expression) {
  if (condition) return;
  char text[1024];
  snprintf(text, sizeof text, "%ls", expression != nullptr ? expression : L"");
  QVError("%s", text);
}

void Physics_SetDebug(bool on) { g_PhysicsAssertHandler = on ? PhysicsAssertReport : AssertSilent; }

// ---- worlds ----

CPhysicsWorld::CPhysicsWorld(int32_t speed, float scale) : updateSpeed(speed), pixelToMetreScale(scale) {
  Box2D_NewWorld(this, 0.0f, 10.0f);
}

// The pause state is not carried over: the copy starts running.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : updateSpeed(other.updateSpeed),
      updateIterations(other.updateIterations),
      pixelToMetreScale(other.pixelToMetreScale) {
  Box2D_NewWorld(this, other.GravityX(), other.GravityY());
}

// Instances of the current room lose their physics records altogether, while records held
// elsewhere survive with no body. All of this comes before Box2D_FreeWorld, since the bodies and
// joints must still exist to be looked up.
CPhysicsWorld::~CPhysicsWorld() {
  if (world != nullptr) {
    CRoom* room = Room_GetCurrent();
    if (room != nullptr && room->physicsWorld == this) {
      // The current room's instances lose their bodies with the world.
      while (!objects.empty()) {
        CPhysicsObject* o = objects.back();
        // Read before the destroy call, which clears the body pointer.
        CInstance* instance = o->body != nullptr ? Box2D_BodyInstance(o->body) : nullptr;
        PhysicsObject_Destroy(o);
        // Has an effect only for a record without a body, which PhysicsObject_Destroy leaves
        // listed; without it the loop would not end.
        RemoveObject(o);
        if (instance != nullptr && instance->i_physicsObject == o) {
          PhysicsObject_Free(o);
          instance->i_physicsObject = nullptr;
        }
      }
      // Deleting a joint also deletes gears built on it; those no longer have a record, so the
      // lookup passes over them.
      for (b2Joint* j : Box2D_WorldJoints(world))
        if (CPhysicsJoint* record = CPhysicsJoint::FindByJoint(j)) DeleteJoint(record->id);
    }
    // Objects elsewhere keep their records, without a body.
    for (CPhysicsObject* o : objects) {
      // Entries are nulled in place, so the record's destructor later finds nothing to delete
      // twice.
      for (PhysicsBoundFixture*& f : o->fixtures) {
        delete f;
        f = nullptr;
      }
      o->body = nullptr;
      o->world = nullptr;
      o->worldSlot = -1;
    }
    objects.clear();
    for (auto& [id, record] : Joints())
      if (record->world == this) {
        // The id still resolves afterwards, and DeleteJoint then skips the Box2D part.
        record->joint = nullptr;
        record->world = nullptr;
      }
  }
  Box2D_FreeWorld(this);
}

void CPhysicsWorld::AddObject(CPhysicsObject* object) {
  object->worldSlot = static_cast<int32_t>(objects.size());
  objects.push_back(object);
}

// Constant-time removal: the last object fills the gap. Removing A from A, B, C leaves C, B with
// C's slot set to 0. An object not listed here is ignored, so a second call does no harm.
void CPhysicsWorld::RemoveObject(CPhysicsObject* object) {
  const int32_t at = object->worldSlot;
  if (at < 0 || static_cast<size_t>(at) >= objects.size() || objects[static_cast<size_t>(at)] != object) return;
  objects[static_cast<size_t>(at)] = objects.back();
  objects[static_cast<size_t>(at)]->worldSlot = at;
  objects.pop_back();
  // Must follow the slot write above: when the object is itself the last one, that write has just
  // given it its old slot again.
  object->worldSlot = -1;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (object == nullptr || object->body == nullptr) return;
  // Contacts drop their pointers first; the bound records stay in the object for the caller to
  // free.
  for (PhysicsBoundFixture* f : object->fixtures)
    if (f != nullptr) ForgetFixture(f);
  Box2D_DestroyBody(world, object->body);
  object->body = nullptr;
  RemoveObject(object);
  object->world = nullptr;
}

// ---- categories ----

namespace {

// Partners of the object in the collision-pair set, in the set's order.
void PartnersOf(int32_t object, std::vector<int32_t>* out) {
  out->clear();
  const CollisionPassState& s = g_CollisionPass;
  for (int32_t k = 0; k < s.pairKeyCount; ++k) {
    const auto lo = static_cast<int32_t>(static_cast<uint32_t>(s.pairKeys[k]));
    const auto hi = static_cast<int32_t>(static_cast<uint32_t>(s.pairKeys[k] >> 32));
    int32_t partner = -1;
    if (lo == object) partner = hi;
    else if (hi == object) partner = lo;
    else continue;
    if (partner != -1) out->push_back(partner);
  }
}

// Climbs the parents while each has as many partners as the starting object, so that a family can
// share one of the 32 slots. If 7 and its parent 4 have two partners each and 4's parent has
// three, the answer is 4. Only the number is compared, not which partners they are. The guard ends
// the climb if parents form a loop.
int32_t FindCollisionAncestor(int32_t object, size_t partnerCount) {
  int32_t current = object;
  std::vector<int32_t> parentPartners;
  for (int32_t guard = 0; guard < 1024; ++guard) {
    const CObjectType* type = Object_FindByIndex(current);
    if (type == nullptr || type->m_parentIndex < 0 || Object_FindByIndex(type->m_parentIndex) == nullptr) break;
    PartnersOf(type->m_parentIndex, &parentPartners);
    if (parentPartners.size() != partnerCount) break;
    current = type->m_parentIndex;
  }
  return current;
}

}  // namespace

// Finds or claims the slot for the object's family and links it with the partners that already
// hold one. Partners without a slot are not waited for: the link is made when they are assigned in
// turn. Returns -1 for an object without partners, which uses up no slot.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
  std::vector<int32_t> partners;
  PartnersOf(objectIndex, &partners);
  if (partners.empty()) return -1;
  const int32_t key = FindCollisionAncestor(objectIndex, partners.size());
  int32_t slot = -1;
  for (int32_t s = 0; s < 32 && slot < 0; ++s)
    if (categories[s].objectIndex == key) slot = s;
  for (int32_t s = 0; s < 32 && slot < 0; ++s) {
    if (categories[s].objectIndex != -1) continue;
    slot = s;
    categories[s].objectIndex = key;
    // The slot number is the bit position: slot 3 gets bit 8.
    categories[s].bit = 1u << s;
    categories[s].mask = 0;
  }
  if (slot < 0) {
    const char* name = Object_GetName(key);
    QVError(
        "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
        "overheads where possible.",
        name != nullptr ? name : "<undefined>");
    return -1;
  }
  for (int32_t p : partners)
    for (int32_t s = 0; s < 32; ++s)
      if (categories[s].objectIndex == p) {
        // Bound fixtures carry copies of the mask, so a newly gained bit makes the older copies
        // stale. A link already present in both directions leaves the flag alone and spares the
        // walk over all bodies.
        if ((categories[slot].mask & categories[s].bit) == 0 || (categories[s].mask & categories[slot].bit) == 0)
          filtersStale = true;
        // Both sides are widened together: linking slots 0 and 3 adds 8 to the first mask and 1 to
        // the second.
        categories[slot].mask |= categories[s].bit;
        categories[s].mask |= categories[slot].bit;
      }
  return slot;
}

void CPhysicsWorld::RefreshCollisionFilters() {
  filtersStale = false;
  for (b2Body* b = Box2D_FirstBody(world); b != nullptr; b = Box2D_NextBody(b)) {
    CInstance* instance = Box2D_BodyInstance(b);
    if (instance == nullptr || instance->i_physicsObject == nullptr) continue;
    CPhysicsObject* o = instance->i_physicsObject;
    // Skips records without a category and bodies that are not the instance's current one.
    if (o->category < 0 || o->body != b) continue;
    const PhysicsCategorySlot& slot = categories[o->category];
    for (PhysicsBoundFixture* f : o->fixtures) {
      // Fixtures already up to date are passed over, so Box2D refilters just those that changed.
      if (f == nullptr || (f->categoryBits == slot.bit && f->maskBits == slot.mask)) continue;
      f->categoryBits = slot.bit;
      f->maskBits = slot.mask;
      Box2D_Refilter(f);
    }
  }
}

// ---- contacts ----

void CPhysicsWorld::ForgetFixture(const PhysicsBoundFixture* fixture) {
  contacts.ForgetFixture(fixture);
  // The record being dispatched is a copy outside the store, so it needs clearing separately.
  if (currentContact == nullptr) return;
  if (currentContact->fixtureA == fixture) currentContact->fixtureA = nullptr;
  if (currentContact->fixtureB == fixture) currentContact->fixtureB = nullptr;
}

void CPhysicsWorld::DispatchCollisionEvents() {
  constexpr uint32_t kLeaving = INSTANCE_DESTROYED | INSTANCE_EXCLUDED;
  while (contacts.count > 0) {
    // Copied out, so events that touch the store leave it alone; removals
    // reach the copy through currentContact.
    PhysicsContactRecord record = contacts.records[--contacts.count];
    CInstance* a = PhysicsContact_Instance(record.fixtureA);
    CInstance* b = PhysicsContact_Instance(record.fixtureB);
    // A side is null once its fixture was forgotten, for example by an event of an earlier record.
    if (a == nullptr || b == nullptr) continue;
    currentContact = &record;
    // Tested once for the pair; if the first event marks an instance as leaving but its fixture
    // remains, the second event still runs.
    if ((a->i_flags & kLeaving) == 0 && (b->i_flags & kLeaving) == 0) {
      RunInstanceEvent(a, b, EVENT_COLLISION, b->i_objindex);
      // The first event may have removed a side's fixture or body.
      if (PhysicsContact_Instance(record.fixtureA) == a && PhysicsContact_Instance(record.fixtureB) == b)
        RunInstanceEvent(b, a, EVENT_COLLISION, a->i_objindex);
    }
    // Cleared before the local record goes out of scope, or ForgetFixture would write through a
    // dangling pointer.
    currentContact = nullptr;
  }
}

// ---- objects ----

CPhysicsObject::~CPhysicsObject() {
  for (PhysicsBoundFixture* f : fixtures) delete f;
}

// Takes ownership. Indices only go up, so one handed out earlier is not given to another fixture:
// after 0 and 1 the next is 2, even if 0 was removed.
int32_t CPhysicsObject::AddFixture(PhysicsBoundFixture* fixture) {
  const int32_t index = nextFixtureIndex++;
  fixture->owner = this;
  if (fixtures.size() <= static_cast<size_t>(index)) fixtures.resize(static_cast<size_t>(index) + 1, nullptr);
  fixtures[static_cast<size_t>(index)] = fixture;
  return index;
}

void PhysicsObject_Destroy(CPhysicsObject* object) {
  if (object == nullptr) return;
  // The body goes with its world known, current or not: a body left behind
  // would name a freed instance.
  if (object->body != nullptr && object->world != nullptr) {
    CPhysicsWorld* world = object->world;
    // Joints go first because Box2D destroys a body's joints along with it, which would leave
    // their records pointing at freed joints.
    for (b2Joint* j : Box2D_BodyJoints(object->body))
      if (CPhysicsJoint* record = CPhysicsJoint::FindByJoint(j)) world->DeleteJoint(record->id);
    world->DestroyBody(object);
  }
  for (PhysicsBoundFixture*& f : object->fixtures) {
    // Applies to a record that has a world but no body; DestroyBody has already done this
    // otherwise and set world to null.
    if (f != nullptr && object->world != nullptr) object->world->ForgetFixture(f);
    delete f;
    f = nullptr;
  }
}

// Call after PhysicsObject_Destroy: this unlists and frees the record but does not destroy its
// body. The destructor is called by hand because the memory came from MemoryManager.
void PhysicsObject_Free(CPhysicsObject* object) {
  if (object == nullptr) return;
  if (object->world != nullptr) object->world->RemoveObject(object);
  object->~CPhysicsObject();
  MemoryManager::Free(object);
}

// ---- joints ----

CPhysicsJoint* PhysicsJoint_Enter(CPhysicsWorld* world, b2Joint* joint, int32_t kind) {
  if (joint == nullptr) return nullptr;
  auto* record = new (std::nothrow) CPhysicsJoint();
  if (record == nullptr) {
    Box2D_DestroyJoint(world->world, joint);
    return nullptr;
  }
  record->world = world;
  record->joint = joint;
  record->kind = kind;
  record->id = ++g_NextJointId;
  Joints()[record->id] = record;
  return record;
}

CPhysicsJoint* CPhysicsJoint::Find(uint32_t id) {
  auto it = Joints().find(id);
  return it != Joints().end() ? it->second : nullptr;
}

CPhysicsJoint* CPhysicsJoint::FindByJoint(const b2Joint* joint) {
  // Records of ended worlds hold a null joint, so a null search would otherwise match one of them.
  if (joint == nullptr) return nullptr;
  for (auto& [id, record] : Joints())
    if (record->joint == joint) return record;
  return nullptr;
}

// Works on the record's own world, not on the one it is called on. A record whose world has ended
// is simply dropped.
bool CPhysicsWorld::DeleteJoint(uint32_t id) {
  auto it = Joints().find(id);
  if (it == Joints().end()) return false;
  CPhysicsJoint* record = it->second;
  if (record->joint != nullptr && record->world != nullptr) {
    // A gear cannot outlive the joints it turns with.
    std::vector<uint32_t> gears;
    for (auto& [otherId, other] : Joints())
      if (other != record && other->joint != nullptr && other->kind == PHYSICS_JOINT_GEAR &&
          Box2D_GearUses(other->joint, record->joint))
        gears.push_back(otherId);
    // Ids are gathered first, since each nested call erases from the map the loop above walks.
    for (uint32_t gear : gears) DeleteJoint(gear);
    Box2D_DestroyJoint(record->world->world, record->joint);
  }
  Joints().erase(id);
  delete record;
  return true;
}

// ---- the step ----

namespace {

// A script may ask for any update speed; a frame runs at most this many
// sub-steps instead of stalling the game.
constexpr int64_t kMaxSubSteps = 1000;

void StepWorld(CPhysicsWorld* w, int32_t roomSpeed, bool pathsActive) {
  // Also keeps the division by room speed below from meeting zero.
  if (roomSpeed <= 0 || w->world == nullptr) return;
  const float scale = w->pixelToMetreScale;
  CRoom* room = Room_GetCurrent();
  if (pathsActive && room != nullptr) {
    for (CInstance* i = room->activeInstances; i != nullptr;) {
      // Taken before the end-of-path event, which may change the list around this instance.
      CInstance* next = i->i_nextInRoom;
      if (i->i_pathTimeline != nullptr) {
        if (i->StepMovement()) RunInstanceEvent(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
        // Read after the event, which may have given or taken the physics record. Dynamic bodies
        // are left to the simulation; others are placed where the path put the instance.
        CPhysicsObject* o = i->i_physicsObject;
        if (o != nullptr && o->body != nullptr && o->Type() != PHYSICS_BODY_DYNAMIC) {
          Box2D_SetTransform(o->body, i->i_x * scale, i->i_y * scale, o->Angle());
          o->SetAwake(true);
        }
      }
      i = next;
    }
  }
  // A paused world still follows paths, but neither steps nor dispatches contacts.
  if (w->paused) return;
  Box2D_PrepareBodies(w);
  // With no update speed there are no sub-steps, but the frame still ends:
  // forces cleared, instances written back, contacts dispatched.
  if (w->updateSpeed > 0) {
    const float dt = 1.0f / static_cast<float>(w->updateSpeed);
    // Whole sub-steps counted as integers (a float count stops falling past
    // 2^24), then the fraction left.
    const double steps = static_cast<double>(w->updateSpeed) / static_cast<double>(roomSpeed);
    // At update speed 100 and room speed 60 there are 1.667 steps: one of 0.01 s and a rest of
    // 0.00667 s, together 1/60 s.
    const auto whole = static_cast<int64_t>(std::min(steps, static_cast<double>(kMaxSubSteps)));
    // The particles follow each sub-step with the same h.
    auto step = [w](float h) {
      Box2D_Step(w->world, h, w->updateIterations, w->updateIterations);
      w->particles.Step(w->world, h, w->GravityX(), w->GravityY());
    };
    for (int64_t i = 0; i < whole; ++i) step(dt);
    const double fraction = steps - static_cast<double>(whole);
    // At the cap the remainder is dropped: 2000 wanted steps run as 1000, so the world advances
    // half a frame.
    if (whole < kMaxSubSteps && fraction > 0.0) step(static_cast<float>(fraction) * dt);
  }
  // Only forces and torques given by scripts are ever held: the walk over
  // every body that clears them is needed only after one was.
  if (w->forcesApplied) {
    Box2D_ClearForces(w->world);
    w->forcesApplied = false;
  }
  // Comes before the events, so that collision code sees the instances where the step left them.
  Box2D_WriteBackBodies(w);
  w->DispatchCollisionEvents();
}

void RealStep(void* world, int32_t roomSpeed, bool pathsActive) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PHYSICS_WORLD_UPDATE);
  StepWorld(static_cast<CPhysicsWorld*>(world), roomSpeed, pathsActive);
}

}  // namespace

void PhysicsWorld_SetStepper(PhysicsWorldStepper stepper) { s_Stepper = stepper != nullptr ? stepper : RealStep; }

// A null world does nothing, so the installed stepper is not called with one.
void PhysicsWorldUpdate(void* world, int32_t roomSpeed, bool pathsActive) {
  if (world != nullptr) s_Stepper(world, roomSpeed, pathsActive);
}
