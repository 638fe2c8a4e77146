// The layer records' pools, intrusive lists, effect definitions, id maps and
// the layer script reference.
#include "Files/Room/Room_LayerPools.h"

#include <cstring>
#include <new>

#include "Files/Base/PackageState.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Platform/MemoryManager.h"

namespace {

// Recycles layer and element records through one free list per record type, and holds the list,
// effect definition, id map and script reference helpers that work on those records. An allocation
// goes through Take, which fills the pools on first use, refills an empty one and unlinks the
// front record. A free releases what the record owns as far as its kind's free function covers it,
// then GiveBack resets the record and puts it at the front. A record's own link fields serve both
// its room list and the free list, so it must leave the first before it enters the second.
template <typename T>
void Unlink(LayerRecordList<T>* list, T* record) {
  // The record must really be on this list. With both links null it is taken for the sole entry,
  // so head and tail become null and a longer chain would be lost. The count drops without a
  // check.
  if (record->m_blink != nullptr) record->m_blink->m_flink = record->m_flink;
  else list->head = record->m_flink;
  if (record->m_flink != nullptr) record->m_flink->m_blink = record->m_blink;
  else list->tail = record->m_blink;
  record->m_flink = record->m_blink = nullptr;
  list->count -= 1;
}

template <typename T>
void PushFront(LayerRecordList<T>* list, T* record) {
  record->m_blink = nullptr;
  record->m_flink = list->head;
  if (list->head != nullptr) list->head->m_blink = record;
  else list->tail = record;
  list->head = record;
  list->count += 1;
}

// Mirror of PushFront. On an empty list the record becomes head as well as tail, which keeps the
// rule that both are null or neither is.
template <typename T>
void PushBack(LayerRecordList<T>* list, T* record) {
  record->m_flink = nullptr;
  record->m_blink = list->tail;
  if (list->tail != nullptr) list->tail->m_flink = record;
  else list->head = record;
  list->tail = record;
  list->count += 1;
}

template <typename T>
void InsertAfter(LayerRecordList<T>* list, T* after, T* record) {
  // Null means the front here, while InsertBefore reads null as the back. InsertBefore relies on
  // this: the head's m_blink is null, so inserting before the head ends up in PushFront.
  if (after == nullptr) return PushFront(list, record);
  // The tail has no successor, so it must not reach the general case below, which writes through
  // after->m_flink.
  if (after == list->tail) return PushBack(list, record);
  record->m_blink = after;
  record->m_flink = after->m_flink;
  // The successor has to be updated while after still points to it. Putting X after A in A, B sets
  // X's links to A and B, then B's back link, and only then A's forward link.
  after->m_flink->m_blink = record;
  after->m_flink = record;
  list->count += 1;
}

template <typename T>
void InsertBefore(LayerRecordList<T>* list, T* before, T* record) {
  if (before == nullptr) return PushBack(list, record);
  InsertAfter(list, before->m_blink, record);
}

// A run first..last, already linked among itself, spliced in between prev
// and next (either may be null at an end).
template <typename T>
void SpliceRun(LayerRecordList<T>* list, T* prev, T* next, T* first, T* last, int32_t length) {
  // Only the two outer ends of the run are relinked; its inner links stay. The list the run came
  // from is not touched, and length is added to the count as given, so it must equal the number of
  // records from first to last.
  first->m_blink = prev;
  last->m_flink = next;
  if (prev != nullptr) prev->m_flink = first;
  else list->head = first;
  if (next != nullptr) next->m_blink = last;
  else list->tail = last;
  list->count += length;
}

// ---- Pools ----

template <typename T>
struct PoolTraits;

LayerRecordPool<CLayer> s_LayerPool;
LayerRecordPool<CLayerBackgroundElement> s_BackgroundPool;
LayerRecordPool<CLayerInstanceElement> s_InstancePool;
LayerRecordPool<CLayerTileBatchElement> s_TileBatchPool;
LayerRecordPool<CLayerSpriteElement> s_SpritePool;
LayerRecordPool<CLayerTilemapElement> s_TilemapPool;
LayerRecordPool<CLayerParticleElement> s_ParticlePool;
LayerRecordPool<CLayerTileElement> s_TilePool;
LayerRecordPool<CLayerSequenceElement> s_SequencePool;
LayerRecordPool<CLayerTextElement> s_TextPool;
LayerRecordPool<LegacyTileBlock> s_TileBlockPool;
// Guards FillAll. LayerPools_Free clears it, so the next take fills the pools again.
bool s_PoolsFilled = false;
// Counts tile blocks as well as layers and elements, and survives LayerPools_Free. Free lists are
// last in, first out, so a record just given back is the next one handed out, and a kept pointer
// alone cannot show that its record changed hands.
uint64_t s_RecordsGivenBack = 0;

constexpr int32_t kDefaultFill = 32;

// Writes a record's defaults: its constructor (tile blocks are cleared).
template <typename T>
void WriteDefaults(T* record) {
  new (record) T();
}
template <>
void WriteDefaults<LegacyTileBlock>(LegacyTileBlock* block) {
  std::memset(static_cast<void*>(block), 0, sizeof *block);
}

// Allocates n records with their defaults onto the pool's free list; false
// (after the allocator's report) when one could not be had.
template <typename T>
bool Refill(LayerRecordPool<T>* pool, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    void* mem = MemoryManager::CheckedAlloc(sizeof(T), __FILE__, __LINE__, false);
    // A partial batch counts as success, because Take needs just one record. If the fifth
    // allocation fails, four records are on the list and the result is true; only failure on the
    // very first gives false.
    if (mem == nullptr) return i > 0;
    T* record = static_cast<T*>(mem);
    WriteDefaults(record);
    // The free list is typed by the link type, which for elements can be a base of T. Take and
    // Drain cast back to T.
    PushFront(&pool->free, static_cast<typename LayerRecordPool<T>::Link*>(record));
    pool->made += 1;
  }
  return true;
}

