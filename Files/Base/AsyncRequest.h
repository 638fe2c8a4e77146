#pragma once
// Work that finishes outside the normal flow of a frame reaches the game as
// an asynchronous event: an Other event of subtype 60 to 80
// (Files/Base/EventNumbers.h) run on the main thread, with a ds_map the
// script reads as async_load. Every producer, on any thread, links an
// AsyncRequest into one global list; once per frame ProcessAsyncRequests
// delivers the completed ones on the main thread.
//
// The async lock guards the list and every request in it, and is taken
// before the data-structure lock. It is re-entrant, so an event run by the pass may post.
#include <cstdint>

#include "Files/Base/EventNumbers.h"
#include "Platform/Mutex.h"

enum AsyncRequestState : uint32_t {
  ASYNC_STATE_RUNNING = 1,  // created or running; the pass leaves it alone
  ASYNC_STATE_PROGRESS = 3,  // an HTTP request reporting progress
  ASYNC_STATE_COMPLETED = 7,  // delivered and deleted by the next pass
  ASYNC_STATE_HTTP_POST = 8,  // HTTP requests waiting for a worker thread
  ASYNC_STATE_HTTP_GET = 9,
  ASYNC_STATE_HTTP_REQUEST = 10,
};

class AsyncRequest {
 public:
  // Returns the event subtype to run and stores the ds_map to publish.
  using ProcessFn = int32_t (*)(AsyncRequest* request, void* userData, int32_t* mapIndex);
  using CleanupFn = void (*)(AsyncRequest* request);
  using UpdateFn = void (*)(AsyncRequest* request);

  // Builds the record (state 1, active) and links it into the list: at the
  // end when appendAtEnd is set, else at the head. name is copied (null
  // stays null); a positive bufferSize gets a result buffer filled with 0xFF.
  AsyncRequest(const char* name, int32_t bufferSize, ProcessFn process, CleanupFn cleanup, void* userData,
               bool appendAtEnd);
  // Frees the record's own parts. Whoever deletes a request unlinks it first.
  virtual ~AsyncRequest();
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;

  AsyncRequest* next = nullptr;
  uint8_t* resultBuffer = nullptr;
  void* userData = nullptr;
  char* name = nullptr;
  ProcessFn process = nullptr;
  CleanupFn cleanup = nullptr;
  UpdateFn update = nullptr;
  uint8_t active = 0;
  uint32_t state = 0;
  int32_t id = 0;
  uint8_t flag = 0;
  int32_t httpStatus = 0;
  int32_t headerMapIndex = -1;
  // The header map's serial: the script may destroy the map (it is handed
  // out as response_headers) and make its own at the index, which the
  // request then neither fills nor destroys.
  uint64_t headerMapSerial = 0;
  uint32_t reserved = 0;
  int32_t bufferSize = 0;
  int32_t sizeDownloaded = 0;
  int32_t contentLength = 0;
};

// What PostAsyncEvent and PostAsyncEventWithBuffer hand to their request.
struct AsyncEventPayload {
  int32_t mapIndex;
  int32_t eventSubtype;
  int32_t bufferIndex;  // -1 for none
};
static_assert(sizeof(AsyncEventPayload) == 12, "three 32-bit fields");

extern AsyncRequest* g_AsyncRequestHead;
extern int32_t g_AsyncRequestCounter;
extern LazyMutex g_AsyncLock;
// The ds_map published while an asynchronous event runs (async_load); -1
// when none.
extern int32_t g_CurrentAsyncMap;

// Parses an HTTP response header block into the request's header map; the
// text is split in place. The first occurrence of a header wins.
void SetResponseHeaders(AsyncRequest* request, char* text);
// The index of the request's header map while it is still there; -1 once
// the script destroyed it.
int32_t ResponseHeadersIndex(const AsyncRequest* request);

// Queue an event carrying a ds_map (and a buffer); both pass to the queue and
// are destroyed after the event has run. Any thread.
void PostAsyncEvent(int32_t mapIndex, int32_t eventSubtype);
void PostAsyncEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventSubtype);

// The frame's asynchronous pass (main thread).
void ProcessAsyncRequests();
// Requests looked at to link new ones so far, one for each link and more
// for a walk to the end: the work of posting, for tests.
uint64_t AsyncRequest_LinkWork();
// The progress map of a transfer in progress ("id", "status" 1, "url",
// "contentLength", "sizeDownloaded"), stored in async_load; returns 62.
int32_t BuildHttpProgressMap(AsyncRequest* request);

// Runs the Other event of an asynchronous subtype for the listening
// instances; nothing unless the subtype is 60 to 64, 66 to 75 or 80.
void PerformAsyncEvent(int32_t subtype);
bool IsAsyncEventSubtype(int32_t subtype);

// The instance layer's dispatch of an asynchronous Other event, and the
// networking layer's work at the start of the pass (reaping finished HTTP
// threads, running queued deferred callbacks). Null until installed.
using AsyncEventDispatchFn = void (*)(int32_t subtype);
using AsyncPassHookFn = void (*)();
void SetAsyncEventDispatcher(AsyncEventDispatchFn dispatch);
void SetAsyncPassHooks(AsyncPassHookFn reapHttpThreads, AsyncPassHookFn runDeferredCallbacks);

// Downloads for the floors below the HTTP requests, which install these
// before main (Files/Networking/Networking_Http.cpp). get starts a GET of url
// with error reports on, whose completion and clean-up run as those of an
// asynchronous request, and gives its id (-1 when none started); complete
// tells, inside the completion, whether the whole body arrived.
struct DownloadServices {
  int32_t (*get)(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                 void* userData) = nullptr;
  bool (*complete)(const AsyncRequest* request) = nullptr;
};
void SetDownloadServices(const DownloadServices& services);
// Without installed services no download starts (-1) and none is complete.
int32_t Download_Start(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                       void* userData);
bool Download_Complete(const AsyncRequest* request);
