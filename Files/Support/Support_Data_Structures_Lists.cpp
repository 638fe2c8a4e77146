#include "Files/Support/Support_Data_Structures_Lists.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

namespace {

template <typename T>
int32_t KindOf();
template <> int32_t KindOf<CDsList>() { return DS_KIND_LIST; }
template <> int32_t KindOf<CDsStack>() { return DS_KIND_STACK; }
template <> int32_t KindOf<CDsQueue>() { return DS_KIND_QUEUE; }
template <> int32_t KindOf<CDsPriority>() { return DS_KIND_PRIORITY; }

// A value copied into a container; the first object stored makes the holder.
template <typename T>
void StoreNew(RValue* slot, const RValue* value, DsReference*& holder, T* container) {
  if (DsNeedsHolder(value)) DsHolder_Ensure(holder, KindOf<T>(), container);
  DsStoreValue(slot, value, holder);
}

}  // namespace

bool DsValueArray::Reserve(int32_t n) {
  if (n <= capacity) return true;
  int32_t grown = capacity > 0 ? capacity : 16;
  while (grown < n) grown *= 2;
  void* block = MemoryManager::Realloc(items, sizeof(RValue) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
  if (block == nullptr) return false;
  items = static_cast<RValue*>(block);
  for (int32_t i = capacity; i < grown; ++i) {
    items[i].v64 = 0;
    items[i].flags = 0;
    items[i].kind = VALUE_UNDEFINED;
  }
  capacity = grown;
  return true;
}

void DsValueArray::Free(int32_t used) {
  for (int32_t i = 0; i < used && i < capacity; ++i) FreeRValue(&items[i]);
  if (items != nullptr) MemoryManager::Free(items);
  items = nullptr;
  capacity = 0;
}

CDsList::~CDsList() {
  Clear();
  m_Elements.Free(0);
}

void CDsList::Clear() {
  DsLockScope lock(g_DsLock);
  const uint32_t savedStamp = stamp;
  if (stamp == 0) stamp = ++DsTables.stampCounter;
  for (int32_t i = 0; i < m_Size; ++i) {
    DsDestroyNested(&m_Elements.items[i], this);
    FreeRValue(&m_Elements.items[i]);
    SetRValueUndefined(&m_Elements.items[i]);
  }
  m_Size = 0;
  DsHolder_Release(m_Holder);
  stamp = savedStamp;
}

bool CDsList::Add(const RValue* value) {
  if (!m_Elements.Reserve(m_Size + 1)) return false;
  StoreNew(&m_Elements.items[m_Size++], value, m_Holder, this);
  return true;
}

CDsStack::~CDsStack() {
  m_Elements.Free(m_Size);
  DsHolder_Release(m_Holder);
}

bool CDsStack::Push(const RValue* value) {
  if (!m_Elements.Reserve(m_Size + 1)) return false;
  StoreNew(&m_Elements.items[m_Size++], value, m_Holder, this);
  return true;
}

CDsQueue::~CDsQueue() {
  m_Elements.Free(m_Tail);
  DsHolder_Release(m_Holder);
}

bool CDsQueue::Enqueue(const RValue* value) {
  if (!m_Elements.Reserve(m_Tail + 1)) return false;
  StoreNew(&m_Elements.items[m_Tail++], value, m_Holder, this);
  return true;
}

bool CDsQueue::Dequeue() {
  if (m_Head >= m_Tail) return false;
  RValue& head = m_Elements.items[m_Head++];
  FreeRValue(&head);
  head.v64 = 0;
  head.flags = 0;
  head.kind = VALUE_UNDEFINED;
  return true;
}

CDsPriority::~CDsPriority() {
  m_Values.Free(m_Size);
  if (m_Priorities != nullptr) MemoryManager::Free(m_Priorities);
  m_Priorities = nullptr;
  DsHolder_Release(m_Holder);
}

bool CDsPriority::Add(const RValue* value, double priority) {
  if (!m_Values.Reserve(m_Size + 1)) return false;
  if (m_Size + 1 > m_PriorityCapacity) {
    const int32_t grown = m_Values.capacity;
    void* block = MemoryManager::Realloc(m_Priorities, sizeof(double) * static_cast<uint64_t>(grown), __FILE__,
                                         __LINE__, false);
    if (block == nullptr) return false;
    m_Priorities = static_cast<double*>(block);
    m_PriorityCapacity = grown;
  }
  StoreNew(&m_Values.items[m_Size], value, m_Holder, this);
  m_Priorities[m_Size] = priority;
  m_Size += 1;
  return true;
}

namespace {

template <typename T>
int32_t CreateIn(DsTable<T>& table) {
  const int32_t index = table.ReserveIndex();
  if (index >= 0) table.slots[index] = new T();
  return index;
}

template <typename T>
bool DestroyIn(DsTable<T>& table, int32_t index) {
  T* item = table.Take(index);
  delete item;
  return item != nullptr;
}

}  // namespace

int32_t DsList_ReserveIndex() {
  DsLockScope lock(g_DsLock);
  return DsTables.lists.ReserveIndex();
}

int32_t DsList_Create() {
  DsLockScope lock(g_DsLock);
  return CreateIn(DsTables.lists);
}
int32_t DsStack_Create() { return CreateIn(DsTables.stacks); }
int32_t DsQueue_Create() { return CreateIn(DsTables.queues); }
int32_t DsPriority_Create() { return CreateIn(DsTables.priorities); }

CDsList* DsList_Get(int32_t index) { return DsTables.lists.Find(index); }
CDsList* FindDsList(int32_t index) {
  CDsList* list = DsTables.lists.Find(index);
  if (list == nullptr) QVError("Data structure with index does not exist.");
  return list;
}
CDsStack* DsStack_Get(int32_t index) { return DsTables.stacks.Find(index); }
CDsQueue* DsQueue_Get(int32_t index) { return DsTables.queues.Find(index); }
CDsPriority* DsPriority_Get(int32_t index) { return DsTables.priorities.Find(index); }

bool DsList_Destroy(int32_t index) {
  DsLockScope lock(g_DsLock);
  return DestroyIn(DsTables.lists, index);
}
bool DsStack_Destroy(int32_t index) { return DestroyIn(DsTables.stacks, index); }
bool DsQueue_Destroy(int32_t index) { return DestroyIn(DsTables.queues, index); }
bool DsPriority_Destroy(int32_t index) { return DestroyIn(DsTables.priorities, index); }
