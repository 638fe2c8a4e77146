#pragma once
// The pools that recycle the layer records, the intrusive lists that chain
// them, effect definitions, the room's id maps, and the layer script
// reference. Main thread only; nothing here locks.
#include <cstdint>
#include <type_traits>

#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/QVObjectBase.h"

// ---- Pools -----------------------------------------------------------------

// A pool's free records (linked as the records' own link type) and its
// fill sizes; records in it hold their defaults.
template <typename T>
struct LayerRecordPool {
  using Link = std::remove_pointer_t<decltype(T::m_flink)>;
  LayerRecordList<Link> free{nullptr, nullptr, 0, LAYER_LIST_POOL};
  int32_t refillSize = 0;
  int32_t initialSize = 0;
  int64_t made = 0;  // records ever allocated
};

// Fills every pool with its initial size and sets the global tile mask back
// to 0x7FFFFFFF (once, until the pools are freed); taking from a pool that
// was never filled fills it first.
void LayerPools_Init();
// Destroys and frees every pooled record and forgets the layer-script
// instance (end of the run, tests).
void LayerPools_Free();
// Records ever allocated, summed over the pools: unchanged by a take that
// found a free record.
int64_t LayerPools_RecordsMade();
// Records given back so far, never reset: a walk that holds records while
// script code runs knows by an unchanged count that each is still the one
// it took.
uint64_t LayerPools_RecordsGivenBack();

// A record with its defaults and kind word; null (after the allocator's
// report) when a refill failed.
CLayer* LayerPool_AllocLayer();
CLayerBackgroundElement* LayerPool_AllocBackgroundElement();
CLayerInstanceElement* LayerPool_AllocInstanceElement();
CLayerTileBatchElement* LayerPool_AllocTileBatchElement();
CLayerSpriteElement* LayerPool_AllocSpriteElement();
CLayerTilemapElement* LayerPool_AllocTilemapElement();
CLayerParticleElement* LayerPool_AllocParticleElement();
CLayerTileElement* LayerPool_AllocTileElement();
CLayerSequenceElement* LayerPool_AllocSequenceElement();
CLayerTextElement* LayerPool_AllocTextElement();
LegacyTileBlock* LayerPool_AllocTileBlock();  // cleared

// Give a record back; null is ignored. What an element owns beyond its clip
// rectangle (and a batch's tile blocks) is the removal's to free first.
void LayerPool_FreeLayer(CLayer* layer);
void LayerPool_FreeBackgroundElement(CLayerBackgroundElement* element);
void LayerPool_FreeInstanceElement(CLayerInstanceElement* element);
void LayerPool_FreeTileBatchElement(CLayerTileBatchElement* element);
void LayerPool_FreeSpriteElement(CLayerSpriteElement* element);
void LayerPool_FreeTilemapElement(CLayerTilemapElement* element);
void LayerPool_FreeParticleElement(CLayerParticleElement* element);
void LayerPool_FreeTileElement(CLayerTileElement* element);
void LayerPool_FreeSequenceElement(CLayerSequenceElement* element);
void LayerPool_FreeTextElement(CLayerTextElement* element);
void LayerPool_FreeTileBlock(LegacyTileBlock* block);
// Any element by its kind word (the pending bit ignored).
void LayerPool_FreeElement(CLayerElement* element);

// Free records of each pool, and its next refill size (tests, benchmarks).
struct LayerPoolCounts {
  int32_t freeCount;
  int32_t refillSize;
};
LayerPoolCounts LayerPool_LayerCounts();
// kind 1-9 an element pool; 0 the tile-block pool.
LayerPoolCounts LayerPool_ElementCounts(uint32_t kind);
// Free layer and element records that still carry an id (0 when every
// record went back with its defaults).
int32_t LayerPools_CountFreeWithId();

// ---- Lists -----------------------------------------------------------------

