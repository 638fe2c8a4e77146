/*
 * Implements the list, stack, queue and priority containers on one growable RValue array type,
 * together with the tables that hand them out by index. Adding goes through GrowWithin for room
 * and StoreNew for the value, which makes the container's holder when a value needs one. Lists can
 * also carry nesting marks in an element's kind, with a serial for each in the parallel m_Nested;
 * any move of elements has to move both. Slots that lose their value by a move are zeroed, so that
 * no value is owned twice. The list table functions that create, reserve and destroy take
 * g_DsLock, while lookups do not.
 */
#include "Files/Support/Support_Data_Structures_Lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

namespace {

// Has no general body, so using a container type without its own specialization fails to build.
template <typename T>
int32_t KindOf();
template <>
int32_t KindOf<CDsList>() {
  return DS_KIND_LIST;
}
template <>
int32_t KindOf<CDsStack>() {
  return DS_KIND_STACK;
}
template <>
int32_t KindOf<CDsQueue>() {
  return DS_KIND_QUEUE;
}
template <>
int32_t KindOf<CDsPriority>() {
  return DS_KIND_PRIORITY;
}

// A value copied into a container; the first object stored makes the holder.
template <typename T>
void StoreNew(RValue* slot, const RValue* value, DsReference*& holder, T* container) {
  if (DsNeedsHolder(value)) DsHolder_Ensure(holder, KindOf<T>(), container);
  DsStoreValue(slot, value, holder);
}

// These bits sit in an element's kind beside the real kind. List code clears them before it
// releases, compares or hands out an element, and CopySlots puts them back after the store.
constexpr uint32_t kMarks = DS_MARK_MAP | DS_MARK_LIST;

// Overwrites without releasing, so it is meant for fresh memory or for a slot whose value was
// released or moved elsewhere.
void ZeroSlot(RValue* slot) {
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
}

// The value without its nesting marks released; the slot left the number 0.
void ReleaseSlot(RValue* slot) {
  slot->kind &= ~kMarks;
  FreeRValue(slot);
  ZeroSlot(slot);
}

// Copies `used` slots of a source array (marks kept) into `dest`, which has
// room for them; the old destination values are released.
template <typename T>
void CopySlots(DsValueArray& dest, const DsValueArray& source, int32_t first, int32_t end, DsReference*& holder,
               T* container) {
  for (int32_t i = first; i < end; ++i) {
    const RValue* from = &source.items[i];
    RValue* to = &dest.items[i];
    // The old value is about to be released by the store and must show its plain kind.
    to->kind &= ~kMarks;
    // A bitwise copy that only borrows the source's content; it is never freed.
    RValue plain = *from;
    plain.kind &= ~kMarks;
    StoreNew(to, &plain, holder, container);
    to->kind |= from->kind & kMarks;
  }
}

// Every slot of the source's array, with the holder the source implies.
template <typename T>
bool CopyWholeArray(T& dest, const T& source) {
  if (!dest.m_Elements.ResizeTo(source.m_Elements.capacity)) return false;
  if (source.m_Holder != nullptr) DsHolder_Ensure(dest.m_Holder, KindOf<T>(), &dest);
  CopySlots(dest.m_Elements, source.m_Elements, 0, source.m_Elements.capacity, dest.m_Holder, &dest);
  return true;
}

// Read by ListSortCompare, because qsort cannot pass it along; CDsList::Sort sets it before
// sorting.
int32_t g_ListSortDirection = 1;

// Grows to `wanted` slots (the needed ones plus a reserve), the reserve cut
// at the ceiling so that the last values up to it still fit. Past the
// ceiling the request is refused as asked.
bool GrowWithin(DsValueArray& values, int64_t needed, int64_t wanted) {
  return values.ResizeTo(needed > kDsMaxValues ? wanted : std::min(wanted, kDsMaxValues));
}

}  // namespace

