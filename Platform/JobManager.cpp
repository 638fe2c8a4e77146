/*
 * Runs submitted jobs on worker threads that start on demand and stop after sitting idle, plus one
 * threadless worker whose jobs the main thread runs within a time budget. Submitting picks a
 * worker, takes a reference on the job's token and pushes the job into that worker's ring; the
 * worker takes the first job whose dependencies are finished, runs it and releases the token.
 * Locks nest in the order thread lock, wake lock, queue lock, token lock. A worker runs a job's
 * work outside the queue lock, so that work can submit more jobs.
 */
#include "Platform/JobManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Host/Clock/WaitableTimer.h"
#include "Host/Thread/Thread.h"
#include "Platform/CThread.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "Platform/Report.h"

JobManager* g_pJobManager = nullptr;

namespace {

// Counts up from 0, so -1 stays free to mean no job.
std::atomic<int64_t> s_NextJobId{0};

// job->data is left alone: releasing it is up to the job's own functions or the submitter.
void FreeJob(Job* job) {
  if (job->dependencies != nullptr) MemoryManager::Free(job->dependencies);
  MemoryManager::Free(job);
}

// Runs what a job removed unrun must still do, and gives its token back so
// jobs that wait on the token are not held up for ever.
void DropJob(JobManager* manager, Job* job, bool runWorkWithoutCancel) {
  if (job->cancel != nullptr) {
    job->cancel(job->data);
  } else if (runWorkWithoutCancel) {
    job->work(job->data);
  }
  // Given back only after the cancel or work function has returned, so a dependent job cannot
  // start while that function is still running.
  if (job->taskToken >= 0 && manager != nullptr) manager->ReleaseTaskToken(job->taskToken);
  FreeJob(job);
}

}  // namespace

// ---------------------------------------------------------------------------
// JobWorker

JobWorker::JobWorker(JobManager* manager, int32_t index, bool hasThread)
    : m_HasThread(hasThread ? 1 : 0), m_Index(index), m_pManager(manager) {
  m_Queue = static_cast<Job**>(
      MemoryManager::CheckedAlloc(sizeof(Job*) * static_cast<uint64_t>(m_Capacity), __FILE__, __LINE__, true));
  // A capacity of 0 keeps TakeRunnable away from the missing ring and makes the first push try to
  // allocate again.
  if (m_Queue == nullptr) m_Capacity = 0;
}

JobWorker::~JobWorker() {
  // The thread must have ended and the queue must be drained before the ring they use is freed.
  Stop();
  if (m_Queue != nullptr) MemoryManager::Free(m_Queue);
  m_Queue = nullptr;
}

// A token that is no longer in the table counts as finished. This runs under the queue lock and
// takes the token lock inside it, so code holding the token lock must not take a queue lock.
bool JobWorker::IsBlocked(const Job* job) const {
  if (job->dependencyCount <= 0 || job->dependencies == nullptr) return false;
  return m_pManager->AnyTaskTokenActive(job->dependencies, job->dependencyCount);
}

// The caller holds the queue lock. allBlocked becomes true only when jobs are queued and none can
// run, which tells that case apart from an empty queue.
Job* JobWorker::TakeRunnable(bool* allBlocked) {
  *allBlocked = false;
  const int32_t count = m_QueuedCount.load();
  if (count == 0 || m_Capacity == 0) return nullptr;
  int32_t chosen = -1;
  int32_t pos = m_Head;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsBlocked(m_Queue[pos])) {
      chosen = pos;
      break;
    }
    pos = (pos + 1) % m_Capacity;
  }
  if (chosen < 0) {
    *allBlocked = true;
    return nullptr;
  }
  Job* job = m_Queue[chosen];
  // Current before it leaves the queue, so IsJobDone never sees it in neither.
  m_CurrentJob.store(job->id);
  // The head's job fills the gap, so a skipped job may change places.
  if (chosen != m_Head) m_Queue[chosen] = m_Queue[m_Head];
  // With A, B, C queued from the head and only C runnable, C is taken, A moves into its place, and
  // the order left is B, A.
  m_Queue[m_Head] = nullptr;
  m_Head = (m_Head + 1) % m_Capacity;
  m_QueuedCount.fetch_sub(1);
  return job;
}

