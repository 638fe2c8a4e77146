#include "Files/Sprite/Sprite_VectorCache.h"

#include <algorithm>
#include <cstddef>

VectorSpriteCacheState g_VectorSpriteCache;
VectorSpriteAASettings g_VectorSpriteAA;

namespace {

constexpr uint64_t kRecentFrames = 3;

bool OldEnough(const VectorSpriteCacheEntry& e, uint64_t minAge, uint64_t frame) {
  return e.lastUsedFrame <= frame && frame - e.lastUsedFrame >= minAge;
}

// Frees old-enough entries, oldest first: until `enough` bytes are freed
// (the last entry may pass it), or with a cap never more than `enough`.
int64_t FreeOldest(int64_t enough, uint64_t minAge, uint64_t frame, bool capped) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  std::stable_sort(c.entries.begin(), c.entries.end(),
                   [](const VectorSpriteCacheEntry& a, const VectorSpriteCacheEntry& b) {
                     return a.lastUsedFrame < b.lastUsedFrame;
                   });
  int64_t freed = 0;
  size_t kept = 0;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const VectorSpriteCacheEntry& e = c.entries[i];
    const bool room = capped ? freed + e.bytes <= enough : freed < enough;
    if (room && OldEnough(e, minAge, frame)) {
      freed += e.bytes;
      continue;
    }
    c.entries[kept++] = e;
  }
  c.entries.resize(kept);
  c.size -= freed;
  return freed;
}

}  // namespace

void VectorSpriteCache_Add(int64_t bytes, uint64_t frame) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  c.entries.push_back({bytes, frame});
  c.size += bytes;
  c.highWater = std::max(c.highWater, c.size);
}

int64_t VectorSpriteCache_TrimTo(int64_t target, uint64_t minAge, uint64_t frame) {
  const int64_t over = g_VectorSpriteCache.size - target;
  return over > 0 ? FreeOldest(over, minAge, frame, false) : 0;
}

void VectorSpriteCache_FramePrune(uint64_t frame) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  int64_t allowance = static_cast<int64_t>(static_cast<double>(c.limit) * c.pruneFraction);
  if (allowance == 0) allowance = 1;
  const bool aged = frame >= c.pruneAge;
  if (aged) {
    const int64_t capped = std::min(allowance, c.size);
    c.pruneBudget = std::min(c.pruneBudget + capped, capped);
  }
  int64_t trimmed = 0;
  if (c.size > c.limit) {
    trimmed = VectorSpriteCache_TrimTo(c.limit, kRecentFrames, frame);
    c.highWater = c.size;
  }
  if (!aged) return;
  c.pruneBudget -= trimmed;
  if (c.pruneBudget > 0) c.pruneBudget -= FreeOldest(c.pruneBudget, c.pruneAge, frame, true);
}

void VectorSpriteCache_SetLimit(int64_t limit, uint64_t frame) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  if (limit != c.limit) c.highWater = 0;
  if (limit >= c.limit) {
    c.limit = limit;
    return;
  }
  const int64_t target = std::max<int64_t>(limit, 0);
  if (c.size > target) VectorSpriteCache_TrimTo(target, kRecentFrames, frame);
  if (c.size > target) {
    // Entries too recent for the trim go too, oldest first (already in
    // that order after the trim's sort).
    constexpr int64_t kEntryOverhead = 72;
    const int64_t excess = c.size - target;
    int64_t counted = 0;
    size_t evicted = 0;
    while (evicted < c.entries.size() && counted < excess) {
      counted += c.entries[evicted].bytes + kEntryOverhead;
      c.size -= c.entries[evicted].bytes;
      ++evicted;
    }
    c.entries.erase(c.entries.begin(), c.entries.begin() + static_cast<std::ptrdiff_t>(evicted));
  }
  c.limit = target;
}

int64_t VectorSpriteCache_OldestAge(uint64_t frame) {
  const VectorSpriteCacheState& c = g_VectorSpriteCache;
  if (c.entries.empty()) return -1;
  uint64_t oldest = c.entries.front().lastUsedFrame;
  for (const VectorSpriteCacheEntry& e : c.entries) oldest = std::min(oldest, e.lastUsedFrame);
  return static_cast<int64_t>(frame) - static_cast<int64_t>(oldest);
}

void VectorSpriteCache_Reset() {
  g_VectorSpriteCache = VectorSpriteCacheState{};
  g_VectorSpriteAA = VectorSpriteAASettings{};
}

void VectorShape_FreeCacheOwners(VectorShape*) {}
