// The job manager: where jobs run, dependencies on task tokens, the queue
// ring, token reference counts, and worker threads that end when idle.
#include "Platform/JobManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Main.h"
#include "Host/Thread/Thread.h"
#include "Platform/CThread.h"
#include "support/ThreadTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives each test a manager of its own, so token ids, queue positions and table counts begin fresh
// and can be compared with exact numbers. The tests read the manager's fields directly, since much
// of what they check is internal state: ring capacity, head and tail, a worker's thread pointer.
class JobManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<JobManager>();
    // Init is a separate step after construction; the worker array and the main-thread slot that
    // the helpers below read depend on it.
    manager_->Init();
  }
  void TearDown() override {
    // Test managers own their workers; the process-wide one lives on.
    manager_->m_WorkersCreated = 1;
    // The flag has to be set before this line, because the destructor run here is the last code
    // that could read it.
    manager_.reset();
  }
  // A borrowed pointer, good until TearDown. The slot has no thread of its own, so a test that
  // queues here decides through RunOnce, TryRunOne or RunJobsOnMainThread exactly when a job runs.
  JobWorker* MainSlot() { return manager_->m_MainThreadWorker; }
  // Adds the main slot's count to those of the workers. The counts are loaded one after another,
  // so the sum is exact just while nobody submits or runs jobs.
  int32_t QueuedEverywhere() {
    int32_t total = MainSlot()->m_QueuedCount.load();
    for (int32_t i = 0; i < manager_->m_WorkerCount; ++i) total += manager_->m_Workers[i]->m_QueuedCount.load();
    return total;
  }
  std::unique_ptr<JobManager> manager_;
};

// Records the order jobs ran in, and on which thread.
struct RunLog {
  // Guards order alone. The two counters are atomic so that a test can read them without taking
  // the lock.
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> offMainThread{0};
  std::atomic<int> onMainThread{0};
};

// Passed to a job as its untyped data pointer. The queue works with the address the test gave it,
// so both the record and the log it points to must outlive the job.
struct LoggedJob {
  RunLog* log;
  int tag;
};

// Counts the thread first and appends the tag afterwards under the lock, so a reader on another
// thread may see the count go up before the tag is in the list.
void LogJob(void* data) {
  auto* job = static_cast<LoggedJob*>(data);
  if (host::IsMainThread()) {
    job->log->onMainThread.fetch_add(1);
  } else {
    job->log->offMainThread.fetch_add(1);
  }
  std::lock_guard<std::mutex> guard(job->log->lock);
  job->log->order.push_back(job->tag);
}

// The data pointer is the counter itself. The signature suits work and cancel functions alike, and
// the stop test passes it as both.
void CountJob(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }

// The rule is processors minus two, raised to one where that gives less: 8 processors give 6
// workers, 3 give 1, and 2 would give 0 but still get 1.
TEST(JobManagerWorkers, OneWorkerPerProcessorBeyondTwoAndAtLeastOne) {
  struct Case {
    int32_t processors;
    int32_t workers;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{8, 6}, Case{64, 62}})
    EXPECT_EQ(JobManager::WorkerCountFor(c.processors), c.workers) << c.processors;
}

TEST_F(JobManagerTest, InitMakesTheWorkersAndTheMainThreadSlot) {
  ASSERT_EQ(manager_->m_WorkerCount, JobManager::WorkerCountFor(host::ProcessorCount()));
  for (int32_t i = 0; i < manager_->m_WorkerCount; ++i) {
    JobWorker* worker = manager_->m_Workers[i];
    EXPECT_EQ(worker->m_Index, i);
    // Says that this worker may own a thread, not that one is running; the null thread pointer
    // checked next shows that none has been started yet.
    EXPECT_EQ(worker->m_HasThread, 1);
    EXPECT_EQ(worker->m_pThread, nullptr) << "threads start with the first job";
    EXPECT_EQ(worker->m_Capacity, 8);
    EXPECT_EQ(worker->m_State.load(), JOBWORKER_NOT_STARTED);
    EXPECT_EQ(worker->m_CurrentJob.load(), -1);
    EXPECT_EQ(worker->m_IdleSince, -1);
  }
  // Array workers have indexes from 0 up, so -1 cannot be mistaken for one of them.
  EXPECT_EQ(MainSlot()->m_Index, -1);
  EXPECT_EQ(MainSlot()->m_HasThread, 0);
}

