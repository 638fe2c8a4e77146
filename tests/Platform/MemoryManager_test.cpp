/*
 * Exercises an allocator that serves small sizes and 16384 bytes from pools and other sizes from
 * the heap, where a header stands before each block. The tests read header words, pool counters
 * and heap counters directly, then check that freeing and resizing find the right origin of a
 * block from its address alone. Pools and counters belong to the whole process and slabs stay once
 * added, so results are compared as differences between two readings. Failures are forced by
 * making the next heap allocations fail, and cases that end the process or need disabled pools run
 * in a child process.
 */
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Host/Heap/Heap.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryStats.h"
#include "support/ExitTrap.h"
#include "support/FoundationReports.h"

namespace {

// Copies the bytes instead of casting the pointer, so any offset may be read whatever its
// alignment. The tests use negative offsets, which reach the header words before a block.
uint32_t Word32(const void* p, int offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

// An empty range counts as a match. The 8-byte pool relies on this, since nothing follows the link
// word in its blocks.
bool AllBytes(const void* p, size_t n, uint8_t value) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != value) return false;
  return true;
}

class MemoryManagerTest : public ::testing::Test {
 protected:
  // Runs before each test of this fixture, so enabling pools that are already enabled must leave
  // them and their blocks intact.
  void SetUp() override { MemoryManager::EnablePools(); }
};

// Runs body in a newly started copy of the test program, where static
// initialisation has happened but nothing has enabled the pools yet. The
// child's stdout goes to stderr so the expected text can be matched.
#define EXPECT_IN_FRESH_PROCESS(body)               \
  do {                                              \
    GTEST_FLAG_SET(death_test_style, "threadsafe"); \
    EXPECT_EXIT(                                    \
        {                                           \
          dup2(2, 1);                               \
          body;                                     \
          std::fflush(nullptr);                     \
          std::_Exit(0);                            \
        },                                          \
        ::testing::ExitedWithCode(0), "");          \
  } while (0)

// A failed expectation inside the child would not reach the parent's results. The check therefore
// prints to stderr and exits with 1, which the parent sees as the wrong exit code.
#define CHILD_CHECK(cond)                                                           \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::_Exit(1);                                                                \
    }                                                                               \
  } while (0)

// Sizes up to 512 go to the next power of two, with 8 as the smallest block: 17 bytes take 32, and
// 257 take 512. Above that, exactly 16384 has a pool; 16383 does not round up to it and goes to
// the heap, as does 16385.
TEST_F(MemoryManagerTest, SizesChooseTheirPoolOrTheHeap) {
  struct Case {
    uint64_t size;
    uint32_t block;  // 0: heap block
  };
  const Case cases[] = {{0, 8},    {1, 8},     {8, 8},         {9, 16},    {16, 16},   {17, 32},
                        {33, 64},  {100, 128}, {256, 256},     {257, 512}, {512, 512}, {513, 0},
                        {1000, 0}, {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager::PoolBlockSize(p), c.block);
    EXPECT_EQ(MemoryManager::IsHeapBlock(p), c.block == 0);
    if (c.block != 0) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.block, 0u) << "pool blocks are aligned to their size";
      ASSERT_NE(MemoryManager::FindBucket(p), nullptr);
      EXPECT_EQ(MemoryManager::FindBucket(p)->BlockSize(), c.block);
    } else {
      // Both lookups must agree: an address that lies in no slab has no bucket and is therefore
      // treated as a heap block.
      EXPECT_EQ(MemoryManager::FindBucket(p), nullptr);
      EXPECT_EQ(Word32(p, -20), 0xDEADC0DEu);
      EXPECT_EQ(Word32(p, -16), 0xBAADB00Bu);
      // The header keeps the size that was asked for, not a rounded one, which is why a later
      // resize can tell exactly how many bytes to carry over.
      EXPECT_EQ(Word32(p, -24), static_cast<uint32_t>(c.size));
      // In a block moved for alignment, the word at this offset holds a mark. An ordinary heap
      // header keeps 0 here so that the two kinds can be told apart.
      EXPECT_EQ(Word32(p, -8), 0u) << "never reads as the aligned-block mark";
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    MemoryManager::Free(p);
  }
}

TEST_F(MemoryManagerTest, HeapBlocksAreCountedUntilFreed) {
  const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
  void* a = MemoryManager::Alloc(513, __FILE__, __LINE__, false);
  void* b = MemoryManager::Alloc(70000, __FILE__, __LINE__, true);
  const MemoryManager::HeapCounters during = MemoryManager::GetHeapCounters();
  // 513 + 70000 = 70513: the counters add up requested bytes and leave the headers out.
  EXPECT_EQ(during.bytesInUse - before.bytesInUse, 70513u);
  EXPECT_EQ(during.bytesTotal - before.bytesTotal, 70513u);
  // The 32-bit total may wrap round. Subtracting in 32 bits still gives the right difference
  // across one wrap.
  EXPECT_EQ(static_cast<uint32_t>(during.bytesTotal32 - before.bytesTotal32), 70513u);
  EXPECT_EQ(during.blockCount - before.blockCount, 2u);
  EXPECT_GE(during.peakBytes, during.bytesInUse);
  EXPECT_TRUE(AllBytes(b, 70000, 0));
  MemoryManager::Free(a);
  MemoryManager::Free(b);
  const MemoryManager::HeapCounters after = MemoryManager::GetHeapCounters();
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
  EXPECT_EQ(after.blockCount, before.blockCount);
  EXPECT_EQ(after.peakBytes, during.peakBytes) << "the peak stays";
}