template <typename T>
void FillInitial(LayerRecordPool<T>* pool, int32_t initial) {
  // The sizes are set before the fill and its result is ignored: if memory runs out here, a later
  // Take finds the list empty and tries again with refillSize.
  pool->initialSize = initial;
  pool->refillSize = initial;
  Refill(pool, initial);
}

void FillAll() {
  if (s_PoolsFilled) return;
  // The global tile mask below is reset along with the first fill, so a take that follows
  // LayerPools_Free also overwrites whatever mask was set in between.
  s_PoolsFilled = true;
  g_TilemapGlobalMask = 0x7FFFFFFFu;
  FillInitial(&s_LayerPool, kDefaultFill);
  FillInitial(&s_BackgroundPool, kDefaultFill);
  FillInitial(&s_InstancePool, 256);
  FillInitial(&s_TileBatchPool, kDefaultFill);
  FillInitial(&s_SpritePool, 64);
  FillInitial(&s_TilemapPool, kDefaultFill);
  FillInitial(&s_ParticlePool, kDefaultFill);
  FillInitial(&s_TilePool, 1024);
  FillInitial(&s_SequencePool, kDefaultFill);
  FillInitial(&s_TextPool, kDefaultFill);
  FillInitial(&s_TileBlockPool, kDefaultFill);
}

template <typename T>
T* Take(LayerRecordPool<T>* pool) {
  FillAll();
  // Refills happen only when the list is empty, and the batch size doubles afterwards. A pool that
  // starts with 32 adds 32 more on the 33rd take, then 64, then 128, so the total made runs 32,
  // 64, 128, 256.
  if (pool->free.head == nullptr) {
    if (!Refill(pool, pool->refillSize > 0 ? pool->refillSize : kDefaultFill)) return nullptr;
    pool->refillSize = pool->refillSize > 0 ? pool->refillSize * 2 : kDefaultFill * 2;
  }
  T* record = static_cast<T*>(pool->free.head);
  Unlink(&pool->free, pool->free.head);
  return record;
}

template <typename T>
void GiveBack(LayerRecordPool<T>* pool, T* record) {
  ++s_RecordsGivenBack;
  // The defaults are written over the old contents without running a destructor, so anything the
  // record still owns must be released by then, or its pointers are lost. The links are
  // overwritten too, so the record must already be off its list.
  WriteDefaults(record);
  PushFront(&pool->free, static_cast<typename LayerRecordPool<T>::Link*>(record));
}