// A refused submission answers -1 in place of a job id, whether it names the main thread, a worker
// thread or a given slot. A null worker is refused in the same way, even with a valid work
// function.
TEST_F(JobManagerTest, NullWorkFunctionIsRefused) {
  std::atomic<int> count{0};
  EXPECT_EQ(manager_->Submit(nullptr, &count, -1, nullptr, 0, false), -1);
  EXPECT_EQ(manager_->Submit(nullptr, &count, -1, nullptr, 0, true), -1);
  EXPECT_EQ(manager_->SubmitToWorker(MainSlot(), nullptr, nullptr, &count, -1, nullptr, 0), -1);
  EXPECT_EQ(manager_->SubmitToWorker(nullptr, &CountJob, nullptr, &count, -1, nullptr, 0), -1);
  EXPECT_EQ(QueuedEverywhere(), 0);
}

TEST_F(JobManagerTest, JobsRunOnWorkerThreadsAndIdsIncrease) {
  std::atomic<int> count{0};
  std::vector<int64_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(manager_->Submit(&CountJob, &count, -1, nullptr, 0, false));
  // Ids from one submitting thread must rise strictly; the test does not ask for them to be
  // consecutive.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
  ASSERT_TRUE(threadtest::WaitFor([&] { return count.load() == 300; }));
  for (int64_t id : ids) EXPECT_TRUE(manager_->IsJobComplete(id));
  EXPECT_EQ(MainSlot()->m_QueuedCount.load(), 0) << "nothing went to the main thread";
}

TEST_F(JobManagerTest, MainThreadJobsRunOnlyInsideRunJobsOnMainThread) {
  RunLog log;
  LoggedJob jobs[3] = {{&log, 0}, {&log, 1}, {&log, 2}};
  int64_t ids[3];
  for (int i = 0; i < 3; ++i) ids[i] = manager_->Submit(&LogJob, &jobs[i], -1, nullptr, 0, true);
  // That something does not happen can be shown only by waiting: the pause gives worker threads
  // time to take a job they must leave alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(log.onMainThread.load() + log.offMainThread.load(), 0);
  EXPECT_FALSE(manager_->IsJobComplete(ids[0]));

  // A budget of 0 still runs one job.
  EXPECT_EQ(manager_->RunJobsOnMainThread(0), 0);
  EXPECT_EQ(log.onMainThread.load(), 1);
  EXPECT_TRUE(manager_->IsJobComplete(ids[0]));
  EXPECT_FALSE(manager_->IsJobComplete(ids[1]));

  // The return value is the unused part of the budget. With two short jobs left it stays above 0,
  // and it can never exceed what was passed in.
  const int64_t left = manager_->RunJobsOnMainThread(5000000);
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 5000000);
  EXPECT_EQ(log.onMainThread.load(), 3);
  EXPECT_EQ(log.offMainThread.load(), 0);
  // Tag 0 comes from the earlier call with budget 0 and the other two from this one, so the queue
  // order holds across calls.
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2}));
}

