/*
 * Keeps the run's instance collections and walks them for a target. Ids resolve through a hash
 * table, pending object changes wait in a growing array, and activation changes sit in a hash map
 * whose values are nodes of a circular list: the map answers membership, the ring keeps the order.
 * A walk starts with WithIterator_Init, then alternates WithIterator_Next, which gives the current
 * instance, with WithIterator_Skip, which steps past it. For an object target its state moves
 * through the object list, the changed instances, the activation set and the inactive list, in
 * that order.
 */
#include "Files/Object/Object_Lists.h"

#include <cstring>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"

CLinkedHashMap<CInstance> InstanceIdMap;
ActivationSetRecord ActivationSet;
ChangedInstancesRecord ChangedInstances;

// ---------------------------------------------------------------------------
// Instance ids

void InstanceIdMap_Add(CInstance* instance) {
  if (instance != nullptr) InstanceIdMap.Add(instance->i_id, instance);
}

// Removal goes by id, not by pointer, so a caller that may share an id with another instance must
// first check whose entry it is.
void InstanceIdMap_RemoveInstance(CInstance* instance) {
  if (instance != nullptr) InstanceIdMap.Remove(instance->i_id);
}

// Negative numbers are target codes such as self (-1), so they never reach the table.
CInstance* Instance_FindById(int32_t id) { return id < 0 ? nullptr : InstanceIdMap.Find(id); }

void CInstance_SetId(CInstance* instance, int32_t id, bool keepTable) {
  if (instance == nullptr) return;
  // Without keepTable an instance already filed stays under its old id.
  if (!keepTable) {
    instance->i_id = id;
    return;
  }
  // Only its own entry goes: another instance filed under the old id stays.
  if (Instance_FindById(instance->i_id) == instance) InstanceIdMap_RemoveInstance(instance);
  // The id may change only after the removal above, which reads i_id to find the old entry.
  instance->i_id = id;
  InstanceIdMap_Add(instance);
}

// ---------------------------------------------------------------------------
// Changed instances

void ChangedInstances_Add(CInstance* instance) {
  ChangedInstancesRecord& c = ChangedInstances;
  // A linear scan keeps entries unique; an instance that changes twice keeps its first place.
  for (int32_t i = 0; i < c.count; ++i)
    if (c.items[i] == instance) return;
  if (c.count == c.capacity) {
    // Capacity runs 8, 16, 32 and so on. The record is updated only after the null check, so when
    // growth fails the instance is simply not added.
    const int32_t capacity = c.capacity == 0 ? 8 : c.capacity * 2;
    void* items = MemoryManager::Realloc(c.items, sizeof(CInstance*) * uint64_t(capacity), __FILE__, __LINE__, false);
    if (items == nullptr) return;
    c.items = static_cast<CInstance**>(items);
    c.capacity = capacity;
  }
  c.items[c.count++] = instance;
}

void ChangedInstances_Remove(CInstance* instance) {
  ChangedInstancesRecord& c = ChangedInstances;
  // Compacts in place and keeps the order: removing B from A, B, C writes C into slot 1 and leaves
  // a count of 2. The write index never passes the read index.
  int32_t kept = 0;
  for (int32_t i = 0; i < c.count; ++i)
    if (c.items[i] != instance) c.items[kept++] = c.items[i];
  c.count = kept;
}

void ChangedInstances_Commit() {
  ChangedInstancesRecord& c = ChangedInstances;
  for (int32_t i = 0; i < c.count; ++i) c.items[i]->CommitObjectChange();
  // Only the count is reset; the array and its capacity are kept for the next step.
  c.count = 0;
}

// ---------------------------------------------------------------------------
// Activation set

bool ActivationSet_Contains(const CInstance* instance) {
  return ActivationSet.members.Find(const_cast<CInstance*>(instance)) != nullptr;
}