void FreeClipRect(CLayerElement* element) {
  MemoryManager::Free(element->m_pClipRect);
  // The null left here lets LayerElementList_Clear free the rectangle and GiveBackElement come by
  // again later without freeing it twice.
  element->m_pClipRect = nullptr;
}

template <typename T>
void GiveBackElement(LayerRecordPool<T>* pool, T* element) {
  if (element == nullptr) return;
  // Has to come before GiveBack, which constructs a new record over the pointer.
  FreeClipRect(element);
  GiveBack(pool, element);
}

// Destroys only the records on the free list; those still handed out are not reached. The pool is
// then reset whole, including its refill size and made count, so LayerPools_RecordsMade starts
// again from zero.
template <typename T>
void Drain(LayerRecordPool<T>* pool) {
  while (auto* link = pool->free.head) {
    Unlink(&pool->free, link);
    T* record = static_cast<T*>(link);
    record->~T();
    MemoryManager::Free(record);
  }
  *pool = LayerRecordPool<T>{};
}

// For example, a fresh layer pool reports 32 free and a refill size of 32; after 33 takes it
// reports 31 free and 64.
template <typename T>
LayerPoolCounts CountsOf(const LayerRecordPool<T>& pool) {
  return {pool.free.count, pool.refillSize};
}

// ---- Effect definitions ----

uint64_t ValueBytes(int32_t type, int32_t count) {
  // Three floats or ints take 12 bytes, three byte values 3, and three strings three pointers, the
  // texts being allocated separately. An unknown type or a count of zero or less gives 0, which
  // CopyParam reads as nothing to copy.
  if (count <= 0) return 0;
  switch (type) {
    case LAYER_EFFECT_PARAM_FLOAT:
    case LAYER_EFFECT_PARAM_INT: return static_cast<uint64_t>(count) * 4;
    case LAYER_EFFECT_PARAM_BYTE: return static_cast<uint64_t>(count);
    case LAYER_EFFECT_PARAM_STRING: return static_cast<uint64_t>(count) * sizeof(char*);
    default: return 0;
  }
}

// String values are an array of separately allocated texts, so these go first and the array after
// them. The parameter's name is not freed here but by LayerEffectInfo_Free.
void FreeParamValues(LayerEffectParam* p) {
  if (p->type == LAYER_EFFECT_PARAM_STRING && p->values != nullptr) {
    char** strings = static_cast<char**>(p->values);
    for (int32_t i = 0; i < p->count; ++i) MemoryManager::Free(strings[i]);
  }
  MemoryManager::Free(p->values);
  p->values = nullptr;
}

bool CopyParam(LayerEffectParam* to, const LayerEffectParam& from) {
  to->type = from.type;
  to->count = from.count;
  // Both pointers are nulled before anything can fail, so a parameter abandoned halfway can still
  // be handed to LayerEffectInfo_Free.
  to->name = nullptr;
  to->values = nullptr;
  if (from.name != nullptr && (to->name = MemoryManager::StrDup(from.name)) == nullptr) return false;
  const uint64_t bytes = ValueBytes(from.type, from.count);
  // This counts as success, yet the copy keeps the source's type and count with null values. A
  // count above zero therefore does not prove that values exist.
  if (bytes == 0 || from.values == nullptr) return true;
  to->values = MemoryManager::CheckedAlloc(bytes, __FILE__, __LINE__, true);
  if (to->values == nullptr) return false;
  if (from.type != LAYER_EFFECT_PARAM_STRING) {
    std::memcpy(to->values, from.values, bytes);
    return true;
  }
  char* const* source = static_cast<char* const*>(from.values);
  char** strings = static_cast<char**>(to->values);
  // A null source string stays null in the copy. That, and a clean release after a failure
  // partway, rest on the array starting out zeroed: if the second of three texts fails, the third
  // entry is still read when the copy is freed.
  for (int32_t i = 0; i < from.count; ++i)
    if (source[i] != nullptr && (strings[i] = MemoryManager::StrDup(source[i])) == nullptr) return false;
  return true;
}

}  // namespace