// TryRunOne answers false when jobs are queued but blocked. It answers true after running a job
// and also when the queue is empty, so true does not prove that anything ran.
TEST_F(JobManagerTest, BlockedJobIsSkippedUntilItsTokenDies) {
  RunLog log;
  LoggedJob blocked{&log, 1};
  LoggedJob free{&log, 2};
  const TaskToken token = manager_->AllocTaskToken();
  // The last two arguments list the tokens the job waits for. Waiting takes no reference: the
  // token still has the single one from AllocTaskToken, so the one release below ends it and
  // unblocks the job.
  manager_->SubmitToWorker(MainSlot(), &LogJob, nullptr, &blocked, -1, &token, 1);
  manager_->SubmitToWorker(MainSlot(), &LogJob, nullptr, &free, -1, nullptr, 0);

  MainSlot()->RunOnce();
  EXPECT_EQ(log.order, (std::vector<int>{2})) << "the later job runs first";
  EXPECT_FALSE(MainSlot()->TryRunOne()) << "only a blocked job is left";
  EXPECT_EQ(MainSlot()->m_QueuedCount.load(), 1);

  manager_->ReleaseTaskToken(token);
  EXPECT_FALSE(manager_->IsTaskTokenActive(token));
  EXPECT_TRUE(MainSlot()->TryRunOne());
  EXPECT_EQ(log.order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(MainSlot()->TryRunOne()) << "empty queue";
}

// A group of worker jobs shares a token; the follow-up waits for all of them.
struct GroupState {
  std::atomic<int> done{0};
  // Begins at -1, which done can never be, so a follow-up that did not run is told apart from one
  // that saw 0.
  std::atomic<int> seenByFollowUp{-1};
};

// Sleeps before counting, so that a follow-up which failed to wait would very likely read a number
// below 12.
void GroupJob(void* data) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  static_cast<GroupState*>(data)->done.fetch_add(1);
}

void FollowUpJob(void* data) {
  auto* state = static_cast<GroupState*>(data);
  state->seenByFollowUp.store(state->done.load());
}

// The token starts at 1 and each group job takes a reference when it is submitted and gives it
// back when it ends. Once the creator lets go, the last job to finish brings the count to 0.
// Releasing before the submissions would end the token before the group had joined it.
TEST_F(JobManagerTest, FollowUpJobRunsAfterEveryJobOfItsGroup) {
  GroupState state;
  const TaskToken token = manager_->AllocTaskToken();
  for (int i = 0; i < 12; ++i) manager_->Submit(&GroupJob, &state, token, nullptr, 0, false);
  manager_->ReleaseTaskToken(token);  // the creator's reference
  // Valid even if the whole group has finished by now: the token is then inactive, which counts as
  // nothing to wait for.
  const int64_t followUp = manager_->Submit(&FollowUpJob, &state, -1, &token, 1, false);
  ASSERT_TRUE(threadtest::WaitFor([&] { return manager_->IsJobComplete(followUp); }));
  EXPECT_EQ(state.seenByFollowUp.load(), 12);
  EXPECT_FALSE(manager_->IsTaskTokenActive(token));
}

// A ring of eight holds seven jobs, because an eighth would bring the tail round to the head, and
// equal positions mean empty. The eighth job therefore doubles the capacity to 16, and the jobs
// must come out in the same order wherever the head stood.
TEST_F(JobManagerTest, EighthQueuedJobGrowsTheRingAndKeepsOrder) {
  // Jobs run beforehand move head and tail, so the ring has wrapped when
  // it grows.
  for (int prerun : {0, 3, 5, 7}) {
    SCOPED_TRACE(prerun);
    // Index -1 and no thread: the test thread runs the jobs itself through RunOnce, so nothing is
    // taken from the queue while it is being filled.
    JobWorker worker(manager_.get(), -1, false);
    RunLog log;
    std::vector<LoggedJob> jobs;
    // The addresses of the elements are handed to the queue, so the vector must not reallocate
    // later. At most 7 + 8 = 15 entries are added, which fits.
    jobs.reserve(16);
    for (int i = 0; i < prerun; ++i) jobs.push_back({&log, -1});
    for (int i = 0; i < prerun; ++i) manager_->SubmitToWorker(&worker, &LogJob, nullptr, &jobs[i], -1, nullptr, 0);
    for (int i = 0; i < prerun; ++i) worker.RunOnce();
    ASSERT_EQ(worker.m_QueuedCount.load(), 0);

    for (int i = 0; i < 8; ++i) jobs.push_back({&log, i});
    for (int i = 0; i < 7; ++i) manager_->SubmitToWorker(&worker, &LogJob, nullptr, &jobs[prerun + i], -1, nullptr, 0);
    EXPECT_EQ(worker.m_Capacity, 8) << "seven jobs fit in a ring of eight";
    manager_->SubmitToWorker(&worker, &LogJob, nullptr, &jobs[prerun + 7], -1, nullptr, 0);
    EXPECT_EQ(worker.m_Capacity, 16);
    // The jobs run beforehand reached a peak of 7 at most, so the 8 can come only from this batch.
    EXPECT_EQ(worker.m_PeakQueuedCount, 8);
    while (worker.m_QueuedCount.load() > 0) worker.RunOnce();
    // For a prerun of 3 this is -1, -1, -1 followed by 0 to 7.
    std::vector<int> expected(static_cast<size_t>(prerun), -1);
    for (int i = 0; i < 8; ++i) expected.push_back(i);
    EXPECT_EQ(log.order, expected);
  }
}

