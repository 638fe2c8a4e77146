/*
 * Routes memory, files, logging, mutexes and threads through tables of functions that the host may
 * replace, and keeps the steady clock, the frame pacing and the device reset flags. Each setter
 * copies a complete table whole or, given null, puts in the built-in set. The tables start empty,
 * so the setters must have run before the first allocation, HostMutex or HostThread::Start;
 * logging just stays silent until then. A handle goes back to whichever table is installed at that
 * moment, so a table must not be swapped while its mutexes or threads live.
 */
#include "QVAL/src/Audio_HostTables.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Built-in sets over the standard runtime.
void* BuiltinAlloc(uint64_t size) { return calloc(1, size != 0 ? size : 1); }
void* BuiltinAlignedAlloc(uint64_t, uint64_t size) { return BuiltinAlloc(size); }
void BuiltinFree(void* block) { free(block); }

// Exactly one of the two callbacks runs, and its result becomes the result of the open; a null
// path counts as a failure.
int64_t BuiltinOpen(const char* path, void* context, int64_t (*onOpen)(QVAL_FileHandle, void*),
                    int64_t (*onFail)(void*)) {
  FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
  return file != nullptr ? onOpen(file, context) : onFail(context);
}
int BuiltinClose(QVAL_FileHandle file) { return fclose(static_cast<FILE*>(file)); }
size_t BuiltinRead(void* destination, size_t size, size_t count, QVAL_FileHandle file) {
  return fread(destination, size, count, static_cast<FILE*>(file));
}
int BuiltinSeek(QVAL_FileHandle file, int32_t offset, int origin) {
  return fseek(static_cast<FILE*>(file), offset, origin);
}
int32_t BuiltinTell(QVAL_FileHandle file) { return static_cast<int32_t>(ftell(static_cast<FILE*>(file))); }

void BuiltinLog(int32_t, const char* text) { printf("%s", text); }

// std::recursive_mutex raises the system errors itself (a failed lock, a
// recursion count at its limit).
QVAL_MutexHandle BuiltinMutexCreate() { return new std::recursive_mutex; }
void BuiltinMutexDestroy(QVAL_MutexHandle m) { delete static_cast<std::recursive_mutex*>(m); }
void BuiltinMutexLock(QVAL_MutexHandle m) { static_cast<std::recursive_mutex*>(m)->lock(); }
void BuiltinMutexUnlock(QVAL_MutexHandle m) { static_cast<std::recursive_mutex*>(m)->unlock(); }

