#include "Files/Object/Object_Lists.h"

#include <cstring>

#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

CLinkedHashMap<CInstance> InstanceIdMap;
InstanceArrayRecord InstanceArray;
ActivationSetRecord ActivationSet;
ChangedInstancesRecord ChangedInstances;
InstanceListsChangedRecord InstanceListsChanged;

// ---------------------------------------------------------------------------
// Instance ids

void InstanceIdMap_Add(CInstance* instance) {
  if (instance != nullptr) InstanceIdMap.Add(instance->i_id, instance);
}

void InstanceIdMap_RemoveInstance(CInstance* instance) {
  if (instance != nullptr) InstanceIdMap.Remove(instance->i_id);
}

CInstance* Instance_FindById(int32_t id) { return id < 0 ? nullptr : InstanceIdMap.Find(id); }

void CInstance_SetId(CInstance* instance, int32_t id, bool keepTable) {
  if (instance == nullptr) return;
  if (!keepTable) {
    instance->i_id = id;
    return;
  }
  // Only its own entry goes: another instance filed under the old id stays.
  if (Instance_FindById(instance->i_id) == instance) InstanceIdMap_RemoveInstance(instance);
  instance->i_id = id;
  InstanceIdMap_Add(instance);
}

// ---------------------------------------------------------------------------
// Instance array

bool InstanceArray_Add(CInstance* instance) {
  InstanceArrayRecord& a = InstanceArray;
  if (a.count == a.capacity) {
    const int32_t capacity = a.capacity < 16 ? 16 : a.capacity * 2;
    void* items = MemoryManager::Realloc(a.items, sizeof(CInstance*) * uint64_t(capacity), __FILE__, __LINE__, false);
    if (items == nullptr) return false;
    a.items = static_cast<CInstance**>(items);
    a.capacity = capacity;
  }
  a.items[a.count++] = instance;
  return true;
}

void InstanceArray_Remove(CInstance* instance) {
  InstanceArrayRecord& a = InstanceArray;
  int32_t kept = 0;
  for (int32_t i = 0; i < a.count; ++i)
    if (a.items[i] != instance) a.items[kept++] = a.items[i];
  a.count = kept;
}

void InstanceArray_Clear() {
  MemoryManager::Free(InstanceArray.items);
  InstanceArray.items = nullptr;
  InstanceArray.count = 0;
  InstanceArray.capacity = 0;
}

// ---------------------------------------------------------------------------
// Changed instances