// Adds 100 so that the log tells a cancel from a run: job 2 leaves 102 when cancelled and 2 when
// run.
void LogCancel(void* data) {
  auto* job = static_cast<LoggedJob*>(data);
  std::lock_guard<std::mutex> guard(job->log->lock);
  job->log->order.push_back(100 + job->tag);
}

TEST_F(JobManagerTest, CancelRemovesAQueuedJobAndRunsItsCancelFunction) {
  RunLog log;
  LoggedJob jobs[4] = {{&log, 0}, {&log, 1}, {&log, 2}, {&log, 3}};
  int64_t ids[4];
  for (int i = 0; i < 4; ++i)
    ids[i] = manager_->SubmitToWorker(MainSlot(), &LogJob, i == 1 ? nullptr : &LogCancel, &jobs[i], -1, nullptr, 0);
  EXPECT_TRUE(manager_->Cancel(ids[2]));
  EXPECT_EQ(log.order, (std::vector<int>{102}));
  EXPECT_FALSE(manager_->Cancel(ids[2])) << "no longer queued";
  EXPECT_FALSE(manager_->Cancel(123456789));
  // A cancelled id counts as complete, so code that waits for it does not wait for a job that can
  // no longer run.
  EXPECT_TRUE(manager_->IsJobComplete(ids[2]));
  EXPECT_FALSE(manager_->IsJobComplete(ids[3]));
  EXPECT_TRUE(manager_->Cancel(ids[1]));
  EXPECT_EQ(log.order, (std::vector<int>{102})) << "no cancel function: dropped unrun";
  EXPECT_EQ(MainSlot()->m_QueuedCount.load(), 2);
  // The gaps closed towards the head: the rest still run in order.
  MainSlot()->RunOnce();
  MainSlot()->RunOnce();
  EXPECT_EQ(log.order, (std::vector<int>{102, 0, 3}));
  // Equal positions are the ring's empty state; both must have moved past the two closed gaps in
  // step.
  EXPECT_EQ(MainSlot()->m_Head, MainSlot()->m_Tail);
}

// Follows one token through its counts: 1 after allocation, 2 once the job is queued, 1 after the
// creator's release, and 0 when the cancel gives back the job's share without running it.
TEST_F(JobManagerTest, CancelledJobGivesItsTokenBack) {
  std::atomic<int> count{0};
  const TaskToken token = manager_->AllocTaskToken();
  const int64_t id = manager_->SubmitToWorker(MainSlot(), &CountJob, nullptr, &count, token, nullptr, 0);
  manager_->ReleaseTaskToken(token);
  ASSERT_TRUE(manager_->IsTaskTokenActive(token)) << "the job holds a reference";
  ASSERT_TRUE(manager_->Cancel(id));
  EXPECT_FALSE(manager_->IsTaskTokenActive(token));
  EXPECT_EQ(count.load(), 0);
}

// Stop leaves no job behind. One with a cancel function gets a single call for its two functions,
// hence a count of 1; those without a cancel function are worked off on the stopping thread.
TEST_F(JobManagerTest, StopDrainsTheQueueThroughCancelOrWork) {
  std::atomic<int> worked{0};
  std::atomic<int> cancelled{0};
  manager_->SubmitToWorker(MainSlot(), &CountJob, &CountJob, &cancelled, -1, nullptr, 0);
  manager_->SubmitToWorker(MainSlot(), &CountJob, nullptr, &worked, -1, nullptr, 0);
  manager_->SubmitToWorker(MainSlot(), &CountJob, nullptr, &worked, -1, nullptr, 0);
  MainSlot()->Stop();
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_EQ(worked.load(), 2);
  EXPECT_EQ(MainSlot()->m_QueuedCount.load(), 0);
  // Stop sets the positions back to 0. Three jobs taken off in the usual way would have left both
  // at 3.
  EXPECT_EQ(MainSlot()->m_Head, 0);
  EXPECT_EQ(MainSlot()->m_Tail, 0);
}