bool ActivationSet_Add(CInstance* instance) {
  ActivationSetRecord& s = ActivationSet;
  if (instance == nullptr || ActivationSet_Contains(instance)) return false;
  auto* node =
      static_cast<ActivationNode*>(MemoryManager::CheckedAlloc(sizeof(ActivationNode), __FILE__, __LINE__, true));
  if (node == nullptr) return false;
  // The map entry comes before the ring links, so a refused insert has only the node to free.
  if (!s.members.Insert(instance, node)) {
    MemoryManager::Free(node);
    return false;
  }
  node->instance = instance;
  // A lone node points at itself both ways. The head's previous is therefore the last node, and
  // appending needs no walk.
  if (s.head == nullptr) {
    node->next = node->previous = node;
    s.head = node;
  } else {
    ActivationNode* last = s.head->previous;
    node->next = s.head;
    node->previous = last;
    last->next = node;
    s.head->previous = node;
  }
  s.count += 1;
  return true;
}

bool ActivationSet_Remove(CInstance* instance) {
  ActivationSetRecord& s = ActivationSet;
  auto* entry = s.members.Find(instance);
  if (entry == nullptr) return false;
  // The node is read out first, because the entry belongs to the map and is gone after the
  // removal.
  auto* node = static_cast<ActivationNode*>(entry->value);
  s.members.Remove(instance);
  if (node->next == node) {
    s.head = nullptr;
  } else {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    // Moving the head to its successor keeps the remaining nodes in insertion order.
    if (s.head == node) s.head = node->next;
  }
  MemoryManager::Free(node);
  s.count -= 1;
  return true;
}

void ActivationSet_Clear() {
  ActivationSetRecord& s = ActivationSet;
  if (s.head != nullptr) {
    ActivationNode* node = s.head;
    do {
      // The link must be read before the node is freed.
      ActivationNode* next = node->next;
      MemoryManager::Free(node);
      node = next;
    } while (node != s.head);
  }
  s.head = nullptr;
  s.count = 0;
  s.members.Clear(false, false);
}

// ---------------------------------------------------------------------------
// Removal

namespace {

// Walks the links rather than the instances, so taking out the first entry updates the head
// through the same assignment as any other.
bool UnlinkFromRoomList(CInstance** head, CInstance* instance) {
  for (CInstance** at = head; *at != nullptr; at = &(*at)->i_nextInRoom) {
    if (*at != instance) continue;
    *at = instance->i_nextInRoom;
    instance->i_nextInRoom = nullptr;
    return true;
  }
  return false;
}

}  // namespace

void Run_RemoveInstance(CInstance* instance) {
  if (instance == nullptr) return;
  if (CRoom* room = Room_GetCurrent()) {
    // Its element would name a record about to be freed.
    Layer_DetachInstance(room, instance);
    // Only the active list has its count adjusted here; the inactive list is searched only when
    // the instance was not in the active one.
    if (UnlinkFromRoomList(&room->activeInstances, instance)) room->activeCount -= 1;
    else UnlinkFromRoomList(&room->inactiveInstances, instance);
  }
  if (ActivationSet.count != 0) ActivationSet_Remove(instance);
  ChangedInstances_Remove(instance);
  Layer_UnqueueDepthChange(instance);
  Collision_RemoveInstance(instance);
}

// ---------------------------------------------------------------------------
// Object membership

bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex) {
  if (instance == nullptr) return false;
  const CObjectType* type = instance->i_objectType;
  if (type == nullptr) {
    // With no type pointer the plain index is compared first, so an instance still matches its own
    // object even if the table has no such type.
    if (instance->i_objindex == objectIndex) return true;
    type = Object_FindByIndex(instance->i_objindex);
  }
  // The parent chain is bounded so a malformed cycle cannot hang the walk.
  for (int32_t guard = ObjectTypeTable.count + 1; type != nullptr && guard >= 0; --guard) {
    if (type->m_index == objectIndex) return true;
    type = type->m_parent;
  }
  return false;
}

