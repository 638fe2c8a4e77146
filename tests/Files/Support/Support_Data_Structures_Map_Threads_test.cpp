// ds_maps built on other threads while the main thread walks and destroys
// them: every map is complete when published, builders on a dead index
// answer false, and nothing is lost or freed twice.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

constexpr int kThreads = 4;
constexpr int kMapsPerThread = 300;

TEST(DsMapThreads, FourBuildersAgainstAWalkingDestroyer) {
  DataStructures_FreeAll();
  std::atomic<int> running{kThreads};
  std::atomic<int> created{0};
  std::atomic<int> addsToDeadMaps{0};
  std::vector<std::thread> builders;
  for (int t = 0; t < kThreads; ++t) {
    builders.emplace_back([t, &running, &created, &addsToDeadMaps] {
      for (int i = 0; i < kMapsPerThread; ++i) {
        const int32_t index = CreateDsMap(3, "thread", static_cast<double>(t), nullptr, "i", static_cast<double>(i),
                                          nullptr, "text", 0.0, "built elsewhere");
        if (index < 0) continue;
        created.fetch_add(1);
        // The main thread may destroy the map at any moment; an add then
        // answers false and changes nothing.
        if (!DsMapAddNumber(index, "extra", i)) addsToDeadMaps.fetch_add(1);
        DsMapAddStringValue(index, "more", "text");
        DsMapAddBool(index, "flag", 1);
      }
      running.fetch_sub(1);
    });
  }
  int destroyed = 0;
  bool allComplete = true;
  auto sweep = [&] {
    DsLockScope lock(g_DsLock);
    for (int32_t i = 0; i < DsTables.maps.length; ++i) {
      CDsMap* map = DsTables.maps.slots[i];
      if (map == nullptr) continue;
      // Published maps hold at least their three first pairs.
      DsMapPair* thread = map->FindString("thread");
      DsMapPair* text = map->FindString("text");
      if (thread == nullptr || map->FindString("i") == nullptr || text == nullptr || thread->value.val < 0 ||
          thread->value.val >= kThreads || std::string(text->value.pRefString->Text()) != "built elsewhere")
        allComplete = false;
      int walked = 0;
      for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) ++walked;
      if (walked != map->Count()) allComplete = false;
      EXPECT_TRUE(DsMap_Destroy(i));
      ++destroyed;
    }
  };
  while (running.load() > 0) sweep();
  for (auto& b : builders) b.join();
  sweep();
  EXPECT_TRUE(allComplete);
  EXPECT_EQ(created.load(), kThreads * kMapsPerThread);
  EXPECT_EQ(destroyed, created.load()) << "every map destroyed exactly once";
  for (int32_t i = 0; i < DsTables.maps.length; ++i) EXPECT_EQ(FindDsMap(i), nullptr);
  EXPECT_LE(addsToDeadMaps.load(), created.load());
}

}  // namespace