// Sizes this close to the limit would wrap to a tiny number once room for a header is added;
// UINT64_MAX - 31 plus 32 is 0. They have to be turned down before the sum is used, or the caller
// would get a block far too small.
TEST_F(MemoryManagerTest, HugeSizesFailWithoutTouchingTheHeap) {
  EXPECT_EQ(MemoryManager::Alloc(UINT64_MAX, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::Alloc(UINT64_MAX - 31, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::AlignedAlloc(UINT64_MAX - 8, 64, __FILE__, __LINE__), nullptr);
}

// Takes every free block of the pool that serves `size`, so that the next
// request has to add a slab, then checks that slab.
template <class Pool>
void CheckFreshSlab(uint64_t size) {
  SCOPED_TRACE(size);
  // Allocated just to learn which pool serves this size, because FindBucket works from an address.
  void* probe = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
  ASSERT_NE(probe, nullptr);
  auto* pool = static_cast<Pool*>(MemoryManager::FindBucket(probe));
  ASSERT_NE(pool, nullptr);
  // Confirms the cast above: it is right only if the size passed in really belongs to the pool
  // type named as template argument.
  ASSERT_EQ(pool->BlockSize(), Pool{}.BlockSize());
  std::vector<void*> taken;
  // Reserved before draining, because operator new draws on this same allocator. A vector growing
  // in the loop could take blocks from the pool under test.
  taken.reserve(Pool::kBlocksPerSlab + 1);
  taken.push_back(probe);
  while (pool->FreeCount() > 0) taken.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, false));

  // Read while the free list is empty, so the next request must add a slab and the changes below
  // can be given as exact numbers.
  const uint32_t slabs = pool->SlabCount();
  const uint32_t used = pool->UsedCount();
  const int64_t freeBytes = MemoryManager::PoolFreeBytes();
  auto* first = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  auto* second = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  EXPECT_EQ(pool->SlabCount(), slabs + 1);
  EXPECT_EQ(pool->FreeCount(), Pool::kBlocksPerSlab - 2);
  EXPECT_EQ(pool->UsedCount(), used + 2);
  // Two blocks of the new slab are in use and the rest is free: for the 16384-byte pool that is 13
  // * 16384 = 212992 more free bytes.
  EXPECT_EQ(MemoryManager::PoolFreeBytes() - freeBytes, int64_t{Pool::kBlocksPerSlab - 2} * pool->BlockSize());
  // The free list of a new slab runs from its highest block downwards.
  EXPECT_EQ(first - second, static_cast<ptrdiff_t>(pool->BlockSize()));
  // A new slab is filled with 0x78; an uncleared block keeps that past its link word.
  EXPECT_TRUE(AllBytes(second + 8, pool->BlockSize() - 8, 0x78));
  EXPECT_EQ(MemoryManager::FindBucket(first), pool);
  // The last byte of a block must lead to its pool as well, so the lookup goes by address range
  // and not by block starts.
  EXPECT_EQ(MemoryManager::FindBucket(first + pool->BlockSize() - 1), pool);
  taken.push_back(first);
  taken.push_back(second);
  for (void* p : taken) MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, FirstRequestAfterAnEmptyFreeListAddsOneSlab) {
  CheckFreshSlab<CBucket8>(8);
  // 40 bytes are rounded up to 64, so this also checks a request smaller than its block.
  CheckFreshSlab<CBucket64>(40);
  CheckFreshSlab<CBucket512>(512);
  CheckFreshSlab<CBucket16K>(16384);
}

// The request is larger than the blocks need. The figures fit (blocks + 1) * size + size + 16:
// 16384 * 8 + 8 + 16 = 131096 for the smallest pool and 16 * 16384 + 16384 + 16 = 278544 for the
// largest.
TEST_F(MemoryManagerTest, SlabConstantsMatchTheirPools) {
  EXPECT_EQ(CBucket8::kBlocksPerSlab, 16383u);
  EXPECT_EQ(CBucket8::kSlabRequestBytes, 131096u);
  EXPECT_EQ(CBucket64::kBlocksPerSlab, 8191u);
  EXPECT_EQ(CBucket256::kSlabRequestBytes, 1048848u);
  EXPECT_EQ(CBucket512::kSlabRequestBytes, 2097680u);
  EXPECT_EQ(CBucket16K::kBlocksPerSlab, 15u);
  EXPECT_EQ(CBucket16K::kSlabRequestBytes, 278544u);
}

// The free list works as a stack. Freed in the order a, c, b, the blocks come back as b, c, a.
// Another allocation from the same pool in between would disturb this, so nothing else is
// requested meanwhile.
TEST_F(MemoryManagerTest, FreedPoolBlocksComeBackLastInFirstOut) {
  for (uint64_t size : {8u, 48u, 512u, 16384u}) {
    SCOPED_TRACE(size);
    void* a = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    void* b = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    void* c = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    MemoryManager::Free(a);
    MemoryManager::Free(c);
    MemoryManager::Free(b);
    EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, false), b);
    EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, false), c);
    EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, false), a);
    MemoryManager::Free(a);
    MemoryManager::Free(b);
    MemoryManager::Free(c);
  }
}

