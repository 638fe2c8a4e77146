#pragma once
// The ds_list, ds_stack, ds_queue and ds_priority containers: growable value
// arrays reached by index through DsTables. Each structure may have a
// collector holder that stores into it are charged to. Unused slots past the
// live values hold the number 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/RValue.h"

class DsReference;

// A growable array of owned values.
// The most values one list, stack, queue or priority queue may hold (2 GiB of
// values): growth past it is refused as an allocation that failed.
constexpr int64_t kDsMaxValues = int64_t{1} << 27;

struct DsValueArray {
  RValue* items = nullptr;
  int32_t capacity = 0;
  // Exactly n slots (new ones the number 0); false, changing nothing, when n
  // passes the ceiling (reported) or memory runs out.
  bool ResizeTo(int64_t n);
  // Releases the first `used` values and frees the slots.
  void Free(int32_t used);
};

class CDsList {
 public:
  CDsList();
  virtual ~CDsList();
  CDsList(const CDsList&) = delete;
  CDsList& operator=(const CDsList&) = delete;
  // Appends a copy; growth adds max(capacity / 8, 16) slots.
  bool Add(const RValue* value);
  // For 0 <= position <= count only.
  void Insert(int32_t position, const RValue* value);
  // Stores at index, lengthening the list as needed; the old value is copied
  // to `old` when given. Null (after a report) for a negative index.
  RValue* Set(int32_t index, const RValue* value, RValue* old);
  // For 0 <= index < count; other indices report.
  void Replace(int32_t index, const RValue* value);
  // For 0 <= index < count; other indices do nothing.
  void Delete(int32_t index);
  int32_t FindIndex(const RValue* value) const;
  void Shuffle();
  // Destroys owned nested structures and releases every element.
  void Clear();
  // A copy of the source's values and marks; null clears.
  void Assign(const CDsList* source);
  // Sorts the live values (+1 ascending, -1 descending).
  void Sort(int32_t direction);
  // Sets nesting marks on element i (0 <= i < count), naming the structure
  // its value names now.
  void MarkElement(int32_t i, uint32_t marks);
  // The serial kept beside element i's marks (DsMarkStored); 0 for none.
  uint64_t NestedSerial(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < m_Nested.size() ? m_Nested[static_cast<size_t>(i)] : 0;
  }

  int32_t m_Size = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
  uint32_t stamp = 0;  // set once a nesting structure's destruction of it begins
  // Beside each marked element, the serial of the structure its mark was made
  // for; empty until an element is marked. It moves with the elements.
  std::vector<uint64_t> m_Nested;
  // Unique to this list for the run: an index can be freed and taken by
  // another list, a serial never repeats.
  const uint64_t serial;
};

// Element 0 is the bottom; the top is m_Size - 1.
class CDsStack {
 public:
  CDsStack() = default;
  virtual ~CDsStack();
  CDsStack(const CDsStack&) = delete;
  CDsStack& operator=(const CDsStack&) = delete;
  bool Push(const RValue* value);
  // Releases the values and frees the array.
  void Clear();
  void Assign(const CDsStack* source);

  int32_t m_Size = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
};

// Live elements are m_Head .. m_Tail - 1.
class CDsQueue {
 public:
  CDsQueue() = default;
  virtual ~CDsQueue();
  CDsQueue(const CDsQueue&) = delete;
  CDsQueue& operator=(const CDsQueue&) = delete;
  bool Enqueue(const RValue* value);
  // The slot of the old head value (the caller takes it out and leaves the
  // number 0), or null when empty. May move the live values to the front.
  RValue* Dequeue();
  // Empties the queue, keeping the array.
  void Clear();
  void Assign(const CDsQueue* source);
  int32_t Size() const { return m_Tail - m_Head; }

  int32_t m_Head = 0;
  int32_t m_Tail = 0;
  DsValueArray m_Elements;
  DsReference* m_Holder = nullptr;
};

// Value/priority pairs in no particular order: new entries are appended, a
// removed entry is replaced by the last one. Ties go to the earliest entry.
class CDsPriority {
 public:
  CDsPriority() = default;
  virtual ~CDsPriority();
  CDsPriority(const CDsPriority&) = delete;
  CDsPriority& operator=(const CDsPriority&) = delete;
  bool Add(const RValue* value, const RValue* priority);
  bool Add(const RValue* value, double priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  // Null when no value matches.
  const RValue* FindPriority(const RValue* value) const;
  void DeleteValue(const RValue* value);
  // Null when empty.
  const RValue* FindMin() const;
  const RValue* FindMax() const;
  // `out` becomes the number 0, then the chosen value when there is one.
  void DeleteMin(RValue* out);
  void DeleteMax(RValue* out);
  void Clear();
  void Assign(const CDsPriority* source);

  int32_t m_Size = 0;
  DsValueArray m_Values;
  DsValueArray m_Priorities;
  DsReference* m_Holder = nullptr;

 private:
  int32_t Extreme(int32_t wanted) const;
  void TakeEntry(int32_t entry, RValue* out);
};

// The comparison ds_list sorting uses, times the current direction.
int32_t ListSortCompare(const void* a, const void* b);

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