void ChangedInstances_Add(CInstance* instance) {
  ChangedInstancesRecord& c = ChangedInstances;
  for (int32_t i = 0; i < c.count; ++i)
    if (c.items[i] == instance) return;
  if (c.count == c.capacity) {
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
  int32_t kept = 0;
  for (int32_t i = 0; i < c.count; ++i)
    if (c.items[i] != instance) c.items[kept++] = c.items[i];
  c.count = kept;
}

void ChangedInstances_Commit() {
  ChangedInstancesRecord& c = ChangedInstances;
  for (int32_t i = 0; i < c.count; ++i) c.items[i]->CommitObjectChange();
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
  auto* node = static_cast<ActivationNode*>(
      MemoryManager::CheckedAlloc(sizeof(ActivationNode), __FILE__, __LINE__, true));
  if (node == nullptr) return false;
  if (!s.members.Insert(instance, node)) {
    MemoryManager::Free(node);
    return false;
  }
  node->instance = instance;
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
  auto* node = static_cast<ActivationNode*>(entry->value);
  s.members.Remove(instance);
  if (node->next == node) {
    s.head = nullptr;
  } else {
    node->previous->next = node->next;
    node->next->previous = node->previous;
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
// Object membership

bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex) {
  if (instance == nullptr) return false;
  const CObjectType* type = instance->i_objectType;
  if (type == nullptr) {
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

// ---------------------------------------------------------------------------
// Iteration over a target

namespace {

enum WithMode : int32_t {
  kWithDone = 0,
  kWithSingle = 1,  // self, other, global, an instance id: one object
  kWithAll = 2,
  kWithObject = 3,
};

bool TakesPart(const CInstance* instance) { return instance != nullptr && instance->IsActive(); }

// Whether the table's object type at typeIndex descends from (is not) root.
bool IsStrictDescendant(int32_t typeIndex, int32_t root) {
  const CObjectType* type = Object_FindByIndex(typeIndex);
  if (type == nullptr || type->m_index == root) return false;
  const CObjectType* parent = type->m_parent;
  for (int32_t guard = ObjectTypeTable.count + 1; parent != nullptr && guard >= 0; --guard) {
    if (parent->m_index == root) return true;
    parent = parent->m_parent;
  }
  return false;
}

// Moves the object walk to the next instance list that has nodes; false at
// the end of the walk.
bool NextObjectList(WithIterator* it) {
  for (;;) {
    int32_t next = it->typeIndex + 1;
    if (it->typeIndex < 0) next = 0;
    while (next < ObjectTypeTable.count && !IsStrictDescendant(next, it->objectIndex)) ++next;
    if (next >= ObjectTypeTable.count) return false;
    it->typeIndex = next;
    const CObjectType* type = Object_FindByIndex(next);
    it->node = type != nullptr ? type->m_instances : nullptr;
    if (it->node != nullptr) return true;
  }
}

// The next instance of the walk that takes part; advances past it.
CInstance* Advance(WithIterator* it) {
  switch (it->mode) {
    case kWithSingle: {
      it->mode = kWithDone;
      return reinterpret_cast<CInstance*>(it->single);
    }
    case kWithAll:
      while (it->roomNext != nullptr) {
        CInstance* instance = it->roomNext;
        it->roomNext = instance->i_nextInRoom;
        if (TakesPart(instance)) return instance;
      }
      it->mode = kWithDone;
      return nullptr;
    case kWithObject:
      for (;;) {
        while (it->node != nullptr) {
          CObjectInstanceNode* node = it->node;
          it->node = node->next;
          if (TakesPart(node->instance)) return node->instance;
        }
        if (!NextObjectList(it)) {
          it->mode = kWithDone;
          return nullptr;
        }
      }
    default:
      return nullptr;
  }
}

}  // namespace

void WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, int32_t) {
  memset(it, 0, sizeof(*it));
  it->target = target;
  it->mode = kWithDone;
  it->typeIndex = -1;
  switch (target) {
    case TARGET_SELF:
      it->single = self;
      it->mode = self != nullptr ? kWithSingle : kWithDone;
      return;
    case TARGET_OTHER:
      it->single = other;
      it->mode = other != nullptr ? kWithSingle : kWithDone;
      return;
    case TARGET_GLOBAL:
      it->single = GlobalObject;
      it->mode = GlobalObject != nullptr ? kWithSingle : kWithDone;
      return;
    case TARGET_ALL: {
      CRoom* room = Room_GetCurrent();
      it->roomNext = room != nullptr ? room->activeInstances : nullptr;
      it->mode = kWithAll;
      return;
    }
    default:
      break;
  }
  if (target < 0) return;
  if (target >= INSTANCE_ID_BASE) {
    CInstance* instance = Instance_FindById(target);
    if (TakesPart(instance)) {
      it->single = instance;
      it->mode = kWithSingle;
    }
    return;
  }
  const CObjectType* type = Object_FindByIndex(target);
  if (type == nullptr) return;
  it->objectIndex = target;
  it->node = type->m_instances;
  it->mode = kWithObject;
}

CInstance* WithIterator_Next(WithIterator* it) { return Advance(it); }

void WithIterator_Skip(WithIterator* it) { Advance(it); }

// ---------------------------------------------------------------------------
// The global object

QVObjectBase* GlobalObject_Create() {
  if (GlobalObject == nullptr) GlobalObject = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  return GlobalObject;
}

void GlobalObject_Free() {
  if (GlobalObject == nullptr) return;
  if (GlobalScopeChain == GlobalObject) GlobalScopeChain = nullptr;
  GC_FreeObjectSlot(GlobalObject, false);
  GlobalObject = nullptr;
}
