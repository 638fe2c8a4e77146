/*
 * Checks Mutex and LazyMutex with real threads: recursion, creation on first lock, mutual
 * exclusion, ownership queries, allocation and the exit when creation fails. Tests of the lazy
 * lock start from one that holds no Mutex yet, and read Get() to see when the pointer appears and
 * that it then stays the same. Since the locks are recursive, exclusion can only be shown from a
 * second thread, so the tests start helpers and join them before reading final results.
 */
#include "Platform/Mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"

namespace {

using namespace std::chrono_literals;

// True when another thread can take the lock right now.
template <class Lock>
bool FreeForOtherThreads(Lock& lock) {
  // The caller must have released every level of its own hold first, because join() waits until
  // the helper has got the lock.
  std::atomic<bool> got{false};
  std::thread other([&] {
    lock.Lock();
    got = true;
    lock.Unlock();
  });
  other.join();
  return got;
}

TEST(MutexTest, LazyLockIsRecursiveAndCreatedOnFirstLock) {
  static constinit LazyMutex lock;
  EXPECT_EQ(lock.Get(), nullptr);
  lock.Lock();
  Mutex* created = lock.Get();
  ASSERT_NE(created, nullptr);
  lock.Lock();
  EXPECT_EQ(lock.Get(), created);
  lock.Unlock();
  lock.Unlock();
  EXPECT_TRUE(FreeForOtherThreads(lock));
  EXPECT_EQ(lock.Get(), created) << "created once, kept";
}

TEST(MutexTest, UnlockingANeverTakenLazyLockDoesNothing) {
  static constinit LazyMutex lock;
  lock.Unlock();
  EXPECT_EQ(lock.Get(), nullptr);
}

TEST(MutexTest, SecondThreadProceedsOnlyAfterTheFirstLeaves) {
  Mutex* mutex = new Mutex();
  mutex->Lock();
  std::atomic<bool> entered{false};
  std::thread second([&] {
    mutex->Lock();
    entered = true;
    mutex->Unlock();
  });
  // Gives the second thread time to reach Lock(). A slow start cannot fail the check below, as
  // entered is then still false.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(entered.load());
  mutex->Unlock();
  second.join();
  EXPECT_TRUE(entered.load());
  delete mutex;
}

TEST(MutexTest, ContendingThreadsAreSerialised) {
  static constinit LazyMutex lock;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  long counter = 0;  // plain on purpose: only the lock protects it
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        MutexScope<LazyMutex> hold(lock);
        // fetch_add returns the count before the add, so a thread entering alone gets 0 and one
        // that finds another inside gets 1 or more.
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(MutexTest, RacingFirstLocksCreateOneMutex) {
  for (int round = 0; round < 20; ++round) {
    // Creation happens once per lock, so each round needs a new one to race on.
    auto* lock = new LazyMutex();
    std::atomic<bool> go{false};
    std::vector<Mutex*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        lock->Lock();
        // The vector already has its full size and each thread writes only its own slot. t is
        // captured by value because the loop goes on changing it.
        seen[static_cast<size_t>(t)] = lock->Get();
        lock->Unlock();
      });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    for (Mutex* m : seen) EXPECT_EQ(m, lock->Get());
    // The losers of the race gave their Mutex back (the leak check sees it).
    delete lock->Get();
    delete lock;
  }
}

TEST(MutexTest, OnlyTheHoldingThreadSeesItselfHoldingAtAnyDepth) {
  static constinit LazyMutex lock;
  EXPECT_FALSE(lock.HeldByThisThread()) << "never taken";
  lock.Lock();
  lock.Lock();
  EXPECT_TRUE(lock.HeldByThisThread());
  bool otherSees = true;
  // join() ends the thread before otherSees is read, so a plain bool is enough. It starts true so
  // that only a real false answer passes.
  std::thread([&] { otherSees = lock.HeldByThisThread(); }).join();
  EXPECT_FALSE(otherSees);
  lock.Unlock();
  EXPECT_TRUE(lock.HeldByThisThread()) << "still held once";
  lock.Unlock();
  EXPECT_FALSE(lock.HeldByThisThread());
  EXPECT_TRUE(FreeForOtherThreads(lock));
  EXPECT_FALSE(lock.HeldByThisThread()) << "another thread's hold came and went";
}

TEST(MutexTest, TheMutexIsOnePointerFromTheEngineAllocator) {
  // Comes before the allocation so that the Mutex gets a pool block whose size can be asked for.
  MemoryManager::EnablePools();
  static_assert(sizeof(Mutex) == 8);
  Mutex* mutex = new Mutex();
  EXPECT_EQ(MemoryManager::PoolBlockSize(mutex), 8u);
  EXPECT_TRUE(mutex->Init()) << "a second Init keeps the lock record";
  EXPECT_TRUE(mutex->Lock());
  mutex->Unlock();
  EXPECT_TRUE(FreeForOtherThreads(*mutex));
  delete mutex;
}

TEST(MutexDeathTest, ALazyLockThatCannotBeCreatedStopsTheProcess) {
  // A fresh process: the pools are off, so the Mutex needs a heap block.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches only stderr, so dup2 sends stdout there too. The allocation failure is
  // armed just before Lock(), so it hits the creation of the Mutex.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        static constinit LazyMutex lock;
        host::heap::FailNextAllocations(1);
        lock.Lock();
      },
      ::testing::ExitedWithCode(1), "out of memory while creating a lock");
}

}  // namespace
