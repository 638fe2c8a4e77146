/*
 * Checks the critical section, the slim lock, the main thread mark and the condition variable.
 * Exclusion is tested from short-lived helper threads, because the thread that holds a recursive
 * section can enter it again and would prove nothing. Helpers only try a lock and never wait for
 * it: the caller joins them while it may still hold that lock, so a blocking enter would deadlock.
 */
#include "Host/Sync/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <chrono>

#include "Host/Thread/Thread.h"

namespace {

// The join comes before the result is read, so a plain bool is enough to carry it between the
// threads.
template <class F>
bool OnOtherThread(F f) {
  bool result = false;
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST(SyncTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  // The low bits 0x400 are the 1024 spins; the top bit is a flag and must not show up in the
  // count.
  host::CriticalSection section(0x80000400);
  EXPECT_EQ(section.SpinCount(), 1024u) << "flag bits are not spins";
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  EXPECT_FALSE(OnOtherThread([&] { return section.TryEnter(); }));
  // Enter and TryEnter made two holds, so this first Leave must still keep other threads out.
  section.Leave();
  EXPECT_FALSE(OnOtherThread([&] { return section.TryEnter(); })) << "still held once";
  section.Leave();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = section.TryEnter();
    if (got) section.Leave();
    return got;
  }));
}

TEST(SyncTest, SlimLockExcludesOtherThreads) {
  // With constinit the test compiles only if the lock can be initialised at compile time.
  static constinit host::SlimLock lock;
  {
    host::SlimLockGuard hold(lock);
    EXPECT_FALSE(OnOtherThread([&] { return lock.TryLock(); }));
  }
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = lock.TryLock();
    if (got) lock.Unlock();
    return got;
  }));
}

TEST(SyncTest, MainThreadMarker) {
  EXPECT_TRUE(host::IsMainThread()) << "the thread that ran static initialisation";
  EXPECT_FALSE(OnOtherThread([] { return host::IsMainThread(); }));
  // Moving the mark to another thread takes it from this one.
  EXPECT_TRUE(OnOtherThread([] {
    host::MarkMainThread();
    return host::IsMainThread();
  }));
  EXPECT_FALSE(host::IsMainThread());
  // The helper thread ended with the mark, so this thread takes it back; otherwise later tests in
  // this process would find no main thread.
  host::MarkMainThread();
  EXPECT_TRUE(host::IsMainThread());
}

}  // namespace

// Sleeping on a condition variable with a critical section: the sleep gives
// the section up once and holds it again when it returns.
namespace {

using Clock = std::chrono::steady_clock;

bool OtherThreadCanEnter(host::CriticalSection& section) {
  bool entered = false;
  std::thread([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  }).join();
  return entered;
}

TEST(ConditionVariableTest, TimedOutSleepReturnsFalseHoldingTheSectionAgain) {
  host::CriticalSection section;
  host::ConditionVariable condition;
  section.Enter();
  const auto start = Clock::now();
  EXPECT_FALSE(condition.SleepUntil(section, start + std::chrono::milliseconds(40)));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_FALSE(OtherThreadCanEnter(section)) << "entered again on return";
  section.Leave();
  EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(ConditionVariableTest, AWakerGetsTheSectionWhileTheSleeperSleeps) {
  host::CriticalSection section;
  host::ConditionVariable condition;
  std::atomic<bool> sleeping{false};
  // A plain bool, since it is read and written only while the section is held.
  bool woken = false;
  section.Enter();
  std::thread waker([&] {
    while (!sleeping.load()) std::this_thread::yield();
    // Only possible once the sleep has released the section.
    section.Enter();
    woken = true;
    condition.WakeOne();
    section.Leave();
  });
  // The section is still held here, so the waker can pass its spin but then blocks in Enter until
  // the sleep gives the section up. The wake therefore cannot come before the sleep and get lost.
  sleeping.store(true);
  // The flag decides, not the return of the sleep, so an early return just sleeps again; a timeout
  // of ten seconds ends the loop.
  while (!woken) {
    if (!condition.SleepUntil(section, Clock::now() + std::chrono::seconds(10))) break;
  }
  EXPECT_TRUE(woken);
  // Must come before the join: after a timeout the waker may still be waiting for the section.
  section.Leave();
  waker.join();
}

}  // namespace
