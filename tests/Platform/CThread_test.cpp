// The thread record: start, what the thread function receives, the stop
// request, and sleeping on the wake block.
#include "Platform/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Host/Thread/Thread.h"
#include "support/ThreadTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 80.9 ms reads as 80. The steady clock does not jump when
// the system time is set.
int64_t MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Gives the section away to another thread: true when it could enter it.
bool OtherThreadCanEnter(CThread* thread) {
  bool entered = false;
  // The try runs on a thread of its own, and the join before the return makes its write to entered
  // visible here and keeps the captured references valid while it runs.
  std::thread([&] {
    entered = thread->m_pWakeBlock->section.TryEnter();
    if (entered) thread->m_pWakeBlock->section.Leave();
  }).join();
  return entered;
}

// Set to null before each case, so a pointer left by the previous case cannot pass for the new
// one.
std::atomic<void*> g_received{nullptr};

// 42 is a marker: the first test finds it again as the thread's exit code.
uint32_t RecordArgument(void* argument) {
  g_received.store(argument);
  return 42;
}

TEST(CThreadTest, FunctionReceivesTheRecordOrTheArgument) {
  struct Case {
    bool passSelf;
    bool expectRecord;
  };
  int argument = 0;
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    g_received.store(nullptr);
    auto* thread = new CThread();
    EXPECT_EQ(thread->m_PassSelf, 1) << "set by construction";
    // Has to be set before Start, because the new thread may call its function at once.
    thread->m_PassSelf = c.passSelf ? 1 : 0;
    ASSERT_TRUE(thread->Start(&RecordArgument, &argument));
    EXPECT_NE(thread->m_hThread, nullptr);
    // The function has returned after this, so g_received and the exit code are final when they
    // are read below.
    thread->WaitForEnd();
    EXPECT_EQ(g_received.load(), c.expectRecord ? static_cast<void*>(thread) : static_cast<void*>(&argument));
    EXPECT_EQ(host::ThreadExitCode(thread->m_hThread), 42u) << "the function's result is the exit code";
    EXPECT_EQ(thread->m_Running.load(), 0);
    // Comes last because the checks above still read the record and its thread handle.
    thread->Destroy();
  }
}

std::atomic<bool> g_release{false};