// ---- CLayer ----

CLayer::CLayer() {
  // Release writes these same three values back, so a released layer matches a new one in them.
  SetRValueReal(&m_beginScript, -1.0);
  SetRValueReal(&m_endScript, -1.0);
  SetRValueUndefined(&m_effect);
}

CLayer::~CLayer() { Release(); }

void CLayer::Release() {
  // Stops a nested call while a release is running. The flag is cleared at the end, so a later
  // call, such as the destructor after an explicit Release, runs again and finds the pointers
  // already null.
  if (m_deleting) return;
  m_deleting = 1;
  // A name may point straight into the loaded package image, which is not a heap block of its own;
  // only names outside it are freed.
  if (m_pName != nullptr && !PackageReader.image.Contains(m_pName)) MemoryManager::Free(m_pName);
  m_pName = nullptr;
  LayerEffectInfo_Free(m_pEffectInfo);
  m_pEffectInfo = nullptr;
  FreeRValue(&m_beginScript);
  FreeRValue(&m_endScript);
  FreeRValue(&m_effect);
  SetRValueReal(&m_beginScript, -1.0);
  SetRValueReal(&m_endScript, -1.0);
  SetRValueUndefined(&m_effect);
  if (m_pScriptRef != nullptr) {
    // The reference is cut from the layer before it loses its root. The collector may delete it
    // later, when this layer record may already serve another layer, and its destructor must not
    // reach back into it.
    m_pScriptRef->m_pLayer = nullptr;
    GC_RemoveRoot(m_pScriptRef);
    m_pScriptRef = nullptr;
  }
  // The elements follow their own list's policy: with the keep policy they are merely unlinked,
  // otherwise those of a pooled kind return to their pools.
  LayerElementList_Clear(&m_elements, m_elements.policy);
  m_deleting = 0;
}

// ---- Pools ----

void LayerPools_Init() { FillAll(); }

void LayerPools_Free() {
  Drain(&s_LayerPool);
  Drain(&s_BackgroundPool);
  Drain(&s_InstancePool);
  Drain(&s_TileBatchPool);
  Drain(&s_SpritePool);
  Drain(&s_TilemapPool);
  Drain(&s_ParticlePool);
  Drain(&s_TilePool);
  Drain(&s_SequencePool);
  Drain(&s_TextPool);
  Drain(&s_TileBlockPool);
  Layer_ForgetScriptInstance();
  s_PoolsFilled = false;
}

uint64_t LayerPools_RecordsGivenBack() { return s_RecordsGivenBack; }

int64_t LayerPools_RecordsMade() {
  return s_LayerPool.made + s_BackgroundPool.made + s_InstancePool.made + s_TileBatchPool.made + s_SpritePool.made +
         s_TilemapPool.made + s_ParticlePool.made + s_TilePool.made + s_SequencePool.made + s_TextPool.made +
         s_TileBlockPool.made;
}

CLayer* LayerPool_AllocLayer() { return Take(&s_LayerPool); }
CLayerBackgroundElement* LayerPool_AllocBackgroundElement() { return Take(&s_BackgroundPool); }
CLayerInstanceElement* LayerPool_AllocInstanceElement() { return Take(&s_InstancePool); }
CLayerTileBatchElement* LayerPool_AllocTileBatchElement() { return Take(&s_TileBatchPool); }
CLayerSpriteElement* LayerPool_AllocSpriteElement() { return Take(&s_SpritePool); }
CLayerTilemapElement* LayerPool_AllocTilemapElement() { return Take(&s_TilemapPool); }
CLayerParticleElement* LayerPool_AllocParticleElement() { return Take(&s_ParticlePool); }
CLayerTileElement* LayerPool_AllocTileElement() { return Take(&s_TilePool); }
CLayerSequenceElement* LayerPool_AllocSequenceElement() { return Take(&s_SequencePool); }
CLayerTextElement* LayerPool_AllocTextElement() { return Take(&s_TextPool); }
LegacyTileBlock* LayerPool_AllocTileBlock() { return Take(&s_TileBlockPool); }