void JobWorker::RunJob(Job* job) {
  job->work(job->data);
  // The token goes first and the current mark second, so once IsJobDone reports this job as done
  // its token reference is gone too.
  if (job->taskToken >= 0) m_pManager->ReleaseTaskToken(job->taskToken);
  m_CurrentJob.store(-1);
  FreeJob(job);
}

// False only when jobs are queued and all of them are blocked. An empty queue gives true, also
// when another thread emptied it after the first check.
bool JobWorker::TryRunOne() {
  if (m_QueuedCount.load() == 0) return true;
  bool allBlocked = false;
  m_QueueLock.Lock();
  Job* job = TakeRunnable(&allBlocked);
  m_QueueLock.Unlock();
  if (job == nullptr) return !allBlocked;
  RunJob(job);
  return true;
}

// One pass of a worker: it runs at most one job, and if the queue is then empty it marks the
// worker idle, ends a thread that has idled too long, or sleeps. The threadless worker takes the
// same path but never sleeps.
void JobWorker::RunOnce() {
  if (m_QueuedCount.load() != 0) {
    m_State.store(JOBWORKER_RUNNING);
    if (m_QueuedCount.load() == 0) return;
    bool allBlocked = false;
    m_QueueLock.Lock();
    Job* job = TakeRunnable(&allBlocked);
    m_QueueLock.Unlock();
    if (job == nullptr) {
      // Releasing a token wakes no worker, so a thread with only blocked jobs has to look again by
      // itself. The pause keeps it from spinning meanwhile.
      if (allBlocked && m_HasThread) {
        host::WaitableTimer& timer = host::ThreadTimer();
        timer.Set(-kBlockedBackoff100ns);
        timer.Wait();
      }
      return;
    }
    RunJob(job);
  }
  if (m_QueuedCount.load() != 0) return;

  CThread* thread = m_HasThread ? m_pThread : nullptr;
  // Held from the empty check until the thread sleeps. Enqueue pushes under the same lock, so no
  // job can slip in between and leave the thread asleep with work queued.
  if (thread != nullptr) thread->LockWake();
  m_QueueLock.Lock();
  if (m_QueuedCount.load() == 0) {
    const int64_t now = Timing_GetTime();
    // The first empty pass only notes the time. A later pass that still finds the worker idle,
    // kIdleStopMicros or more after that, ends the thread.
    if (m_State.load() != JOBWORKER_IDLE) {
      m_State.store(JOBWORKER_IDLE);
      m_IdleSince = now;
    } else if (thread != nullptr && now - m_IdleSince >= kIdleStopMicros) {
      // Set while the queue is locked and known to be empty, so no job is left behind with a
      // thread that will not look again.
      m_State.store(JOBWORKER_STOPPING);
      thread->RequestStop();
      m_QueueLock.Unlock();
      thread->UnlockWake();
      return;
    }
  }
  m_QueueLock.Unlock();
  if (thread == nullptr) return;
  // A stop asked for since the thread last looked must not wait out a sleep.
  if (m_State.load() != JOBWORKER_IDLE || thread->IsStopRequested()) {
    thread->UnlockWake();
    return;
  }
  // Releases the wake lock while asleep and on return.
  thread->Wait();
}

uint32_t JobWorker::ThreadMain(void* record) {
  auto* thread = static_cast<CThread*>(record);
  auto* worker = static_cast<JobWorker*>(thread->m_Argument);
  while (!thread->IsStopRequested()) worker->RunOnce();
  // The thread does not touch the worker after this store, so whoever sees STOPPED can wait for
  // its end even while holding the queue lock.
  worker->m_State.store(JOBWORKER_STOPPED);
  return 0;
}