bool Instance_ListedUnder(const CInstance* instance, int32_t objectIndex) {
  int32_t guard = ObjectTypeTable.count + 1;
  // Starts from the object whose list holds the instance, not from i_objectType; the two differ
  // while a change is pending.
  for (const CObjectType* t = instance->i_objectListed; t != nullptr && guard-- > 0; t = t->m_parent)
    if (t->m_index == objectIndex) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Iteration over a target

namespace {

enum WithState : int32_t {
  kWithAll = -2,
  kWithSingle = -1,
  kWithObjectList = 0,
  kWithChanged = 1,
  kWithActivated = 2,
  kWithInactive = 3,
};

// Instances made after the walk began are not part of it.
bool Takes(const WithIterator* it, const CInstance* instance) { return instance->i_creationStamp <= it->stamp; }

bool Matches(const WithIterator* it, const CInstance* instance) {
  if (!Takes(it, instance)) return false;
  int32_t guard = ObjectTypeTable.count + 1;
  for (const CObjectType* t = instance->i_objectType; t != nullptr && guard-- > 0; t = t->m_parent)
    if (t->m_index == it->target) return true;
  return false;
}

// The position must be below the set's count, as an empty ring has no head to follow. The iterator
// stores this number rather than a node, so it holds no pointer to a node freed between calls.
const ActivationNode* ActivationNodeAt(int32_t position) {
  const ActivationNode* node = ActivationSet.head;
  for (int32_t i = 0; i < position; ++i) node = node->next;
  return node;
}

// The last phase: the room's inactive list, or nothing when not asked for.
void EnterInactive(WithIterator* it) {
  it->state = kWithInactive;
  it->position = 0;
  const CRoom* room = it->includeDeactivated ? Room_GetCurrent() : nullptr;
  it->inactiveCursor = room != nullptr ? room->inactiveInstances : nullptr;
}

void EnterChanged(WithIterator* it) {
  it->state = kWithChanged;
  it->position = 0;
}

// State 0 stays on a node whose instance takes part, else moves to the
// changed instances.
void SettleObjectList(WithIterator* it) {
  // Passes over nodes stamped after the walk began, judged by the node's own stamp, not the
  // instance's.
  while (it->node != nullptr && it->node->instance != nullptr && it->node->creationStamp > it->stamp)
    it->node = it->node->next;
  if (it->node == nullptr || it->node->instance == nullptr) EnterChanged(it);
}

void SettleAll(WithIterator* it) {
  while (it->allCursor != nullptr && !Takes(it, it->allCursor)) it->allCursor = it->allCursor->i_nextInRoom;
}

}  // namespace

void WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other,
                       int32_t includeDeactivated) {
  // Zeroed cursors make the early exits end cleanly: all with no current room stays in the single
  // state with a null instance.
  memset(it, 0, sizeof(*it));
  it->target = target;
  // The stamp is taken before the counter is raised. If the counter is 7, the walk keeps 7 and the
  // counter becomes 8, so an instance stamped 8 is passed over.
  it->stamp = EventPassCounter;
  it->state = kWithSingle;
  it->includeDeactivated = includeDeactivated != 0;
  switch (target) {
    case TARGET_SELF: it->single = self; return;
    case TARGET_OTHER: it->single = other; return;
    case TARGET_GLOBAL: it->single = reinterpret_cast<CInstance*>(GlobalObject); return;
    case TARGET_ALL:
      if (const CRoom* room = Room_GetCurrent()) {
        ++EventPassCounter;
        it->allCursor = room->activeInstances;
        it->state = kWithAll;
        SettleAll(it);
      }
      return;
    default: break;
  }
  // Numbers from 100000 up are instance ids; those below are tried as object indexes.
  if (target >= INSTANCE_ID_BASE) {
    it->single = Instance_FindById(target);
    return;
  }
  it->state = kWithObjectList;
  it->object = Object_FindByIndex(target);
  // An unknown object leaves the node null in state 0, so the first Next returns null.
  if (it->object == nullptr) return;
  ++EventPassCounter;
  it->node = it->object->m_allInstances;
  SettleObjectList(it);
}