// The destructor releases the name, effect, script reference and elements, and GiveBack then
// constructs a fresh layer in the same memory. The layer is not taken off its room list or out of
// an id map here.
void LayerPool_FreeLayer(CLayer* layer) {
  if (layer == nullptr) return;
  layer->~CLayer();
  GiveBack(&s_LayerPool, layer);
}
void LayerPool_FreeBackgroundElement(CLayerBackgroundElement* e) { GiveBackElement(&s_BackgroundPool, e); }
void LayerPool_FreeInstanceElement(CLayerInstanceElement* e) { GiveBackElement(&s_InstancePool, e); }
void LayerPool_FreeTileBatchElement(CLayerTileBatchElement* e) {
  // Needed although GiveBackElement checks for null too, because the block chain is read first.
  if (e == nullptr) return;
  // The chain goes back by its own policy.
  for (LegacyTileBlock* block = e->m_tileBlocks.head; block != nullptr;) {
    LegacyTileBlock* next = block->m_flink;
    // Under the keep policy the blocks stay chained to one another and belong to whoever else
    // holds them; otherwise each goes back to the tile block pool.
    if (e->m_tileBlocks.policy != LAYER_LIST_KEEP) LayerPool_FreeTileBlock(block);
    block = next;
  }
  e->m_tileBlocks = LayerRecordList<LegacyTileBlock>{};
  GiveBackElement(&s_TileBatchPool, e);
}
void LayerPool_FreeSpriteElement(CLayerSpriteElement* e) { GiveBackElement(&s_SpritePool, e); }
void LayerPool_FreeTilemapElement(CLayerTilemapElement* e) { GiveBackElement(&s_TilemapPool, e); }
void LayerPool_FreeParticleElement(CLayerParticleElement* e) { GiveBackElement(&s_ParticlePool, e); }
void LayerPool_FreeTileElement(CLayerTileElement* e) { GiveBackElement(&s_TilePool, e); }
void LayerPool_FreeSequenceElement(CLayerSequenceElement* e) { GiveBackElement(&s_SequencePool, e); }
void LayerPool_FreeTextElement(CLayerTextElement* e) { GiveBackElement(&s_TextPool, e); }
void LayerPool_FreeTileBlock(LegacyTileBlock* block) {
  if (block != nullptr) GiveBack(&s_TileBlockPool, block);
}

void LayerPool_FreeElement(CLayerElement* element) {
  if (element == nullptr) return;
  // The kind word selects the concrete type for the cast and thus the pool. It must still match
  // the type the record was allocated as, or the record would be reset as another type and land on
  // the wrong free list.
  switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_BACKGROUND:
      return LayerPool_FreeBackgroundElement(static_cast<CLayerBackgroundElement*>(element));
    case LAYER_ELEMENT_INSTANCE: return LayerPool_FreeInstanceElement(static_cast<CLayerInstanceElement*>(element));
    case LAYER_ELEMENT_TILE_BATCH: return LayerPool_FreeTileBatchElement(static_cast<CLayerTileBatchElement*>(element));
    case LAYER_ELEMENT_SPRITE: return LayerPool_FreeSpriteElement(static_cast<CLayerSpriteElement*>(element));
    case LAYER_ELEMENT_TILEMAP: return LayerPool_FreeTilemapElement(static_cast<CLayerTilemapElement*>(element));
    case LAYER_ELEMENT_PARTICLE: return LayerPool_FreeParticleElement(static_cast<CLayerParticleElement*>(element));
    case LAYER_ELEMENT_TILE: return LayerPool_FreeTileElement(static_cast<CLayerTileElement*>(element));
    case LAYER_ELEMENT_SEQUENCE: return LayerPool_FreeSequenceElement(static_cast<CLayerSequenceElement*>(element));
    case LAYER_ELEMENT_TEXT: return LayerPool_FreeTextElement(static_cast<CLayerTextElement*>(element));
    default: return;  // not a pooled kind: not ours to take
  }
}

LayerPoolCounts LayerPool_LayerCounts() { return CountsOf(s_LayerPool); }

