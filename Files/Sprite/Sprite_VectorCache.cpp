/*
 * Keeps baked vector shapes within a byte limit by freeing those unused the longest. An entry sits
 * on two lists: the global one, oldest at the head, and that of its owner, which stands for one
 * colour key of one shape and is found through the shape's hash map. A new entry is added and then
 * touched, which stamps its frame and puts it at the tail. Trimming works from the head, detaching
 * an entry from its owner before deleting it. The state is global and unlocked.
 */
#include "Files/Sprite/Sprite_VectorCache.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"

VectorSpriteCacheState g_VectorSpriteCache;
VectorSpriteAASettings g_VectorSpriteAA;

namespace {

// In frame 100 the cutoff is 97, so entries used in frames 98 to 100 stay.
constexpr int64_t kRecentFrames = 3;

// Leaves out the textured flag, which the hash tells apart: with equal terms it flips the key's
// lowest bit and so shifts the hash by one.
bool SameTerms(const VectorCacheOwner* a, const VectorCacheOwner* b) {
  return memcmp(a->colourMul, b->colourMul, sizeof a->colourMul) == 0 &&
         memcmp(a->colourAdd, b->colourAdd, sizeof a->colourAdd) == 0;
}

// Changes links only; the entry count and the byte total are left to the caller.
void Unlink(VectorCacheEntry* e) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  if (e->lruPrev != nullptr) e->lruPrev->lruNext = e->lruNext;
  else c.head = e->lruNext;
  if (e->lruNext != nullptr) e->lruNext->lruPrev = e->lruPrev;
  else c.tail = e->lruPrev;
  e->lruPrev = e->lruNext = nullptr;
}

void Append(VectorCacheEntry* e) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  e->lruPrev = c.tail;
  e->lruNext = nullptr;
  if (c.tail != nullptr) c.tail->lruNext = e;
  else c.head = e;
  c.tail = e;
}

// Trims and reports the bytes it freed.
int64_t TrimFreed(int64_t extraBytes, const VectorCacheOwner* spared, int64_t maxFrame, bool* enough) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  // With a limit of 1000, 900 used and 300 wanted, 200 bytes must go.
  const int64_t need = extraBytes + c.usedBytes - c.limit;
  if (need <= 0) {
    *enough = true;
    return 0;
  }
  int64_t cutoff = VectorSpriteCache_Frame() - kRecentFrames;
  // A caller's frame can only tighten the cutoff, and a negative one means none was given.
  if (maxFrame >= 0) cutoff = std::min(maxFrame, cutoff);
  int64_t freed = 0;
  for (int32_t n = c.count; n > 0 && c.head != nullptr; --n) {
    VectorCacheEntry* e = c.head;
    // The list is ordered by last use, so the first entry that is too recent ends the search.
    if (freed >= need || e->lastUsedFrame > cutoff) break;
    freed += VectorCacheEntry_Cost(e);
    // Entries whose shape is gone have no owner. The spared owner survives even when emptied,
    // because the caller still holds it.
    if (e->owner != nullptr) VectorSpriteCache_DetachEntry(e->owner->shape, e, e->owner != spared);
    Unlink(e);
    --c.count;
    VectorCacheEntry_Delete(e);
  }
  // What was freed is deducted even when it falls short of the need.
  c.usedBytes -= freed;
  *enough = freed >= need;
  return freed;
}

int64_t DefaultFrame() { return static_cast<int64_t>(g_FrameCount); }

}  // namespace

int64_t VectorSpriteCache_Frame() {
  const VectorSpriteCacheState& c = g_VectorSpriteCache;
  return c.frameCounter != nullptr ? c.frameCounter() : DefaultFrame();
}

// Owner map.

uint32_t VectorCacheOwnerMap_Hash(uint64_t key) {
  // Folds both halves and clears the top bit, so the hash stays non-negative as an int32_t.
  return (static_cast<uint32_t>(key) + static_cast<uint32_t>(key >> 32)) & 0x7FFFFFFFu;
}

VectorCacheOwnerMap* VectorCacheOwnerMap_Construct(int32_t capacity) {
  auto* map = new VectorCacheOwnerMap();
  VectorCacheOwnerMap_Init(map, capacity);
  return map;
}

// Overwrites the slot pointer without freeing the old array, which growing therefore saves first.
// For 8 slots growThreshold is 4 (4.8 cut off).
void VectorCacheOwnerMap_Init(VectorCacheOwnerMap* map, int32_t capacity) {
  map->capacity = capacity;
  map->count = 0;
  map->slots = new VectorCacheOwnerSlot[static_cast<size_t>(capacity)]();
  map->growThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
  map->secondThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.4f);
}