void LayerList_PushFront(CLayerList* list, CLayer* layer);
void LayerList_PushBack(CLayerList* list, CLayer* layer);
// after null: at the front.
void LayerList_InsertAfter(CLayerList* list, CLayer* after, CLayer* layer);
void LayerList_InsertBefore(CLayerList* list, CLayer* before, CLayer* layer);
int32_t LayerList_Remove(CLayerList* list, CLayer* layer);
// By the list's policy: 1 and 3 run the layer's destruction, then the
// record goes back to the pool; 2 goes back without it; 0 only empties.
void LayerList_Clear(CLayerList* list);

void LayerElementList_PushFront(CLayerElementList* list, CLayerElement* element);
void LayerElementList_PushBack(CLayerElementList* list, CLayerElement* element);
void LayerElementList_InsertBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* element);
void LayerElementList_InsertAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* element);
void LayerElementList_Remove(CLayerElementList* list, CLayerElement* element);
// Move an already linked run first..last of length elements in one step.
void LayerElementList_InsertRangeBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* first,
                                        CLayerElement* last, int32_t length);
void LayerElementList_InsertRangeAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* first,
                                       CLayerElement* last, int32_t length);
void LayerElementList_PushFrontRange(CLayerElementList* list, CLayerElement* first, CLayerElement* last,
                                     int32_t length);
// 1 and 3 free the clip rectangle, then give each record back; 2 gives back only.
void LayerElementList_Clear(CLayerElementList* list, int32_t policy);

// ---- Effect definitions ----------------------------------------------------

// A deep copy; null for null or when memory ran out (what was made is freed).
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info);
void LayerEffectInfo_Free(LayerEffectInfo* info);

// ---- Id maps ---------------------------------------------------------------

// AllocSlots expects the capacity set; Find gives the slot (value first) or null.
bool LayerMap_AllocSlots(LayerIdMap* map);
void LayerMap_Insert(LayerIdMap* map, int32_t key, CLayer* layer);
LayerIdMap::Slot* LayerMap_Find(const LayerIdMap* map, int32_t key);
void LayerMap_Erase(LayerIdMap* map, int32_t key);
void LayerMap_Clear(LayerIdMap* map);
bool LayerElementMap_AllocSlots(LayerIdMap* map);
void LayerElementMap_Insert(LayerIdMap* map, int32_t key, CLayerElement* element);
LayerIdMap::Slot* LayerElementMap_Find(const LayerIdMap* map, int32_t key);
void LayerElementMap_Erase(LayerIdMap* map, int32_t key);
void LayerElementMap_Clear(LayerIdMap* map);
bool LayerInstanceMap_AllocSlots(LayerIdMap* map);
void LayerInstanceMap_Insert(LayerIdMap* map, int32_t key, CLayerInstanceElement* element);
LayerIdMap::Slot* LayerInstanceMap_Find(const LayerIdMap* map, int32_t key);
void LayerInstanceMap_Erase(LayerIdMap* map, int32_t key);
void LayerInstanceMap_Clear(LayerIdMap* map);

template <typename T>
inline T* LayerIdMap_Value(const LayerIdMap::Slot* slot) {
  return slot != nullptr ? reinterpret_cast<T*>(static_cast<intptr_t>(slot->value)) : nullptr;
}

// ---- Layer script reference ------------------------------------------------

// The collector-side holder of a layer's begin script, end script and
// effect: rooted while its layer lives, marking the three values.
class LayerScriptRef : public SelfDeletingObject {
 public:
  explicit LayerScriptRef(CLayer* layer);
  // Freed while its layer lives (the roots were let go at a game change):
  // the layer forgets it.
  ~LayerScriptRef() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  CLayer* m_pLayer;  // cleared when the layer goes
};
// The layer's reference, made (and rooted) when missing; null when memory
// ran out. The values are set through Room_LayerScripts.h.
LayerScriptRef* Layer_GetScriptRef(CLayer* layer);
