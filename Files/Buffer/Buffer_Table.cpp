#include "Files/Buffer/Buffer_Table.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

BufferTableRecord g_BufferTable;
LazyMutex g_BufferTableLock;
LazyMutex g_RunnerLock;

namespace {

// Buffers deleted or freed while others still held them; each goes with
// its last holder (Buffer_DropRef).
struct DetachedBuffer {
  IBuffer* buffer;
  DetachedBuffer* next;
};
DetachedBuffer* s_Detached = nullptr;

// Stands in a reserved slot until its buffer is stored: an empty buffer, so
// a reader of the raw slots sees nothing in it.
IBuffer* ReservedMark() {
  static CBuffer mark(nullptr, 0, false, BUFFER_FIXED, 1);
  return &mark;
}

void Detach(IBuffer* buffer) {
  auto* entry = static_cast<DetachedBuffer*>(MemoryManager::Alloc(sizeof(DetachedBuffer), __FILE__, __LINE__, true));
  entry->buffer = buffer;
  entry->next = s_Detached;
  s_Detached = entry;
}

bool DetachedContains(IBuffer* buffer, bool remove) {
  for (DetachedBuffer** link = &s_Detached; *link != nullptr; link = &(*link)->next) {
    if ((*link)->buffer != buffer) continue;
    if (remove) {
      DetachedBuffer* dead = *link;
      *link = dead->next;
      MemoryManager::Free(dead);
    }
    return true;
  }
  return false;
}

// Slot arrays replaced by a growth. Readers of the table take no lock, so
// an old array stays readable for the whole process.
struct RetiredSlots {
  IBuffer** slots;
  RetiredSlots* next;
};
RetiredSlots* s_Retired = nullptr;

bool GrowTable() {
  const int64_t old = g_BufferTable.capacity;
  const int64_t capacity = old == 0 ? 32 : old * 2;
  if (capacity > INT32_MAX) return false;
  auto* slots = static_cast<IBuffer**>(
      MemoryManager::Alloc(sizeof(IBuffer*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  auto* retired = static_cast<RetiredSlots*>(MemoryManager::Alloc(sizeof(RetiredSlots), __FILE__, __LINE__, true));
  if (slots == nullptr || retired == nullptr) {
    MemoryManager::Free(slots);
    MemoryManager::Free(retired);
    return false;
  }
  for (int64_t i = 0; i < capacity; ++i) slots[i] = i < old ? g_BufferTable.slots[i] : nullptr;
  retired->slots = g_BufferTable.slots;
  retired->next = s_Retired;
  s_Retired = retired;
  g_BufferTable.slots = slots;
  g_BufferTable.capacity = static_cast<int32_t>(capacity);
  return true;
}

}  // namespace

IBuffer* Buffer_GetByIndex(int32_t index) {
  if (index < 0 || index >= g_BufferTable.capacity || g_BufferTable.slots == nullptr) return nullptr;
  IBuffer* buffer = g_BufferTable.slots[index];
  return buffer == ReservedMark() ? nullptr : buffer;
}

bool Buffer_ContainsAddress(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
    IBuffer* b = g_BufferTable.slots[i];
    if (b == nullptr || b->data == nullptr || b->size <= 0) continue;
    auto start = reinterpret_cast<uintptr_t>(b->data);
    if (a >= start && a - start < static_cast<uintptr_t>(b->size)) return true;
  }
  return false;
}

int32_t Buffer_ReserveIndex() {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  BufferTableRecord& t = g_BufferTable;
  const int32_t used = t.used < t.capacity ? t.used : t.capacity;
  int32_t i = t.freed.Lowest(used, [&t](int32_t at) { return t.slots[at] == nullptr; });
  if (i < 0) {
    for (i = used;; ++i) {
      if (i >= t.capacity && !GrowTable()) return -1;
      if (t.slots[i] == nullptr) break;
    }
    t.used = i + 1;
  }
  t.slots[i] = ReservedMark();
  return i;
}

namespace {

// Empties a slot; its buffer goes now, or with its last holder when held.
void FreeSlot(int32_t index) {
  IBuffer* buffer = nullptr;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    buffer = g_BufferTable.slots[index];
    g_BufferTable.slots[index] = nullptr;
    if (buffer != nullptr) g_BufferTable.freed.Freed(index);
    if (buffer == ReservedMark()) return;
    if (buffer != nullptr && buffer->refCount > 0) {
      Detach(buffer);
      return;
    }
  }
  delete buffer;
}

}  // namespace

void Buffer_FreeIndex(int32_t index) {
  // The table may grow on another thread: its size is read under its lock,
  // which is recursive.
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  if (index < 0 || index >= g_BufferTable.capacity) return;
  FreeSlot(index);
}

IBuffer* Buffer_GetIfSame(int32_t index, uint64_t serial) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  IBuffer* buffer = Buffer_GetByIndex(index);
  return buffer != nullptr && buffer->serial == serial ? buffer : nullptr;
}

