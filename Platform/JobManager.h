#pragma once
// Small units of work (jobs: a function and one data pointer) run on a fixed
// set of worker threads and on the main thread. A job may carry a task token,
// a reference-counted completion counter shared by a group of jobs, and may
// depend on other tokens: it does not start while any of them is alive.
// Worker threads start with their first job, end after 10 seconds without
// work and start again with the next. Main-thread jobs wait in their own slot
// until the frame loop runs them in the time left before its deadline.
//
// Lock order: a worker's thread lock, its wake lock, its queue lock, the
// token lock. Work functions run with no lock held and may submit jobs.
#include <atomic>
#include <cstdint>

#include "Platform/CHashMap.h"
#include "Platform/Mutex.h"

class CThread;
class JobManager;

using JobFunction = void (*)(void* data);
// Alive while present in the token table; the value there is its count.
using TaskToken = int32_t;

struct Job {
  int64_t id;
  JobFunction work;
  JobFunction cancel;  // run instead of work when the job is dropped unrun
  void* data;
  TaskToken taskToken;  // -1 for none
  TaskToken* dependencies;  // owned copy, null for none
  int32_t dependencyCount;
};

enum JobWorkerState : int32_t {
  JOBWORKER_NOT_STARTED = 0,
  JOBWORKER_RUNNING = 1,
  JOBWORKER_IDLE = 2,
  JOBWORKER_STOPPING = 3,
  JOBWORKER_STOPPED = 4,
};

class JobWorker {
 public:
  static constexpr int32_t kInitialCapacity = 8;
  // Idle time after which a worker's thread ends.
  static constexpr int64_t kIdleStopMicros = 10000000;
  // Back-off of a worker whose queued jobs are all blocked, in 100-ns units.
  static constexpr int64_t kBlockedBackoff100ns = 2500;

  JobWorker(JobManager* manager, int32_t index, bool hasThread);
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // One step of the worker: runs one runnable job, or goes idle and sleeps.
  void RunOnce();
  // Runs one runnable job without sleeping: true when it ran one or the
  // queue was empty, false when every queued job is blocked.
  bool TryRunOne();
  // Removes a queued job unrun (its cancel function runs when it has one).
  bool Cancel(int64_t jobId);
  // False while the job runs here or waits in this queue.
  bool IsJobDone(int64_t jobId);
  // Ends the thread and drains the queue: each job's cancel function runs,
  // or its work function when it has none.
  void Stop();
  // A worker whose thread has ended goes back to not started.
  void ReapStopped();

  // Queues a job and makes sure a thread will see it.
  void Enqueue(Job* job);
  static uint32_t ThreadMain(void* thread);

  uint8_t m_HasThread;
  CThread* m_pThread = nullptr;
  Job** m_Queue = nullptr;
  int32_t m_Head = 0;
  int32_t m_Tail = 0;
  std::atomic<int32_t> m_QueuedCount{0};
  int32_t m_Capacity = kInitialCapacity;
  int32_t m_PeakQueuedCount = 0;
  int32_t m_Index;
  std::atomic<int32_t> m_State{JOBWORKER_NOT_STARTED};
  std::atomic<int64_t> m_CurrentJob{-1};
  Mutex m_QueueLock;
  int64_t m_IdleSince = -1;
  // Guards the thread record's life: taken by everyone but the worker's own
  // thread before using m_pThread, so a record is never destroyed while
  // another thread is about to take its wake lock.
  Mutex m_ThreadLock;
  JobManager* m_pManager;

 private:
  // Under the queue lock: the first runnable job from the head, taken out of
  // the ring; null when the queue is empty or every job is blocked.
  Job* TakeRunnable(bool* allBlocked);
  void RunJob(Job* job);
  void PushLocked(Job* job);
  // Thread lock and queue lock held: a stopped thread is waited for and
  // destroyed (its wake lock must not be held), the state goes to not started.
  void ReapLocked();
  void StartThread();
  bool IsBlocked(const Job* job) const;
};

class JobManager {
 public:
  static constexpr int32_t kMaxSampledWorkers = 8;
  static constexpr int32_t kTokenTableCapacity = 8;

  JobManager() = default;
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // max(processors - 2, 1).
  static int32_t WorkerCountFor(int32_t processors);

  // Creates the workers (one per processor beyond two, at least one) and the
  // main-thread slot; threads start with the first job.
  void Init();
  // Job id, or -1 when work is null. Main-thread-only jobs (and every job
  // while there are no workers) go to the main-thread slot.
  int64_t Submit(JobFunction work, void* data, TaskToken token, const TaskToken* dependencies, int32_t dependencyCount,
                 bool mainThreadOnly);
  int64_t SubmitToWorker(JobWorker* worker, JobFunction work, JobFunction cancel, void* data, TaskToken token,
                         const TaskToken* dependencies, int32_t dependencyCount);
  // Runs main-thread jobs while the budget lasts (at least one when any is
  // queued) and reaps one stopped worker; returns the microseconds left.
  int64_t RunJobsOnMainThread(int64_t budgetMicros);

  TaskToken AllocTaskToken();
  void AcquireTaskToken(TaskToken token);
  void ReleaseTaskToken(TaskToken token);
  bool IsTaskTokenActive(TaskToken token);
  bool AnyTaskTokenActive(const TaskToken* tokens, int32_t count);

  bool IsJobComplete(int64_t jobId);
  bool Cancel(int64_t jobId);
  void StopAllWorkers();

  JobWorker** m_Workers = nullptr;
  int32_t m_WorkerCount = 0;
  JobWorker* m_MainThreadWorker = nullptr;
  std::atomic<int32_t> m_NextToken{0};
  CHashMap<int32_t, int32_t> m_TokenTable;
  Mutex* m_pTokenLock = nullptr;
  // When set, the destructor stops and frees the workers; otherwise it frees
  // only the token table (the process-wide manager lives until exit).
  uint8_t m_WorkersCreated = 0;
};

// The process-wide job manager, made and initialised at start-up.
extern JobManager* g_pJobManager;