TEST_F(MemoryManagerTest, ClearZeroesTheWholePoolBlock) {
  auto* dirty = static_cast<uint8_t*>(MemoryManager::Alloc(100, __FILE__, __LINE__, false));
  // Writing 128 bytes is within bounds although 100 were asked for, because the block comes from
  // the 128-byte pool.
  std::memset(dirty, 0xAB, 128);
  MemoryManager::Free(dirty);
  auto* again = static_cast<uint8_t*>(MemoryManager::Alloc(100, __FILE__, __LINE__, true));
  // Must be the very block that was dirtied; with any other one, the zero check below would prove
  // nothing.
  ASSERT_EQ(again, dirty);
  EXPECT_TRUE(AllBytes(again, 128, 0)) << "all 128 bytes of the block, not only the 100 asked for";
  MemoryManager::Free(again);
}

TEST(MemoryManagerStartup, BlocksFromBeforeEnablePoolsAreFreedThroughTheHeap) {
  // The child asks for 16 bytes before and after pools exist. The first block comes from the heap,
  // the second from a pool whose new slab itself counts as one heap block. Freeing the early block
  // must lower the heap count by 1 and the bytes by 16, so Free goes by where the block lies, not
  // by its size.
  EXPECT_IN_FRESH_PROCESS({
    void* early = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
    CHILD_CHECK(MemoryManager::IsHeapBlock(early));
    const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
    MemoryManager::EnablePools();
    void* late = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
    CHILD_CHECK(MemoryManager::PoolBlockSize(late) == 16);
    CHILD_CHECK(MemoryManager::FindBucket(early) == nullptr);
    const MemoryManager::HeapCounters withSlab = MemoryManager::GetHeapCounters();
    CHILD_CHECK(withSlab.blockCount == before.blockCount + 1);  // the 16-byte pool's slab
    MemoryManager::Free(early);
    const MemoryManager::HeapCounters after = MemoryManager::GetHeapCounters();
    CHILD_CHECK(after.blockCount == withSlab.blockCount - 1);
    CHILD_CHECK(after.bytesInUse == withSlab.bytesInUse - 16);
    MemoryManager::Free(late);
  });
}

