#include "Files/Base/AsyncRequest.h"

#include <atomic>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

AsyncRequest* g_AsyncRequestHead = nullptr;
int32_t g_AsyncRequestCounter = 0;
LazyMutex g_AsyncLock;
int32_t g_CurrentAsyncMap = -1;

namespace {

// The last request of the list, so that appending takes the same time
// however many wait; under the async lock.
AsyncRequest* s_Tail = nullptr;
uint64_t s_LinkWork = 0;

std::atomic<AsyncEventDispatchFn> s_Dispatch{nullptr};
std::atomic<AsyncPassHookFn> s_ReapHttpThreads{nullptr};
std::atomic<AsyncPassHookFn> s_RunDeferredCallbacks{nullptr};

// The payload and the serials of its map and buffer: before or during the
// event the script may destroy either and a new one take its index.
struct PostedPayload {
  AsyncEventPayload payload;
  uint64_t bufferSerial;
  uint64_t mapSerial;
};

int32_t DeliverPayload(AsyncRequest* /*request*/, void* userData, int32_t* mapIndex) {
  const auto* posted = static_cast<const PostedPayload*>(userData);
  *mapIndex = posted->payload.mapIndex;
  // A map the script made where the posted one was is not the event's: it
  // is neither published nor destroyed after the event.
  const uint64_t now = *mapIndex >= 0 ? DsMap_Hold(*mapIndex).serial : 0;
  if (now != 0 && now != posted->mapSerial) *mapIndex = -1;
  return posted->payload.eventSubtype;
}

void ReleasePayload(AsyncRequest* request) {
  auto* posted = static_cast<PostedPayload*>(request->userData);
  if (posted == nullptr) return;
  if (posted->payload.bufferIndex >= 0) Buffer_FreeIfSame(posted->payload.bufferIndex, posted->bufferSerial);
  MemoryManager::Free(posted);
  request->userData = nullptr;
}

void PostPayload(int32_t mapIndex, int32_t eventSubtype, int32_t bufferIndex) {
  auto* posted =
      static_cast<PostedPayload*>(MemoryManager::CheckedAlloc(sizeof(PostedPayload), __FILE__, __LINE__, true));
  if (posted == nullptr) return;
  AsyncEventPayload* payload = &posted->payload;
  payload->mapIndex = mapIndex;
  payload->eventSubtype = eventSubtype;
  payload->bufferIndex = bufferIndex;
  posted->bufferSerial = bufferIndex >= 0 ? Buffer_SerialAt(bufferIndex) : 0;
  posted->mapSerial = DsMap_Hold(mapIndex).serial;
  // Completed under the same hold of the lock that links it, so the pass
  // never reads a half-set state.
  MutexScope<LazyMutex> lock(g_AsyncLock);
  auto* request = new AsyncRequest(nullptr, 0, &DeliverPayload, &ReleasePayload, posted, true);
  request->state = ASYNC_STATE_COMPLETED;
}

void Unlink(AsyncRequest* request) {
  AsyncRequest* previous = nullptr;
  AsyncRequest** link = &g_AsyncRequestHead;
  while (*link != nullptr && *link != request) {
    previous = *link;
    link = &previous->next;
  }
  if (*link == request) {
    *link = request->next;
    if (s_Tail == request) s_Tail = previous;
  }
  request->next = nullptr;
}

// The end of a delivery, also when the event threw: the map goes, the
// creator cleans up, the request is deleted. The map is held by identity:
// one the script made at a freed index during the event stays.
class DeliveryFinish {
 public:
  explicit DeliveryFinish(AsyncRequest* request) : request_(request) {}
  ~DeliveryFinish() {
    DsMap_DestroyHeld(map);
    g_CurrentAsyncMap = -1;
    if (request_->cleanup != nullptr) request_->cleanup(request_);
    delete request_;
  }
  DeliveryFinish(const DeliveryFinish&) = delete;
  DeliveryFinish& operator=(const DeliveryFinish&) = delete;

  DsMapHold map;