uint32_t BlockUntilReleased(void*) {
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST(CThreadTest, RunningLastsUntilTheFunctionReturns) {
  // The flag is shared by the whole file and stays true after a run, so it is cleared before the
  // thread can look at it.
  g_release.store(false);
  auto* thread = new CThread();
  EXPECT_EQ(thread->m_Running.load(), 0);
  ASSERT_TRUE(thread->Start(&BlockUntilReleased, nullptr));
  // This cannot race with the thread's end: the function stays parked until g_release is set on
  // the next line.
  EXPECT_EQ(thread->m_Running.load(), 1);
  g_release.store(true);
  EXPECT_TRUE(threadtest::WaitFor([&] { return thread->m_Running.load() == 0; }));
  thread->WaitForEnd();
  thread->Destroy();
}

TEST(CThreadTest, StartFailureKeepsTheSystemErrorAndLeavesRunningClear) {
  auto* thread = new CThread();
  // Makes the next thread start fail with code 11, which must turn up unchanged in m_LastError.
  host::FailNextThreadStart(11);
  EXPECT_FALSE(thread->Start(&RecordArgument, nullptr));
  EXPECT_EQ(thread->m_LastError, 11u);
  EXPECT_EQ(thread->m_Running.load(), 0);
  EXPECT_EQ(thread->m_hThread, nullptr);
  thread->WaitForEnd();  // nothing to wait for
  thread->Destroy();
}

TEST(CThreadTest, WaitWithoutAWakeBlockFails) {
  // The record is constructed but not started, and -1 is the answer that sets this apart from
  // woken (0) and timed out (1).
  CThread thread;
  EXPECT_EQ(thread.Wait(10), -1);
  thread.Wake();  // harmless
  thread.LockWake();
  thread.UnlockWake();
}

// The thread function of the wait tests: holds the wake lock `holds` times,
// waits, then reports and parks until released so the test can look at the
// lock while the thread still lives.
struct WaitProbe {
  int holds = 0;
  // Zero selects Wait() with its default time instead of Wait(timeoutMs).
  uint32_t timeoutMs = 0;
  // The tests expect -1, 0 or 1 from Wait, so -2 means that it has not returned yet.
  std::atomic<int32_t> result{-2};
  std::atomic<int64_t> elapsedMs{-1};
  std::atomic<bool> release{false};
};

// Needs m_PassSelf left at 1: the argument is cast to the record, and the probe is reached through
// m_Argument.
uint32_t WaitAndPark(void* record) {
  auto* self = static_cast<CThread*>(record);
  auto* probe = static_cast<WaitProbe*>(self->m_Argument);
  for (int i = 0; i < probe->holds; ++i) self->LockWake();
  const auto start = Clock::now();
  const int32_t result = probe->timeoutMs != 0 ? self->Wait(probe->timeoutMs) : self->Wait();
  // Stored before the result, because the tests poll the result and then read the elapsed time at
  // once.
  probe->elapsedMs.store(MillisSince(start));
  probe->result.store(result);
  while (!probe->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST(CThreadTest, WaitTimesOutWithOneAndReleasesEveryLevelOfTheLock) {
  for (int holds : {0, 1, 2, 3}) {
    WaitProbe probe;
    probe.holds = holds;
    probe.timeoutMs = 80;
    auto* thread = new CThread();
    ASSERT_TRUE(thread->Start(&WaitAndPark, &probe));
    ASSERT_TRUE(threadtest::WaitFor([&] { return probe.result.load() != -2; }));
    EXPECT_EQ(probe.result.load(), 1) << holds;
    EXPECT_GE(probe.elapsedMs.load(), 80) << holds;
    EXPECT_EQ(thread->m_pWakeBlock->lockDepth.load(), 0) << holds;
    EXPECT_EQ(thread->m_Waiting.load(), 0);
    EXPECT_TRUE(OtherThreadCanEnter(thread)) << "held " << holds << " times, released after the wait";
    // Must come before WaitForEnd, or the parked thread would not return and the test would hang.
    probe.release.store(true);
    thread->WaitForEnd();
    thread->Destroy();
  }
}

TEST(CThreadTest, WakeEndsAWaitOnADoublyHeldLockAtOnce) {
  WaitProbe probe;
  probe.holds = 2;
  // Far above the 5000 ms limit checked below, so a quick return can only come from the wake.
  probe.timeoutMs = 60000;
  auto* thread = new CThread();
  ASSERT_TRUE(thread->Start(&WaitAndPark, &probe));
  ASSERT_TRUE(threadtest::WaitFor([&] { return thread->m_Waiting.load() != 0; }));
  // While it sleeps the section is free: a waker gets in (the flag is set just
  // before the sleep gives the section up, so the first tries may still fail).
  EXPECT_TRUE(threadtest::WaitFor([&] { return OtherThreadCanEnter(thread); }));
  // The thread held the lock twice before it set the flag, so another thread getting in shows that
  // it is asleep and that this wake will not be lost.
  thread->Wake();
  ASSERT_TRUE(threadtest::WaitFor([&] { return probe.result.load() != -2; }));
  EXPECT_EQ(probe.result.load(), 0);
  EXPECT_LT(probe.elapsedMs.load(), 5000);
  EXPECT_TRUE(OtherThreadCanEnter(thread));
  probe.release.store(true);
  thread->WaitForEnd();
  thread->Destroy();
}

TEST(CThreadTest, RequestStopWakesASleeperAndIsSeenOnceItReturns) {
  // With holds and timeoutMs left at 0, the thread waits without taking the lock first and uses
  // the default time.
  WaitProbe probe;
  auto* thread = new CThread();  // the default ten-second wait
  ASSERT_TRUE(thread->Start(&WaitAndPark, &probe));
  ASSERT_TRUE(threadtest::WaitFor([&] { return thread->m_Waiting.load() != 0; }));
  EXPECT_FALSE(thread->IsStopRequested());
  thread->RequestStop();
  EXPECT_TRUE(thread->IsStopRequested());
  ASSERT_TRUE(threadtest::WaitFor([&] { return probe.result.load() != -2; }));
  EXPECT_EQ(probe.result.load(), 0) << "woken, not timed out";
  EXPECT_LT(probe.elapsedMs.load(), 5000);
  probe.release.store(true);
  thread->WaitForEnd();
  thread->Destroy();
}

std::atomic<bool> g_go{false};

// Hands Wait's result on as the exit code, so the test can read it after the thread has ended.
uint32_t WaitWhenToldTo(void* record) {
  auto* self = static_cast<CThread*>(record);
  while (!g_go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return static_cast<uint32_t>(self->Wait(100));
}

TEST(CThreadTest, AWakeSentWhileNobodyWaitsIsNotRemembered) {
  g_go.store(false);
  auto* thread = new CThread();
  ASSERT_TRUE(thread->Start(&WaitWhenToldTo, nullptr));
  // The thread still polls g_go here, so it cannot be inside Wait yet.
  thread->Wake();
  g_go.store(true);
  thread->WaitForEnd();
  EXPECT_EQ(host::ThreadExitCode(thread->m_hThread), 1u) << "the earlier wake does not end the later wait";
  thread->Destroy();
}

}  // namespace