// Zero bytes have two meanings here. Alloc hands out a real block of 8 that must be freed, while
// the checked functions return null without reporting an error, so null from them is not by itself
// a sign of failure.
TEST_F(MemoryManagerTest, ZeroBytes) {
  void* p = MemoryManager::Alloc(0, __FILE__, __LINE__, false);
  EXPECT_EQ(MemoryManager::PoolBlockSize(p), 8u);
  MemoryManager::Free(p);
  test::FoundationReports reports;
  testing::internal::CaptureStdout();
  EXPECT_EQ(MemoryManager::CheckedAlloc(0, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::Malloc(0), nullptr);
  EXPECT_EQ(MemoryManager::Calloc(0, 100), nullptr);
  EXPECT_EQ(MemoryManager::Calloc(100, 0), nullptr);
  EXPECT_EQ(MemoryManager::Realloc(nullptr, 0, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no report";
  EXPECT_TRUE(reports.RuntimeErrors().empty());
  // new never answers null, not even for 0 bytes.
  char* a = new char[0];
  char* b = new char[0];
  EXPECT_NE(a, nullptr);
  // Both arrays are alive at the same time, so the language requires two different addresses even
  // though neither has an element.
  EXPECT_NE(a, b);
  delete[] a;
  delete[] b;
}

TEST_F(MemoryManagerTest, OutOfMemoryPrintsTheStatisticsAndRaisesTheError) {
  testing::internal::CaptureStdout();
  bool raised = false;
  void* p;
  {
    test::FoundationReports reports;
    // Makes the next heap allocation fail. The size of 100000 is far above the pools, so the
    // request is certain to reach the heap.
    host::heap::FailNextAllocations(1);
    p = MemoryManager::CheckedAlloc(100000, __FILE__, __LINE__, false);
    // Must be read inside the block, because the collected reports go away with the object that
    // holds them.
    raised = !reports.RuntimeErrors().empty();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(raised);
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(Total memory used = (\d+) \(0x[0-9a-f]{8,}\) bytes \d+\.\d\dMB\n)")))
      << out;
  EXPECT_NE(out.find("Peak memory used = "), std::string::npos) << out;
}

TEST_F(MemoryManagerTest, OutOfMemoryMessageNamesTheRequestedSize) {
  // Shown (not suppressed) the report reaches the release console.
  testing::internal::CaptureStdout();
  host::heap::FailNextAllocations(1);
  void* p = nullptr;
  // Raising the error may leave the call by an exception. It is swallowed here, and p then keeps
  // the null it was given beforehand.
  try {
    p = MemoryManager::CheckedAlloc(123457, __FILE__, __LINE__, false);
  } catch (...) {}
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(out.find("Memory allocation failed: Attempting to allocate 123457 bytes\n"), std::string::npos) << out;
}

// Has to stay longer than 512 bytes. A shorter text would be copied into a pool block, and the
// forced heap failure in the next test might not touch it.
const char kLongText[] =
    "a text long enough that its copy needs a heap block rather than a pool block: "
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";

TEST_F(MemoryManagerTest, EveryCheckedEntryPointReportsFailure) {
  char* old = static_cast<char*>(MemoryManager::Alloc(600, __FILE__, __LINE__, false));
  std::memset(old, 'k', 600);
  struct Case {
    const char* name;
    // Common signature for all the calls; only the plain resize uses the block it is given, the
    // others ignore it.
    void* (*call)(void* old);
  };
  // The sizes here, 5000 bytes and the long text, belong to no pool, so the forced failure hits
  // them directly. The last case fails by arithmetic: 2^33 * 2^33 is 2^66, which becomes 0 in 64
  // bits and must not pass for a request of zero bytes.
  const Case cases[] = {
      {"CheckedAlloc", [](void*) { return MemoryManager::CheckedAlloc(5000, __FILE__, __LINE__, true); }},
      {"Malloc", [](void*) { return MemoryManager::Malloc(5000); }},
      {"Calloc", [](void*) { return MemoryManager::Calloc(50, 100); }},
      {"StrDup", [](void*) { return static_cast<void*>(MemoryManager::StrDup(kLongText)); }},
      {"Realloc of null", [](void*) { return MemoryManager::Realloc(nullptr, 5000, __FILE__, __LINE__, false); }},
      {"Realloc", [](void* o) { return MemoryManager::Realloc(o, 5000, __FILE__, __LINE__, false); }},
      {"Calloc overflowing", [](void*) { return MemoryManager::Calloc(uint64_t{1} << 33, uint64_t{1} << 33); }},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FoundationReports reports;
    host::heap::FailNextAllocations(1);
    EXPECT_EQ(c.call(old), nullptr);
    EXPECT_FALSE(reports.RuntimeErrors().empty());
    // Takes back a forced failure that was not used up. The overflowing case need not get as far
    // as the heap, and a leftover would strike the next allocation made by anyone.
    host::heap::FailNextAllocations(0);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(AllBytes(old, 600, 'k')) << "a failed resize leaves the block as it was";
  EXPECT_TRUE(MemoryManager::IsHeapBlock(old));
  // After a failed resize the old block still belongs to the caller, who has to free it.
  MemoryManager::Free(old);
}

// A pool out of blocks needs the heap for its next slab. If that fails, the request gives null and
// the error is raised even through plain Alloc, the pool's counts stay as they were, and a later
// request can add the slab after all.
TEST_F(MemoryManagerTest, APoolThatCannotAddASlabFailsAndRecovers) {
  std::vector<void*> taken;
  taken.push_back(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
  auto* pool = static_cast<CBucket16K*>(MemoryManager::FindBucket(taken[0]));
  ASSERT_NE(pool, nullptr);
  while (pool->FreeCount() > 0) taken.push_back(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
  const uint32_t slabs = pool->SlabCount();
  testing::internal::CaptureStdout();
  {
    test::FoundationReports reports;
    host::heap::FailNextAllocations(1);
    EXPECT_EQ(MemoryManager::Alloc(16384, __FILE__, __LINE__, false), nullptr);
    EXPECT_FALSE(reports.RuntimeErrors().empty());
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pool->SlabCount(), slabs);
  EXPECT_EQ(pool->FreeCount(), 0u);
  void* next = MemoryManager::Alloc(16384, __FILE__, __LINE__, false);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(pool->SlabCount(), slabs + 1);
  taken.push_back(next);
  for (void* p : taken) MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, Resizing) {
  // Own size: the same pointer.
  void* pool = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
  // Asking for 64 matches the block size of the pool, so nothing is copied or moved.
  EXPECT_EQ(MemoryManager::Realloc(pool, 64, __FILE__, __LINE__, false), pool);
  void* heap = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
  EXPECT_EQ(MemoryManager::Realloc(heap, 1000, __FILE__, __LINE__, false), heap);

  // A pool block moves for any other size, also one that would still fit.
  for (int i = 0; i < 64; ++i) static_cast<char*>(pool)[i] = static_cast<char>(i);
  auto* smaller = static_cast<char*>(MemoryManager::Realloc(pool, 60, __FILE__, __LINE__, false));
  // 60 bytes would also take a 64-byte block, but the new one is taken while the old one is still
  // in use, so the addresses must differ. Callers cannot count on a shrunk block staying in place.
  EXPECT_NE(static_cast<void*>(smaller), pool);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(smaller[i], static_cast<char>(i));

  // Pool to heap keeps the content.
  auto* grown = static_cast<char*>(MemoryManager::Realloc(smaller, 5000, __FILE__, __LINE__, false));
  EXPECT_TRUE(MemoryManager::IsHeapBlock(grown));
  for (int i = 0; i < 60; ++i) EXPECT_EQ(grown[i], static_cast<char>(i));

  // Growing with clear zeroes the new part only.
  auto* ten = static_cast<char*>(MemoryManager::Alloc(1010, __FILE__, __LINE__, false));
  std::memset(ten, 'a', 1010);
  auto* twenty = static_cast<char*>(MemoryManager::Realloc(ten, 2020, __FILE__, __LINE__, true));
  // The header of a heap block knows its exact size, so precisely 1010 bytes carry over and
  // clearing starts at byte 1010.
  EXPECT_TRUE(AllBytes(twenty, 1010, 'a'));
  EXPECT_TRUE(AllBytes(twenty + 1010, 1010, 0));
  // A pool block's old size is its block size: all 16 bytes carry over.
  void* ptr = MemoryManager::Alloc(10, __FILE__, __LINE__, false);
  std::memset(ptr, 'b', 16);
  // Replaces the caller's pointer in place. The block of 10 requested bytes is treated as 16 bytes
  // long; 20 bytes are asked for, so bytes 16 to 19 are the ones to be zeroed.
  MemoryManager::ReallocPtr(ptr, 20, __FILE__, __LINE__);
  EXPECT_TRUE(AllBytes(ptr, 16, 'b'));
  EXPECT_TRUE(AllBytes(static_cast<char*>(ptr) + 16, 4, 0));

  // To 0: freed, null.
  const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
  EXPECT_EQ(MemoryManager::Realloc(heap, 0, __FILE__, __LINE__, false), nullptr);
  // Exactly one heap block fewer shows that resizing to 0 freed the old block and took no new one.
  EXPECT_EQ(MemoryManager::GetHeapCounters().blockCount, before.blockCount - 1);

  // From null: a new block.
  void* fresh = MemoryManager::Realloc(nullptr, 700, __FILE__, __LINE__, true);
  EXPECT_TRUE(MemoryManager::IsHeapBlock(fresh));
  EXPECT_TRUE(AllBytes(fresh, 700, 0));

  MemoryManager::Free(grown);
  MemoryManager::Free(twenty);
  MemoryManager::Free(ptr);
  MemoryManager::Free(fresh);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
  // Run twice below: the first pass may add slabs, which would spoil a comparison of heap counts,
  // and the second should then find enough free pool blocks to leave the counts unchanged.
  auto roundOfAll = [] {
    for (int alignment : {8, 16, 32, 64, 256, 4096}) {
      for (uint64_t size : {1u, 100u, 600u, 20000u}) {
        SCOPED_TRACE(testing::Message() << alignment << " " << size);
        auto* p = static_cast<uint8_t*>(MemoryManager::AlignedAlloc(size, alignment, __FILE__, __LINE__));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        std::memset(p, 'z', size);
        if (MemoryManager::PoolBlockSize(p) == 0) {
          EXPECT_TRUE(MemoryManager::IsHeapBlock(p));
          // A block moved forward for alignment has a mark 8 bytes before it and, in the last 4
          // bytes, a word with its top bit set. If the heap address was aligned already, nothing
          // was moved and the ordinary header stands directly before the block.
          const bool moved = Word32(p, -8) == 0x1234ABCDu && (Word32(p, -4) & 0x80000000u) != 0;
          EXPECT_TRUE(moved || Word32(p, -20) == 0xDEADC0DEu);
        } else {
          EXPECT_FALSE(MemoryManager::IsHeapBlock(p));
        }
        // Resizing keeps the content.
        auto* q = static_cast<uint8_t*>(MemoryManager::Realloc(p, size + 1, __FILE__, __LINE__, true));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(AllBytes(q, size, 'z'));
        MemoryManager::Free(q);
        // Frees a block straight after taking it, without a resize in between, so that Free has to
        // find the start of an aligned block by itself.
        MemoryManager::Free(MemoryManager::AlignedAlloc(size, alignment, __FILE__, __LINE__));
      }
    }
  };
  roundOfAll();  // may add pool slabs, which stay
  const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
  roundOfAll();
  const MemoryManager::HeapCounters after = MemoryManager::GetHeapCounters();
  EXPECT_EQ(after.blockCount, before.blockCount) << "every aligned block found its header when freed";
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
  // An alignment must be a positive power of two. Others are turned down with null and not rounded
  // up: 24 does not become 32.
  for (int bad : {0, -8, 3, 24}) EXPECT_EQ(MemoryManager::AlignedAlloc(10, bad, __FILE__, __LINE__), nullptr) << bad;
}

// One block goes through a chain of sizes that crosses between pools and heap in both directions.
// Its alignment has to survive each move, even at 4 bytes, where a pool chosen by size alone would
// give an alignment of just 8.
TEST_F(MemoryManagerTest, ReallocKeepsTheAlignmentOfAnAlignedBlock) {
  for (int alignment : {16, 32, 64, 256, 4096}) {
    for (uint64_t size : {1u, 100u, 600u, 20000u}) {
      auto* p = static_cast<uint8_t*>(MemoryManager::AlignedAlloc(size, alignment, __FILE__, __LINE__));
      ASSERT_NE(p, nullptr);
      std::memset(p, 'q', size);
      // Number of bytes known to hold the pattern. Going from 600 to 4 keeps 4 of them, and the
      // next step to 12 may rely on those 4 plus the ones refilled since.
      uint64_t held = size;
      // Shrinking into pool sizes, growing onto the heap, and again from there.
      for (uint64_t next : {uint64_t(4), uint64_t(12), uint64_t(300), uint64_t(16384), uint64_t(50000), uint64_t(8)}) {
        SCOPED_TRACE(testing::Message() << alignment << " " << size << " -> " << next);
        auto* q = static_cast<uint8_t*>(MemoryManager::Realloc(p, next, __FILE__, __LINE__, true));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignment, 0u);
        EXPECT_TRUE(AllBytes(q, std::min(held, next), 'q'));
        std::memset(q, 'q', next);
        p = q;
        held = next;
      }
      MemoryManager::Free(p);
    }
  }
}

// The padding before an aligned block's address is heap memory that may
// still hold the two marks of a header that stood there before: the block is
// still read as the aligned block it is.
TEST_F(MemoryManagerTest, ReallocReadsAnAlignedBlockWhateverItsPaddingHolds) {
  const uint32_t staleMarks[2] = {0xDEADC0DEu, 0xBAADB00Bu};  // a heap header's, at its user address - 20
  int tried = 0;
  std::vector<void*> kept;  // blocks without room, held so the next one lies elsewhere
  // Where the heap places a block decides whether there is room for the stale marks, so up to 64
  // placements are tried until 8 of them were usable.
  for (int i = 0; i < 64 && tried < 8; ++i) {
    auto* p = static_cast<uint8_t*>(MemoryManager::AlignedAlloc(100 + 8 * i, 4096, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    uint32_t offset = 0;
    // The word just before the block: the top bit says that the block was moved, and the lower 31
    // bits say by how many bytes.
    std::memcpy(&offset, p - 4, 4);
    // Only a block placed far enough into its heap block has room for them.
    if ((offset & 0x80000000u) == 0 || (offset & 0x7FFFFFFFu) < 40) {
      kept.push_back(p);
      continue;
    }
    ++tried;
    // Writes 8 bytes from 20 before the block up to 12 before it. The real mark at 8 before and
    // the distance at 4 before stay untouched. With a move of at least 40 bytes, these bytes are
    // padding and not the heap block's own header.
    std::memcpy(p - 20, staleMarks, sizeof staleMarks);
    std::memset(p, 'q', 100);
    auto* q = static_cast<uint8_t*>(MemoryManager::Realloc(p, 16384, __FILE__, __LINE__, true));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 4096, 0u);
    EXPECT_TRUE(AllBytes(q, 100, 'q'));
    MemoryManager::Free(q);
  }
  for (void* p : kept) MemoryManager::Free(p);
  // Without this, the test would pass having checked nothing if no placement had room.
  EXPECT_GT(tried, 0);
}

TEST_F(MemoryManagerTest, ReallocOfAForeignBlockStops) {
  // Zeroed memory around the pointer: no marks of any kind.
  alignas(16) uint8_t buffer[128] = {};
  testing::internal::CaptureStdout();
  // Turns the exit into an exception carrying the exit code, so the test process lives on and can
  // look at the output.
  test::ExitTrap trap;
  int code = -1;
  try {
    // Points into the middle of the buffer, so that reading header words before the address stays
    // inside it and finds zeros.
    MemoryManager::Realloc(buffer + 64, 10, __FILE__, __LINE__, false);
  } catch (const test::ExitCalled& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Why are we reallocing a block that we didn't alloc?!\n"), std::string::npos) << out;
}

TEST(MemoryManagerDeathTest, ReallocOfAForeignBlockEndsTheProcess) {
  // The threadsafe style starts the test program anew for the child instead of going on in a copy
  // of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  alignas(16) static uint8_t buffer[128] = {};
  EXPECT_EXIT(
      {
        dup2(2, 1);
        MemoryManager::Realloc(buffer + 64, 10, __FILE__, __LINE__, false);
      },
      ::testing::ExitedWithCode(1), "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST_F(MemoryManagerTest, ValidateWalksEveryFreeList) {
  void* keep[3] = {MemoryManager::Alloc(8, __FILE__, __LINE__, false),
                   MemoryManager::Alloc(200, __FILE__, __LINE__, false),
                   MemoryManager::Alloc(16384, __FILE__, __LINE__, false)};
  // Freeing these leaves at least one free block in the 8, 256 and 16384 byte pools, so the walk
  // below cannot pass over empty lists there.
  for (void* p : keep) MemoryManager::Free(p);
  // A running total that earlier walks have already raised, hence the difference taken below.
  const uint64_t walked = MemoryManager::ValidatedFreeBlocks();
  const int64_t freeBytes = MemoryManager::PoolFreeBytes();
  MemoryManager::ValidatePools();
  EXPECT_FALSE(MemoryManager::CorruptionFound());
  // At least one free block in each of the three pools touched above; the
  // free bytes tell how many blocks there are at most.
  EXPECT_GE(MemoryManager::ValidatedFreeBlocks() - walked, 3u);
  // No block is smaller than 8 bytes, so dividing the free bytes by 8 gives the largest number of
  // blocks a walk could meet. A walk that went in circles would exceed it.
  EXPECT_LE(MemoryManager::ValidatedFreeBlocks() - walked, static_cast<uint64_t>(freeBytes / 8));
}

TEST(MemoryManagerDeathTest, AFreeBlockOutsideEverySlabIsCorruption) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Aligned like a true 64-byte block, so its alignment does not give it away; what is wrong with
  // it is that it lies in no slab.
  alignas(64) static uint8_t outside[64];
  // The block just freed is at the head of its pool's list, and its first 8 bytes are the link to
  // the next one. Overwriting them leads the walk outside the pool, which has to end the process.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        MemoryManager::EnablePools();
        void* block = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
        MemoryManager::Free(block);
        void* bogus = outside;
        std::memcpy(block, &bogus, sizeof bogus);  // the free list now leaves the pool
        MemoryManager::ValidatePools();
      },
      ::testing::ExitedWithCode(1), "Heap corruption");
}

// The context pointer is the test's vector. The name is copied into a string, so it need not
// outlive the call.
void CollectStat(void* context, const char* name, int64_t value) {
  static_cast<std::vector<std::pair<std::string, int64_t>>*>(context)->emplace_back(name, value);
}

TEST_F(MemoryManagerTest, DumpMemoryReportsUsedFreeAndPeak) {
  void* held = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
  // Besides leaving a free block, this makes sure that the 16-byte pool has a slab, so the free
  // figure is not 0.
  MemoryManager::Free(held);  // at least one free pool block
  std::vector<std::pair<std::string, int64_t>> stats;
  testing::internal::CaptureStdout();
  MemoryManager::DumpMemory(CollectStat, &stats, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "quiet";
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].first, "totalUsed");
  EXPECT_EQ(stats[1].first, "free");
  EXPECT_EQ(stats[2].first, "peakUsage");
  EXPECT_GE(stats[2].second, stats[0].second);
  // The peak can rise but not fall, so the value read after the dump is at least the one that was
  // reported.
  EXPECT_LE(static_cast<uint64_t>(stats[2].second), MemoryManager::GetHeapCounters().peakBytes);

  testing::internal::CaptureStdout();
  MemoryManager::DumpMemory(nullptr, nullptr, false);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::regex line(
      R"((Total memory used|Free memory|Peak memory used) = (\d+) \(0x([0-9a-f]{8,})\) bytes (\d+\.\d\d)MB\n)");
  int lines = 0;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it, ++lines) {
    const uint64_t decimal = std::stoull((*it)[2]);
    // The same number is printed in decimal and in hexadecimal, and both are parsed back to show
    // that neither was cut short.
    EXPECT_EQ(decimal, std::stoull((*it)[3], nullptr, 16));
    // Two decimals may be off by 0.005 through rounding; the limit is slightly wider to leave room
    // for floating-point error.
    EXPECT_NEAR(std::stod((*it)[4]), static_cast<double>(decimal) / (1024.0 * 1024.0), 0.006);
  }
  EXPECT_EQ(lines, 3) << out;
}

// Raises three free-item counters by known amounts. PoolFreeBytes must grow by 3 * 32768 = 98304.
// The full statistics also count 5 + 7 = 12 slots of 16 bytes, which makes 98304 + 192 = 98496.
TEST_F(MemoryManagerTest, StatisticsCountThePoolsOutsideTheAllocator) {
  uint64_t used0, free0, peak0;
  GetMemoryStats(&used0, &free0, &peak0);
  const int64_t poolBytes0 = MemoryManager::PoolFreeBytes();
  g_VMStackChunkFreeCount.fetch_add(3);
  g_ValueSlotPoolFreeCount.fetch_add(5);
  g_ValueSlotCacheFreeCount.fetch_add(7);
  uint64_t used1, free1, peak1;
  GetMemoryStats(&used1, &free1, &peak1);
  const int64_t poolBytes1 = MemoryManager::PoolFreeBytes();
  // Undone before the checks: the counters are shared by the whole process, and no blocks stand
  // behind the numbers added above.
  g_VMStackChunkFreeCount.fetch_sub(3);
  g_ValueSlotPoolFreeCount.fetch_sub(5);
  g_ValueSlotCacheFreeCount.fetch_sub(7);
  EXPECT_EQ(poolBytes1 - poolBytes0, 3 * 32768) << "PoolFreeBytes counts the VM stack chunks only";
  EXPECT_EQ(free1 - free0, 3u * 32768 + 12u * 16);
  EXPECT_GE(peak1, used1);
  EXPECT_GE(MemoryManager::GetHeapCounters().peakBytes, used1) << "the allocator's peak is raised too";
}

template <class Pool>
uint32_t SlabsOf(uint64_t size) {
  // A pool is found through one of its blocks, so one is borrowed for the count. If the pool had
  // no free block, this request would itself add a slab.
  void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
  const uint32_t n = static_cast<Pool*>(MemoryManager::FindBucket(p))->SlabCount();
  MemoryManager::Free(p);
  return n;
}

TEST_F(MemoryManagerTest, ThreadsShareThePoolsSafely) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 3000;
  // A mix of five pool sizes and two heap sizes, 600 and 3000, so that threads compete for the
  // free lists and for the heap counters alike.
  const uint64_t sizes[] = {8, 24, 100, 512, 600, 16384, 3000};
  auto slabCount = [] {
    return SlabsOf<CBucket8>(8) + SlabsOf<CBucket16>(16) + SlabsOf<CBucket32>(32) + SlabsOf<CBucket64>(64) +
           SlabsOf<CBucket128>(128) + SlabsOf<CBucket256>(256) + SlabsOf<CBucket512>(512) + SlabsOf<CBucket16K>(16384);
  };
  // Taken before the heap counters are read, so that any slab added by the counting is already
  // part of the starting figure.
  const uint32_t slabsBefore = slabCount();
  const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &sizes] {
      std::vector<std::pair<uint8_t*, uint64_t>> live;
      for (int i = 0; i < kRounds; ++i) {
        // The offset by thread number makes neighbouring threads ask for different sizes in the
        // same round; thread 2 in round 0 starts with 100 bytes.
        const uint64_t size = sizes[(i + t) % 7];
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        // Marks the block with its owner. The tags run from 1 to 8, so zeroed memory cannot be
        // taken for any thread's block either.
        std::memset(p, t + 1, size);
        live.emplace_back(p, size);
        if (live.size() > 20) {
          // A block handed out twice would show another thread's byte.
          auto [q, n] = live[static_cast<size_t>(i) % live.size()];
          if (!AllBytes(q, n, static_cast<uint8_t>(t + 1))) failures.fetch_add(1);
          MemoryManager::Free(q);
          // Repeats the index used to pick the block. That is right only because the vector has
          // not changed size since, so nothing may be added or removed in between.
          live.erase(live.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) % live.size()));
        }
      }
      for (auto [q, n] : live) {
        if (!AllBytes(q, n, static_cast<uint8_t>(t + 1))) failures.fetch_add(1);
        MemoryManager::Free(q);
      }
    });
  }
  // The threads have to be finished before the counters are read, since their last blocks are
  // freed at the end of their run.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  const MemoryManager::HeapCounters after = MemoryManager::GetHeapCounters();
  // Slabs added on the way stay; every other heap block was given back.
  EXPECT_EQ(after.blockCount - before.blockCount, slabCount() - slabsBefore);
  // A last walk over the free lists, because damaged links need not show in the counts.
  MemoryManager::ValidatePools();
  EXPECT_FALSE(MemoryManager::CorruptionFound());
}