 private:
  AsyncRequest* request_;
};

class ProgressMapScope {
 public:
  explicit ProgressMapScope(int32_t index) : map_(DsMap_Hold(index)) {}
  ~ProgressMapScope() {
    g_CurrentAsyncMap = -1;
    DsMap_DestroyHeld(map_);
  }
  ProgressMapScope(const ProgressMapScope&) = delete;
  ProgressMapScope& operator=(const ProgressMapScope&) = delete;

 private:
  DsMapHold map_;
};

}  // namespace

AsyncRequest::AsyncRequest(const char* requestName, int32_t size, ProcessFn processFn, CleanupFn cleanupFn, void* data,
                           bool appendAtEnd) {
  MutexScope<LazyMutex> asyncLock(g_AsyncLock);
  DsLockScope mapLock(g_DsLock);
  reserved = 0;
  resultBuffer = nullptr;
  if (size > 0) {
    resultBuffer =
        static_cast<uint8_t*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(size), __FILE__, __LINE__, false));
    if (resultBuffer != nullptr) memset(resultBuffer, 0xFF, static_cast<size_t>(size));
  }
  bufferSize = size;
  sizeDownloaded = 0;
  contentLength = -1;
  state = ASYNC_STATE_RUNNING;
  active = 1;
  ++s_LinkWork;
  if (appendAtEnd && g_AsyncRequestHead != nullptr) {
    AsyncRequest* last = s_Tail;
    // The tail is only a hint: the list is also unlinked outside this file.
    if (last == nullptr || last->next != nullptr) {
      last = g_AsyncRequestHead;
      for (; last->next != nullptr; last = last->next) ++s_LinkWork;
    }
    last->next = this;
    next = nullptr;
    s_Tail = this;
  } else {
    next = g_AsyncRequestHead;
    if (next == nullptr) s_Tail = this;
    g_AsyncRequestHead = this;
  }
  process = processFn;
  cleanup = cleanupFn;
  update = nullptr;
  userData = data;
  name = requestName != nullptr ? DuplicateString(requestName) : nullptr;
  id = g_AsyncRequestCounter++;
  httpStatus = 200;
  flag = 0;
  auto* headers = new CDsMap();
  {
    // Any thread posts: the slot is filled under the lock it was found
    // under, so no other reservation takes it or moves the table meanwhile.
    DsLockScope lock(g_DsLock);
    headerMapIndex = DsTables.maps.ReserveIndex();
    if (headerMapIndex >= 0) DsTables.maps.slots[headerMapIndex] = headers;
  }
  if (headerMapIndex >= 0) {
    headerMapSerial = headers->serial;
  } else {
    delete headers;
  }
}

AsyncRequest::~AsyncRequest() {
  MutexScope<LazyMutex> asyncLock(g_AsyncLock);
  if (s_Tail == this) s_Tail = nullptr;
  if (resultBuffer != nullptr) MemoryManager::Free(resultBuffer);
  resultBuffer = nullptr;
  if (name != nullptr) MemoryManager::Free(name);
  name = nullptr;
  if (headerMapIndex != -1) {
    DsMap_DestroyHeld({headerMapIndex, headerMapSerial}, true);
    headerMapIndex = -1;
  }
}

int32_t ResponseHeadersIndex(const AsyncRequest* request) {
  DsLockScope mapLock(g_DsLock);
  return DsFindSame(DsTables.maps, request->headerMapIndex, request->headerMapSerial) != nullptr
             ? request->headerMapIndex
             : -1;
}

void SetResponseHeaders(AsyncRequest* request, char* text) {
  if (request == nullptr || text == nullptr) return;
  DsLockScope mapLock(g_DsLock);
  CDsMap* headers = DsFindSame(DsTables.maps, request->headerMapIndex, request->headerMapSerial);
  if (headers == nullptr) {
    ErrorConsole->Output("Unable to find ResponseHeaders map\n");
    return;
  }
  char* cursor = text;
  while (*cursor != '\0') {
    while (*cursor == '\r' || *cursor == '\n') ++cursor;
    if (*cursor == '\0') break;
    char* line = cursor;
    while (*cursor != '\0' && *cursor != '\r' && *cursor != '\n') ++cursor;
    if (*cursor != '\0') *cursor++ = '\0';
    char* separator = strstr(line, ": ");
    if (separator == nullptr) continue;
    *separator = '\0';
    RValue key;
    RValue value;
    key.flags = value.flags = 0;
    CreateRValueString(&key, line);
    CreateRValueString(&value, separator + 2);
    headers->Add(&key, &value);
    FreeRValue(&key);
    FreeRValue(&value);
  }
}