bool Buffer_FreeIfSame(int32_t index, uint64_t serial) {
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    if (Buffer_GetIfSame(index, serial) == nullptr) return false;
    // The lock is recursive: the slot cannot change between the check and the free.
    FreeSlot(index);
  }
  return true;
}

uint64_t Buffer_SerialAt(int32_t index) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  const IBuffer* buffer = Buffer_GetByIndex(index);
  return buffer != nullptr ? buffer->serial : 0;
}

void Buffer_Hold(IBuffer* buffer) {
  if (buffer == nullptr) return;
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  ++buffer->refCount;
}

IBuffer* Buffer_CreateHeld(int32_t size, int32_t type, int32_t alignment, int32_t* index) {
  *index = Buffer_Create(size, type, alignment);
  IBuffer* buffer = Buffer_GetByIndex(*index);
  Buffer_Hold(buffer);
  return buffer;
}

void Buffer_FreeHeld(int32_t index, IBuffer* buffer) {
  if (buffer == nullptr) return;
  Buffer_FreeIfSame(index, buffer->serial);
  Buffer_DropRef(buffer);
}

void Buffer_SetAtIndex(int32_t index, IBuffer* buffer) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  if (index < 0 || index >= g_BufferTable.capacity) return;
  if (buffer == nullptr && g_BufferTable.slots[index] != nullptr) g_BufferTable.freed.Freed(index);
  g_BufferTable.slots[index] = buffer;
}

int32_t Buffer_Adopt(IBuffer* buffer) {
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) {
    delete buffer;
    return -1;
  }
  Buffer_SetAtIndex(index, buffer);
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) return -1;
  IBuffer* buffer = nullptr;
  // A size past the ceiling makes nothing, as a type it cannot make does.
  const bool fits = size >= 0 && size <= kBufferMaxSize;
  switch (type) {
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_WRAP:
    case BUFFER_VBUFFER:
      if (fits) buffer = new CBuffer(size, type, alignment);
      break;
    case BUFFER_FAST:
      if (fits) buffer = new CFastBuffer(size, alignment);
      break;
    default:
      // The slot is emptied first: the report may leave this call.
      Buffer_SetAtIndex(index, nullptr);
      QVError(
          "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
          "buffer_vbuffer");
      return index;
  }
  Buffer_SetAtIndex(index, buffer);
  return index;
}

int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns, int32_t type, int32_t alignment) {
  if (size < 0) size = 0;
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) return -1;
  IBuffer* buffer;
  if (type == BUFFER_FAST) {
    buffer = new CFastBuffer(size, alignment);
    buffer->WriteArray(BUFFER_U8, data, size);
    buffer->position = 0;
    buffer->usedSize = size;
    // The copy is the buffer's own; memory handed over goes now.
    if (owns) MemoryManager::Free(data);
  } else {
    buffer = new CBuffer(data, size, owns, type, alignment);
  }
  Buffer_SetAtIndex(index, buffer);
  return index;
}

bool buffer_delete(int32_t index) {
  IBuffer* buffer = nullptr;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    if (index < 0 || index >= g_BufferTable.capacity) return false;
    buffer = g_BufferTable.slots[index];
    if (buffer == nullptr || buffer == ReservedMark()) return false;
    g_BufferTable.slots[index] = nullptr;
    g_BufferTable.freed.Freed(index);
    if (buffer->refCount > 0) {
      Detach(buffer);
      return true;
    }
  }
  delete buffer;
  return true;
}

void Buffer_DropRef(IBuffer* buffer) {
  if (buffer == nullptr) return;
  bool dead = false;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    buffer->DecRef();
    dead = buffer->refCount <= 0 && DetachedContains(buffer, true);
  }
  if (dead) delete buffer;
}

void Buffer_FreeAll() {
  // Entries waiting in an open group hold their buffers: they go first.
  Buffer_AsyncGroupReset();
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
    IBuffer* buffer = g_BufferTable.slots[i];
    g_BufferTable.slots[i] = nullptr;
    if (buffer == nullptr || buffer == ReservedMark()) continue;
    // A job still holding the buffer finds its index empty and lets go of
    // it later; the buffer goes with that last release.
    if (buffer->refCount > 0) {
      Detach(buffer);
    } else {
      delete buffer;
    }
  }
  // Every slot is empty: the next buffer takes slot 0 again.
  g_BufferTable.freed.Reset();
  g_BufferTable.used = 0;
  for (DetachedBuffer** link = &s_Detached; *link != nullptr;) {
    DetachedBuffer* entry = *link;
    if (entry->buffer->refCount > 0) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    delete entry->buffer;
    MemoryManager::Free(entry);
  }
}

int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count) {
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) {
    QVError("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->WriteArray(BUFFER_U8, bytes, count);
}

int32_t Buffer_WriteTextByIndex(int32_t index, RValue* value) {
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) {
    QVError("Illegal Buffer Index %d", index);
    return -1;
  }
  return buffer->Write(BUFFER_TEXT, value);
}