int32_t VectorCacheOwnerMap_FindSlot(const VectorCacheOwnerMap* map, const VectorCacheOwner* key) {
  if (map == nullptr || map->slots == nullptr || map->capacity == 0) return -1;
  const uint32_t hash = VectorCacheOwnerMap_Hash(key->key);
  const int32_t mask = map->capacity - 1;
  for (int32_t i = 0, at = static_cast<int32_t>(hash) & mask; i < map->capacity; ++i, at = (at + 1) & mask) {
    const VectorCacheOwnerSlot& s = map->slots[at];
    // An empty slot ends the probe, so removal must not leave a gap within a chain.
    if (s.owner == nullptr) return -1;
    if (s.hash == hash && SameTerms(s.owner, key)) return at;
  }
  return -1;
}

VectorCacheOwner* VectorCacheOwnerMap_FindValue(const VectorCacheOwnerMap* map, const VectorCacheOwner* key) {
  const int32_t at = VectorCacheOwnerMap_FindSlot(map, key);
  return at >= 0 ? map->slots[at].owner : nullptr;
}

void VectorCacheOwnerMap_Grow(VectorCacheOwnerMap* map) {
  VectorCacheOwnerSlot* old = map->slots;
  const int32_t oldCapacity = map->capacity;
  // This also resets the count, which the inserts below build up again.
  VectorCacheOwnerMap_Init(map, oldCapacity * 2);
  for (int32_t i = 0; i < oldCapacity; ++i)
    if (old[i].owner != nullptr) VectorCacheOwnerMap_Insert(map, old[i].owner);
  delete[] old;
}

void VectorCacheOwnerMap_Insert(VectorCacheOwnerMap* map, VectorCacheOwner* owner) {
  const int32_t found = VectorCacheOwnerMap_FindSlot(map, owner);
  if (found >= 0) {
    map->slots[found].owner = owner;
    return;
  }
  // Growing comes before the slot is chosen, since it changes the mask. A map of 8 slots grows on
  // its fifth owner.
  if (map->count + 1 > map->growThreshold) VectorCacheOwnerMap_Grow(map);
  const uint32_t hash = VectorCacheOwnerMap_Hash(owner->key);
  const int32_t mask = map->capacity - 1;
  int32_t at = static_cast<int32_t>(hash) & mask;
  while (map->slots[at].owner != nullptr) at = (at + 1) & mask;
  map->slots[at] = {owner, hash};
  ++map->count;
}

void VectorCacheOwnerMap_RemoveAt(VectorCacheOwnerMap* map, int32_t slot) {
  if (map == nullptr || slot < 0 || slot >= map->capacity || map->slots[slot].owner == nullptr) return;
  const int32_t mask = map->capacity - 1;
  int32_t hole = slot;
  // Shift the following slots back over the hole while they may move.
  for (int32_t at = (slot + 1) & mask; map->slots[at].owner != nullptr; at = (at + 1) & mask) {
    const int32_t home = static_cast<int32_t>(map->slots[at].hash) & mask;
    // An entry may move unless its home lies after the hole, up to its own slot. With the hole at
    // 2 and an entry at 4, home 1 moves, while home 3 stays because a probe from 3 would never see
    // slot 2. The second case handles a chain that wraps past the last slot.
    const bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
    if (movable) {
      map->slots[hole] = map->slots[at];
      hole = at;
    }
  }
  map->slots[hole] = {nullptr, 0};
  --map->count;
}

bool VectorCacheOwnerMap_Remove(VectorCacheOwnerMap* map, const VectorCacheOwner* key) {
  const int32_t at = VectorCacheOwnerMap_FindSlot(map, key);
  if (at < 0) return false;
  VectorCacheOwnerMap_RemoveAt(map, at);
  return true;
}

// Frees the array only; the owners it points to are the caller's.
void VectorCacheOwnerMap_FreeSlots(VectorCacheOwnerMap* map) {
  if (map == nullptr) return;
  delete[] map->slots;
  map->slots = nullptr;
  map->capacity = map->count = 0;
}

void VectorCacheOwnerMap_Delete(VectorCacheOwnerMap* map) {
  VectorCacheOwnerMap_FreeSlots(map);
  delete map;
}

// Entries.

bool VectorCacheEntry_Delete(VectorCacheEntry* entry) {
  // Both lists must have let go of the entry by now, or they keep a dangling pointer.
  if (entry->vertexData != nullptr) D3DVertexBuffer::Delete(entry->vertexData);
  delete entry;
  return true;
}

void VectorSpriteCache_AddEntry(VectorCacheEntry* entry) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  c.usedBytes += VectorCacheEntry_Cost(entry);
  c.maxUsedBytes = std::max(c.maxUsedBytes, c.usedBytes);
  Append(entry);
  ++c.count;
}

void VectorSpriteCache_Touch(VectorCacheEntry* entry) {
  // The stamp is set even if the entry is already last, since it may date from an earlier frame.
  entry->lastUsedFrame = VectorSpriteCache_Frame();
  if (g_VectorSpriteCache.tail == entry) return;
  Unlink(entry);
  Append(entry);
}

