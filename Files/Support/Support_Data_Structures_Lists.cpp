#include "Files/Support/Support_Data_Structures_Lists.h"

#include <cstring>

#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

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

CDsList::~CDsList() { m_Elements.Free(m_Size); }

bool CDsList::Add(const RValue* value) {
  if (!m_Elements.Reserve(m_Size + 1)) return false;
  AssignRValue(&m_Elements.items[m_Size++], value);
  return true;
}

CDsStack::~CDsStack() { m_Elements.Free(m_Size); }

bool CDsStack::Push(const RValue* value) {
  if (!m_Elements.Reserve(m_Size + 1)) return false;
  AssignRValue(&m_Elements.items[m_Size++], value);
  return true;
}

CDsQueue::~CDsQueue() { m_Elements.Free(m_Tail); }

bool CDsQueue::Enqueue(const RValue* value) {
  if (!m_Elements.Reserve(m_Tail + 1)) return false;
  AssignRValue(&m_Elements.items[m_Tail++], value);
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
  AssignRValue(&m_Values.items[m_Size], value);
  m_Priorities[m_Size] = priority;
  m_Size += 1;
  return true;
}

namespace {

template <typename T>
int32_t CreateIn(int32_t& count, T**& table) {
  int32_t index = 0;
  while (index < count && table[index] != nullptr) ++index;
  if (index == count) {
    const int32_t grown = count > 0 ? count * 2 : 16;
    void* block = MemoryManager::Realloc(table, sizeof(T*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (block == nullptr) return -1;
    table = static_cast<T**>(block);
    memset(table + count, 0, sizeof(T*) * static_cast<size_t>(grown - count));
    count = grown;
  }
  table[index] = new T();
  return index;
}

template <typename T>
T* GetFrom(int32_t count, T** table, int32_t index) {
  if (index < 0 || index >= count) return nullptr;
  return table[index];
}

template <typename T>
bool DestroyIn(int32_t count, T** table, int32_t index) {
  T* item = GetFrom(count, table, index);
  if (item == nullptr) return false;
  table[index] = nullptr;
  delete item;
  return true;
}

template <typename T>
void FreeTable(int32_t& count, T**& table) {
  for (int32_t i = 0; i < count; ++i) delete table[i];
  if (table != nullptr) MemoryManager::Free(table);
  table = nullptr;
  count = 0;
}

}  // namespace

int32_t DsList_Create() { return CreateIn(DsTables.listCount, DsTables.lists); }
int32_t DsStack_Create() { return CreateIn(DsTables.stackCount, DsTables.stacks); }
int32_t DsQueue_Create() { return CreateIn(DsTables.queueCount, DsTables.queues); }
int32_t DsPriority_Create() { return CreateIn(DsTables.priorityCount, DsTables.priorities); }

CDsList* DsList_Get(int32_t index) { return GetFrom(DsTables.listCount, DsTables.lists, index); }
CDsStack* DsStack_Get(int32_t index) { return GetFrom(DsTables.stackCount, DsTables.stacks, index); }
CDsQueue* DsQueue_Get(int32_t index) { return GetFrom(DsTables.queueCount, DsTables.queues, index); }
CDsPriority* DsPriority_Get(int32_t index) { return GetFrom(DsTables.priorityCount, DsTables.priorities, index); }

bool DsList_Destroy(int32_t index) { return DestroyIn(DsTables.listCount, DsTables.lists, index); }
bool DsStack_Destroy(int32_t index) { return DestroyIn(DsTables.stackCount, DsTables.stacks, index); }
bool DsQueue_Destroy(int32_t index) { return DestroyIn(DsTables.queueCount, DsTables.queues, index); }
bool DsPriority_Destroy(int32_t index) { return DestroyIn(DsTables.priorityCount, DsTables.priorities, index); }

void DsLists_FreeListTable() { FreeTable(DsTables.listCount, DsTables.lists); }

void DsLists_FreeAll() {
  FreeTable(DsTables.listCount, DsTables.lists);
  FreeTable(DsTables.stackCount, DsTables.stacks);
  FreeTable(DsTables.queueCount, DsTables.queues);
  FreeTable(DsTables.priorityCount, DsTables.priorities);
}