uint64_t AsyncRequest_LinkWork() {
  MutexScope<LazyMutex> lock(g_AsyncLock);
  return s_LinkWork;
}

void PostAsyncEvent(int32_t mapIndex, int32_t eventSubtype) { PostPayload(mapIndex, eventSubtype, -1); }

void PostAsyncEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventSubtype) {
  PostPayload(mapIndex, eventSubtype, bufferIndex);
}

bool IsAsyncEventSubtype(int32_t subtype) {
  return (subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75) || subtype == 80;
}

void PerformAsyncEvent(int32_t subtype) {
  if (!IsAsyncEventSubtype(subtype)) return;
  if (AsyncEventDispatchFn dispatch = s_Dispatch.load(std::memory_order_acquire)) dispatch(subtype);
}

void SetAsyncEventDispatcher(AsyncEventDispatchFn dispatch) { s_Dispatch.store(dispatch, std::memory_order_release); }

void SetAsyncPassHooks(AsyncPassHookFn reapHttpThreads, AsyncPassHookFn runDeferredCallbacks) {
  s_ReapHttpThreads.store(reapHttpThreads, std::memory_order_release);
  s_RunDeferredCallbacks.store(runDeferredCallbacks, std::memory_order_release);
}

int32_t BuildHttpProgressMap(AsyncRequest* request) {
  g_CurrentAsyncMap = CreateDsMap(5, "id", static_cast<double>(request->id), nullptr, "status", 1.0, nullptr, "url",
                                  0.0, request->name != nullptr ? request->name : "", "contentLength",
                                  static_cast<double>(request->contentLength), nullptr, "sizeDownloaded",
                                  static_cast<double>(request->sizeDownloaded), nullptr);
  return ASYNC_EVENT_HTTP;
}

void ProcessAsyncRequests() {
  if (AsyncPassHookFn reap = s_ReapHttpThreads.load(std::memory_order_acquire)) reap();

  MutexScope<LazyMutex> lock(g_AsyncLock);
  // Deferred callbacks run under the lock, before the requests.
  if (AsyncPassHookFn deferred = s_RunDeferredCallbacks.load(std::memory_order_acquire)) deferred();
  AsyncRequest* request = g_AsyncRequestHead;
  while (request != nullptr) {
    if (!request->active) {
      request = request->next;
      continue;
    }
    if (request->update != nullptr) request->update(request);
    if (request->state == ASYNC_STATE_PROGRESS) {
      const int32_t kind = BuildHttpProgressMap(request);
      ProgressMapScope progress(g_CurrentAsyncMap);
      PerformAsyncEvent(kind);
    } else if (request->state == ASYNC_STATE_COMPLETED) {
      Unlink(request);
      DeliveryFinish finish(request);
      g_CurrentAsyncMap = -1;
      int32_t mapIndex = -1;
      const int32_t subtype = request->process != nullptr ? request->process(request, request->userData, &mapIndex) : 0;
      finish.map = DsMap_Hold(mapIndex);
      if (subtype >= ASYNC_EVENT_FIRST) {
        g_CurrentAsyncMap = mapIndex;
        PerformAsyncEvent(subtype);
      }
      // finish destroys the map, cleans up and deletes the request; the
      // walk then starts again from the head.
      request = nullptr;
    }
    request = request != nullptr ? request->next : g_AsyncRequestHead;
  }
}

namespace {
DownloadServices s_Downloads;
}  // namespace

void SetDownloadServices(const DownloadServices& services) { s_Downloads = services; }

int32_t Download_Start(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                       void* userData) {
  return s_Downloads.get != nullptr ? s_Downloads.get(url, completion, cleanup, userData) : -1;
}

bool Download_Complete(const AsyncRequest* request) {
  return s_Downloads.complete != nullptr && request != nullptr && s_Downloads.complete(request);
}
