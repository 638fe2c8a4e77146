#pragma once
// The ds_list, ds_stack, ds_queue and ds_priority containers as the
// debugger reads and edits them: growable value arrays reached by index
// through DsTables. Each structure may have a collector holder that stores
// into it are charged to.
#include <cstdint>

#include "Files/Code/RValue.h"

class DsReference;

// A growable array of owned values.
struct DsValueArray {
  RValue* items = nullptr;
  int32_t capacity = 0;
  // Room for at least n values (new ones undefined); false when memory runs out.
  bool Reserve(int32_t n);
  void Free(int32_t used);
};

class CDsList {
 public:
  CDsList() = default;
  ~CDsList();
  CDsList(const CDsList&) = delete;
  CDsList& operator=(const CDsList&) = delete;
  bool Add(const RValue* value);
  // Destroys owned nested structures and releases every element.
  void Clear();

  int32_t m_Size = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
  uint32_t stamp = 0;  // set once a nesting structure's destruction of it begins
};

// Element 0 is the bottom; the top is m_Size - 1.
class CDsStack {
 public:
  CDsStack() = default;
  ~CDsStack();
  CDsStack(const CDsStack&) = delete;
  CDsStack& operator=(const CDsStack&) = delete;
  bool Push(const RValue* value);

  int32_t m_Size = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
};

// Live elements are m_Head .. m_Tail - 1.
class CDsQueue {
 public:
  CDsQueue() = default;
  ~CDsQueue();
  CDsQueue(const CDsQueue&) = delete;
  CDsQueue& operator=(const CDsQueue&) = delete;
  bool Enqueue(const RValue* value);
  // Releases the head element and moves the head on; false when empty.
  bool Dequeue();

  int32_t m_Head = 0;
  int32_t m_Tail = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
};

// Values with a priority each, in insertion order.
class CDsPriority {
 public:
  CDsPriority() = default;
  ~CDsPriority();
  CDsPriority(const CDsPriority&) = delete;
  CDsPriority& operator=(const CDsPriority&) = delete;
  bool Add(const RValue* value, double priority);

  int32_t m_Size = 0;
  DsValueArray m_Values;
  double* m_Priorities = nullptr;
  int32_t m_PriorityCapacity = 0;
  DsReference* m_Holder = nullptr;
};

// Under the data-structure lock: the first free list index (the caller
// stores its list there while still holding the lock); -1 when out of memory.
int32_t DsList_ReserveIndex();
// New structures in the first free slot of their table (grown as needed);
// the index, or -1 when memory runs out.
int32_t DsList_Create();
int32_t DsStack_Create();
int32_t DsQueue_Create();
int32_t DsPriority_Create();
// Null for a free slot or an index out of range.
CDsList* DsList_Get(int32_t index);
// As DsList_Get, reporting "Data structure with index does not exist." when
// the index names no list.
CDsList* FindDsList(int32_t index);
CDsStack* DsStack_Get(int32_t index);
CDsQueue* DsQueue_Get(int32_t index);
CDsPriority* DsPriority_Get(int32_t index);
// Destroy one structure and free its slot; false for a free slot.
bool DsList_Destroy(int32_t index);
bool DsStack_Destroy(int32_t index);
bool DsQueue_Destroy(int32_t index);
bool DsPriority_Destroy(int32_t index);
