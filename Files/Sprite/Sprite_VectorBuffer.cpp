// The cached path of vector shape drawing: a shape without textured fills
// is baked once per colour key and anti-aliasing scale into a static vertex
// buffer of the cache and drawn from it with one call, the draw transform
// moved into the world matrix.
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Sprite/Sprite_VectorDraw.h"
#include "Platform/MemoryManager.h"

namespace {

// Packs four values into 16-bit lanes, the first one highest. The cast to uint16_t stops a
// negative value from spreading its sign over the other lanes: {-1, 0, 0, 0} gives
// 0xFFFF000000000000.
uint64_t Lanes(const int16_t* v) {
  return (uint64_t{static_cast<uint16_t>(v[0])} << 48) | (uint64_t{static_cast<uint16_t>(v[1])} << 32) |
         (uint64_t{static_cast<uint16_t>(v[2])} << 16) | uint64_t{static_cast<uint16_t>(v[3])};
}

// The result serves both as the probe for a lookup and as the pattern a new owner is copied from.
VectorCacheOwner KeyOf(const VectorColourTransform& ct, bool textured) {
  VectorCacheOwner k;
  for (int i = 0; i < 4; ++i) {
    k.colourMul[i] = static_cast<int16_t>(ct.effMul[i]);
    k.colourAdd[i] = static_cast<int16_t>(ct.add[i]);
  }
  k.textured = textured ? 1 : 0;
  const uint64_t add = Lanes(k.colourAdd);
  // The add lanes are rotated by 8 bits first, so equal multiply and add terms do not cancel out.
  // Plain colours (256 four times, nothing added) give 0x0100010001000100.
  k.key = Lanes(k.colourMul) ^ k.textured ^ ((add << 8) | (add >> 56));
  return k;
}

VectorCacheOwner* OwnerFor(VectorShape* shape, const VectorCacheOwner& key) {
  // The map is made on a shape's first cached draw. Its capacity has to be a power of two, because
  // slots are picked with a mask.
  if (shape->cacheOwners == nullptr) shape->cacheOwners = VectorCacheOwnerMap_Construct(8);
  if (VectorCacheOwner* found = VectorCacheOwnerMap_FindValue(shape->cacheOwners, &key)) return found;
  auto* owner = new VectorCacheOwner(key);
  // Trimming reaches the shape's map through this pointer when it drops an emptied owner.
  owner->shape = shape;
  VectorCacheOwnerMap_Insert(shape->cacheOwners, owner);
  return owner;
}

// Expects an entry that is on no owner list; its old neighbours are not touched.
void LinkFront(VectorCacheOwner* owner, VectorCacheEntry* e) {
  e->owner = owner;
  e->ownerPrev = nullptr;
  e->ownerNext = owner->firstEntry;
  if (owner->firstEntry != nullptr) owner->firstEntry->ownerPrev = e;
  owner->firstEntry = e;
}

// Keeps the scale drawn last at the front, where the next search finds it first.
void MoveFront(VectorCacheOwner* owner, VectorCacheEntry* e) {
  if (owner->firstEntry == e) return;
  if (e->ownerPrev != nullptr) e->ownerPrev->ownerNext = e->ownerNext;
  if (e->ownerNext != nullptr) e->ownerNext->ownerPrev = e->ownerPrev;
  LinkFront(owner, e);
}

// A buffer baked at scale 2 serves 1.6 to 2.5. Scale 0, used without anti-aliasing, matches only
// 0.
bool Fits(float built, float wanted) { return 0.8f * built <= wanted && wanted <= 1.25f * built; }

// Bakes the shape into a new device buffer; null (nothing kept) when the
// vertices or the buffer cannot be had.
D3DVertexBuffer* Build(const VectorShape* shape, uint32_t count, bool aa, bool textured,
                       const VectorColourTransform& ct, float aaScale, float u, float v) {
  // Kept between calls to reuse its memory, which makes this function unfit for concurrent calls.
  static std::vector<uint8_t> scratch;
  const uint32_t stride = textured ? 24 : 16;
  const size_t bytes = size_t{count} * stride;
  scratch.resize(bytes);
  // Baking comes before any buffer exists, so a failure here has nothing to release.
  if (!VectorShape_BakeVertices(shape, aa, textured, ct, aaScale, u, v, scratch.data(), bytes)) return nullptr;
  auto* record = static_cast<D3DVertexBuffer*>(QV_CALLOC(sizeof(D3DVertexBuffer)));
  D3DVertexBuffer::Init(record, textured ? kVertexFormatTextured : kVertexFormatColour, static_cast<int32_t>(count),
                        0);
  // Init shows failure by a zero buffer; the record itself still has to be deleted.
  if (record->buffer == 0) {
    D3DVertexBuffer::Delete(record);
    return nullptr;
  }
  D3DVertexBuffer::Update(record, scratch.data(), static_cast<uint32_t>(bytes));
  return record;
}

void DrawEntry(const VectorCacheEntry* e, const float* matrix, bool textured, DeviceTexture* texture) {
  float saved[16];
  memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
  Graphics::SetMatrix(kMatrixWorld, matrix);
  Graphics::SubmitVertexBuffer(kPrimTriangleList, static_cast<int32_t>(e->vertexCount), 0,
                               textured ? kVertexFormatTextured : kVertexFormatColour, textured ? texture : nullptr,
                               e->vertexData);
  // The draw must go out while the shape's matrix is set, so the flush comes before the old one is
  // restored.
  Graphics::FlushBatch();
  Graphics::SetMatrix(kMatrixWorld, saved);
}

// The cached draw; false when the shape must go the immediate path.
bool DrawCached(VectorShape* shape, const float* matrix, bool aa, bool textured, const VectorColourTransform& ct,
                DeviceTexture* texture, float aaScale, float u, float v, int32_t* drawn) {
  VectorCacheOwner* owner = OwnerFor(shape, KeyOf(ct, textured));
  const float wanted = aa ? aaScale : 0.0f;
  VectorCacheEntry* entry = nullptr;
  for (VectorCacheEntry* e = owner->firstEntry; e != nullptr; e = e->ownerNext)
    if (e->vertexData != nullptr && Fits(e->scale, wanted)) {
      entry = e;
      // This rewrites the entry's links, so the search must stop right after it.
      MoveFront(owner, e);
      break;
    }
  if (entry == nullptr) {
    const uint32_t count = aa ? shape->aaVertexCount : shape->vertexCount;
    const uint64_t payload = uint64_t{count} * (textured ? 24 : 16);
    if (count == 0 || payload > INT32_MAX) return false;
    const int64_t cost = static_cast<int64_t>(payload) + kVectorCacheEntryCharge;
    const VectorSpriteCacheState& c = g_VectorSpriteCache;
    // The owner is passed as spared: trimming may free its last entry, yet the pointer is still
    // needed below.
    if (c.usedBytes + cost > c.limit && !VectorSpriteCache_Trim(cost, owner, -1)) return false;
    D3DVertexBuffer* record = Build(shape, count, aa, textured, ct, aaScale, u, v);
    if (record == nullptr) return false;
    entry = new VectorCacheEntry();
    entry->scale = wanted;
    entry->vertexData = record;
    entry->vertexCount = count;
    entry->payloadBytes = static_cast<uint32_t>(payload);
    // The owner's list and count are settled before the entry joins the global list, since
    // detaching it later undoes both.
    LinkFront(owner, entry);
    ++owner->entryCount;
    VectorSpriteCache_AddEntry(entry);
  }
  // Stamps the current frame, for a new entry too, which protects it from trims during the next
  // frames.
  VectorSpriteCache_Touch(entry);
  DrawEntry(entry, matrix, textured, texture);
  *drawn = static_cast<int32_t>(entry->vertexCount / 3);
  return true;
}

}  // namespace

int32_t VectorShape_Draw(CSprite* sprite, VectorShape* shape, const float* matrix, bool aa, bool textured,
                         const float* gradientBase, uint32_t colour, const int32_t* mul, const int32_t* add,
                         DeviceTexture* texture, float aaScale, float u, float v) {
  if (shape == nullptr || matrix == nullptr) return 0;
  // A limit of 0 turns caching off. A refusal by the cached path is no error: the same arguments
  // then go to the immediate path.
  if (g_VectorSpriteCache.limit > 0 && !shape->hasTexturedFill) {
    int32_t drawn = 0;
    if (DrawCached(shape, matrix, aa, textured, VectorColourTransform(colour, mul, add), texture, aaScale, u, v,
                   &drawn))
      return drawn;
  }
  return VectorShape_DrawImmediate(sprite, shape, matrix, aa, textured, gradientBase, colour, mul, add, texture,
                                   aaScale, u, v);
}
