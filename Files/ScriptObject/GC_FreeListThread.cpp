// The array free-list thread and its hand-off with the collector.
#include "Files/ScriptObject/GC_FreeListThread.h"

#include <typeinfo>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_Lists.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Various.h"
#include "Host/Clock/WaitableTimer.h"
#include "Host/Thread/Thread.h"
#include "Platform/CThread.h"
#include "Platform/FrameClock.h"

CThread* g_ArrayFreeListThread = nullptr;
std::atomic<int32_t> g_FreeListRequested{0};
std::atomic<int32_t> g_FreeListProcessed{0};
int32_t g_FreeListBatchSize = 0;
std::atomic<int32_t> g_FreeListThreadTime{0};
std::atomic<uint32_t> g_FreeListThreadPasses{0};

namespace {

constexpr int64_t kMaxPeriod = 40000;
constexpr int64_t kMaxSleep = 3000000;

inline bool IsRecycledKind(uint32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_PROPERTY;
}

bool WorkPending() {
  return g_FreeListProcessed.load(std::memory_order_acquire) < g_FreeListRequested.load(std::memory_order_acquire);
}

// Array holders queued by the previous batch: their elements were released
// on the main thread since, so only their memory is left to give back.
void DestroyQueuedHolders() {
  GCFreeBatch& batch = g_GCDecRefList;
  const uint32_t count = batch.objectCount.load(std::memory_order_acquire);
  for (uint32_t n = count; n-- > 0;) {
    QVObjectBase* holder = batch.objects[n];
    if (holder == nullptr) {
      ErrorConsole->Output("NULL array found in free list\n");
      continue;
    }
    if (static_cast<ArrayObject*>(holder)->m_array == nullptr)
      ErrorConsole->Output("Array in free list is malformed\n");
    DeleteObject(holder);
  }
  batch.objectCount.store(0, std::memory_order_release);
}

void ReleaseBatchObjects() {
  GCFreeBatch* batch = &g_GCDecRefList;
  for (int32_t i = 0; i < g_FreeListBatchSize && i < g_GCDeferredFree.count; ++i) {
    QVObjectBase* obj = g_GCDeferredFree.items[i];
    if (obj == nullptr) continue;
    const uint32_t kind = obj->m_kind;
    const bool recycled = IsRecycledKind(kind);
    // A plain object of a kind that is not reused has no release of its own
    // that would destroy it.
    const bool plain = !recycled && typeid(*obj) == typeid(QVObjectBase);
    obj->FreeDeferred(false, batch);
    if (recycled) {
      obj->m_next = g_ObjectPendingHead[kind];
      obj->m_prev = nullptr;
      if (g_ObjectPendingHead[kind] == nullptr) g_ObjectPendingTail[kind] = obj;
      g_ObjectPendingHead[kind] = obj;
    } else if (plain) {
      DeleteObject(obj);
    }
  }
}

}  // namespace

void FreeListThread_ProcessBatch() {
  DestroyQueuedHolders();
  ReleaseBatchObjects();
}

bool FreeListThread_InUse() { return g_GCMultithreaded && g_ArrayFreeListThread != nullptr; }

bool FreeListThread_Idle() { return !WorkPending(); }

void FreeListThread_WaitIdle() {
  host::SpinWait wait;
  while (WorkPending()) wait.Pause();
}

void FreeListThread_HandOff() {
  if (g_GCDeferredFree.count == 0 && g_GCDecRefList.objectCount.load(std::memory_order_relaxed) == 0) {
    g_FreeListThreadTime.store(0, std::memory_order_release);
    return;
  }
  g_FreeListBatchSize = g_GCDeferredFree.count;
  g_FreeListRequested.fetch_add(1, std::memory_order_release);
}

int64_t FreeListThread_Period(double gameSpeed, int64_t frameDelta, bool workPending, int64_t sincePreviousPass) {
  double rate = 30.0;
  if (gameSpeed > 0.0) rate = gameSpeed;
  else if (frameDelta > 0) rate = 1000000.0 / double(frameDelta);
  // The speed comes from the package: beyond a pass a microsecond it means
  // nothing, and a larger one has no integer form.
  int64_t whole = rate >= 2.0 ? (rate < 1000000.0 ? int64_t(rate) : 1000000) : 1;
  int64_t period = 1000000 / whole;
  if (workPending && sincePreviousPass < period) period = sincePreviousPass;
  if (period > kMaxPeriod) period = kMaxPeriod;
  return period;
}

int64_t FreeListThread_NextSleep(bool firstPacedPass, int64_t previousSleep, int64_t remaining) {
  if (firstPacedPass) return 0;
  // Aim well before the deadline; grow towards more slack only slowly.
  const double soon = double(remaining) * 0.7;
  double sleep = soon < double(previousSleep) ? soon : double(previousSleep) + double(remaining - previousSleep) * 0.02;
  if (sleep < 0.0) sleep = 0.0;
  return int64_t(sleep);
}

uint32_t ArrayFreeListThread(void* record) {
  CThread* self = static_cast<CThread*>(record);
  host::WaitableTimer& timer = host::ThreadTimer();
  bool firstPass = true;
  bool firstPacedPass = true;
  int64_t previousSleep = 0;
  int64_t previousStart = 0;
  while (!self->IsStopRequested()) {
    const int64_t now = Timing_GetTime();
    const bool pending = WorkPending();
    const bool paced = !firstPass;
    int64_t deadline = 0;
    if (paced) {
      deadline =
          now + FreeListThread_Period(g_GameSpeed.load(), g_TimingFrameDelta.load(), pending, now - previousStart);
    }
    firstPass = false;
    previousStart = now;
    if (pending) {
      FreeListThread_ProcessBatch();
      g_FreeListProcessed.fetch_add(1, std::memory_order_release);
    }
    g_FreeListThreadPasses.fetch_add(1, std::memory_order_release);
    if (paced) {
      const int64_t after = Timing_GetTime();
      g_FreeListThreadTime.store(int32_t(after - now), std::memory_order_release);
      int64_t sleep = FreeListThread_NextSleep(firstPacedPass, previousSleep, deadline - after);
      firstPacedPass = false;
      previousSleep = sleep;
      if (sleep > 0) {
        if (sleep > kMaxSleep) sleep = kMaxSleep;
        timer.Set(-10 * sleep);
        timer.Wait();
      }
    }
  }
  // A batch handed over just before the stop is still finished here, so the
  // collector never waits on a thread that is gone.
  if (WorkPending()) {
    FreeListThread_ProcessBatch();
    g_FreeListProcessed.fetch_add(1, std::memory_order_release);
  }
  return 0;
}

void StartArrayFreeListThread() {
  if (g_ArrayFreeListThread != nullptr) return;
  CThread* thread = new CThread();
  if (!thread->Start(ArrayFreeListThread, thread)) {
    thread->Destroy();
    return;
  }
  g_ArrayFreeListThread = thread;
}

void StopArrayFreeListThread() {
  CThread* thread = g_ArrayFreeListThread;
  if (thread == nullptr) return;
  thread->RequestStop();
  thread->WaitForEnd();
  thread->Destroy();
  g_ArrayFreeListThread = nullptr;
  // The holders of the last batch would only die at a pass that never comes:
  // release what they queued, then give them back here.
  GC_ProcessDecRefList();
  DestroyQueuedHolders();
}
