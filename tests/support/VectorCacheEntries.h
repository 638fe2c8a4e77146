#pragma once
// Entries of the vector-shape cache made by hand: an entry of a given cost
// (payload plus the 72-byte charge) last drawn at a frame, with no vertex
// buffer and, unless given one, no owner.
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"

namespace test {

// An owner of the shape for a colour key (made and entered in the shape's
// map when the key is new).
inline VectorCacheOwner* CacheOwner(VectorShape* shape, uint64_t key) {
  if (shape->cacheOwners == nullptr) shape->cacheOwners = VectorCacheOwnerMap_Construct(8);
  VectorCacheOwner probe;
  probe.key = key;
  for (int k = 0; k < 4; ++k) probe.colourMul[k] = static_cast<int16_t>(key >> (16 * k));
  if (VectorCacheOwner* found = VectorCacheOwnerMap_FindValue(shape->cacheOwners, &probe)) return found;
  auto* owner = new VectorCacheOwner(probe);
  owner->shape = shape;
  VectorCacheOwnerMap_Insert(shape->cacheOwners, owner);
  return owner;
}

inline VectorCacheEntry* AddCacheEntry(int64_t cost, int64_t frame, VectorCacheOwner* owner = nullptr) {
  auto* e = new VectorCacheEntry();
  e->payloadBytes = static_cast<uint32_t>(cost - kVectorCacheEntryCharge);
  e->lastUsedFrame = frame;
  if (owner != nullptr) {
    e->owner = owner;
    e->ownerNext = owner->firstEntry;
    if (owner->firstEntry != nullptr) owner->firstEntry->ownerPrev = e;
    owner->firstEntry = e;
    ++owner->entryCount;
  }
  VectorSpriteCache_AddEntry(e);
  return e;
}

}  // namespace test