// The caller holds the queue lock and hands the job over. The ring grows one entry early, so a
// slot stays free and m_Tail equals m_Head only when the queue is empty.
void JobWorker::PushLocked(Job* job) {
  if (m_QueuedCount.load() >= m_Capacity - 1) {
    const int32_t oldCapacity = m_Capacity;
    const int32_t capacity = oldCapacity == 0 ? 2 : oldCapacity * 2;
    auto* ring = static_cast<Job**>(
        MemoryManager::CheckedAlloc(sizeof(Job*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    if (ring == nullptr) {
      // Out of memory was reported; the job cannot be queued, so it is
      // dropped the way a cancelled one is rather than lost silently.
      DropJob(m_pManager, job, false);
      return;
    }
    if (m_Queue != nullptr && oldCapacity > 0) {
      memcpy(ring, m_Queue, sizeof(Job*) * static_cast<size_t>(oldCapacity));
      MemoryManager::Free(m_Queue);
    }
    m_Queue = ring;
    m_Capacity = capacity;
    // A wrapped ring: the entries before the tail move up past the old end.
    if (m_Tail < m_Head) {
      // Capacity 4 with head 3 and tail 2 holds entries at 3, 0, 1. After growing to 8, the last
      // two move to 4 and 5 and the tail becomes 6.
      memcpy(&m_Queue[oldCapacity], &m_Queue[0], sizeof(Job*) * static_cast<size_t>(m_Tail));
      memset(&m_Queue[0], 0, sizeof(Job*) * static_cast<size_t>(m_Tail));
      m_Tail += oldCapacity;
    }
  }
  m_Queue[m_Tail] = job;
  m_Tail = (m_Tail + 1) % m_Capacity;
  const int32_t queued = m_QueuedCount.fetch_add(1) + 1;
  if (queued > m_PeakQueuedCount) m_PeakQueuedCount = queued;
}

// The caller holds the queue lock and has released the wake lock. Going back to NOT_STARTED is
// what lets Enqueue start a new thread.
void JobWorker::ReapLocked() {
  if (m_State.load() != JOBWORKER_STOPPED) return;
  if (m_pThread != nullptr) {
    m_pThread->WaitForEnd();
    m_pThread->Destroy();
    m_pThread = nullptr;
  }
  m_State.store(JOBWORKER_NOT_STARTED);
}

void JobWorker::StartThread() {
  if (m_pThread != nullptr) {
    platform::Report(platform::ReportKind::kErrorConsole, "Job worker thread %d being restarted incorrectly\n",
                     m_Index);
    m_pThread->RequestStop();
    m_pThread->WaitForEnd();
    m_pThread->Destroy();
    m_pThread = nullptr;
  }
  auto* thread = new CThread();
  // The thread reads m_pThread as soon as it runs.
  m_pThread = thread;
  if (thread->Start(&JobWorker::ThreadMain, this)) {
    // The caller still holds the queue lock, which the new thread needs before it can mark itself
    // idle, so this store cannot overwrite a later IDLE.
    m_State.store(JOBWORKER_RUNNING);
  } else {
    // The state stays NOT_STARTED and the job stays queued, so the next Enqueue tries to start a
    // thread again.
    m_pThread = nullptr;
    thread->Destroy();
  }
}

// The thread lock keeps Stop, ReapStopped and other Enqueue calls from replacing m_pThread while
// it is used here.
void JobWorker::Enqueue(Job* job) {
  if (m_HasThread) m_ThreadLock.Lock();
  CThread* wakeHeld = m_HasThread ? m_pThread : nullptr;
  if (wakeHeld != nullptr) {
    wakeHeld->LockWake();
    // A thread that is stopping needs no lock to finish; once it has, it is
    // reaped below and a new one takes the job.
    host::SpinWait wait;
    while (m_State.load() == JOBWORKER_STOPPING) wait.Pause();
  }
  m_QueueLock.Lock();
  // Pushed before the thread is started or woken, so its next pass finds the job.
  PushLocked(job);
  if (m_State.load() == JOBWORKER_STOPPED) {
    // The wake block goes with the thread: let go of it first.
    if (wakeHeld != nullptr) {
      wakeHeld->UnlockWake();
      wakeHeld = nullptr;
    }
    ReapLocked();
  }
  // A worker reaped just above arrives here as NOT_STARTED, so one call can both clear the old
  // thread and start its successor.
  if (m_HasThread && m_State.load() == JOBWORKER_NOT_STARTED) {
    if (wakeHeld != nullptr) {
      wakeHeld->UnlockWake();
      wakeHeld = nullptr;
    }
    StartThread();
  } else if (m_State.load() == JOBWORKER_IDLE && m_pThread != nullptr) {
    m_pThread->Wake();
  }
  m_QueueLock.Unlock();
  if (wakeHeld != nullptr) wakeHeld->UnlockWake();
  if (m_HasThread) m_ThreadLock.Unlock();
}

// Cleans up a thread that ended from idleness without waiting for another job to arrive. The locks
// are taken in the same order as in Enqueue.
void JobWorker::ReapStopped() {
  if (m_HasThread) m_ThreadLock.Lock();
  CThread* thread = m_HasThread ? m_pThread : nullptr;
  if (thread != nullptr) thread->LockWake();
  m_QueueLock.Lock();
  if (m_State.load() == JOBWORKER_STOPPED) {
    if (thread != nullptr) {
      thread->UnlockWake();
      thread = nullptr;
    }
    ReapLocked();
  }
  m_QueueLock.Unlock();
  if (thread != nullptr) thread->UnlockWake();
  if (m_HasThread) m_ThreadLock.Unlock();
}

// Reaches only jobs still in the queue; for one that is already running the result is false.
bool JobWorker::Cancel(int64_t jobId) {
  Job* found = nullptr;
  m_QueueLock.Lock();
  const int32_t count = m_QueuedCount.load();
  int32_t pos = m_Head;
  for (int32_t i = 0; i < count; ++i) {
    if (m_Queue[pos]->id == jobId) {
      found = m_Queue[pos];
      // Close the gap: every later entry moves one place towards the head.
      int32_t at = pos;
      // Cancelling B in A, B, C, D leaves A, C, D in order, with the old place of D cleared.
      for (int32_t j = i + 1; j < count; ++j) {
        const int32_t next = (at + 1) % m_Capacity;
        m_Queue[at] = m_Queue[next];
        at = next;
      }
      m_Queue[at] = nullptr;
      // Adding the capacity keeps the result from going negative: with capacity 8, a tail of 0
      // steps back to 7.
      m_Tail = (m_Tail - 1 + m_Capacity) % m_Capacity;
      m_QueuedCount.fetch_sub(1);
      break;
    }
    pos = (pos + 1) % m_Capacity;
  }
  m_QueueLock.Unlock();
  if (found == nullptr) return false;
  // Done outside the queue lock, so the cancel function may use this worker. The job already
  // counts as done by now, even while that function runs.
  DropJob(m_pManager, found, false);
  return true;
}

// Finished ids are not remembered: a job neither queued nor current here is done, whether it ran,
// was cancelled or went to another worker.
bool JobWorker::IsJobDone(int64_t jobId) {
  bool pending = false;
  m_QueueLock.Lock();
  const int32_t count = m_QueuedCount.load();
  int32_t pos = m_Head;
  for (int32_t i = 0; i < count && !pending; ++i) {
    pending = m_Queue[pos]->id == jobId;
    pos = (pos + 1) % m_Capacity;
  }
  // A job leaves the queue only once it is current, both under this lock.
  if (m_CurrentJob.load() == jobId) pending = true;
  m_QueueLock.Unlock();
  return !pending;
}

// Lets the running job finish, joins the thread and empties the queue. Leftover jobs are cancelled
// or, without a cancel function, run on the calling thread. The state ends as NOT_STARTED, so a
// later Enqueue can start a new thread.
void JobWorker::Stop() {
  if (m_HasThread) m_ThreadLock.Lock();
  const int32_t state = m_State.load();
  if (state != JOBWORKER_STOPPING && state != JOBWORKER_STOPPED) {
    m_State.store(JOBWORKER_STOPPING);
    if (m_pThread != nullptr) m_pThread->RequestStop();
  }
  if (m_pThread != nullptr) {
    m_pThread->WaitForEnd();
    m_pThread->Destroy();
    m_pThread = nullptr;
  }
  m_State.store(JOBWORKER_NOT_STARTED);

  // Take the queue out under the lock; the jobs' functions run without it.
  Job** drained = nullptr;
  int32_t drainedCount = 0;
  m_QueueLock.Lock();
  const int32_t count = m_QueuedCount.load();
  if (count > 0) {
    drained = static_cast<Job**>(
        MemoryManager::CheckedAlloc(sizeof(Job*) * static_cast<uint64_t>(count), __FILE__, __LINE__, false));
    int32_t pos = m_Head;
    for (int32_t i = 0; i < count; ++i) {
      if (drained != nullptr) drained[drainedCount++] = m_Queue[pos];
      else FreeJob(m_Queue[pos]);
      m_Queue[pos] = nullptr;
      pos = (pos + 1) % m_Capacity;
    }
  }
  m_QueuedCount.store(0);
  m_Head = 0;
  m_Tail = 0;
  m_QueueLock.Unlock();
  if (m_HasThread) m_ThreadLock.Unlock();

  for (int32_t i = 0; i < drainedCount; ++i) DropJob(m_pManager, drained[i], true);
  if (drained != nullptr) MemoryManager::Free(drained);
}

// ---------------------------------------------------------------------------
// JobManager

JobManager::~JobManager() {
  if (m_WorkersCreated) {
    // Leftover jobs give their tokens back through m_pTokenLock, so the workers must be stopped
    // before that lock is deleted.
    StopAllWorkers();
    for (int32_t i = 0; i < m_WorkerCount; ++i) delete m_Workers[i];
    if (m_Workers != nullptr) MemoryManager::Free(m_Workers);
    delete m_MainThreadWorker;
    delete m_pTokenLock;
    m_Workers = nullptr;
    m_MainThreadWorker = nullptr;
    m_pTokenLock = nullptr;
    m_WorkerCount = 0;
  }
  m_TokenTable.FreeSlots();
}

// Eight processors give 6 workers; three or fewer give 1.
int32_t JobManager::WorkerCountFor(int32_t processors) { return processors - 2 > 1 ? processors - 2 : 1; }

void JobManager::Init() {
  m_WorkerCount = WorkerCountFor(host::ProcessorCount());
  m_Workers = static_cast<JobWorker**>(
      MemoryManager::CheckedAlloc(sizeof(JobWorker*) * static_cast<uint64_t>(m_WorkerCount), __FILE__, __LINE__, true));
  // With no worker array the count is 0, and Submit sends every job to the main-thread worker.
  if (m_Workers == nullptr) m_WorkerCount = 0;
  // No thread starts here; the first Enqueue on a worker starts its thread.
  for (int32_t i = 0; i < m_WorkerCount; ++i) m_Workers[i] = new JobWorker(this, i, true);
  m_MainThreadWorker = new JobWorker(this, -1, false);
  m_NextToken.store(0);
  m_TokenTable.Init(kTokenTableCapacity);
  m_pTokenLock = new Mutex();
}

// Looks for an idle worker with an empty queue and otherwise takes the shortest queue sampled, the
// earlier one on a tie: lengths 3, 1, 1 give the second. The lengths are read without a lock, so
// they only guide the choice.
int64_t JobManager::Submit(JobFunction work, void* data, TaskToken token, const TaskToken* dependencies,
                           int32_t dependencyCount, bool mainThreadOnly) {
  if (m_WorkerCount == 0 || mainThreadOnly)
    return SubmitToWorker(m_MainThreadWorker, work, nullptr, data, token, dependencies, dependencyCount);
  const int32_t samples = m_WorkerCount < kMaxSampledWorkers ? m_WorkerCount : kMaxSampledWorkers;
  JobWorker* chosen = nullptr;
  int32_t chosenCount = 0;
  for (int32_t i = 0; i < samples; ++i) {
    // With more workers than samples the picks are random and may repeat a worker.
    JobWorker* worker = samples == m_WorkerCount ? m_Workers[i] : m_Workers[rand() % m_WorkerCount];
    const int32_t queued = worker->m_QueuedCount.load();
    // A worker whose thread is not running also has an empty queue, but the search goes on past
    // it, since an idle thread only needs waking.
    if (queued == 0 && worker->m_State.load() == JOBWORKER_IDLE) {
      chosen = worker;
      break;
    }
    if (chosen == nullptr || queued < chosenCount) {
      chosen = worker;
      chosenCount = queued;
    }
  }
  return SubmitToWorker(chosen, work, nullptr, data, token, dependencies, dependencyCount);
}

int64_t JobManager::SubmitToWorker(JobWorker* worker, JobFunction work, JobFunction cancel, void* data, TaskToken token,
                                   const TaskToken* dependencies, int32_t dependencyCount) {
  if (work == nullptr || worker == nullptr) return -1;
  // The reference is taken before anything is allocated: a report that
  // throws then leaves nothing behind. The job keeps the id either way.
  if (token >= 0) AcquireTaskToken(token);
  auto* job = static_cast<Job*>(MemoryManager::CheckedAlloc(sizeof(Job), __FILE__, __LINE__, true));
  if (job == nullptr) {
    if (token >= 0) ReleaseTaskToken(token);
    return -1;
  }
  job->id = s_NextJobId.fetch_add(1);
  job->work = work;
  job->cancel = cancel;
  job->data = data;
  // Any negative token becomes -1, meaning the job has none to release.
  job->taskToken = token >= 0 ? token : -1;
  if (dependencies != nullptr && dependencyCount > 0) {
    const uint64_t bytes = sizeof(TaskToken) * static_cast<uint64_t>(dependencyCount);
    job->dependencies = static_cast<TaskToken*>(MemoryManager::CheckedAlloc(bytes, __FILE__, __LINE__, false));
    if (job->dependencies != nullptr) {
      // The job keeps its own copy, so the caller's array need not outlive this call.
      memcpy(job->dependencies, dependencies, bytes);
      job->dependencyCount = dependencyCount;
    }
  }
  // A worker may run and free the job as soon as it is queued.
  const int64_t id = job->id;
  worker->Enqueue(job);
  return id;
}

// Returns the unused part of the budget: 2,000 with 700 spent gives 1,300, and an overrun gives 0.
int64_t JobManager::RunJobsOnMainThread(int64_t budgetMicros) {
  const int64_t start = Timing_GetTime();
  int64_t now = start;
  JobWorker* slot = m_MainThreadWorker;
  if (slot != nullptr) {
    while (slot->m_QueuedCount.load() > 0) {
      slot->RunOnce();
      now = Timing_GetTime();
      // Checked only after a pass, so one pass happens even with a budget of 0, and a long job can
      // overrun. Blocked jobs are tried again until the time is up.
      if (now >= start + budgetMicros) break;
    }
  }
  if (m_WorkerCount > 0) {
    // One worker is visited per call, chosen by the frame number: with 6 workers, frame 13 visits
    // worker 1.
    m_Workers[g_FrameCount % static_cast<uint64_t>(m_WorkerCount)]->ReapStopped();
  }
  const int64_t left = start + budgetMicros - now;
  return left > 0 ? left : 0;
}

// The new token starts with one reference, the caller's own. Submitting a job raises it to 2, the
// job's end lowers it to 1, and the caller's release removes it, which is what unblocks dependent
// jobs.
TaskToken JobManager::AllocTaskToken() {
  TaskToken id;
  bool stored;
  m_pTokenLock->Lock();
  do {
    id = m_NextToken.fetch_add(1);
    // Ids run from 0 to 2,147,483,647 and start again.
    if (m_NextToken.load() < 0) m_NextToken.store(0);
    // One id hashes to the map's empty-slot mark and cannot be stored; a
    // token that is not in the table would count as finished at once.
    stored = m_TokenTable.Insert(id, 1);
  } while (!stored && m_TokenTable.slots != nullptr && m_TokenTable.count < m_TokenTable.capacity);
  m_pTokenLock->Unlock();
  return id;
}

void JobManager::AcquireTaskToken(TaskToken token) {
  m_pTokenLock->Lock();
  auto* slot = m_TokenTable.Find(token);
  if (slot != nullptr) slot->value += 1;
  m_pTokenLock->Unlock();
  // Reported outside the lock: the report may throw on the main thread.
  if (slot == nullptr)
    platform::Report(platform::ReportKind::kRuntimeError, "JobManager::AcquireTaskToken() - token %d doesn't exist\n",
                     token);
}

void JobManager::ReleaseTaskToken(TaskToken token) {
  m_pTokenLock->Lock();
  auto* slot = m_TokenTable.Find(token);
  if (slot == nullptr) {
    m_pTokenLock->Unlock();
    platform::Report(platform::ReportKind::kRuntimeError, "JobManager::ReleaseTaskToken() - token %d doesn't exist\n",
                     token);
    return;
  }
  const int32_t count = slot->value - 1;
  if (count == 0) {
    // Leaving the table is what marks the token finished; no separate flag exists.
    m_TokenTable.Remove(token);
  } else if (count > 0) {
    slot->value = count;
  }
  m_pTokenLock->Unlock();
  if (count < 0)
    platform::Report(
        platform::ReportKind::kRuntimeError,
        "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
        count);
}

bool JobManager::IsTaskTokenActive(TaskToken token) {
  m_pTokenLock->Lock();
  const bool active = m_TokenTable.Contains(token);
  m_pTokenLock->Unlock();
  return active;
}

// The lock is taken per token, so this is no single snapshot. A token that finishes just after its
// check only holds the job back until the next look.
bool JobManager::AnyTaskTokenActive(const TaskToken* tokens, int32_t count) {
  if (tokens == nullptr || count < 1) return false;
  for (int32_t i = 0; i < count; ++i)
    if (IsTaskTokenActive(tokens[i])) return true;
  return false;
}

// A job stays with the worker it was given to, so asking the workers one after another cannot miss
// it.
bool JobManager::IsJobComplete(int64_t jobId) {
  for (int32_t i = 0; i < m_WorkerCount; ++i)
    if (!m_Workers[i]->IsJobDone(jobId)) return false;
  return m_MainThreadWorker == nullptr || m_MainThreadWorker->IsJobDone(jobId);
}

bool JobManager::Cancel(int64_t jobId) {
  for (int32_t i = 0; i < m_WorkerCount; ++i)
    if (m_Workers[i]->Cancel(jobId)) return true;
  return m_MainThreadWorker != nullptr && m_MainThreadWorker->Cancel(jobId);
}

// The workers stop one at a time, each waiting for its running job. The main-thread worker comes
// last, and its leftover jobs are settled on the calling thread.
void JobManager::StopAllWorkers() {
  for (int32_t i = 0; i < m_WorkerCount; ++i) m_Workers[i]->Stop();
  if (m_MainThreadWorker != nullptr) m_MainThreadWorker->Stop();
}