namespace {
template <typename P>
int32_t NotFreshIn(const P& pool) {
  int32_t n = 0;
  // Freshly constructed records carry the id -1, so another value on a free list means the record
  // was changed after it was given back.
  for (auto* r = pool.free.head; r != nullptr; r = r->m_flink) n += r->m_id != -1 ? 1 : 0;
  return n;
}
}  // namespace

int32_t LayerPools_CountFreeWithId() {
  // The tile block pool is left out: its free records are zeroed rather than constructed, so the
  // -1 test does not apply to them.
  return NotFreshIn(s_LayerPool) + NotFreshIn(s_BackgroundPool) + NotFreshIn(s_InstancePool) +
         NotFreshIn(s_TileBatchPool) + NotFreshIn(s_SpritePool) + NotFreshIn(s_TilemapPool) +
         NotFreshIn(s_ParticlePool) + NotFreshIn(s_TilePool) + NotFreshIn(s_SequencePool) + NotFreshIn(s_TextPool);
}

LayerPoolCounts LayerPool_ElementCounts(uint32_t kind) {
  // The kind is compared unmasked, unlike in LayerPool_FreeElement. A kind word with extra bits
  // set falls through to zero counts.
  switch (kind) {
    case 0: return CountsOf(s_TileBlockPool);
    case LAYER_ELEMENT_BACKGROUND: return CountsOf(s_BackgroundPool);
    case LAYER_ELEMENT_INSTANCE: return CountsOf(s_InstancePool);
    case LAYER_ELEMENT_TILE_BATCH: return CountsOf(s_TileBatchPool);
    case LAYER_ELEMENT_SPRITE: return CountsOf(s_SpritePool);
    case LAYER_ELEMENT_TILEMAP: return CountsOf(s_TilemapPool);
    case LAYER_ELEMENT_PARTICLE: return CountsOf(s_ParticlePool);
    case LAYER_ELEMENT_TILE: return CountsOf(s_TilePool);
    case LAYER_ELEMENT_SEQUENCE: return CountsOf(s_SequencePool);
    case LAYER_ELEMENT_TEXT: return CountsOf(s_TextPool);
    default: return {0, 0};
  }
}

// ---- Lists ----

void LayerList_PushFront(CLayerList* list, CLayer* layer) { PushFront(list, layer); }
void LayerList_PushBack(CLayerList* list, CLayer* layer) { PushBack(list, layer); }
void LayerList_InsertAfter(CLayerList* list, CLayer* after, CLayer* layer) { InsertAfter(list, after, layer); }
void LayerList_InsertBefore(CLayerList* list, CLayer* before, CLayer* layer) { InsertBefore(list, before, layer); }
// Only unlinks; the layer stays allocated and the caller decides what becomes of it. The result is
// 1 in every case.
int32_t LayerList_Remove(CLayerList* list, CLayer* layer) {
  Unlink(list, layer);
  return 1;
}

void LayerList_Clear(CLayerList* list) {
  for (CLayer* layer = list->head; layer != nullptr;) {
    CLayer* next = layer->m_flink;  // read before the record is released
    layer->m_flink = layer->m_blink = nullptr;
    switch (list->policy) {
      case LAYER_LIST_DESTROY_AND_FREE:
      case LAYER_LIST_POOL: LayerPool_FreeLayer(layer); break;
      // Skips the layer's Release, so its name, effect, script reference and elements must have
      // been dealt with beforehand; the reset drops the pointers to them.
      case LAYER_LIST_FREE_ONLY: GiveBack(&s_LayerPool, layer); break;
      default: break;
    }
    layer = next;
  }
  // Head, tail and count are reset only after the loop. Until then they still describe records
  // already released, so nothing called from the loop may walk this list.
  list->head = list->tail = nullptr;
  list->count = 0;
}

void LayerElementList_PushFront(CLayerElementList* list, CLayerElement* e) { PushFront(list, e); }
void LayerElementList_PushBack(CLayerElementList* list, CLayerElement* e) { PushBack(list, e); }
void LayerElementList_InsertBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* e) {
  InsertBefore(list, before, e);
}
void LayerElementList_InsertAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* e) {
  InsertAfter(list, after, e);
}
void LayerElementList_Remove(CLayerElementList* list, CLayerElement* e) { Unlink(list, e); }