// Makes the capacity exactly n. Slots cut off are released and new ones hold the number 0, so
// every slot below capacity is a valid value that a later store can replace.
bool DsValueArray::ResizeTo(int64_t n) {
  if (n < 0) return false;
  if (n > kDsMaxValues) {
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(n) * sizeof(RValue));
    return false;
  }
  if (n == capacity) return true;
  // Must happen before the block shrinks, while these slots still exist. Should the reallocation
  // fail, they simply stay as zeros in the old block.
  for (int32_t i = n; i < capacity; ++i) ReleaseSlot(&items[i]);
  if (n == 0) {
    Free(0);
    return true;
  }
  void* block = MemoryManager::Realloc(items, sizeof(RValue) * static_cast<uint64_t>(n), __FILE__, __LINE__, false);
  // A failed reallocation leaves the old block intact, so items and capacity are changed only
  // after this test.
  if (block == nullptr) return false;
  items = static_cast<RValue*>(block);
  for (int32_t i = capacity; i < n; ++i) ZeroSlot(&items[i]);
  capacity = n;
  return true;
}

// Releases the first `used` slots and gives the block back. Passing 0 is right only when the slots
// hold nothing that still needs releasing.
void DsValueArray::Free(int32_t used) {
  for (int32_t i = 0; i < used && i < capacity; ++i) ReleaseSlot(&items[i]);
  if (items != nullptr) MemoryManager::Free(items);
  items = nullptr;
  capacity = 0;
}

// --- ds_list ---

CDsList::CDsList() : serial(DsNewSerial()) {}

// Clear releases the elements but keeps the array for reuse, so the block is given back
// separately.
CDsList::~CDsList() {
  Clear();
  m_Elements.Free(0);
  DsHolder_Release(m_Holder);
}

// Destroys what marked elements name and then releases the elements. Delete, Replace and Set only
// drop the mark. DsList_Destroy already holds g_DsLock when it gets here, so the lock has to admit
// the same thread again.
void CDsList::Clear() {
  DsLockScope lock(g_DsLock);
  const uint32_t savedStamp = stamp;
  // The list carries a nonzero stamp while its nested elements are being destroyed; a stamp it had
  // before is kept, and the earlier state is restored at the end.
  if (stamp == 0) stamp = ++DsTables.stampCounter;
  for (int32_t i = 0; i < m_Size; ++i) {
    // Needs the marks and the serial, so it has to come before ReleaseSlot, which wipes the marks.
    DsDestroyNested(&m_Elements.items[i], NestedSerial(i), this);
    ReleaseSlot(&m_Elements.items[i]);
  }
  m_Nested.clear();
  m_Size = 0;
  DsHolder_Release(m_Holder);
  stamp = savedStamp;
}

bool CDsList::Add(const RValue* value) {
  if (m_Size >= m_Elements.capacity) {
    // Grows by an eighth of the capacity but by at least 16 slots: 16 at capacity 100, 25 at
    // capacity 200.
    const int32_t step = m_Elements.capacity / 8 > 16 ? m_Elements.capacity / 8 : 16;
    if (!GrowWithin(m_Elements, int64_t{m_Size} + 1, int64_t{m_Size} + step)) return false;
  }
  StoreNew(&m_Elements.items[m_Size++], value, m_Holder, this);
  return true;
}

// A position equal to m_Size appends; anything beyond it is ignored.
void CDsList::Insert(int32_t position, const RValue* value) {
  if (position < 0 || position > m_Size) return;
  if (m_Size >= m_Elements.capacity && !GrowWithin(m_Elements, int64_t{m_Size} + 1, int64_t{m_Size} + 16)) return;
  RValue* at = &m_Elements.items[position];
  memmove(at + 1, at, sizeof(RValue) * static_cast<size_t>(m_Size - position));
  // The old bits now belong to the next slot. Left here, they would be released by the store below
  // and the moved element would lose its content.
  SetRValueUnset(at);
  at->v64 = 0;
  // m_Nested may be shorter than the list, and positions past its end count as serial 0. An insert
  // past its end therefore needs no entry.
  if (static_cast<size_t>(position) < m_Nested.size()) m_Nested.insert(m_Nested.begin() + position, 0);
  m_Size += 1;
  StoreNew(at, value, m_Holder, this);
}

