#include "Files/Networking/Networking_Http.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "Files/Base/Console.h"
#include "Host/Http/Http.h"
#include "Platform/MemoryManager.h"

int32_t HttpConnectTimeout = 60000;
uint8_t HttpErrorReporting = 0;

namespace {

constexpr int kMaxRunning = 8;

// One request's thread and what it shares with the main thread.
struct Worker {
  host::http::Transfer transfer;
  uint64_t ticket = 0;
  std::thread thread;
  bool started = false;
  bool finished = false;  // under s_Lock
  bool released = false;  // the request has taken over the outcome, or is gone
  bool unstarted = false;  // its thread could not be made: the request goes unanswered
};

std::mutex s_Lock;
std::condition_variable s_Activity;
uint64_t s_ActivityCount = 0;
std::list<Worker*> s_Workers;
uint64_t s_LastTicket = 0;

Worker* WorkerOf(uint64_t ticket) {
  for (Worker* w : s_Workers) {
    if (w->ticket == ticket) return w;
  }
  return nullptr;
}

void Run(Worker* worker) {
  host::http::Perform(worker->transfer);
  std::lock_guard<std::mutex> lock(s_Lock);
  worker->finished = true;
  ++s_ActivityCount;
  s_Activity.notify_all();
}

// Under s_Lock.
void StartWaiting() {
  int running = 0;
  for (Worker* w : s_Workers) {
    if (w->started && !w->finished) ++running;
  }
  for (Worker* w : s_Workers) {
    if (running >= kMaxRunning) break;
    if (w->started || w->released) continue;
    w->started = true;
    try {
      w->thread = std::thread(&Run, w);
    } catch (const std::system_error& e) {
      ErrorConsole->Output("Create Http Thread: %s\n", e.what());
      w->unstarted = true;
      w->finished = true;
      continue;
    }
    ++running;
  }
}

void InstallPassHook() {
  static const bool installed = [] {
    SetAsyncPassHooks(&Http_ReapThreads, nullptr);
    return true;
  }();
  (void)installed;
}

// The update step (main thread, under the async lock): progress while the
// thread runs, the outcome once it is done.
void UpdateRequest(AsyncRequest* request) {
  auto* http = static_cast<HttpAsyncRequest*>(request);
  if (http->ticket == 0) return;
  std::unique_lock<std::mutex> lock(s_Lock);
  Worker* worker = WorkerOf(http->ticket);
  if (worker == nullptr) return;
  host::http::Transfer& t = worker->transfer;
  if (worker->unstarted) {
    // Removed without an event; its cleanup still frees what its starter gave.
    worker->released = true;
    http->ticket = 0;
    request->process = nullptr;
    request->update = nullptr;
    request->state = ASYNC_STATE_COMPLETED;
    return;
  }
  if (!worker->finished) {
    if (!worker->started) return;
    // Once the headers are in, every pass reports the body's progress.
    const bool reading = t.reading.load(std::memory_order_acquire);
    request->sizeDownloaded = static_cast<int32_t>(t.received.load(std::memory_order_acquire));
    request->contentLength = static_cast<int32_t>(t.expected.load(std::memory_order_acquire));
    request->state = reading ? ASYNC_STATE_PROGRESS : ASYNC_STATE_RUNNING;
    return;
  }
  worker->released = true;
  http->ticket = 0;
  // Its thread is done: the oldest waiting request takes the slot now, or a
  // finish seen only here would leave it waiting for a pass nobody wakes.
  StartWaiting();
  lock.unlock();
  // The thread is done with it: nothing else touches the transfer now. The
  // transfer keeps a body within 32 bits.
  auto n = static_cast<int32_t>(std::min<size_t>(t.responseBody.size(), INT32_MAX));
  MemoryManager::Free(request->resultBuffer);
  request->resultBuffer =
      static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(n) + 1, __FILE__, __LINE__, false));
  if (request->resultBuffer == nullptr) {
    n = 0;
    request->resultBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(1, __FILE__, __LINE__, false));
    t.complete = false;
    t.error = "InternetReadFile: not enough memory for the response body\n";
  }
  if (n > 0) memcpy(request->resultBuffer, t.responseBody.data(), static_cast<size_t>(n));
  request->resultBuffer[n] = 0;
  request->bufferSize = n;
  request->sizeDownloaded = n;
  request->contentLength = static_cast<int32_t>(t.expected.load(std::memory_order_acquire));
  // No response at all keeps the status a request starts with.
  request->httpStatus = t.status != 0 ? t.status : 200;
  std::string headers = t.responseHeaders;
  SetResponseHeaders(request, headers.data());
  http->complete = t.complete;
  // Told before the request's event runs.
  if (!t.complete && HttpErrorReporting != 0) ErrorConsole->Output("HttpError:%s\n", t.error.c_str());
  request->update = nullptr;
  request->state = ASYNC_STATE_COMPLETED;
}

