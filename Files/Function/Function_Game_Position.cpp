// Changing instances into other objects and acting on the instances at a
// point of the current room.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Main.h"
#include "Files/Function/Function_Game_Tilemap.h"
#include "Files/Code/Code_RollbackSwitches.h"

namespace {

constexpr uint32_t kNotLive = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

// The flags are tested first, so the collision test is not run for instances that are not live.
bool Meets(CInstance* i, float x, float y) { return (i->i_flags & kNotLive) == 0 && i->CollisionPoint(x, y, true); }

// Resolves a numeric target in order: self or other to an id, then all, then an instance id, then
// an object index. The first instance that meets the point ends the search.
bool NumberTargetMeets(CInstance* self, CInstance* other, int32_t target, float x, float y) {
  self = InstanceOf(self);
  other = InstanceOf(other);
  // If self is not an instance the negative value stays, matches no object below and gives false.
  if (target == TARGET_SELF && self != nullptr) target = self->i_id;
  if (target == TARGET_OTHER && other != nullptr) target = other->i_id;
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  if (target == TARGET_ALL) {
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom)
      if (Meets(i, x, y)) return true;
    return false;
  }
  // Numbers from INSTANCE_ID_BASE up are instance ids; smaller non-negative ones are object
  // indices.
  if (target >= INSTANCE_ID_BASE) {
    CInstance* i = Instance_FindById(target);
    return i != nullptr && Meets(i, x, y);
  }
  // The sign check keeps unresolved negative targets away from the object lookup.
  const CObjectType* object = target >= 0 ? Object_FindByIndex(target) : nullptr;
  if (object == nullptr) return false;
  for (CObjectInstanceNode* n = object->m_allInstances; n != nullptr; n = n->next)
    if (n->instance != nullptr && Meets(n->instance, x, y)) return true;
  return false;
}

}  // namespace

void F_InstanceChange(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  if (!GameOptions.instanceChangeAllowed) {
    QVError("Calling instance_change when it is marked as deprecated");
    return;
  }
  // A null self or one without an object type is not managed. The guard has to be raised for the
  // report to apply.
  const bool managed = self != nullptr && self->i_objectType != nullptr &&
                       (self->i_objectType->m_flags & OBJECT_TYPE_MANAGED) != 0 && ManagedObjectGuard > 0;
  // The report comes first: when it leaves the builtin (a script's try
  // took it), the instance is as it was. When it returns, the change goes on.
  if (managed) QVError("Unable to change managed object: %s", ManagedObjectGuardMessage);
  const bool performEvents = QVGB(args, 1);
  Command_InstanceChange(self, QVGI32(args, 0), performEvents);
}

void F_PositionEmpty(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  // Instances in another collision space do not count as occupying the point, whereas
  // F_PositionMeeting applies no such filter to its numeric targets.
  const int32_t space = CallerCollisionSpace(self);
  // Set to 0 first, so finding an occupant just returns. Reaching the end, or having no room,
  // answers 1.
  SetRValueReal(result, 0.0);
  const float y = QVGF(args, 1);
  const float x = QVGF(args, 0);
  if (CRoom* room = Room_GetCurrent())
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom)
      if (Instance_CollisionSpace(i) == space && Meets(i, x, y)) return;
  SetRValueReal(result, 1.0);
}

void F_PositionMeeting(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const float x = QVGF(args, 0);
  const float y = QVGF(args, 1);
  SetRValueReal(result, 0.0);
  RValue* target = &args[2];
  bool met = false;
  if (target->kind == VALUE_ARRAY) {
    ScriptArray* array = target->pArray;
    // An array target is met as soon as one element is. Tilemap references and numeric targets may
    // be mixed in it; an empty or null array answers 0.
    for (int32_t k = 0; !met && array != nullptr && k < array->length; ++k) {
      RValue* e = &array->items[k];
      met = IsTilemapRef(e) ? Tilemap_PointPlace(e, nullptr, x, y)
                            : NumberTargetMeets(self, other, RValueToInt32(e), x, y);
    }
  } else if (IsTilemapRef(target)) {
    met = Tilemap_PointPlace(target, nullptr, x, y);
  } else {
    // Other kinds of handle are reported. If the report returns, the value is still read as a
    // number and tested.
    if (target->kind == VALUE_REF && RefTypeOf(target) != RefKind::Instance && RefTypeOf(target) != RefKind::Object)
      QVError("position_meeting being called with handle that isn't a tilemap, instance or object %d\n",
              static_cast<int32_t>(RefTypeOf(target)));
    met = NumberTargetMeets(self, other, QVGI32(args, 2), x, y);
  }
  if (met) SetRValueReal(result, 1.0);
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float y = QVGF(args, 1);
  const float x = QVGF(args, 0);
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    // The next link is read before the instance is destroyed, since the walk must not depend on i
    // afterwards.
    CInstance* next = i->i_nextInRoom;
    if (i->CollisionPoint(x, y, true)) DestroyInstance(i);
    i = next;
  }
}

void F_PositionChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (!GameOptions.instanceChangeAllowed) {
    QVError("Calling position_change when it is marked as deprecated");
    return;
  }
  const bool performEvents = QVGB(args, 3);
  const int32_t object = QVGI32(args, 2);
  const float y = QVGF(args, 1);
  const float x = QVGF(args, 0);
  // Checked once before the walk, so a bad object index is reported a single time and changes no
  // instance.
  if (Object_FindByIndex(object) == nullptr) {
    QVError("Asking to change into non-existing object: %d", object);
    return;
  }
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  for (CInstance* i = room->activeInstances; i != nullptr;) {
    // Taken before the change, because events run by it may alter the instance's place in the
    // list.
    CInstance* next = i->i_nextInRoom;
    if (i->CollisionPoint(x, y, true)) Command_InstanceChange(i, object, performEvents);
    i = next;
  }
}

void F_InstanceIdGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = QVGI32(args, 0);
  // Noone is the answer for a missing room or an index outside 0 to activeCount - 1.
  SetRValueRef(result, RefKind::Instance, TARGET_NOONE);
  CRoom* room = Room_GetCurrent();
  if (room == nullptr || index < 0 || index >= room->activeCount) return;
  CInstance* i = room->activeInstances;
  // The list has no random access, so index 2 follows two links and the cost grows with the index.
  // The null test ends the walk if the list is shorter than activeCount says.
  for (int32_t k = 0; k < index && i != nullptr; ++k) i = i->i_nextInRoom;
  if (i != nullptr) SetRValueRef(result, RefKind::Instance, i->i_id);
}
