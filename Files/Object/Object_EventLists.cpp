/*
 * Indexes objects by the events they define, so that a frame pass touches only objects that can
 * react. Building walks the object table for one type and number at a time and appends matching
 * indices to the shared ObjectEventLists; a pass later looks each listed object up again and walks
 * its instances. The lists are a snapshot, so a change to the object table needs a rebuild. A
 * caller takes a stamp from EventPass_Begin first and hands it to Object_RunEventPass, which
 * leaves out newer instances.
 */
#include "Files/Object/Object_EventLists.h"

#include <cstring>

#include "Files/Code/VM_Exec.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Platform/MemoryManager.h"

ObjectEventListsRecord ObjectEventLists;

namespace {

constexpr int32_t kListGrowth = 5;

// Only the counts drop to zero; arrays and capacities stay, so a rebuild refills the memory
// already held.
void ClearCounts(int32_t type) {
  for (ObjectEventList& list : ObjectEventLists.lists[type]) list.count = 0;
}

void Append(ObjectEventList& list, int32_t index) {
  if (static_cast<int64_t>(list.count) >= list.capacity) {
    // The list is full here, so room for five more is asked for: an empty list gets 5 slots, and
    // the sixth append, at count 5, grows it to 10.
    const int32_t capacity = static_cast<int32_t>(list.count) + kListGrowth;
    void* grown = MemoryManager::Realloc(list.indices, sizeof(int32_t) * static_cast<uint64_t>(capacity), __FILE__,
                                         __LINE__, false);
    if (grown == nullptr) return;
    list.indices = static_cast<int32_t*>(grown);
    list.capacity = list.capacity + kListGrowth;
  }
  list.indices[list.count++] = index;
}

void Build(int32_t type, int32_t highest) {
  for (int32_t number = 0; number <= highest; ++number) {
    ObjectEventList& list = ObjectEventLists.lists[type][number];
    // Walking the table upwards is what keeps each list in increasing index order.
    for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
      const CObjectType* object = Object_FindByIndex(i);
      const CEvent* event = object != nullptr ? object->GetEvent(type, number) : nullptr;
      // An alarm is listed without code: setting it still counts down.
      if (event != nullptr && (event->code != nullptr || type == EVENT_ALARM)) Append(list, i);
    }
  }
}

}  // namespace

void Object_BuildEventList(int32_t type, int32_t highest) {
  if (type < 0 || type >= kEventListTypes) return;
  // The whole type is emptied, not just 0 to highest, so numbers beyond highest end up with empty
  // lists.
  ClearCounts(type);
  if (highest >= kEventListNumbers) highest = kEventListNumbers - 1;
  Build(type, highest);
}

void Object_BuildEventLists() {
  Object_BuildEventList(EVENT_CREATE, 0);
  Object_BuildEventList(EVENT_DESTROY, 0);
  Object_BuildEventList(EVENT_ALARM, 12);
  Object_BuildEventList(EVENT_STEP, 16);
  // Collisions go through the object flags and the collision pairs.
  ClearCounts(EVENT_COLLISION);
  for (int32_t type : {int32_t{EVENT_KEYBOARD}, int32_t{EVENT_MOUSE}, int32_t{EVENT_OTHER}, int32_t{EVENT_KEYPRESS},
                       int32_t{EVENT_KEYRELEASE}, int32_t{13}})
    Object_BuildEventList(type, 128);
  Object_BuildEventList(EVENT_DRAW, 77);
  Object_BuildEventList(EVENT_PRE_CREATE, 0);
  CreateColPairs();
}

void Object_FreeEventLists() {
  for (auto& type : ObjectEventLists.lists)
    for (ObjectEventList& list : type) MemoryManager::Free(list.indices);
  // Clearing capacities along with the freed pointers makes the next append allocate afresh.
  memset(&ObjectEventLists, 0, sizeof ObjectEventLists);
}

// With the counter at 7 the pass gets stamp 7 and the counter becomes 8: an instance made during
// the pass carries 8 and is skipped, one made earlier carries 7 or less.
int64_t EventPass_Begin() { return EventPassCounter++; }

bool EventPass_Takes(const CInstance* instance, int64_t stamp) {
  constexpr uint32_t kOutOfPlay = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
  return (instance->i_flags & kOutOfPlay) == 0 && instance->i_creationStamp <= stamp;
}

void Object_RunEventPass(int32_t type, int32_t number, int64_t stamp, EventPassTest test, void* context) {
  if (type < 0 || type >= kEventListTypes || number < 0 || number >= kEventListNumbers) return;
  const ObjectEventList& list = ObjectEventLists.lists[type][number];
  // Every instance's run takes the stack the one before gave back.
  const VMStackHold stack;
  for (uint32_t k = 0; k < list.count; ++k) {
    const int32_t index = list.indices[k];
    const CObjectType* object = Object_FindByIndex(index);
    if (object == nullptr) continue;
    // Event maps are fixed once the objects are linked: one lookup serves
    // every instance of the object.
    const CEvent* event = object->GetEvent(type, number);
    for (CObjectInstanceNode* node = object->m_instances; node != nullptr;) {
      CObjectInstanceNode* next = node->next;
      CInstance* instance = node->instance;
      if (EventPass_Takes(instance, stamp) && (test == nullptr || test(instance, number, context)))
        RunFoundInstanceEvent(instance, event, index, type, number);
      node = next;
    }
  }
}