struct BuiltinThread {
  std::thread thread;
  std::atomic<bool> stop{false};
};
// If the thread cannot start, the record is deleted and the error passed on, with the out handle
// left as the caller set it.
void BuiltinThreadCreate(QVAL_ThreadHandle* out, QVAL_ThreadFn fn, void* arg) {
  auto* record = new BuiltinThread;
  try {
    record->thread = std::thread([fn, arg] { fn(arg); });
  } catch (...) {
    delete record;
    throw;
  }
  *out = record;
}
void BuiltinThreadJoin(QVAL_ThreadHandle handle) {
  auto* record = static_cast<BuiltinThread*>(handle);
  // Set before the join, so that a thread which polls its stop query can leave early; one that
  // does not is waited for until it returns.
  record->stop.store(true, std::memory_order_release);
  record->thread.join();  // raises invalid argument, deadlock or no such process
  delete record;
}
// Sleeps towards a fixed deadline, so waking early just starts another round. The time left is
// rounded up to whole milliseconds: 2500000 ns gives (2500000 + 999999) / 1000000 = 3. One round
// asks for at most 86400000 ms, and the deadline stops at INT64_MAX instead of overflowing.
void BuiltinThreadSleep(uint32_t milliseconds) {
  using namespace std::chrono;
  const int64_t now = Audio_SteadyNanoseconds();
  const int64_t span = static_cast<int64_t>(milliseconds) * 1000000;
  const int64_t deadline = now > INT64_MAX - span ? INT64_MAX : now + span;
  for (int64_t left = deadline - now; left > 0; left = deadline - Audio_SteadyNanoseconds()) {
    const int64_t ms = std::min<int64_t>((left + 999999) / 1000000, 86400000);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}
bool BuiltinThreadStopRequested(QVAL_ThreadHandle handle) {
  return static_cast<BuiltinThread*>(handle)->stop.load(std::memory_order_acquire);
}

constexpr QVAL_AllocatorFunctions kBuiltinAllocator{BuiltinAlloc, BuiltinAlignedAlloc, BuiltinFree};
constexpr QVAL_FilesystemFunctions kBuiltinFilesystem{BuiltinOpen, BuiltinClose, BuiltinRead, BuiltinSeek, BuiltinTell};
constexpr QVAL_LoggingFunctions kBuiltinLogging{BuiltinLog};
constexpr QVAL_MutexFunctions kBuiltinMutex{BuiltinMutexCreate, BuiltinMutexDestroy, BuiltinMutexLock,
                                            BuiltinMutexUnlock};
constexpr QVAL_ThreadFunctions kBuiltinThread{BuiltinThreadCreate, BuiltinThreadJoin, BuiltinThreadSleep,
                                              BuiltinThreadStopRequested};

// Empty at program start; each setter replaces one table whole.
QVAL_AllocatorFunctions s_Allocator{};
QVAL_FilesystemFunctions s_Filesystem{};
QVAL_LoggingFunctions s_Logging{};
QVAL_MutexFunctions s_Mutex{};
QVAL_ThreadFunctions s_Thread{};

// 0 while a device reset has been asked for and not yet taken, else 1.
std::atomic<uint32_t> s_DeviceValid{1};
std::atomic<uint8_t> s_DevicePresent{1};

// Written and read by the mixing thread only.
int64_t s_PacingBase = 0;
double s_PacingFraction = 0.0;

// The setters work out the complete argument before this runs, which is why their tests begin with
// a null check. A refused table leaves the installed one in place.
template <typename Table>
int32_t Install(Table& slot, const Table* table, const Table& builtin, bool complete, const char* what) {
  if (table == nullptr) {
    slot = builtin;
    return QVAL_OK;
  }
  if (!complete) return QVAL_SetError(QVAL_ERROR_INVALID_ARGUMENT, "Required %s function was not supplied\n", what);
  slot = *table;
  return QVAL_OK;
}

}  // namespace

int32_t QVAL_SetAllocatorFunctions(const QVAL_AllocatorFunctions* f) {
  return Install(s_Allocator, f, kBuiltinAllocator,
                 f != nullptr && f->alloc != nullptr && f->alignedAlloc != nullptr && f->free != nullptr, "allocator");
}

int32_t QVAL_SetFilesystemFunctions(const QVAL_FilesystemFunctions* f) {
  return Install(s_Filesystem, f, kBuiltinFilesystem,
                 f != nullptr && f->open != nullptr && f->close != nullptr && f->read != nullptr &&
                     f->seek != nullptr && f->tell != nullptr,
                 "filesystem");
}

int32_t QVAL_SetLoggingFunction(const QVAL_LoggingFunctions* f) {
  return Install(s_Logging, f, kBuiltinLogging, f != nullptr && f->log != nullptr, "logging");
}

int32_t QVAL_SetMutexFunctions(const QVAL_MutexFunctions* f) {
  return Install(
      s_Mutex, f, kBuiltinMutex,
      f != nullptr && f->create != nullptr && f->destroy != nullptr && f->lock != nullptr && f->unlock != nullptr,
      "mutex");
}

int32_t QVAL_SetThreadFunctions(const QVAL_ThreadFunctions* f) {
  return Install(
      s_Thread, f, kBuiltinThread,
      f != nullptr && f->create != nullptr && f->join != nullptr && f->sleep != nullptr && f->stopRequested != nullptr,
      "thread");
}

const QVAL_FilesystemFunctions* QVAL_GetFilesystemFunctions() { return &s_Filesystem; }

void QVAL_Log(int32_t level, const char* format, ...) {
  if (s_Logging.log == nullptr) return;
  char text[1024] = {};
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_Logging.log(level, text);
}

