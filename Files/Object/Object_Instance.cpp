/*
 * Carries an instance from construction, through changes of object, activation and copying, to its
 * release, and keeps the object table lookups it relies on. Attaching to an object copies that
 * object's settings into the instance and may enter it in the object's instance lists;
 * i_objectListed remembers which object holds it, apart from i_objectType, which says what it is
 * now. Object changes and activation take effect on the instance at once, but the moves between
 * lists are queued for later. Release takes the instance out of the engine's lists before its
 * memory goes, whichever way it is freed.
 */
#include "Files/Object/Object_Instance.h"

#include <cmath>
#include <new>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

ObjectTypeTableRecord ObjectTypeTable;
QVObjectBase* GlobalObject = nullptr;
QVObjectBase* GlobalScopeChain = nullptr;

// Unbound flex-panel measure functions run as the global object.
[[maybe_unused]] const bool g_FlexGlobalObjectInstalled =
    (FlexPanel_SetGlobalObjectGetter([]() { return GlobalObject; }), true);

namespace {

// The skeleton data a sprite index animates; none for other sprites.
const spSkeletonData* SkeletonDataOf(int32_t spriteIndex) {
  const CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr || sprite->m_type != kSpriteSkeleton || sprite->m_skeleton == nullptr) return nullptr;
  return sprite->m_skeleton->skeletonData;
}

constexpr const char* kInstanceClass = "[[Instance]]";
// Cached with its slot so that Instance_GetPrototype can check that the record is still the same
// live object before reusing it.
QVObjectBase* g_InstancePrototype = nullptr;
int32_t g_InstancePrototypeSlot = -1;

}  // namespace

QVObjectBase* Instance_GetPrototype() {
  // Still registered means still alive, so its class can be read: a recycled
  // record serving as something else does not pass.
  if (g_InstancePrototype != nullptr && KRL_ObjectStillRegistered(g_InstancePrototype, &g_InstancePrototypeSlot) &&
      g_InstancePrototype->m_class == kInstanceClass)
    return g_InstancePrototype;
  QVObjectBase* prototype = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (prototype == nullptr) return nullptr;
  SetPrototype(prototype, GetStructPrototype());
  // The new link is reported to the collector, as the constructor does for each instance's link to
  // this prototype.
  if (prototype->m_prototype != nullptr) GC_WriteBarrier(prototype, prototype->m_prototype);
  prototype->m_class = kInstanceClass;
  prototype->m_flags |= OBJFLAG_EXTENSIBLE;
  prototype->m_getOwnProperty = &JS_GetOwnProperty;
  g_InstancePrototype = prototype;
  g_InstancePrototypeSlot = prototype->m_slot;
  // Rooted because a static pointer is not a reference the collector follows by itself.
  GC_AddRoot(prototype);
  return prototype;
}

CInstance::CInstance(int32_t id, int32_t objectIndex, bool addToObject, float x, float y)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_INSTANCE),
      i_creationStamp(EventPassCounter),
      i_id(id),
      i_x(x),
      i_y(y),
      i_xstart(x),
      i_ystart(y),
      i_xprevious(x),
      i_yprevious(y) {
  // Runs after the position and stamp are set. Taking the sprite and mask from the object also
  // marks the box out of date, so the first box is computed from the final state.
  SetObjectIndex(objectIndex, addToObject);
  SetPrototype(this, Instance_GetPrototype());
  if (m_prototype != nullptr) GC_WriteBarrier(this, m_prototype);
}

