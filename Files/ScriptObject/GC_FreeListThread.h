#pragma once
// The array free-list thread: about once per frame it gives back the memory
// of the dead objects and array holders the collector handed it. What must
// happen on the main thread (string and array references, value slots,
// object records for reuse) it queues on the decref list instead.
#include <atomic>
#include <cstdint>

class CThread;

// Null while the thread is not running.
extern CThread* g_ArrayFreeListThread;

// Hand-off counters: work is pending while processed < requested.
extern std::atomic<int32_t> g_FreeListRequested;
extern std::atomic<int32_t> g_FreeListProcessed;
// Objects at the front of the deferred-free list that form the batch.
extern int32_t g_FreeListBatchSize;
// Microseconds the thread spent on its last pass.
extern std::atomic<int32_t> g_FreeListThreadTime;
// Passes the thread has made (pacing diagnostics).
extern std::atomic<uint32_t> g_FreeListThreadPasses;

void StartArrayFreeListThread();
void StopArrayFreeListThread();
uint32_t ArrayFreeListThread(void* record);

// True when the collector hands its dead objects to the thread.
bool FreeListThread_InUse();
bool FreeListThread_Idle();
// Busy-waits until the thread finished every batch handed to it.
void FreeListThread_WaitIdle();
// Hands the deferred-free list and the queued array holders over.
void FreeListThread_HandOff();
// One batch's work: destroys the queued array holders, then releases the
// batch's objects into the decref list. Runs on the thread.
void FreeListThread_ProcessBatch();

// Pacing. The frame period in microseconds for a game speed and frame delta,
// given pending work and the time since the previous pass started.
int64_t FreeListThread_Period(double gameSpeed, int64_t frameDelta, bool workPending, int64_t sincePreviousPass);
// The next sleep in microseconds from the previous one and the time left
// before the deadline; the first paced pass does not sleep.
int64_t FreeListThread_NextSleep(bool firstPacedPass, int64_t previousSleep, int64_t remaining);
