#include "Files/Sprite/Sprite_VectorCache.h"

#include <algorithm>

VectorSpriteCacheState g_VectorSpriteCache;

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

void VectorSpriteCache_Reset() { g_VectorSpriteCache = VectorSpriteCacheState{}; }
