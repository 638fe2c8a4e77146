#pragma once
// The run's instance collections that target resolution searches besides
// the objects' own lists: the instance-id table, the changed instances, the
// activation set, and the iterator over the instances a target names.
#include <cstdint>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_State.h"
#include "Platform/CHashMap.h"

// Instance target numbers.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t INSTANCE_ID_BASE = 100000;

// Instance ids to instances (512 chained buckets).
extern CLinkedHashMap<CInstance> InstanceIdMap;
void InstanceIdMap_Add(CInstance* instance);
// Unlinks the first node keyed by the instance's id; nothing when none.
void InstanceIdMap_RemoveInstance(CInstance* instance);
CInstance* Instance_FindById(int32_t id);
// Gives the instance a new id; with keepTable its entry in the id table
// moves to the new id, otherwise only the field changes.
void CInstance_SetId(CInstance* instance, int32_t id, bool keepTable);

// Instances whose object changed in this step and that are not yet moved
// between object lists, each once, in the order they changed.
struct ChangedInstancesRecord {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern ChangedInstancesRecord ChangedInstances;
void ChangedInstances_Add(CInstance* instance);
void ChangedInstances_Remove(CInstance* instance);
// Commits every pending change and empties the list.
void ChangedInstances_Commit();

// Instances taken out of (or put back into) play by activation and
// deactivation: a set with a circular node list kept in insertion order.
struct ActivationNode {
  ActivationNode* next;
  ActivationNode* previous;
  CInstance* instance;
};
struct ActivationSetRecord {
  ActivationNode* head = nullptr;  // first node of the ring; null when empty
  int32_t count = 0;
  PtrHashMap members;  // instance -> its node
};
extern ActivationSetRecord ActivationSet;
// False when the instance is in the set already or memory ran out.
bool ActivationSet_Add(CInstance* instance);
bool ActivationSet_Remove(CInstance* instance);
bool ActivationSet_Contains(const CInstance* instance);
void ActivationSet_Clear();

// Takes the instance out of the current room's instance lists and the
// engine's per-frame lists: the activation set, the changed instances, the
// pending depth changes and the collision update list.
void Run_RemoveInstance(CInstance* instance);

// True when the instance's object type is the object `objectIndex` or has it
// among its ancestors.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex);
// True when the instance stands in the with-descendants list of the object:
// listed with the object or one of its descendants (with a change pending,
// that is the object it is leaving).
bool Instance_ListedUnder(const CInstance* instance, int32_t objectIndex);

// Iteration over the instances a target names: -1 self, -2 other, -3 every
// instance of the current room's active list, -5 the global object, an
// instance id, else an object index: the object's with-descendants list,
// then the changed instances that now match it, then the just-activated
// instances of the activation set still filed in the inactive list, then
// (when asked) the room's inactive list. Instances made after the walk
// began are passed over (a walk whose action makes instances of its own
// target would not end otherwise); nothing else is filtered: marked
// instances come back too.
struct WithIterator {
  CObjectInstanceNode* node;  // state 0: the current node
  CInstance* allCursor;  // state -2
  CInstance* inactiveCursor;  // state 3
  const CObjectType* object;  // the target object
  CInstance* single;  // state -1
  int32_t target;
  int32_t state;  // -2 all, -1 single, 0 object list, 1 changed, 2 activation set, 3 inactive list
  int32_t position;  // states 1 and 2
  bool includeDeactivated;
  int64_t stamp;  // the event-pass counter when the walk began
};

void WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, int32_t includeDeactivated);
// The instance at the current position, moving forward only across entries
// that do not match; null at the end. Twice without a Skip: the same one.
// For the global target the global object comes back in CInstance form.
CInstance* WithIterator_Next(WithIterator* it);
// Moves past the current instance.
void WithIterator_Skip(WithIterator* it);
// The next instance that takes part (active, not marked); self, other and
// the global object are taken as they are.
CInstance* WithIterator_NextTakingPart(WithIterator* it);

// The global object is made when the game starts (a plain struct whose
// members are the global variables) and freed at the end of the run.
QVObjectBase* GlobalObject_Create();
void GlobalObject_Free();