TEST_F(MemoryManagerTest, NewAndDeleteUseTheAllocator) {
  auto* dirty = new unsigned char[20];
  // new takes the same route as Alloc: 20 bytes are rounded up to a 32-byte pool block.
  EXPECT_EQ(MemoryManager::PoolBlockSize(dirty), 32u);
  std::memset(dirty, 0xEE, 20);
  delete[] dirty;
  auto* again = new unsigned char[20];
  // The same address is what makes the zero check meaningful, because this block was filled with
  // 0xEE a moment ago.
  EXPECT_EQ(again, dirty) << "delete gave the block back to its pool";
  EXPECT_TRUE(AllBytes(again, 32, 0)) << "blocks from new are zero-filled";
  delete[] again;

  auto* big = new unsigned char[5000];
  EXPECT_TRUE(MemoryManager::IsHeapBlock(big));
  delete[] big;

  // More alignment than ordinary new promises, so the language picks the aligned forms of new and
  // delete. The size is padded from 300 to 384 bytes, a multiple of 128, which keeps the elements
  // of an array aligned too.
  struct alignas(128) Wide {
    char bytes[300];
  };
  auto* wide = new Wide;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
  EXPECT_TRUE(AllBytes(wide, sizeof(Wide), 0));
  delete wide;
  auto* wides = new Wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 128, 0u);
  delete[] wides;
}

