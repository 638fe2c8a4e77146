#pragma once
// The store of baked vector-shape vertex buffers: one recency list of
// entries within a byte budget, and per shape a map of owners, one per
// colour key, each with its entries for several anti-aliasing scales.
// Entries are charged their vertex bytes plus 72. Entries drawn at the
// frame counter or the two frames before it are never freed (the device may
// still draw from them). Budget arithmetic is 64-bit. Main thread only.
#include <cstdint>

struct D3DVertexBuffer;
struct VectorShape;
struct VectorCacheEntry;

struct VectorCacheOwner {
  uint64_t key = 0;
  uint32_t textured = 0;
  int16_t colourMul[4] = {};
  int16_t colourAdd[4] = {};
  VectorShape* shape = nullptr;
  VectorCacheEntry* firstEntry = nullptr;  // the most recently used
  int32_t entryCount = 0;
};

struct VectorCacheEntry {
  float scale = 0;  // anti-aliasing scale it was built for, 0 without
  D3DVertexBuffer* vertexData = nullptr;  // owned
  uint32_t vertexCount = 0;
  uint32_t payloadBytes = 0;
  int64_t lastUsedFrame = 0;
  VectorCacheOwner* owner = nullptr;  // null once detached
  VectorCacheEntry *ownerNext = nullptr, *ownerPrev = nullptr;
  VectorCacheEntry *lruPrev = nullptr, *lruNext = nullptr;
};

constexpr int64_t kVectorCacheEntryCharge = 72;
inline int64_t VectorCacheEntry_Cost(const VectorCacheEntry* e) { return int64_t{e->payloadBytes} + 72; }

// Open addressing with linear probing; a removal shifts the following
// slots back. Hash of a key: (low + high 32 bits) & 0x7FFFFFFF.
struct VectorCacheOwnerSlot {
  VectorCacheOwner* owner;  // null: empty
  uint32_t hash;
};
struct VectorCacheOwnerMap {
  VectorCacheOwnerSlot* slots = nullptr;
  int32_t capacity = 0, count = 0;
  int32_t growThreshold = 0, secondThreshold = 0;
};

VectorCacheOwnerMap* VectorCacheOwnerMap_Construct(int32_t capacity);
void VectorCacheOwnerMap_Init(VectorCacheOwnerMap* map, int32_t capacity);
uint32_t VectorCacheOwnerMap_Hash(uint64_t key);
// Matching hash and the eight colour terms.
int32_t VectorCacheOwnerMap_FindSlot(const VectorCacheOwnerMap* map, const VectorCacheOwner* key);
VectorCacheOwner* VectorCacheOwnerMap_FindValue(const VectorCacheOwnerMap* map, const VectorCacheOwner* key);
void VectorCacheOwnerMap_Insert(VectorCacheOwnerMap* map, VectorCacheOwner* owner);
void VectorCacheOwnerMap_Grow(VectorCacheOwnerMap* map);
bool VectorCacheOwnerMap_Remove(VectorCacheOwnerMap* map, const VectorCacheOwner* key);
void VectorCacheOwnerMap_RemoveAt(VectorCacheOwnerMap* map, int32_t slot);
void VectorCacheOwnerMap_FreeSlots(VectorCacheOwnerMap* map);
void VectorCacheOwnerMap_Delete(VectorCacheOwnerMap* map);

struct VectorSpriteCacheState {
  VectorCacheEntry* head = nullptr;  // least recently used
  VectorCacheEntry* tail = nullptr;  // most recently used
  int32_t count = 0;
  int64_t usedBytes = 0;
  int64_t maxUsedBytes = 0;
  int64_t limit = 33554432;  // 0 turns the cache off
  float pruneFraction = 0.01f;  // of the limit, per frame
  int64_t pruneAge = 1800;  // frames without a draw before age pruning may free an entry
  int64_t pruneBudget = 0;  // may go negative: a trim's overshoot is paid back
  // The frame counter; a test may give its own.
  int64_t (*frameCounter)() = nullptr;
};
extern VectorSpriteCacheState g_VectorSpriteCache;

// Anti-aliasing of the two vector-sprite kinds; levels 0..1.
struct VectorSpriteAASettings {
  bool swfEnabled = false;
  float swfLevel = 1.0f;
  bool svgEnabled = false;
  float svgLevel = 1.0f;
};
extern VectorSpriteAASettings g_VectorSpriteAA;

int64_t VectorSpriteCache_Frame();
// Frees least recently used entries until usedBytes + extraBytes fits the
// limit; maxFrame (negative: none) bounds which may go. False when not
// enough could go.
bool VectorSpriteCache_Trim(int64_t extraBytes, const VectorCacheOwner* sparedOwner, int64_t maxFrame);
// The per-frame upkeep of the frame loop's wait.
void VectorSpriteCache_Update();
void VectorSpriteCache_SetLimit(int64_t limit);
bool VectorSpriteCache_DetachEntry(VectorShape* shape, VectorCacheEntry* entry, bool dropEmptyOwner);
// Appends an entry at the recent end (its owner links are the caller's).
void VectorSpriteCache_AddEntry(VectorCacheEntry* entry);
// A draw through the entry: used now, moved to the recent end.
void VectorSpriteCache_Touch(VectorCacheEntry* entry);
bool VectorCacheEntry_Delete(VectorCacheEntry* entry);
// Frames since the least recently used entry's draw; -1 when empty.
int64_t VectorSpriteCache_OldestAge();
// A shape's owners go with the shape; their entries stay listed until a
// trim frees them.
void VectorShape_FreeCacheOwners(VectorShape* shape);
// Frees every entry and puts the settings back.
void VectorSpriteCache_Reset();