TEST_F(JobManagerTest, StopEndsARunningWorkerThread) {
  std::atomic<int> count{0};
  JobWorker* worker = manager_->m_Workers[0];
  manager_->SubmitToWorker(worker, &CountJob, nullptr, &count, -1, nullptr, 0);
  ASSERT_TRUE(threadtest::WaitFor([&] { return count.load() == 1; }));
  worker->Stop();
  // Read straight after Stop with no wait, so the thread must be gone by the time the call
  // returns. The worker is then in the state Init left it in, which is why the next submission can
  // start a new thread.
  EXPECT_EQ(worker->m_pThread, nullptr);
  EXPECT_EQ(worker->m_State.load(), JOBWORKER_NOT_STARTED);
  manager_->SubmitToWorker(worker, &CountJob, nullptr, &count, -1, nullptr, 0);
  EXPECT_TRUE(threadtest::WaitFor([&] { return count.load() == 2; })) << "a new thread takes the next job";
}

TEST_F(JobManagerTest, TokenCountsLiveInTheTable) {
  const TaskToken token = manager_->AllocTaskToken();
  // The creator holds the first reference, so a fresh token has count 1. Two more make 3, and it
  // takes three releases to remove the entry.
  EXPECT_EQ(manager_->m_TokenTable.Find(token)->value, 1);
  manager_->AcquireTaskToken(token);
  manager_->AcquireTaskToken(token);
  EXPECT_EQ(manager_->m_TokenTable.Find(token)->value, 3);
  manager_->ReleaseTaskToken(token);
  EXPECT_EQ(manager_->m_TokenTable.Find(token)->value, 2);
  manager_->ReleaseTaskToken(token);
  manager_->ReleaseTaskToken(token);
  EXPECT_FALSE(manager_->IsTaskTokenActive(token));

  const TaskToken other = manager_->AllocTaskToken();
  // Ids are handed out in sequence; the number of the dead token is not taken up again here.
  EXPECT_EQ(other, token + 1);
  // A dead token, a number not handed out, and a live token. Counting all three finds the live
  // one, while the first two alone find nothing.
  const TaskToken list[3] = {token, 999, other};
  EXPECT_TRUE(manager_->AnyTaskTokenActive(list, 3));
  EXPECT_FALSE(manager_->AnyTaskTokenActive(list, 2));
  EXPECT_FALSE(manager_->AnyTaskTokenActive(list + 2, 0));
  EXPECT_FALSE(manager_->AnyTaskTokenActive(nullptr, 3));
}

TEST_F(JobManagerTest, MissingTokensAreReportedAndLeaveTheTableAlone) {
  const TaskToken token = manager_->AllocTaskToken();
  manager_->ReleaseTaskToken(token);
  struct Case {
    void (JobManager::*call)(TaskToken);
    const char* format;
  };
  const Case cases[] = {
      {&JobManager::ReleaseTaskToken, "JobManager::ReleaseTaskToken() - token %d doesn't exist\n"},
      {&JobManager::AcquireTaskToken, "JobManager::AcquireTaskToken() - token %d doesn't exist\n"},
  };
  for (const Case& c : cases) {
    char expected[128];
    snprintf(expected, sizeof expected, c.format, token);
    {
      // On a worker the report is logged.
      test::ConsoleCapture capture;
      // A fresh thread is not the main thread, which selects the logging path. It is joined before
      // the capture is read, so the text is complete.
      std::thread([&] { (manager_.get()->*c.call)(token); }).join();
      EXPECT_TRUE(capture.Contains(expected)) << capture.Text();
    }
    {
      // On the main thread it is a runtime error.
      ErrorSuppressScope suppress;
      (manager_.get()->*c.call)(token);
      EXPECT_TRUE(g_ErrorFlag) << c.format;
    }
    EXPECT_FALSE(manager_->IsTaskTokenActive(token));
    // Acquiring a missing token must not bring it back: an entry made here would have no owner to
    // release it.
    EXPECT_EQ(manager_->m_TokenTable.count, 0);
  }
}

