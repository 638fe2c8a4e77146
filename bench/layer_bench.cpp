// Layer-record benchmark: 100,000 take/give-back cycles per record kind
// (records ever allocated counted: none after the warm-up), and 1,000,000
// inserts, finds and erases in the layer id map against std::unordered_map,
// with the map's longest probe and its mean probe length when full.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"

namespace {

// Times tight loops with a steady clock and turns the elapsed seconds into nanoseconds per
// operation. Cycle drives one pool's take and give-back functions through pointers, while MapRun
// puts one key list through the layer id map and then through the reference map, phase by phase,
// so both see the same keys in the same order. main initialises the pools before the first Cycle
// and frees them after the last map run.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int kCycles = 100000;
// Each timed cycle therefore makes 16 takes and then 16 give-backs, so the time per pair is
// divided by 100,000 * 16 = 1,600,000.
constexpr int kBatch = 16;  // records held at once per cycle

// take and giveBack must belong to the same pool: every record taken into held goes back through
// giveBack before the slot is overwritten.
template <typename T>
void Cycle(const char* kind, T* (*take)(), void (*giveBack)(T*)) {
  T* held[kBatch];
  for (T*& r : held) r = take();  // warm-up: the pool holds enough
  for (T* r : held) giveBack(r);
  // Read after the warm-up, so the difference printed at the end counts only records made inside
  // the timed loop.
  const int64_t made = LayerPools_RecordsMade();
  const auto start = std::chrono::steady_clock::now();
  for (int c = 0; c < kCycles; ++c) {
    for (T*& r : held) r = take();
    for (T* r : held) giveBack(r);
  }
  const double s = Seconds(start);
  std::printf("%-12s %8.1f ns per take+give-back, records allocated after warm-up: %lld\n", kind,
              s * 1e9 / (static_cast<double>(kCycles) * kBatch),
              static_cast<long long>(LayerPools_RecordsMade() - made));
}

// Probe distances of the occupied slots.
void ProbeStats(const LayerIdMap& map, const char* when) {
  int64_t total = 0;
  int32_t longest = 0;
  for (int32_t i = 0; i < map.capacity; ++i) {
    // A hash of 0 marks an empty slot, which has no probe distance to add.
    if (map.slots[i].hash == 0) continue;
    const int32_t d = map.DistanceAt(i);
    total += d;
    if (d > longest) longest = d;
  }
  std::printf("  %s: %d keys in %d slots, mean probe %.2f, longest %d (longest seen while inserting %d)\n", when,
              map.count, map.capacity, map.count > 0 ? static_cast<double>(total) / map.count : 0.0, longest,
              map.longestProbe);
}

// Every key must be one the map can store, because the results of both finds are dereferenced
// without a check.
void MapRun(const char* name, const std::vector<int32_t>& keys) {
  std::printf("id map, %zu %s keys:\n", keys.size(), name);
  LayerIdMap map;
  // Starting at 8 slots puts the growth needed for a large key list inside the timed inserts; the
  // reference map likewise gets no reserve.
  map.capacity = 8;
  LayerMap_AllocSlots(&map);
  auto start = std::chrono::steady_clock::now();
  // The pointer is a made-up number that is never dereferenced here: key 1 gives 16. Widening to
  // intptr_t comes before the multiplication, so a key near 2^31 does not overflow 32 bits.
  for (int32_t k : keys) LayerElementMap_Insert(&map, k, reinterpret_cast<CLayerElement*>(intptr_t{k} * 8 + 8));
  const double insert = Seconds(start);
  ProbeStats(map, "full");
  // Summing the values found uses each lookup's result and lets the last line compare both maps. A
  // million keys below 2^31 add up to less than 1.8e16, well within 64 bits.
  int64_t sum = 0;
  start = std::chrono::steady_clock::now();
  for (int32_t k : keys) sum += LayerElementMap_Find(&map, k)->value;
  const double find = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int32_t k : keys) LayerElementMap_Erase(&map, k);
  const double erase = Seconds(start);

  std::unordered_map<int32_t, int64_t> reference;
  start = std::chrono::steady_clock::now();
  // Must stay the same formula as in the id map's inserts, or the sums differ.
  for (int32_t k : keys) reference[k] = intptr_t{k} * 8 + 8;
  const double rInsert = Seconds(start);
  int64_t rSum = 0;
  start = std::chrono::steady_clock::now();
  for (int32_t k : keys) rSum += reference.find(k)->second;
  const double rFind = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int32_t k : keys) reference.erase(k);
  const double rErase = Seconds(start);
  const double n = static_cast<double>(keys.size());
  std::printf("  ns per op      insert   find  erase\n");
  std::printf("  id map        %7.1f %6.1f %6.1f\n", insert * 1e9 / n, find * 1e9 / n, erase * 1e9 / n);
  std::printf("  unordered_map %7.1f %6.1f %6.1f%s\n", rInsert * 1e9 / n, rFind * 1e9 / n, rErase * 1e9 / n,
              sum == rSum ? "" : "  (sums differ!)");
  LayerElementMap_Clear(&map);
}

}  // namespace

int main() {
  LayerPools_Init();
  Cycle("layer", LayerPool_AllocLayer, LayerPool_FreeLayer);
  Cycle("background", LayerPool_AllocBackgroundElement, LayerPool_FreeBackgroundElement);
  Cycle("instance", LayerPool_AllocInstanceElement, LayerPool_FreeInstanceElement);
  Cycle("tile batch", LayerPool_AllocTileBatchElement, LayerPool_FreeTileBatchElement);
  Cycle("sprite", LayerPool_AllocSpriteElement, LayerPool_FreeSpriteElement);
  Cycle("tilemap", LayerPool_AllocTilemapElement, LayerPool_FreeTilemapElement);
  Cycle("particle", LayerPool_AllocParticleElement, LayerPool_FreeParticleElement);
  Cycle("tile", LayerPool_AllocTileElement, LayerPool_FreeTileElement);
  Cycle("sequence", LayerPool_AllocSequenceElement, LayerPool_FreeSequenceElement);
  Cycle("text", LayerPool_AllocTextElement, LayerPool_FreeTextElement);
  Cycle("tile block", LayerPool_AllocTileBlock, LayerPool_FreeTileBlock);

  constexpr int32_t kKeys = 1000000;
  std::vector<int32_t> sequential(kKeys);
  for (int32_t i = 0; i < kKeys; ++i) sequential[static_cast<size_t>(i)] = i + 1;  // ids as the counters give them
  // Random 31-bit keys, each once.
  std::vector<int32_t> scattered;
  {
    // The fixed seed gives the same keys on every run, so results can be compared between runs.
    std::mt19937 rng(7);
    std::unordered_map<int32_t, bool> seen;
    while (scattered.size() < sequential.size()) {
      // The mask clears the sign bit, leaving keys from 0 to 2^31 - 1.
      const int32_t k = static_cast<int32_t>(rng() & 0x7FFFFFFF);
      // A key whose hash is 0 cannot be stored.
      if (LayerIdMap::HashKey(k) != 0 && seen.emplace(k, true).second) scattered.push_back(k);
    }
  }
  MapRun("sequential", sequential);
  MapRun("scattered", scattered);
  LayerPools_Free();
  return 0;
}