void LayerElementList_InsertRangeBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* first,
                                        CLayerElement* last, int32_t length) {
  if (first == nullptr || last == nullptr) return;
  // Null appends the run at the back, and in LayerElementList_InsertRangeAfter it puts the run at
  // the front, matching the single-record inserts.
  if (before == nullptr) return SpliceRun(list, list->tail, static_cast<CLayerElement*>(nullptr), first, last, length);
  SpliceRun(list, before->m_blink, before, first, last, length);
}

void LayerElementList_InsertRangeAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* first,
                                       CLayerElement* last, int32_t length) {
  if (first == nullptr || last == nullptr) return;
  if (after == nullptr) return SpliceRun(list, static_cast<CLayerElement*>(nullptr), list->head, first, last, length);
  SpliceRun(list, after, after->m_flink, first, last, length);
}

void LayerElementList_PushFrontRange(CLayerElementList* list, CLayerElement* first, CLayerElement* last,
                                     int32_t length) {
  LayerElementList_InsertRangeAfter(list, nullptr, first, last, length);
}

void LayerElementList_Clear(CLayerElementList* list, int32_t policy) {
  for (CLayerElement* e = list->head; e != nullptr;) {
    CLayerElement* next = e->m_flink;  // read before the record is released
    e->m_flink = e->m_blink = nullptr;
    // The policy comes from the argument, not from the list's own field, so a caller can empty a
    // list in another way than it was set up for.
    switch (policy) {
      case LAYER_LIST_DESTROY_AND_FREE:
      case LAYER_LIST_POOL:
        FreeClipRect(e);
        LayerPool_FreeElement(e);
        break;
      // For pooled kinds the clip rectangle is freed on this path too, inside GiveBackElement. The
      // cases differ only for a kind that LayerPool_FreeElement does not know, whose rectangle is
      // left alone here.
      case LAYER_LIST_FREE_ONLY: LayerPool_FreeElement(e); break;
      default: break;
    }
    e = next;
  }
  list->head = list->tail = nullptr;
  list->count = 0;
}

// ---- Effect definitions ----