// Token 77 was not allocated. The error is reported twice, once when the job is queued and once
// when its reference is given back, yet the job is neither refused nor lost.
TEST_F(JobManagerTest, JobWithAMissingTokenKeepsItsIdAndStillRuns) {
  std::atomic<int> count{0};
  {
    ErrorSuppressScope suppress;
    manager_->SubmitToWorker(MainSlot(), &CountJob, nullptr, &count, 77, nullptr, 0);
    EXPECT_TRUE(g_ErrorFlag);
  }
  ASSERT_EQ(MainSlot()->m_QueuedCount.load(), 1);
  {
    ErrorSuppressScope suppress;
    MainSlot()->RunOnce();
    EXPECT_TRUE(g_ErrorFlag) << "giving the missing token back is reported too";
  }
  EXPECT_EQ(count.load(), 1);
}

// After the largest value the next id is 0, not a negative number, so the counter does not reach
// -1, which callers pass to mean no token.
TEST_F(JobManagerTest, TokenIdsStartAgainAfterTheLargest) {
  manager_->m_NextToken.store(INT32_MAX);
  EXPECT_EQ(manager_->AllocTaskToken(), INT32_MAX);
  EXPECT_EQ(manager_->AllocTaskToken(), 0);
  EXPECT_EQ(manager_->AllocTaskToken(), 1);
  EXPECT_TRUE(manager_->IsTaskTokenActive(INT32_MAX));
}

TEST_F(JobManagerTest, TheIdThatTheTableCannotHoldIsNeverHandedOut) {
  // The id whose 31-bit hash is 0, the table's empty-slot mark.
  uint32_t inverse = 0x1E3779B1u;
  // Each round doubles the number of correct low bits of the constant's inverse modulo 2^32. An
  // odd number is its own inverse in the lowest 3 bits, so the rounds give 6, 12, 24, then all 32;
  // the fifth is spare.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x1E3779B1u * inverse;
  // Multiplied by the constant, this id has its low 31 bits all set. The assertion below confirms
  // that the table's own hash turns it into 0.
  const auto unstorable = static_cast<TaskToken>((0x7FFFFFFFu * inverse) & 0x7FFFFFFFu);
  ASSERT_EQ(hashmap_detail::HashIntKey(unstorable), 0u);
  manager_->m_NextToken.store(unstorable);
  const TaskToken token = manager_->AllocTaskToken();
  EXPECT_EQ(token, unstorable + 1);
  EXPECT_TRUE(manager_->IsTaskTokenActive(token));
}

// Jobs that submit jobs, from several submitting threads at once.
struct Fanout {
  JobManager* manager;
  std::atomic<int> leaves{0};
};

void LeafJob(void* data) { static_cast<Fanout*>(data)->leaves.fetch_add(1); }

// Runs on a worker and submits from there, so Submit must not need a lock that is held while a job
// runs.
void BranchJob(void* data) {
  auto* fanout = static_cast<Fanout*>(data);
  for (int i = 0; i < 4; ++i) fanout->manager->Submit(&LeafJob, fanout, -1, nullptr, 0, false);
}

TEST_F(JobManagerTest, JobsSubmittedFromManyThreadsAndFromJobsRunOnce) {
  Fanout fanout{manager_.get()};
  std::vector<std::thread> submitters;
  for (int t = 0; t < 4; ++t)
    submitters.emplace_back([&] {
      for (int i = 0; i < 50; ++i) manager_->Submit(&BranchJob, &fanout, -1, nullptr, 0, false);
    });
  for (auto& t : submitters) t.join();
  ASSERT_TRUE(threadtest::WaitFor([&] { return fanout.leaves.load() == 4 * 50 * 4; }, std::chrono::seconds(20)));
  // Waiting for 800 alone would miss a leaf that ran twice; the pause lets such an extra run show
  // up as a higher count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fanout.leaves.load(), 800);
}

