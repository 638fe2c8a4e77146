// Process-wide state that is set up on first use and may first be used on
// any thread: the first uses racing each other must leave it whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Platform/Hash.h"
#include "support/ThreadTestSupport.h"

namespace {

// Runs body on several threads released together, so their first uses meet.
template <class F>
void RunTogether(int threads, F body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&go, &body, t] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      body(t);
    });
  go.store(true, std::memory_order_release);
  for (auto& th : pool) th.join();
}

TEST(LazyGlobals, CrcTableSetUpOnManyThreadsAtOnce) {
  std::atomic<int> wrong{0};
  RunTogether(8, [&wrong](int) {
    InitCrc32Table();
    if (!g_Crc32TableReady || Crc32String("abc") != 0xCADBBE3Du) wrong.fetch_add(1);
  });
  EXPECT_EQ(wrong.load(), 0);
}

// Consoles are written from any thread; with the debugger's capture on,
// the first message of each thread may be the one that makes the buffer.
TEST(LazyGlobals, DebugCaptureFilledFromManyThreadsKeepsEveryMessage) {
  test::ConsoleCapture quiet;  // keep the hook path busy as well
  DebugCapture_Free();
  g_DebugCaptureEnabled = true;
  constexpr int kThreads = 6;
  constexpr int kEach = 20;
  RunTogether(kThreads, [](int) {
    for (int i = 0; i < kEach; ++i) ReleaseConsole->Output("ab");
  });
  g_DebugCaptureEnabled = false;
  ASSERT_NE(g_DebugCaptureBuffer, nullptr);
  EXPECT_EQ(g_DebugCaptureLength, 2u * kThreads * kEach);
  EXPECT_EQ(strlen(g_DebugCaptureBuffer), 2u * kThreads * kEach);
  DebugCapture_Free();
}

}  // namespace