// Writes at any index from 0 up, lengthening the list when needed. Index 20 in an empty list gives
// size 21, and slots 0 to 19 read as the number 0. The previous value goes to old when one is
// passed. The return is old itself, so null can mean a refusal or simply that no old was given.
RValue* CDsList::Set(int32_t index, const RValue* value, RValue* old) {
  if (index < 0) {
    QVError("DS_LIST index is negative (%d)\n", index);
    return nullptr;
  }
  // Room first, so that a refused growth leaves the list as it was.
  const int64_t size = index >= m_Size ? int64_t{index} + 1 : m_Size;
  if (size >= m_Elements.capacity && !GrowWithin(m_Elements, size, size + 16)) return nullptr;
  m_Size = static_cast<int32_t>(size);
  RValue* slot = &m_Elements.items[index];
  if (old != nullptr) {
    // The caller gets the value without its marks; the copy is a borrowed one and is not freed.
    RValue plain = *slot;
    plain.kind &= ~kMarks;
    AssignRValue(old, &plain);
  }
  slot->kind &= ~kMarks;
  // The new value is unmarked, so the serial of the previous one must not stay behind.
  if (static_cast<size_t>(index) < m_Nested.size()) m_Nested[static_cast<size_t>(index)] = 0;
  StoreNew(slot, value, m_Holder, this);
  return old;
}

// Works only on existing elements and reports other indexes, where Set would extend the list.
void CDsList::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= m_Size) {
    QVError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
    return;
  }
  RValue* slot = &m_Elements.items[index];
  slot->kind &= ~kMarks;
  if (static_cast<size_t>(index) < m_Nested.size()) m_Nested[static_cast<size_t>(index)] = 0;
  StoreNew(slot, value, m_Holder, this);
}

void CDsList::Delete(int32_t index) {
  if (index < 0 || index >= m_Size) return;
  ReleaseSlot(&m_Elements.items[index]);
  RValue* at = &m_Elements.items[index];
  memmove(at, at + 1, sizeof(RValue) * static_cast<size_t>(m_Size - index - 1));
  if (static_cast<size_t>(index) < m_Nested.size()) m_Nested.erase(m_Nested.begin() + index);
  m_Size -= 1;
  // The last element was moved down by one, so its old slot still has the same bits and must be
  // zeroed without a release. Deleting the last element moves nothing, and this does no harm.
  ZeroSlot(&m_Elements.items[m_Size]);
}

int32_t CDsList::FindIndex(const RValue* value) const {
  for (int32_t i = 0; i < m_Size; ++i) {
    // The marks are removed on a copy, so the comparison sees the plain kind and the list stays
    // unchanged.
    RValue plain = m_Elements.items[i];
    plain.kind &= ~kMarks;
    if (RValueCompare(&plain, value, DsPrecision()) == 0) return i;
  }
  return -1;
}

void CDsList::Shuffle() {
  if (m_Size <= 0) return;
  const int64_t rounds = 8 * static_cast<int64_t>(m_Size);
  const bool serials = !m_Nested.empty();
  // Filled up to the full size so that both random positions have a serial to swap.
  if (serials && m_Nested.size() < static_cast<size_t>(m_Size)) m_Nested.resize(static_cast<size_t>(m_Size), 0);
  for (int64_t r = 0; r < rounds; ++r) {
    const uint32_t i = Random_NextInt(m_Size);
    const uint32_t j = Random_NextInt(m_Size);
    const RValue swap = m_Elements.items[i];
    m_Elements.items[i] = m_Elements.items[j];
    m_Elements.items[j] = swap;
    if (serials) std::swap(m_Nested[i], m_Nested[j]);
  }
}