void LayerEffectInfo_Free(LayerEffectInfo* info) {
  if (info == nullptr) return;
  MemoryManager::Free(info->name);
  if (info->params != nullptr) {
    for (int32_t i = 0; i < info->paramCount; ++i) {
      MemoryManager::Free(info->params[i].name);
      FreeParamValues(&info->params[i]);
    }
    // The array is preceded by its element count.
    MemoryManager::Free(reinterpret_cast<int64_t*>(info->params) - 1);
  }
  MemoryManager::Free(info);
}

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* from) {
  if (from == nullptr) return nullptr;
  auto* to =
      static_cast<LayerEffectInfo*>(MemoryManager::CheckedAlloc(sizeof(LayerEffectInfo), __FILE__, __LINE__, true));
  if (to == nullptr) return nullptr;
  to->fromRoomData = from->fromRoomData;
  // Stays 0 until the parameter array exists, so a failure before that frees only the name and the
  // record. Fields not yet written are read by LayerEffectInfo_Free, so this relies on zeroed
  // memory.
  to->paramCount = 0;
  if (from->name != nullptr && (to->name = MemoryManager::StrDup(from->name)) == nullptr) {
    LayerEffectInfo_Free(to);
    return nullptr;
  }
  // A null array or a count of zero or less yields a copy with the name alone and paramCount 0,
  // whatever count the source carried.
  const int32_t n = from->params != nullptr && from->paramCount > 0 ? from->paramCount : 0;
  if (n == 0) return to;
  auto* block = static_cast<int64_t*>(MemoryManager::CheckedAlloc(
      sizeof(int64_t) + sizeof(LayerEffectParam) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
  if (block == nullptr) {
    LayerEffectInfo_Free(to);
    return nullptr;
  }
  // The count sits in the eight bytes before the array, and params points just past it.
  // LayerEffectInfo_Free steps back by the same amount to reach the start of the allocation.
  block[0] = n;
  to->params = reinterpret_cast<LayerEffectParam*>(block + 1);
  // Set before the entries are copied, so that a failure at any entry frees the ones already done.
  // Entries not reached are still zero and hold nothing to free.
  to->paramCount = n;
  for (int32_t i = 0; i < n; ++i) {
    if (!CopyParam(&to->params[i], from->params[i])) {
      LayerEffectInfo_Free(to);
      return nullptr;
    }
  }
  return to;
}

// ---- Id maps ----

namespace {
bool AllocSlots(LayerIdMap* map) { return map->AllocSlots(); }
void Insert(LayerIdMap* map, int32_t key, const void* value) {
  // A map with neither slots nor a capacity starts at 8; a capacity chosen beforehand is kept.
  if (map->slots == nullptr && map->capacity == 0) map->capacity = 8;
  // The pointer is stored as a plain integer, so the map neither owns nor tracks the record. An
  // entry must be erased before its record is reused, or the id would lead to a different one.
  map->Insert(key, static_cast<int64_t>(reinterpret_cast<intptr_t>(value)));
}
void Erase(LayerIdMap* map, int32_t key) { map->Remove(key); }
void Clear(LayerIdMap* map) { map->Clear(true, false); }
}  // namespace

bool LayerMap_AllocSlots(LayerIdMap* map) { return AllocSlots(map); }
void LayerMap_Insert(LayerIdMap* map, int32_t key, CLayer* layer) { Insert(map, key, layer); }
LayerIdMap::Slot* LayerMap_Find(const LayerIdMap* map, int32_t key) { return map->Find(key); }
void LayerMap_Erase(LayerIdMap* map, int32_t key) { Erase(map, key); }
void LayerMap_Clear(LayerIdMap* map) { Clear(map); }
bool LayerElementMap_AllocSlots(LayerIdMap* map) { return AllocSlots(map); }
void LayerElementMap_Insert(LayerIdMap* map, int32_t key, CLayerElement* e) { Insert(map, key, e); }
LayerIdMap::Slot* LayerElementMap_Find(const LayerIdMap* map, int32_t key) { return map->Find(key); }
void LayerElementMap_Erase(LayerIdMap* map, int32_t key) { Erase(map, key); }
void LayerElementMap_Clear(LayerIdMap* map) { Clear(map); }
bool LayerInstanceMap_AllocSlots(LayerIdMap* map) { return AllocSlots(map); }
// The address is stored as that of a CLayerInstanceElement, so read it back with LayerIdMap_Value
// of the same type, not of the element base.
void LayerInstanceMap_Insert(LayerIdMap* map, int32_t key, CLayerInstanceElement* e) { Insert(map, key, e); }
LayerIdMap::Slot* LayerInstanceMap_Find(const LayerIdMap* map, int32_t key) { return map->Find(key); }
void LayerInstanceMap_Erase(LayerIdMap* map, int32_t key) { Erase(map, key); }
void LayerInstanceMap_Clear(LayerIdMap* map) { Clear(map); }

// ---- LayerScriptRef ----

LayerScriptRef::LayerScriptRef(CLayer* layer)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), m_pLayer(layer) {
  // The root object is made first, so the reference is never unrooted.
  GC_CreateRootSet();
  GC_AddRoot(this);
}

LayerScriptRef::~LayerScriptRef() {
  // Clears the layer's pointer only if it still names this object, so a reference made later for
  // the same layer is not dropped.
  if (m_pLayer != nullptr && m_pLayer->m_pScriptRef == this) m_pLayer->m_pScriptRef = nullptr;
}

bool LayerScriptRef::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  // When the base class returns false, the layer's values are not marked through this call and the
  // false is passed on.
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  Layer_MarkScriptValues(m_pLayer);
  return true;
}

LayerScriptRef* Layer_GetScriptRef(CLayer* layer) {
  if (layer == nullptr) return nullptr;
  // Made on first request, so a layer that never needs one adds no root. The constructor does the
  // rooting; Release takes the root away again.
  if (layer->m_pScriptRef == nullptr) layer->m_pScriptRef = new LayerScriptRef(layer);
  return layer->m_pScriptRef;
}
