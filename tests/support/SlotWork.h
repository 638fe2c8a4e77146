#pragma once
// The work of a table's index search or a queue's append, counted by the
// code's own probe: it must grow linearly with the number of items. No clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace test {

// workOf(n) does the job for n items and gives the work it counted; doing
// it for 2n must cost about twice as much, not four times.
inline void ExpectLinearWork(const std::function<uint64_t(int32_t)>& workOf, int32_t n) {
  const uint64_t once = workOf(n);
  const uint64_t twice = workOf(2 * n);
  EXPECT_GT(once, 0u);
  EXPECT_LT(twice, 3 * once) << "work for " << n << ": " << once << ", for " << 2 * n << ": " << twice;
}

// A table of indices: make one (its index), free one, the work counted so far.
struct IndexTable {
  std::function<int32_t()> create;
  std::function<void(int32_t)> destroy;
  std::function<uint64_t()> work;
};

// n items held, then n rounds at the low end (free a held one, make two,
// free the newer) and all freed; each index checked to be the lowest free
// one. The work the table counted meanwhile.
inline uint64_t ChurnWork(const IndexTable& t, int32_t n) {
  const uint64_t start = t.work();
  std::vector<int32_t> held;
  for (int32_t i = 0; i < n; ++i) held.push_back(t.create());
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(held[i], held[0] + i) << "fresh indices in order";
  for (int32_t r = 0; r < n; ++r) {
    t.destroy(held[r]);
    EXPECT_EQ(t.create(), held[r]) << "the freed index is the lowest free one";
    const int32_t extra = t.create();
    EXPECT_GT(extra, held.back());
    t.destroy(extra);
  }
  for (int32_t index : held) t.destroy(index);
  return t.work() - start;
}

}  // namespace test
