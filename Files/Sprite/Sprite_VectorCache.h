#pragma once
// The cache of rendered vector-sprite frames, kept within a byte limit and
// pruned a little every frame in the frame loop's wait. Entries are aged by
// the frame number of their last use. Main thread only.
#include <cstdint>
#include <vector>

struct VectorSpriteCacheEntry {
  int64_t bytes;
  uint64_t lastUsedFrame;
};

struct VectorSpriteCacheState {
  int64_t limit = 33554432;  // bytes
  double pruneFraction = 0.01;  // of the limit, per frame
  uint64_t pruneAge = 1800;  // frames without use before an entry is pruned
  int64_t size = 0;
  int64_t highWater = 0;
  int64_t pruneBudget = 0;  // may go negative: a trim's deficit carries over
  std::vector<VectorSpriteCacheEntry> entries;
};
extern VectorSpriteCacheState g_VectorSpriteCache;

// Anti-aliasing of the two vector-sprite kinds, read by the rasteriser;
// levels 0..1.
struct VectorSpriteAASettings {
  bool swfEnabled = false;
  float swfLevel = 1.0f;
  bool svgEnabled = false;
  float svgLevel = 1.0f;
};
extern VectorSpriteAASettings g_VectorSpriteAA;

// A rendered frame enters the cache (used in this frame).
void VectorSpriteCache_Add(int64_t bytes, uint64_t frame);
// Frees entries unused for at least minAge frames, oldest first, while the
// cache is larger than target; returns the bytes freed.
int64_t VectorSpriteCache_TrimTo(int64_t target, uint64_t minAge, uint64_t frame);
// The per-frame prune of the frame loop's wait.
void VectorSpriteCache_FramePrune(uint64_t frame);
// A new limit: a higher one evicts nothing; a lower one (negative: 0)
// trims entries at least 3 frames old, then, when still over, the oldest
// of any age until the bytes counted (each entry's plus 72) make up the
// excess. A change clears the high-water mark.
void VectorSpriteCache_SetLimit(int64_t limit, uint64_t frame);
// Frames since the oldest entry's use; -1 when the cache is empty.
int64_t VectorSpriteCache_OldestAge(uint64_t frame);
struct VectorShape;
struct VectorCacheOwnerMap;
// A shape's owners go with the shape; their entries stay listed until a
// trim frees them.
void VectorShape_FreeCacheOwners(VectorShape* shape);
// Empties the cache and puts the settings back.
void VectorSpriteCache_Reset();