void CDsList::Assign(const CDsList* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  // Nothing to do for a list assigned to itself; a null source, handled above, empties the list
  // instead.
  if (source == this) return;
  DsLockScope lock(g_DsLock);
  if (!m_Elements.ResizeTo(source->m_Elements.capacity)) return;
  if (source->m_Holder != nullptr) DsHolder_Ensure(m_Holder, DS_KIND_LIST, this);
  CopySlots(m_Elements, source->m_Elements, 0, source->m_Size, m_Holder, this);
  for (int32_t i = source->m_Size; i < m_Size; ++i) ReleaseSlot(&m_Elements.items[i]);
  m_Size = source->m_Size;
  // The copied marks name what the source's name.
  m_Nested = source->m_Nested;
}

// Compares unmarked copies, so a marked element sorts by its value alone.
int32_t ListSortCompare(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return 0;
  RValue left = *static_cast<const RValue*>(a);
  RValue right = *static_cast<const RValue*>(b);
  left.kind &= ~kMarks;
  right.kind &= ~kMarks;
  return RValueCompare(&left, &right, DsPrecision()) * g_ListSortDirection;
}

namespace {

// An element with the serial kept beside its marks, so both move together.
struct SortedElement {
  RValue value;
  uint64_t nested;
};

int32_t SortedElementCompare(const void* a, const void* b) {
  return ListSortCompare(&static_cast<const SortedElement*>(a)->value, &static_cast<const SortedElement*>(b)->value);
}

}  // namespace

// Sorts the slots in place when nothing is marked, and otherwise sorts pairs of element and
// serial. Elements move as raw bits, so no value is copied or released. Equal elements may change
// their order, as qsort is not stable.
void CDsList::Sort(int32_t direction) {
  if (m_Size < 2) return;
  g_ListSortDirection = direction < 0 ? -1 : 1;
  bool marked = false;
  for (int32_t i = 0; i < m_Size && !marked; ++i) marked = (m_Elements.items[i].kind & kMarks) != 0;
  if (!marked) {
    qsort(m_Elements.items, static_cast<size_t>(m_Size), sizeof(RValue), ListSortCompare);
    // No element is marked, so the serials refer to nothing and are dropped instead of being
    // reordered.
    m_Nested.clear();
    return;
  }
  std::vector<SortedElement> sorted(static_cast<size_t>(m_Size));
  for (int32_t i = 0; i < m_Size; ++i) sorted[static_cast<size_t>(i)] = {m_Elements.items[i], NestedSerial(i)};
  qsort(sorted.data(), sorted.size(), sizeof(SortedElement), SortedElementCompare);
  m_Nested.assign(static_cast<size_t>(m_Size), 0);
  for (int32_t i = 0; i < m_Size; ++i) {
    m_Elements.items[i] = sorted[static_cast<size_t>(i)].value;
    m_Nested[static_cast<size_t>(i)] = sorted[static_cast<size_t>(i)].nested;
  }
}

void CDsList::MarkElement(int32_t i, uint32_t marks) {
  if (i < 0 || i >= m_Size) return;
  // The serials are created on first use, with 0 for elements that have none.
  if (m_Nested.size() <= static_cast<size_t>(i)) m_Nested.resize(static_cast<size_t>(m_Size), 0);
  DsMarkStored(&m_Elements.items[i], &m_Nested[static_cast<size_t>(i)], marks);
}

// --- ds_stack ---

CDsStack::~CDsStack() {
  Clear();
  DsHolder_Release(m_Holder);
}

bool CDsStack::Push(const RValue* value) {
  if (m_Size >= m_Elements.capacity && !GrowWithin(m_Elements, int64_t{m_Size} + 1, int64_t{m_Size} + 16)) return false;
  StoreNew(&m_Elements.items[m_Size++], value, m_Holder, this);
  return true;
}

// Gives back the array as well as the values, so the next push starts from capacity 0.
void CDsStack::Clear() {
  m_Elements.Free(m_Size);
  m_Size = 0;
  DsHolder_Release(m_Holder);
}

void CDsStack::Assign(const CDsStack* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this || !CopyWholeArray(*this, *source)) return;
  m_Size = source->m_Size;
}

// --- ds_queue ---

CDsQueue::~CDsQueue() {
  Clear();
  m_Elements.Free(0);
  DsHolder_Release(m_Holder);
}