void* Audio_AllocSamples(uint64_t bytes) { return s_Allocator.alloc(bytes); }

void Audio_FreeSamples(void* block) {
  if (block != nullptr) s_Allocator.free(block);
}

const QVAL_ThreadFunctions& Audio_ThreadTable() { return s_Thread; }

HostMutex::HostMutex() : handle_(s_Mutex.create()) {}
HostMutex::~HostMutex() { s_Mutex.destroy(handle_); }
void HostMutex::lock() { s_Mutex.lock(handle_); }
void HostMutex::unlock() { s_Mutex.unlock(handle_); }

// A thread still held here is joined first, as overwriting its handle would leave no way to join
// it. The exchange empties the other object, so the handle keeps a single owner.
HostThread& HostThread::operator=(HostThread&& other) noexcept {
  if (this != &other) {
    Join();
    handle_.store(other.handle_.exchange(nullptr));
  }
  return *this;
}

// The new thread may run before its handle is stored; a stop query through this object answers
// false until then.
void HostThread::Start(QVAL_ThreadFn fn, void* arg) {
  Join();
  QVAL_ThreadHandle made = nullptr;
  s_Thread.create(&made, fn, arg);
  handle_.store(made, std::memory_order_release);
}

void HostThread::Join() {
  // The handle stays readable until the join returns: the thread asks its
  // stop query through it.
  QVAL_ThreadHandle held = handle_.load(std::memory_order_acquire);
  // Without a thread there is nothing to wait for, so joining again after a finished join is
  // harmless.
  if (held == nullptr) return;
  s_Thread.join(held);
  handle_.store(nullptr, std::memory_order_release);
}

bool HostThread::StopRequested() const {
  QVAL_ThreadHandle held = handle_.load(std::memory_order_acquire);
  return held != nullptr && s_Thread.stopRequested(held);
}

// Trades the handles without joining either thread: the exchange puts this one's into the other
// object and hands back what was there.
void HostThread::Swap(HostThread& other) noexcept {
  QVAL_ThreadHandle mine = handle_.load();
  handle_.store(other.handle_.exchange(mine));
}

void QVAL_RequestDeviceReset() {
  s_DeviceValid.store(0, std::memory_order_release);
  s_DevicePresent.store(0, std::memory_order_relaxed);
}

// Reads and clears the request in one step: several requests before a take count as one, and a
// request made after it is kept for the next take.
bool QVAL_TakeDeviceResetRequest() { return s_DeviceValid.exchange(1, std::memory_order_acq_rel) == 0; }

bool QVAL_DevicePresentFlag() { return s_DevicePresent.load(std::memory_order_relaxed) != 0; }

int64_t Audio_SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 96000 frames at a rate of 48000 move the base 2 seconds on, while 1024 frames add 0. The rate
// divides, so it must not be 0.
void QVAL_SetPacingBase(const int64_t* timeNs, int32_t frames, int32_t rate) {
  // Whole seconds only: shorter blocks leave the base at the block's end.
  s_PacingBase = *timeNs + static_cast<int64_t>(frames / rate) * 1000000000;
}

// Waits until at least minFrames are due since the base and returns the surplus. With minFrames
// 480, a rate of 48000, nothing carried over and 10.51 ms since the base, value is 504.48: due is
// 504, the result is 24 and 0.48 is carried into the next call. The base stays where it is;
// QVAL_SetPacingBase moves it. The rate must be above 0, or the frames due would never grow.
int32_t QVAL_WaitFramesDue(int32_t minFrames, int32_t rate) {
  double value = 0.0;
  int64_t due = 0;
  for (;;) {
    value = static_cast<double>(Audio_SteadyNanoseconds() - s_PacingBase) / 1e9 * rate + s_PacingFraction;
    due = static_cast<int64_t>(value);
    if (due - minFrames >= 0) break;
    s_Thread.sleep(1);
  }
  s_PacingFraction = value - static_cast<double>(due);
  const int64_t beyond = due - minFrames;
  return beyond > INT32_MAX ? INT32_MAX : static_cast<int32_t>(beyond);
}
