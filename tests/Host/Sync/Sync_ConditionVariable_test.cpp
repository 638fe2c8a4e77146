// Sleeping on a condition variable with a critical section: the sleep gives
// the section up once and holds it again when it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Host/Sync/Sync.h"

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
  sleeping.store(true);
  while (!woken) {
    if (!condition.SleepUntil(section, Clock::now() + std::chrono::seconds(10))) break;
  }
  EXPECT_TRUE(woken);
  section.Leave();
  waker.join();
}

}  // namespace