// The waits of the idle rule are real: one long test covers the default
// wake time-out and both ways a stopped worker is reaped.
struct DefaultWait {
  // Starts at -2, so that the test can tell a wait still in progress from either answer.
  std::atomic<int32_t> result{-2};
  std::atomic<int64_t> elapsedMs{-1};
};

// The thread function receives the CThread itself, and the test's record travels in its argument
// field. Nobody wakes the thread, so Wait can end only by its default time-out.
uint32_t WaitOnce(void* record) {
  auto* self = static_cast<CThread*>(record);
  auto* probe = static_cast<DefaultWait*>(self->m_Argument);
  const auto start = Clock::now();
  probe->result.store(self->Wait());
  probe->elapsedMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  return 0;
}

TEST_F(JobManagerTest, IdleWorkersStopAfterTenSecondsAndRestartWithTheNextJob) {
  DefaultWait wait;
  // Started before the workers so that its ten seconds overlap with theirs instead of adding to
  // the test's length.
  auto* sleeper = new CThread();
  ASSERT_TRUE(sleeper->Start(&WaitOnce, &wait));

  test::ConsoleCapture capture;
  std::atomic<int> count{0};
  JobWorker* reapedByFrame = manager_->m_Workers[0];
  // Not in the manager's array, so the reap done once per frame cannot reach it. That leaves the
  // next submission as the one thing that can clear away its ended thread.
  JobWorker reapedBySubmit(manager_.get(), 1, true);
  const auto start = Clock::now();
  manager_->SubmitToWorker(reapedByFrame, &CountJob, nullptr, &count, -1, nullptr, 0);
  manager_->SubmitToWorker(&reapedBySubmit, &CountJob, nullptr, &count, -1, nullptr, 0);
  ASSERT_TRUE(threadtest::WaitFor([&] { return count.load() == 2; }));
  // Idle means that the queue is empty but the thread is still waiting for work. Stopped, awaited
  // below, means that the thread has ended by itself and its object has yet to be cleared away.
  ASSERT_TRUE(threadtest::WaitFor([&] { return reapedByFrame->m_State.load() == JOBWORKER_IDLE; }));
  EXPECT_NE(reapedByFrame->m_pThread, nullptr);

  ASSERT_TRUE(threadtest::WaitFor(
      [&] {
        return reapedByFrame->m_State.load() == JOBWORKER_STOPPED && reapedBySubmit.m_State.load() == JOBWORKER_STOPPED;
      },
      std::chrono::seconds(30)));
  const auto idleFor = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(idleFor, 10000);
  EXPECT_LT(idleFor, 25000);

  EXPECT_TRUE(threadtest::WaitFor([&] { return wait.result.load() != -2; }));
  EXPECT_EQ(wait.result.load(), 1) << "nobody woke it";
  EXPECT_GE(wait.elapsedMs.load(), 10000);
  EXPECT_LT(wait.elapsedMs.load(), 15000);
  sleeper->WaitForEnd();
  sleeper->Destroy();

  // The frame's reap takes worker (frame number % worker count).
  g_FrameCount = 0;
  // Frame number 0 gives worker 0 for any worker count. No main-thread job is queued, so the reap
  // is what this call is made for.
  manager_->RunJobsOnMainThread(0);
  EXPECT_EQ(reapedByFrame->m_State.load(), JOBWORKER_NOT_STARTED);
  EXPECT_EQ(reapedByFrame->m_pThread, nullptr);

  manager_->SubmitToWorker(reapedByFrame, &CountJob, nullptr, &count, -1, nullptr, 0);
  manager_->SubmitToWorker(&reapedBySubmit, &CountJob, nullptr, &count, -1, nullptr, 0);
  // Two jobs ran before the idle stop, so 4 means that both workers, each reaped in a different
  // way, took one more.
  EXPECT_TRUE(threadtest::WaitFor([&] { return count.load() == 4; })) << "new threads took the jobs";
  EXPECT_NE(reapedBySubmit.m_pThread, nullptr);
  EXPECT_FALSE(capture.Contains("being restarted incorrectly")) << capture.Text();
}

}  // namespace