TEST_F(MemoryManagerTest, FailedNewThrowsAndNothrowNewAnswersNull) {
  // Volatile sinks keep the optimiser from leaving out the allocations.
  char* volatile sink = nullptr;
  char* volatile plain = nullptr;
  void* volatile aligned = nullptr;
  bool threw = false;
  bool flagged = false;
  testing::internal::CaptureStdout();
  {
    test::FoundationReports reports;
    // Armed again before each of the three allocations, as one forced failure is used up by one
    // attempt.
    host::heap::FailNextAllocations(1);
    try {
      sink = new char[70000];
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Read before the nothrow calls, so that the report can come only from the throwing one.
    flagged = !reports.RuntimeErrors().empty();
    host::heap::FailNextAllocations(1);
    plain = new (std::nothrow) char[70000];
    host::heap::FailNextAllocations(1);
    aligned = ::operator new (70000, std::align_val_t{64}, std::nothrow);
    host::heap::FailNextAllocations(0);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(threw);
  EXPECT_TRUE(flagged);
  // The exception left the expression before the assignment, so the pointer still has its initial
  // null.
  EXPECT_EQ(sink, nullptr);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(aligned, nullptr);
}

// Plays two parts. As the comparison given to qsort, it captures the call stack the first time it
// is called. Called with a null first argument, it stores the captured text through the second one
// and forgets it, so the caller becomes the owner and must free it.
int CompareAndCapture(const void* a, const void* b) {
  static char* captured = nullptr;
  if (a == nullptr) {
    *static_cast<char**>(const_cast<void*>(b)) = captured;
    captured = nullptr;
    return 0;
  }
  if (captured == nullptr) captured = MemoryManager::CaptureCallStack();
  // A plain difference is enough for the small test values; numbers far apart could overflow an
  // int.
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

// Sorting with qsort puts a C library function between two functions of the test, so the captured
// stack passes through more than one module.
TEST(MemoryManagerCallStack, OneLinePerFrameCountingDownToZero) {
  int values[] = {3, 1, 2};
  std::qsort(values, 3, sizeof(int), CompareAndCapture);
  char* text = nullptr;
  CompareAndCapture(nullptr, &text);
  ASSERT_NE(text, nullptr);
  // Copied before the original is freed, so that the checks below work on memory of their own.
  const std::string stack = text;
  MemoryManager::Free(text);
  const std::regex line(R"((\d+): ([^\r\n]+) - 0x([0-9A-F]+)\r\n)");
  std::vector<int> numbers;
  for (std::sregex_iterator it(stack.begin(), stack.end(), line), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[1]));
  ASSERT_GE(numbers.size(), 3u) << stack;
  // The outermost call has number 0 and comes last. With five frames, the lines read 4, 3, 2, 1,
  // 0.
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(numbers.size() - 1 - i)) << stack;
  // Removing every well-formed line must leave nothing, which also catches stray text between or
  // after the frames.
  EXPECT_EQ(std::regex_replace(stack, line, ""), "") << "nothing but frame lines";
  // Names come from the dynamic symbol tables; the C library's start-up
  // function is always there.
  EXPECT_NE(stack.find("__libc_start_main"), std::string::npos) << stack;
  EXPECT_EQ(stack.find("MemoryManager::CaptureCallStack"), std::string::npos) << "the capturing function is left out";
}

}  // namespace
