#include "Host/Sync/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Host/Thread/Thread.h"

namespace {

template <class F>
bool OnOtherThread(F f) {
  bool result = false;
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST(SyncTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  host::CriticalSection section(0x80000400);
  EXPECT_EQ(section.SpinCount(), 1024u) << "flag bits are not spins";
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  EXPECT_FALSE(OnOtherThread([&] { return section.TryEnter(); }));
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
  host::MarkMainThread();
  EXPECT_TRUE(host::IsMainThread());
}

}  // namespace