CInstance* CInstance::Create(int32_t id, int32_t objectIndex, bool addToObject, float x, float y) {
  // The allocator is noexcept: a failed allocation gives null and constructs nothing.
  return new CInstance(id, objectIndex, addToObject, x, y);
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool addToObject) {
  // Leaving comes first, so the instance is never listed under two objects.
  LeaveObjectLists();
  i_objectType = nullptr;
  i_objindex = objectIndex == -1 ? 0 : objectIndex;
  // The lookup uses the argument, not the stored index, so -1 finds nothing although i_objindex
  // now reads 0. Without a type the function stops here, and mask, depth, sprite and flags keep
  // their earlier values.
  CObjectType* type = Object_FindByIndex(objectIndex);
  if (type == nullptr) return;
  i_objectType = type;
  if (addToObject) type->AddInstance(this);
  i_maskindex = type->m_maskIndex;
  i_depth = static_cast<float>(type->m_depth);
  TakeObjectState(type);
  if ((type->m_flags & OBJECT_TYPE_MANAGED) != 0) i_flags |= INSTANCE_MANAGED;
  else i_flags &= ~INSTANCE_MANAGED;
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

// What SetObjectIndex and ChangeObject both take from the object.
void CInstance::TakeObjectState(const CObjectType* type) {
  if ((type->m_flags & OBJECT_TYPE_SOLID) != 0) {
    i_flags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
  } else {
    i_flags &= ~INSTANCE_SOLID;
    // An instance that is no longer solid leaves the collision tree, unless all instances are kept
    // there or the object has collision flags of its own.
    if (CollisionTreeMode == 0 && (type->m_flags & OBJECT_TYPE_COLLISION_FLAGS) == 0) Collision_RemoveInstance(this);
  }
  auto copy = [&](uint32_t objectFlag, uint32_t instanceFlag) {
    if ((type->m_flags & objectFlag) != 0) i_flags |= instanceFlag;
    else i_flags &= ~instanceFlag;
  };
  copy(OBJECT_TYPE_VISIBLE, INSTANCE_VISIBLE);
  copy(OBJECT_TYPE_PERSISTENT, INSTANCE_PERSISTENT);
  // SetSpriteIndex ignores an equal index, so switching between objects that share a sprite keeps
  // the animation position.
  SetSpriteIndex(type->m_spriteIndex);
}

// Unlike SetObjectIndex, this leaves depth and the managed flag alone. The object lists still hold
// the instance under its old object until CommitObjectChange; an unknown index leaves no type, and
// the commit then only takes it out of the lists.
void CInstance::ChangeObject(int32_t objectIndex) {
  ChangedInstances_Add(this);
  i_objindex = objectIndex;
  i_flags |= INSTANCE_OBJECT_CHANGE_PENDING;
  CObjectType* type = Object_FindByIndex(objectIndex);
  i_objectType = type;
  if (type == nullptr) return;
  i_maskindex = type->m_maskIndex;
  TakeObjectState(type);
  // Must follow TakeObjectState: the new body depends on the new object's physics settings and on
  // the sprite just set.
  RecreatePhysicsBody();
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

namespace {

// The pointer is cleared afterwards, so repeated calls do nothing; CreatePhysicsBody relies on
// this when RecreatePhysicsBody has already freed the body.
void FreePhysicsObject(CInstance* instance) {
  if (instance->i_physicsObject == nullptr) return;
  PhysicsObject_Destroy(instance->i_physicsObject);
  PhysicsObject_Free(instance->i_physicsObject);
  instance->i_physicsObject = nullptr;
}

}  // namespace

void CInstance::RecreatePhysicsBody() {
  FreePhysicsObject(this);
  if (i_objectType != nullptr && i_objectType->m_usesPhysics) CreatePhysicsBody(Room_GetCurrent());
}

// Every check that can refuse comes before the fixture is made and the old body freed, so a
// refusal leaks no fixture and leaves any existing body in place.
void CInstance::CreatePhysicsBody(CRoom* room) {
  const CObjectType* type = i_objectType;
  if (type == nullptr || !type->m_usesPhysics || Sprite_Get(i_spriteindex) == nullptr || room == nullptr ||
      room->physicsWorld == nullptr)
    return;
  auto* world = static_cast<CPhysicsWorld*>(room->physicsWorld);
  const float s = world->pixelToMetreScale;
  const int32_t n = type->m_physicsPointCount;
  if (n < 1 || type->m_physicsPoints == nullptr) {
    ErrorConsole->Output("Physics data with no vertices found, ignoring\n");
    return;
  }
  const char* name = type->m_name != nullptr ? type->m_name : "<undefined>";
  const float* p = type->m_physicsPoints;
  float offsetX = 0.0f, offsetY = 0.0f;
  if (type->m_physicsShape == 0) {
    // A circle needs two points' worth of values, as the radius is read from p[2], the first value
    // of the second pair.
    if (n < 2) {
      QVError("Corrupt shape data for %s\n", name);
      return;
    }
    // One radius cannot follow two different scales. Scales of 1 and 1.00005 still pass; 1 and -1
    // do not.
    if (std::fabs(i_imagescalex - i_imagescaley) >= 0.0001f) {
      QVError("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
      return;
    }
  }
  // A definition for this one binding, with the object's own material.
  CPhysicsFixture* fixture = CPhysicsFixture::Create();
  if (type->m_physicsShape == 0) {
    // The first point is the centre, the third value of the list the radius.
    offsetX = -p[0] * i_imagescalex;
    // The offset stays in pixels while the radius is turned into metres: centre (16, 16), radius
    // 8, image scale 2 and 0.1 metres per pixel give offsets of -32 and a radius of 1.6.
    offsetY = -p[1] * i_imagescalex;
    fixture->SetCircleShape(p[2] * s * i_imagescalex);
  } else if (type->m_physicsShape == 1 || type->m_physicsShape == 2) {
    fixture->SetPolygonShape();
    // Mirroring on one axis reverses the winding of the outline, so the points are added backwards
    // to restore it: of four points, index 3 goes first. Mirroring on both axes is a half turn and
    // keeps the order.
    const bool mirrored = i_imagescalex * i_imagescaley < 0.0f;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t at = mirrored ? n - 1 - k : k;
      fixture->AddPoint(p[2 * at] * s * i_imagescalex, p[2 * at + 1] * s * i_imagescaley);
    }
  }
  fixture->linearDamping = type->m_linearDamping;
  fixture->angularDamping = type->m_angularDamping;
  fixture->awake = type->m_awake;
  fixture->kinematic = type->m_kinematic;
  fixture->friction = type->m_friction;
  fixture->restitution = type->m_restitution;
  fixture->density = type->m_density;
  fixture->sensor = type->m_sensor;
  fixture->group = static_cast<int16_t>(type->m_collisionGroup);
  // Freed just before binding, so the instance never owns two bodies.
  FreePhysicsObject(this);
  world->BindFixture(fixture, this, true, offsetX, offsetY);
  CPhysicsFixture::Delete(fixture->id);
}

void CInstance::CommitObjectChange() {
  i_flags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
  // Deactivated in the same update, it left its lists with the move to the
  // inactive list; activated, it joined them already (AddInstance keeps one).
  if (i_objectType != nullptr && (i_flags & INSTANCE_IN_INACTIVE_LIST) == 0) i_objectType->AddInstance(this);
  else LeaveObjectLists();
}

void CInstance::LeaveObjectLists() {
  // Goes by i_objectListed, since between ChangeObject and the commit i_objectType already names
  // the new object while the old one still holds the instance.
  if (i_objectListed != nullptr) i_objectListed->RemoveInstance(this);
}

void CInstance::SetDeactivated(bool on) {
  const uint32_t before = i_flags;
  if (on) {
    i_flags |= INSTANCE_DEACTIVATED;
  } else {
    // Collision updates are requested only when a deactivated instance comes back, not on repeated
    // activation.
    if ((i_flags & INSTANCE_DEACTIVATED) != 0) CollisionMarkDirty(this);
    i_flags &= ~INSTANCE_DEACTIVATED;
  }
  // The room lists are flagged for an update only if the bit really changed.
  if (before != i_flags) InstanceListsChanged.active = InstanceListsChanged.inactive = true;
}

void CInstance::Activate() {
  // INSTANCE_IN_INACTIVE_LIST tells where the instance is filed, INSTANCE_DEACTIVATED what was
  // last asked for. It is queued only when filed on the other side; Deactivate mirrors this.
  if ((i_flags & INSTANCE_IN_INACTIVE_LIST) != 0) ActivationSet_Add(this);
  SetDeactivated(false);
}

void CInstance::Deactivate() {
  if ((i_flags & INSTANCE_IN_INACTIVE_LIST) == 0) ActivationSet_Add(this);
  SetDeactivated(true);
}

// The creation stamp and the physics body are not copied, so event passes still judge this
// instance by its own age.
void CInstance::Assign(const CInstance* source, bool addToObject) {
  if (source == nullptr || source == this) return;
  // Done before i_objectType is replaced, so that AddInstance below starts from an unlisted
  // instance.
  LeaveObjectLists();
  i_frameCountSeen = -1.0f;
  i_id = source->i_id;
  i_spriteindex = source->i_spriteindex;
  i_sequenceFrameTime = source->i_sequenceFrameTime;
  i_sequenceSpeedFactor = source->i_sequenceSpeedFactor;
  i_imageindex = source->i_imageindex;
  i_imagespeed = source->i_imagespeed;
  i_pendingFrameAdvance = source->i_pendingFrameAdvance;
  i_imagescalex = source->i_imagescalex;
  i_imagescaley = source->i_imagescaley;
  i_imageangle = source->i_imageangle;
  i_imagealpha = source->i_imagealpha;
  i_imageblend = source->i_imageblend;
  i_maskindex = source->i_maskindex;
  i_depth = source->i_depth;
  i_x = source->i_x;
  i_y = source->i_y;
  i_xstart = source->i_xstart;
  i_ystart = source->i_ystart;
  i_xprevious = source->i_xprevious;
  i_yprevious = source->i_yprevious;
  i_direction = source->i_direction;
  i_speed = source->i_speed;
  i_friction = source->i_friction;
  i_gravitydir = source->i_gravitydir;
  i_gravity = source->i_gravity;
  i_hspeed = source->i_hspeed;
  i_vspeed = source->i_vspeed;
  if ((source->i_flags & INSTANCE_BBOX_DIRTY) != 0) {
    i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
  }
  // A clean source hands over a valid box, so no recompute is needed; a dirty one has already
  // queued this instance above.
  for (int k = 0; k < 4; ++k) i_bbox[k] = source->i_bbox[k];
  i_objindex = source->i_objindex;
  i_objectType = source->i_objectType;
  if (addToObject && i_objectType != nullptr) i_objectType->AddInstance(this);
  for (int k = 0; k < 12; ++k) i_timer[k] = source->i_timer[k];
  if (source->m_members != nullptr) CopyMembersFrom(const_cast<CInstance*>(source), false);
  // Replaces the whole flags word, including bits set earlier in this function.
  i_flags = source->i_flags;
  if (const PathTimelineState* from = source->i_pathTimeline) {
    // The path origin stays the instance's own.
    if (PathTimelineState* to = GetOrCreatePathTimeline()) to->pathIndex = from->pathIndex;
    SetPathPosition(from->pathPosition);
    SetPathSpeed(from->pathSpeed);
    SetPathScale(from->pathScale);
    SetPathOrientation(from->pathOrientation);
    SetPathEndAction(from->pathEndAction);
    SetPathPositionPrevious(from->pathPositionPrevious);
    SetTimelineIndex(from->timelineIndex);
    // Checked again because the setters create the record on demand and that can fail when memory
    // runs out.
    if (i_pathTimeline != nullptr) i_pathTimeline->timelinePositionPrevious = from->timelinePositionPrevious;
    SetTimelinePosition(from->timelinePosition);
    SetTimelineSpeed(from->timelineSpeed);
  }
  i_creationCode = source->i_creationCode;
  i_preCreateCode = source->i_preCreateCode;
  if (source->i_skeletonCache != nullptr) {
    // The copy is made before the old skeleton is deleted, so a failed copy leaves the old one in
    // place.
    if (SkeletonInstance* copy = SkeletonInstance_Copy(source->i_skeletonCache)) {
      SkeletonInstance_Delete(i_skeletonCache);
      i_skeletonCache = copy;
    }
  } else if (i_skeletonCache != nullptr && i_skeletonCache->skeletonData != SkeletonDataOf(i_spriteindex)) {
    // Another sprite's skeleton; the new sprite makes its own on demand.
    SkeletonInstance_Delete(i_skeletonCache);
    i_skeletonCache = nullptr;
  }
  SkeletonInstance_Delete(i_maskSkeleton);
  i_maskSkeleton = SkeletonInstance_Copy(source->i_maskSkeleton);
  i_layer = source->i_layer;
}

void CInstance::ReleaseResources() {
  if (i_released) return;
  // Set before the work starts, so a nested or later call returns at once; ReleaseWeakRefs, Free
  // and the destructor all lead here.
  i_released = true;
  Run_RemoveInstance(this);
  FreePhysicsObject(this);
  Collision_RemoveInstance(this);
  LeaveObjectLists();
  SkeletonInstance_Delete(i_maskSkeleton);
  i_maskSkeleton = nullptr;
  SkeletonInstance_Delete(i_skeletonCache);
  i_skeletonCache = nullptr;
  Collision_RemoveInstance(this);
}

void CInstance::ReleaseWeakRefs() {
  // The instance leaves the engine's lists before the base class drops its references, while the
  // record is still whole.
  ReleaseResources();
  QVObjectBase::ReleaseWeakRefs();
}

// Freed by the collector, the instance was released on the main thread
// first; deleted directly, it leaves its lists here.
CInstance::~CInstance() {
  ReleaseResources();
  if (i_pathTimeline != nullptr) {
    // The record is destroyed by hand and its memory returned to MemoryManager; a plain delete
    // would not match that allocator.
    i_pathTimeline->~PathTimelineState();
    MemoryManager::Free(i_pathTimeline);
    i_pathTimeline = nullptr;
  }
  i_sequenceInstance = nullptr;
  // A negative slot means the object is not registered; resetting it afterwards prevents a second
  // release.
  if (m_slot >= 0) GC_ReleaseObjectSlot(this);
  m_slot = -1;
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  // i_sequenceInstance is a plain field, not a script member, so it must be handed to the
  // collector here or the sequence could be collected while still in use. A false result from the
  // base ends marking before this.
  GC_AddToMarkList(i_sequenceInstance, false);
  return true;
}

void CInstance::Free(bool pooled) {
  // Runs before the base frees or pools the record, so no engine list is left pointing at it.
  ReleaseWeakRefs();
  SelfDeletingObject::Free(pooled);
}

CObjectType* Object_FindByIndex(int32_t index) {
  // Covers -1 for no object, indices past the end and a table not yet allocated. An entry inside
  // the range can itself be null, so callers must check the result.
  if (index < 0 || index >= ObjectTypeTable.count || ObjectTypeTable.types == nullptr) return nullptr;
  return ObjectTypeTable.types[index];
}

const char* Object_GetName(int32_t index) {
  CObjectType* type = Object_FindByIndex(index);
  // An unknown index and a nameless object give the same text, so the result is never null and can
  // go straight into messages.
  if (type == nullptr || type->m_name == nullptr) return "<undefined>";
  return type->m_name;
}