CInstance* WithIterator_Next(WithIterator* it) {
  switch (it->state) {
    case kWithAll: return it->allCursor;
    case kWithSingle: return it->single;
    case kWithObjectList: return it->node != nullptr ? it->node->instance : nullptr;
    default: break;
  }
  if (it->object == nullptr) return nullptr;
  if (it->state == kWithChanged) {
    // One the object list gave already (changed within the object's line) is not given again.
    for (; it->position < ChangedInstances.count; ++it->position) {
      CInstance* instance = ChangedInstances.items[it->position];
      // An instance changing from object 5 to its child 9 matches target 5 but is still listed
      // under 5, so it is left out here; for target 9 it is given.
      if (Matches(it, instance) && !Instance_ListedUnder(instance, it->target)) return instance;
    }
    it->state = kWithActivated;
    it->position = 0;
  }
  if (it->state == kWithActivated) {
    if (it->position < ActivationSet.count) {
      // The ring is walked to the position once; node and position then advance together.
      const ActivationNode* node = ActivationNodeAt(it->position);
      for (; it->position < ActivationSet.count; ++it->position, node = node->next) {
        CInstance* instance = node->instance;
        // Activated and changed in one step: the changed instances gave it.
        if ((instance->i_flags & (INSTANCE_IN_INACTIVE_LIST | INSTANCE_OBJECT_CHANGE_PENDING)) ==
                INSTANCE_IN_INACTIVE_LIST &&
            Matches(it, instance))
          return instance;
      }
    }
    EnterInactive(it);
  }
  for (; it->inactiveCursor != nullptr; it->inactiveCursor = it->inactiveCursor->i_nextInRoom)
    if (Matches(it, it->inactiveCursor)) return it->inactiveCursor;
  return nullptr;
}

// Steps one entry without testing for a match in the last three phases; the following Next does
// the filtering. At the end of a phase it enters the next one.
void WithIterator_Skip(WithIterator* it) {
  switch (it->state) {
    case kWithAll:
      if (it->allCursor != nullptr) it->allCursor = it->allCursor->i_nextInRoom;
      SettleAll(it);
      return;
    // A single target is given once: clearing it makes the next call return null.
    case kWithSingle: it->single = nullptr; return;
    case kWithObjectList:
      it->node = it->node != nullptr ? it->node->next : nullptr;
      SettleObjectList(it);
      return;
    case kWithChanged:
      if (it->position < ChangedInstances.count) {
        it->position += 1;
      } else {
        it->state = kWithActivated;
        it->position = 0;
      }
      return;
    case kWithActivated:
      if (it->position < ActivationSet.count) it->position += 1;
      else EnterInactive(it);
      return;
    default:
      if (it->inactiveCursor != nullptr) it->inactiveCursor = it->inactiveCursor->i_nextInRoom;
      return;
  }
}

CInstance* WithIterator_NextTakingPart(WithIterator* it) {
  const bool asGiven = it->target == TARGET_SELF || it->target == TARGET_OTHER || it->target == TARGET_GLOBAL;
  for (CInstance* instance = WithIterator_Next(it); instance != nullptr; instance = WithIterator_Next(it)) {
    // The as-given test must come first, since the global object is not really a CInstance and
    // IsActive must not run on it. The returned instance stays current until the caller skips it.
    if (asGiven || instance->IsActive()) return instance;
    // Without this step Next would return the same rejected instance forever.
    WithIterator_Skip(it);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The global object

QVObjectBase* GlobalObject_Create() {
  // Repeated calls return the existing object, so its variables are kept.
  if (GlobalObject == nullptr)
    GlobalObject = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  return GlobalObject;
}

void GlobalObject_Free() {
  if (GlobalObject == nullptr) return;
  // The scope chain is cleared only when it points at the global object, so it does not keep a
  // freed pointer.
  if (GlobalScopeChain == GlobalObject) GlobalScopeChain = nullptr;
  // The root set outlives it: a root left behind would be marked after the free.
  GC_RemoveRoot(GlobalObject);
  GC_FreeObjectSlot(GlobalObject, false);
  // Null makes a second free do nothing and lets a later create start afresh.
  GlobalObject = nullptr;
}