// Tests m_Tail and not the number of waiting values, because slots before m_Head are not reused
// until Dequeue moves the rest down.
bool CDsQueue::Enqueue(const RValue* value) {
  if (m_Tail >= m_Elements.capacity && !GrowWithin(m_Elements, int64_t{m_Tail} + 1, int64_t{m_Tail} + 16)) return false;
  StoreNew(&m_Elements.items[m_Tail++], value, m_Holder, this);
  return true;
}

// Returns a pointer into the array, or null when nothing waits. The value stays in its slot and
// remains the queue's, so the caller has to use it before another enqueue, which may move the
// array or overwrite the slot.
RValue* CDsQueue::Dequeue() {
  if (m_Head >= m_Tail) return nullptr;
  RValue* taken = &m_Elements.items[m_Head++];
  // Moves the rest to the front once at least 17 slots are used up and they are more than half of
  // the tail. With 20 values queued, the 17th call makes m_Head 17; slots 17 to 19 move to 0 to 2,
  // and the taken value stays in slot 16.
  if (m_Head >= 17 && m_Head > m_Tail / 2) {
    // The taken slot lies at or past the new tail, so it is never overwritten.
    const int32_t live = m_Tail - m_Head;
    for (int32_t i = 0; i < live; ++i) {
      RValue* to = &m_Elements.items[i];
      RValue* from = &m_Elements.items[m_Head + i];
      // The front slots still hold values taken earlier, which are released here before being
      // overwritten.
      FreeRValue(to);
      *to = *from;
      ZeroSlot(from);
    }
    m_Tail = live;
    m_Head = 0;
  }
  return taken;
}

void CDsQueue::Clear() {
  m_Head = 0;
  m_Tail = 0;
  // Goes through the whole capacity, since values already taken may still sit before m_Head.
  for (int32_t i = 0; i < m_Elements.capacity; ++i) ReleaseSlot(&m_Elements.items[i]);
  // The array is kept; the next enqueue sizes it again.
  m_Elements.capacity = 0;
  DsHolder_Release(m_Holder);
}

void CDsQueue::Assign(const CDsQueue* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this || !CopyWholeArray(*this, *source)) return;
  m_Head = source->m_Head;
  m_Tail = source->m_Tail;
}

// --- ds_priority ---

CDsPriority::~CDsPriority() {
  Clear();
  DsHolder_Release(m_Holder);
}

// Value and priority share one index in two parallel arrays. m_Size grows after both are stored,
// so a refused growth adds no entry.
bool CDsPriority::Add(const RValue* value, const RValue* priority) {
  if (m_Size >= m_Values.capacity) {
    const int64_t needed = int64_t{m_Size} + 1, wanted = int64_t{m_Size} + 16;
    if (!GrowWithin(m_Values, needed, wanted) || !GrowWithin(m_Priorities, needed, wanted)) return false;
  }
  StoreNew(&m_Values.items[m_Size], value, m_Holder, this);
  StoreNew(&m_Priorities.items[m_Size], priority, m_Holder, this);
  m_Size += 1;
  return true;
}

bool CDsPriority::Add(const RValue* value, double priority) {
  RValue p;
  SetRValueReal(&p, priority);
  return Add(value, &p);
}

namespace {

// With duplicates the lowest slot wins, and later ones are reached only when it is gone.
int32_t FirstEqual(const DsValueArray& values, int32_t count, const RValue* value) {
  for (int32_t i = 0; i < count; ++i)
    if (RValueCompare(&values.items[i], value, DsPrecision()) == 0) return i;
  return -1;
}

}  // namespace

// Changes the first matching entry in place; a value that is not present is ignored.
void CDsPriority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t entry = FirstEqual(m_Values, m_Size, value);
  if (entry >= 0) StoreNew(&m_Priorities.items[entry], priority, m_Holder, this);
}

const RValue* CDsPriority::FindPriority(const RValue* value) const {
  const int32_t entry = FirstEqual(m_Values, m_Size, value);
  return entry >= 0 ? &m_Priorities.items[entry] : nullptr;
}