int32_t Start(const char* url, const char* method, uint32_t waitingState, const std::string& headers, const void* body,
              int64_t bodyLength, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData,
              int32_t connectTimeoutMs, bool cookieFlag) {
  InstallPassHook();
  auto* worker = new Worker();
  host::http::Transfer& t = worker->transfer;
  t.url = url != nullptr ? url : "";
  t.method = method != nullptr && method[0] != '\0' ? method : "GET";
  t.headers = headers;
  if (body != nullptr && bodyLength >= 0) {
    t.hasBody = true;
    t.body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + bodyLength);
  }
  t.connectTimeoutMs = connectTimeoutMs;
  t.ownCookies = cookieFlag;
  // The async lock comes before the workers' lock, as in the pass.
  MutexScope<LazyMutex> asyncLock(g_AsyncLock);
  auto* request = new HttpAsyncRequest(url, completion, cleanup, userData);
  std::lock_guard<std::mutex> lock(s_Lock);
  worker->ticket = ++s_LastTicket;
  request->ticket = worker->ticket;
  s_Workers.push_back(worker);
  StartWaiting();
  // With every thread busy it waits in its kind's queued state.
  request->state = worker->started ? ASYNC_STATE_RUNNING : waitingState;
  return request->id;
}

}  // namespace

HttpAsyncRequest::HttpAsyncRequest(const char* url, ProcessFn completion, CleanupFn cleanupFn, void* data)
    : AsyncRequest(url, 0, completion, cleanupFn, data, true), ticket(0) {
  update = &UpdateRequest;
}

HttpAsyncRequest::~HttpAsyncRequest() {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(s_Lock);
  if (Worker* worker = WorkerOf(ticket)) worker->released = true;
}

int32_t HttpGet(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData) {
  return Start(url, "GET", ASYNC_STATE_HTTP_GET, std::string(), nullptr, -1, completion, cleanup, userData,
               HttpConnectTimeout, false);
}

namespace {

// The sprite loads below this floor download through these.
int32_t ReportedGet(const char* url, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                    void* userData) {
  HttpErrorReporting = 1;
  return HttpGet(url, completion, cleanup, userData);
}
bool Complete(const AsyncRequest* request) { return static_cast<const HttpAsyncRequest*>(request)->complete; }
[[maybe_unused]] const bool g_DownloadServicesInstalled = (SetDownloadServices({&ReportedGet, &Complete}), true);

}  // namespace

int32_t HttpPost(const char* url, const char* body, AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup,
                 void* userData) {
  const char* text = body != nullptr ? body : "";
  return Start(url, "POST", ASYNC_STATE_HTTP_POST, "Content-Type: application/x-www-form-urlencoded\r\n", text,
               static_cast<int64_t>(strlen(text)), completion, cleanup, userData, HttpConnectTimeout, false);
}

int32_t HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                    AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData,
                    int32_t connectTimeoutMs, int32_t bodyLength, bool cookieFlag) {
  int64_t length = -1;
  if (body != nullptr)
    length = bodyLength >= 0 ? bodyLength : static_cast<int64_t>(strlen(static_cast<const char*>(body)));
  return Start(url, method, ASYNC_STATE_HTTP_REQUEST, headers != nullptr ? headers : "", body, length, completion,
               cleanup, userData, connectTimeoutMs, cookieFlag);
}

void Http_ReapThreads() {
  std::list<Worker*> done;
  {
    std::lock_guard<std::mutex> lock(s_Lock);
    for (auto it = s_Workers.begin(); it != s_Workers.end();) {
      Worker* w = *it;
      const bool idle = w->finished || !w->started;
      if (w->released && idle) {
        done.push_back(w);
        it = s_Workers.erase(it);
      } else {
        ++it;
      }
    }
    StartWaiting();
  }
  for (Worker* w : done) {
    if (w->thread.joinable()) w->thread.join();
    delete w;
  }
}

bool Http_WaitForActivity(int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(s_Lock);
  const uint64_t seen = s_ActivityCount;
  return s_Activity.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    if (s_ActivityCount != seen) return true;
    for (Worker* w : s_Workers) {
      if (w->finished && !w->released) return true;
    }
    return false;
  });
}

void Http_Shutdown() {
  std::list<Worker*> all;
  {
    std::lock_guard<std::mutex> lock(s_Lock);
    for (Worker* w : s_Workers) {
      w->released = true;
      // Nobody is left to receive it: a server that never answers must not
      // hold the game's end.
      w->transfer.cancelled.store(true, std::memory_order_release);
    }
    all.swap(s_Workers);
  }
  for (Worker* w : all) {
    if (w->thread.joinable()) w->thread.join();
    delete w;
  }
}
