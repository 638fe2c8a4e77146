#include "Files/Buffer/Buffer_Table.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

LazyMutex g_BufferTableLock;
void* g_BufferAsyncGroup = nullptr;

namespace {


// Buffers deleted by a script while the runner still held references.
struct DetachedBuffer {
  IBuffer* buffer;
  DetachedBuffer* next;
};
DetachedBuffer* s_Detached = nullptr;

// A buffer over memory handed to it.
class MemoryBuffer : public IBuffer {
 public:
  MemoryBuffer(void* memory, int32_t bytes, bool owns, int32_t bufferType, int32_t align) {
    block = static_cast<uint8_t*>(memory);
    blockSize = static_cast<uint32_t>(bytes);
    data = block;
    size = bytes;
    usedSize = bytes;
    alignment = RoundAlignment(align);
    type = bufferType;
    ownsBlock = owns ? 1 : 0;
  }
};

// Stands in a reserved slot until its buffer is stored: an empty buffer, so
// a reader of the table sees nothing in it.
IBuffer* ReservedMark() {
  static MemoryBuffer mark(nullptr, 0, false, BUFFER_FIXED, 1);
  return &mark;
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

// Slot arrays replaced by a growth. Readers of the table on other threads
// take no lock, so an old array stays readable until Buffer_FreeAll.
struct RetiredSlots {
  IBuffer** slots;
  RetiredSlots* next;
};
RetiredSlots* s_Retired = nullptr;

bool GrowTable() {
  const int32_t old = g_BufferTable.capacity;
  const int32_t capacity = old == 0 ? 32 : old * 2;
  auto* slots = static_cast<IBuffer**>(
      MemoryManager::Alloc(sizeof(IBuffer*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  auto* retired = static_cast<RetiredSlots*>(MemoryManager::Alloc(sizeof(RetiredSlots), __FILE__, __LINE__, true));
  if (slots == nullptr || retired == nullptr) {
    MemoryManager::Free(slots);
    MemoryManager::Free(retired);
    return false;
  }
  for (int32_t i = 0; i < capacity; ++i) slots[i] = i < old ? g_BufferTable.slots[i] : nullptr;
  retired->slots = g_BufferTable.slots;
  retired->next = s_Retired;
  s_Retired = retired;
  g_BufferTable.slots = slots;
  g_BufferTable.capacity = capacity;
  return true;
}

}  // namespace

int32_t Buffer_ReserveIndex() {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  for (int32_t i = 0;; ++i) {
    if (i >= g_BufferTable.capacity && !GrowTable()) return -1;
    if (g_BufferTable.slots[i] == nullptr) {
      g_BufferTable.slots[i] = ReservedMark();
      return i;
    }
  }
}

void Buffer_FreeIndex(int32_t index) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  if (index >= 0 && index < g_BufferTable.capacity) g_BufferTable.slots[index] = nullptr;
}

void Buffer_SetAtIndex(int32_t index, IBuffer* buffer) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  if (index >= 0 && index < g_BufferTable.capacity) g_BufferTable.slots[index] = buffer;
}

int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns, int32_t type, int32_t alignment) {
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) return -1;
  Buffer_SetAtIndex(index, new MemoryBuffer(data, size < 0 ? 0 : size, owns, type, alignment));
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
    if (buffer->refCount > 0) {
      auto* entry = static_cast<DetachedBuffer*>(MemoryManager::Alloc(sizeof(DetachedBuffer), __FILE__, __LINE__, true));
      entry->buffer = buffer;
      entry->next = s_Detached;
      s_Detached = entry;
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
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
    IBuffer* buffer = g_BufferTable.slots[i];
    g_BufferTable.slots[i] = nullptr;
    if (buffer != ReservedMark()) delete buffer;
  }
  while (s_Detached != nullptr) {
    DetachedBuffer* entry = s_Detached;
    s_Detached = entry->next;
    delete entry->buffer;
    MemoryManager::Free(entry);
  }
  MemoryManager::Free(g_BufferTable.slots);
  g_BufferTable.slots = nullptr;
  g_BufferTable.capacity = 0;
  while (s_Retired != nullptr) {
    RetiredSlots* r = s_Retired;
    s_Retired = r->next;
    MemoryManager::Free(r->slots);
    MemoryManager::Free(r);
  }
}

// --- asynchronous file jobs ---

BufferFileJob::BufferFileJob(bool isSave, const char* file)
    : AsyncRequest(file, 0, nullptr, nullptr, nullptr, true),
      save(isSave),
      fileName(DuplicateString(file != nullptr ? file : "")),
      saveData(nullptr),
      saveSize(0),
      bufferIndex(-1),
      result(-1),
      context(nullptr),
      completion(nullptr) {}

BufferFileJob::~BufferFileJob() {
  MemoryManager::Free(fileName);
  MemoryManager::Free(saveData);
}

namespace {

void RunFileJob(AsyncRequest* request) {
  auto* job = static_cast<BufferFileJob*>(request);
  request->update = nullptr;
  job->result = -1;
  if (job->save) {
    if (LoadSave_WriteFile(job->fileName, job->saveData, job->saveSize)) job->result = job->saveSize;
  } else {
    char path[kLoadSavePathSize];
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    // A file the game saved wins over one shipped with it.
    if (LoadSave_ResolveSavePath(path, job->fileName) != 0 || path[0] == '\0' || !LoadSave_FileExists(path)) {
      if (LoadSave_ResolveReadPath(path, job->fileName) != 0) path[0] = '\0';
    }
    if (path[0] != '\0') bytes = LoadSave_ReadFile(path, &size);
    if (bytes != nullptr) {
      MutexScope<LazyMutex> lock(g_BufferTableLock);
      IBuffer* buffer = Buffer_GetByIndex(job->bufferIndex);
      if (buffer != nullptr && buffer != ReservedMark()) {
        buffer->Seek(BUFFER_SEEK_START, 0);
        if (buffer->WriteBytes(bytes, 1, size) == size) job->result = size;
        buffer->Seek(BUFFER_SEEK_START, 0);
      }
      MemoryManager::Free(bytes);
    }
  }
  if (job->completion != nullptr) job->completion(job);
  request->state = ASYNC_STATE_COMPLETED;
}

}  // namespace

int32_t Buffer_StartAsyncFileJob(bool save, const char* fileName, int32_t bufferIndex, const void* data, int32_t size,
                                 BufferFileJob::CompletionFn completion, void* context, void* /*group*/) {
  MutexScope<LazyMutex> lock(g_AsyncLock);
  auto* job = new BufferFileJob(save, fileName);
  job->bufferIndex = bufferIndex;
  if (save && data != nullptr && size > 0) {
    job->saveData = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, false));
    memcpy(job->saveData, data, static_cast<size_t>(size));
    job->saveSize = size;
  }
  job->completion = completion;
  job->context = context;
  job->update = &RunFileJob;
  return job->id;
}