// Removes an entry by moving the last one into the gap, so slots are not kept in order of arrival.
// Taking entry 1 of 4 puts entry 3 there and leaves 3 entries.
void CDsPriority::TakeEntry(int32_t entry, RValue* out) {
  // Handed out before the release below, which leaves the slot at 0.
  if (out != nullptr) AssignRValue(out, &m_Values.items[entry]);
  ReleaseSlot(&m_Values.items[entry]);
  ReleaseSlot(&m_Priorities.items[entry]);
  const int32_t last = m_Size - 1;
  if (entry != last) {
    m_Values.items[entry] = m_Values.items[last];
    m_Priorities.items[entry] = m_Priorities.items[last];
    // Moved as raw bits above, so the old places are zeroed, not released.
    ZeroSlot(&m_Values.items[last]);
    ZeroSlot(&m_Priorities.items[last]);
  }
  m_Size = last;
}

void CDsPriority::DeleteValue(const RValue* value) {
  const int32_t entry = FirstEqual(m_Values, m_Size, value);
  if (entry >= 0) TakeEntry(entry, nullptr);
}

// Scans all priorities and returns the slot of the lowest or highest, or -1 when empty. Among
// equal priorities the lowest slot is kept. For the maximum only an answer of exactly 1 moves the
// choice.
int32_t CDsPriority::Extreme(int32_t wanted) const {
  if (m_Size <= 0) return -1;
  int32_t m = 0;
  for (int32_t i = 1; i < m_Size; ++i) {
    const int32_t c = RValueCompare(&m_Priorities.items[i], &m_Priorities.items[m], DsPrecision());
    if (wanted < 0 ? c < 0 : c == 1) m = i;
  }
  return m;
}

const RValue* CDsPriority::FindMin() const {
  const int32_t m = Extreme(-1);
  return m >= 0 ? &m_Values.items[m] : nullptr;
}

const RValue* CDsPriority::FindMax() const {
  const int32_t m = Extreme(1);
  return m >= 0 ? &m_Values.items[m] : nullptr;
}

void CDsPriority::DeleteMin(RValue* out) {
  // An empty queue therefore answers with the number 0. The out value must exist and be valid,
  // since its old content is released.
  FreeRValue(out);
  SetRValueReal(out, 0);
  const int32_t m = Extreme(-1);
  if (m >= 0) TakeEntry(m, out);
}

void CDsPriority::DeleteMax(RValue* out) {
  FreeRValue(out);
  SetRValueReal(out, 0);
  const int32_t m = Extreme(1);
  if (m >= 0) TakeEntry(m, out);
}

void CDsPriority::Clear() {
  m_Values.Free(m_Values.capacity);
  m_Priorities.Free(m_Priorities.capacity);
  m_Size = 0;
  DsHolder_Release(m_Holder);
}

void CDsPriority::Assign(const CDsPriority* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  // The old entries are released first, so a refused resize below leaves an empty queue.
  for (int32_t i = 0; i < m_Values.capacity; ++i) ReleaseSlot(&m_Values.items[i]);
  for (int32_t i = 0; i < m_Priorities.capacity; ++i) ReleaseSlot(&m_Priorities.items[i]);
  if (!m_Values.ResizeTo(source->m_Values.capacity) || !m_Priorities.ResizeTo(source->m_Priorities.capacity)) {
    m_Size = 0;
    return;
  }
  if (source->m_Holder != nullptr) DsHolder_Ensure(m_Holder, DS_KIND_PRIORITY, this);
  CopySlots(m_Values, source->m_Values, 0, source->m_Values.capacity, m_Holder, this);
  CopySlots(m_Priorities, source->m_Priorities, 0, source->m_Priorities.capacity, m_Holder, this);
  m_Size = source->m_Size;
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
  // Deleting null does nothing, so a free index needs no test of its own and just returns false.
  delete item;
  return item != nullptr;
}

}  // namespace

// Claims an index without putting a list there, unlike DsList_Create.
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
// Same lookup as DsList_Get, but a missing list is reported; null is still returned, so callers
// need their own check.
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