bool VectorSpriteCache_DetachEntry(VectorShape* shape, VectorCacheEntry* entry, bool dropEmptyOwner) {
  if (entry == nullptr || entry->owner == nullptr || entry->owner->shape != shape) return false;
  VectorCacheOwner* owner = entry->owner;
  if (entry->ownerPrev != nullptr) entry->ownerPrev->ownerNext = entry->ownerNext;
  else owner->firstEntry = entry->ownerNext;
  if (entry->ownerNext != nullptr) entry->ownerNext->ownerPrev = entry->ownerPrev;
  entry->ownerNext = entry->ownerPrev = nullptr;
  --owner->entryCount;
  entry->owner = nullptr;
  // A caller still using the owner passes false and keeps it, empty, in the map.
  if (owner->entryCount > 0 || !dropEmptyOwner) return true;
  // Removal reads the owner's key and terms, so it has to precede the delete.
  VectorCacheOwnerMap_Remove(shape->cacheOwners, owner);
  delete owner;
  return true;
}

bool VectorSpriteCache_Trim(int64_t extraBytes, const VectorCacheOwner* sparedOwner, int64_t maxFrame) {
  bool enough = false;
  TrimFreed(extraBytes, sparedOwner, maxFrame, &enough);
  return enough;
}

void VectorSpriteCache_Update() {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  const int64_t ageCutoff = VectorSpriteCache_Frame() - c.pruneAge;
  if (ageCutoff >= 0) {
    auto step = static_cast<int64_t>(static_cast<float>(c.limit) * c.pruneFraction);
    if (step == 0) step = 1;
    step = std::min(step, c.usedBytes);
    // Unused budget does not pile up beyond one step, but overspending is carried over: with a
    // step of 100, -250 becomes -150, -50, then 50, and pruning resumes.
    c.pruneBudget = std::min(c.pruneBudget + step, step);
  }
  bool enough = false;
  int64_t freed = 0;
  if (c.usedBytes > c.limit) {
    // Being over the limit is handled whatever the entries' age, short of the most recent frames.
    freed = TrimFreed(0, nullptr, -1, &enough);
    c.maxUsedBytes = c.usedBytes;
  }
  if (ageCutoff < 0) return;
  c.pruneBudget -= freed;
  // The limit and used bytes cancel out inside the trim, leaving exactly the budget as its need.
  if (c.pruneBudget > 0) c.pruneBudget -= TrimFreed(c.pruneBudget + c.limit - c.usedBytes, nullptr, ageCutoff, &enough);
}

void VectorSpriteCache_SetLimit(int64_t n) {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  if (n == c.limit) return;
  c.maxUsedBytes = 0;
  if (n > c.limit) {
    c.limit = n;
    return;
  }
  const int64_t m = std::max<int64_t>(n, 0);
  // The old limit is still in force, so the difference is passed as extra: from 1000 to 400 with
  // 700 used, 600 + 700 - 1000 = 300 bytes must go.
  if (c.usedBytes > m && !VectorSpriteCache_Trim(c.limit - m, nullptr, -1)) {
    // Entries too recent to free leave their owners now and go in later trims.
    const int64_t excess = c.usedBytes - m;
    int64_t counted = 0;
    for (VectorCacheEntry* e = c.head; e != nullptr && counted < excess; e = e->lruNext) {
      counted += VectorCacheEntry_Cost(e);
      // Detached entries still count as used bytes until a trim deletes them.
      if (e->owner != nullptr) VectorSpriteCache_DetachEntry(e->owner->shape, e, true);
    }
  }
  c.limit = m;
}

int64_t VectorSpriteCache_OldestAge() {
  const VectorSpriteCacheState& c = g_VectorSpriteCache;
  if (c.head == nullptr) return -1;
  return VectorSpriteCache_Frame() - c.head->lastUsedFrame;
}

// Deletes the owners but not their entries, which stay on the global list without an owner until a
// trim reaches them.
void VectorShape_FreeCacheOwners(VectorShape* shape) {
  if (shape == nullptr || shape->cacheOwners == nullptr) return;
  VectorCacheOwnerMap* map = shape->cacheOwners;
  for (int32_t i = 0; i < map->capacity; ++i) {
    VectorCacheOwner* owner = map->slots[i].owner;
    if (owner == nullptr) continue;
    for (VectorCacheEntry* e = owner->firstEntry; e != nullptr;) {
      // Read first, because the links are cleared before moving on.
      VectorCacheEntry* next = e->ownerNext;
      e->owner = nullptr;
      e->ownerNext = e->ownerPrev = nullptr;
      e = next;
    }
    delete owner;
  }
  VectorCacheOwnerMap_Delete(map);
  shape->cacheOwners = nullptr;
}

void VectorSpriteCache_Reset() {
  VectorSpriteCacheState& c = g_VectorSpriteCache;
  while (c.head != nullptr) {
    VectorCacheEntry* e = c.head;
    if (e->owner != nullptr) VectorSpriteCache_DetachEntry(e->owner->shape, e, true);
    Unlink(e);
    VectorCacheEntry_Delete(e);
  }
  // Restores the default limit and settings along with the counters, so the loop above need not
  // keep count.
  g_VectorSpriteCache = VectorSpriteCacheState{};
  g_VectorSpriteAA = VectorSpriteAASettings{};
}
