// State snapshots are ds_maps: made and read under the data-structure lock
// while other threads make and destroy maps of their own (as asynchronous
// events do), and made again while the main thread already holds the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"

namespace {

constexpr int kThreads = 3;
constexpr int kSnapshots = 200;
constexpr int32_t kStateKeys = 106;

TEST(GpuStateThreads, SnapshotsStayWholeWhileOtherThreadsMakeMaps) {
  DataStructures_FreeAll();
  std::atomic<bool> stop{false};
  std::vector<std::thread> others;
  for (int t = 0; t < kThreads; ++t) {
    others.emplace_back([&stop] {
      while (!stop.load()) {
        const int32_t index = CreateDsMap(1, "from", 1.0, nullptr);
        if (index >= 0) DsMap_Destroy(index);
      }
    });
  }
  int whole = 0;
  for (int i = 0; i < kSnapshots; ++i) {
    RValue result{};
    // Every other snapshot from inside the lock: it is re-entrant.
    if (i % 2 == 0) {
      DsLockScope lock(g_DsLock);
      F_GpuGetState(&result, nullptr, nullptr, 0, nullptr);
    } else {
      F_GpuGetState(&result, nullptr, nullptr, 0, nullptr);
    }
    const auto index = static_cast<int32_t>(result.val);
    {
      DsLockScope lock(g_DsLock);
      CDsMap* map = FindDsMap(index);
      if (map != nullptr && map->Count() == kStateKeys) ++whole;
      RValue none{};
      F_GpuSetState(&none, nullptr, nullptr, 1, &result);
    }
    EXPECT_TRUE(DsMap_Destroy(index));
  }
  stop.store(true);
  for (auto& t : others) t.join();
  EXPECT_EQ(whole, kSnapshots);
  DataStructures_FreeAll();
}

}  // namespace
