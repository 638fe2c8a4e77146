// Layer records: pool defaults and fill sizes, the id maps against a
// reference map, list clears and run moves, the element lookup's cache, a
// layer's destruction and its deferral during a walk, effect definitions,
// and failed refills.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <unordered_map>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_Main.h"
#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "support/LayerTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/GCTestSupport.h"

namespace {

// The pools are global, so each test starts from newly filled ones and can compare exact free
// counts. LayerPools_Free has to come before LayerPools_Init because filling pools that are
// already filled does nothing.
class LayerRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    LayerPools_Free();
    LayerPools_Init();
  }
  void TearDown() override {
    // The layers go back to their pools before the pools themselves are freed.
    Room_ClearLayers(&room_);
    // The walk flag and the pending list are globals too. A test that stops in the middle of a
    // walk would otherwise leave the next test's destroys deferred.
    g_LayerWalkRunning = false;
    g_PendingLayerDestroys.count = 0;
    LayerPools_Free();
  }
  CRoom room_;
};

TEST_F(LayerRecords, FillingThePoolsSetsTheGlobalTileMaskBackOnceUntilTheyAreFreed) {
  // SetUp has already filled the pools, so without this call the LayerPools_Init below would leave
  // 0x123 in place, just as the second one leaves 0x456.
  LayerPools_Free();
  g_TilemapGlobalMask = 0x123;
  LayerPools_Init();
  EXPECT_EQ(g_TilemapGlobalMask, 0x7FFFFFFFu);
  g_TilemapGlobalMask = 0x456;
  LayerPools_Init();
  EXPECT_EQ(g_TilemapGlobalMask, 0x456u) << "filled already";
  g_TilemapGlobalMask = 0x7FFFFFFFu;
}

// Each kind: its record is checked fresh, dirtied, given back and taken
// again (the pool hands out its most recent record first).
struct DefaultsCase {
  const char* kind;
  std::function<void*()> take;
  std::function<void(void*)> giveBack;
  // A field proves its reset only if it is changed here. One that is only checked shows its
  // default value but not that giving the record back restores it.
  std::function<void(void*)> dirty;
  std::function<void(void*)> check;
};

// Wraps a kind's typed pool functions in void* closures so that every element kind fits the same
// table as the layer. The fields common to all elements are dirtied and checked here, and a kind
// passes in only its own. The casts are sound because the pointer comes from a T* and goes back to
// the same T.
template <typename T>
DefaultsCase ElementCase(const char* kind, T* (*take)(), void (*giveBack)(T*), uint32_t type,
                         std::function<void(T*)> dirty, std::function<void(T*)> check) {
  return {kind, [take] { return static_cast<void*>(take()); }, [giveBack](void* p) { giveBack(static_cast<T*>(p)); },
          [dirty](void* p) {
            auto* e = static_cast<T*>(p);
            e->m_id = 77;
            e->m_order = 5;
            e->m_bRuntimeDataInitialised = 1;
            // The element owns its clip rectangle, so giving the record back must release these 16
            // bytes (four floats) as well as null the pointer.
            e->m_pClipRect = static_cast<float*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
            dirty(e);
          },
          [check, type](void* p) {
            auto* e = static_cast<T*>(p);
            // The kind is fixed per pool and must survive reuse, since code that looks elements up
            // compares it.
            EXPECT_EQ(e->m_type, type);
            EXPECT_EQ(e->m_id, -1);
            EXPECT_EQ(e->m_order, 0);
            EXPECT_EQ(e->m_bRuntimeDataInitialised, 0);
            EXPECT_EQ(e->m_pClipRect, nullptr);
            // A record from the pool belongs to no layer and no list. A stale link left here would
            // lead a list walk into records of its former list.
            EXPECT_EQ(e->m_layer, nullptr);
            EXPECT_EQ(e->m_flink, nullptr);
            EXPECT_EQ(e->m_blink, nullptr);
            check(e);
          }};
}

TEST_F(LayerRecords, EveryKindComesWithItsDefaultsFreshAndAfterGiveBack) {
  const DefaultsCase cases[] = {
      {"layer", [] { return static_cast<void*>(LayerPool_AllocLayer()); },
       [](void* p) { LayerPool_FreeLayer(static_cast<CLayer*>(p)); },
       [](void* p) {
         auto* l = static_cast<CLayer*>(p);
         l->m_id = 9;
         l->m_visible = 0;
         l->m_layerType = LAYER_TYPE_UI;
         // The name is a heap copy because the layer owns it and frees it when it is given back.
         l->m_pName = DuplicateString("dirty");
         SetRValueReal(&l->m_beginScript, 4);
         l->m_shaderID = 3;
         l->m_effectEnabled = l->m_effectEnabledNext = 0;
       },
       [](void* p) {
         auto* l = static_cast<CLayer*>(p);
         EXPECT_EQ(l->m_id, -1);
         EXPECT_EQ(l->m_visible, 1);
         EXPECT_EQ(l->m_layerType, 1);
         EXPECT_EQ(l->m_pName, nullptr);
         EXPECT_EQ(l->m_beginScript.kind, VALUE_REAL);
         // Both scripts default to the real -1, which means none, because 0 would name script 0.
         // The effect defaults to undefined instead.
         EXPECT_EQ(l->m_beginScript.val, -1.0);
         EXPECT_EQ(l->m_endScript.kind, VALUE_REAL);
         EXPECT_EQ(l->m_endScript.val, -1.0);
         EXPECT_EQ(l->m_effect.kind, VALUE_UNDEFINED);
         EXPECT_EQ(l->m_shaderID, -1);
         EXPECT_EQ(l->m_effectEnabled, 1);
         EXPECT_EQ(l->m_effectEnabledNext, 1);
         EXPECT_EQ(l->m_elements.policy, 1);
         EXPECT_EQ(l->m_pScriptRef, nullptr);
       }},
      ElementCase<CLayerSpriteElement>(
          "sprite", LayerPool_AllocSpriteElement, LayerPool_FreeSpriteElement, LAYER_ELEMENT_SPRITE,
          [](CLayerSpriteElement* e) { e->m_blend = 1, e->m_imageSpeed = 3, e->m_xScale = e->m_yScale = 2; },
          [](CLayerSpriteElement* e) {
            EXPECT_EQ(e->m_blend, 0xFFFFFFFFu);
            EXPECT_EQ(e->m_imageSpeed, 1.0f);
            EXPECT_EQ(e->m_xScale, 1.0f);
            EXPECT_EQ(e->m_yScale, 1.0f);
            EXPECT_EQ(e->m_spriteIndex, -1);
          }),
      ElementCase<CLayerParticleElement>(
          "particle", LayerPool_AllocParticleElement, LayerPool_FreeParticleElement, LAYER_ELEMENT_PARTICLE,
          [](CLayerParticleElement* e) { e->m_blend = 1, e->m_systemID = 4; },
          [](CLayerParticleElement* e) {
            // The top byte is clear here, unlike the 0xFFFFFFFF that sprites, tiles and sequences
            // start with.
            EXPECT_EQ(e->m_blend, 0x00FFFFFFu);
            EXPECT_EQ(e->m_systemID, -1);
          }),
      ElementCase<CLayerTextElement>(
          "text", LayerPool_AllocTextElement, LayerPool_FreeTextElement, LAYER_ELEMENT_TEXT,
          [](CLayerTextElement* e) { e->m_frameW = e->m_frameH = 5; },
          [](CLayerTextElement* e) {
            EXPECT_EQ(e->m_frameW, -1.0f);
            EXPECT_EQ(e->m_frameH, -1.0f);
            EXPECT_EQ(e->m_text, nullptr);
          }),
      ElementCase<CLayerTilemapElement>(
          "tilemap", LayerPool_AllocTilemapElement, LayerPool_FreeTilemapElement, LAYER_ELEMENT_TILEMAP,
          [](CLayerTilemapElement* e) { e->m_tileMask = 1, e->m_backgroundIndex = 2; },
          [](CLayerTilemapElement* e) {
            // The same value that filling the pools gives g_TilemapGlobalMask.
            EXPECT_EQ(e->m_tileMask, 0x7FFFFFFFu);
            EXPECT_EQ(e->m_backgroundIndex, -1);
            EXPECT_EQ(e->m_pTiles, nullptr);
          }),
      ElementCase<CLayerInstanceElement>(
          "instance", LayerPool_AllocInstanceElement, LayerPool_FreeInstanceElement, LAYER_ELEMENT_INSTANCE,
          [](CLayerInstanceElement* e) { e->m_instanceID = 100001; },
          [](CLayerInstanceElement* e) { EXPECT_EQ(e->m_instanceID, -1); }),
      ElementCase<CLayerBackgroundElement>(
          "background", LayerPool_AllocBackgroundElement, LayerPool_FreeBackgroundElement, LAYER_ELEMENT_BACKGROUND,
          [](CLayerBackgroundElement*) {}, [](CLayerBackgroundElement* e) { EXPECT_EQ(e->m_pBackground, nullptr); }),
      ElementCase<CLayerTileElement>(
          "tile", LayerPool_AllocTileElement, LayerPool_FreeTileElement, LAYER_ELEMENT_TILE,
          [](CLayerTileElement* e) { e->m_blend = 0, e->m_index = 3; },
          [](CLayerTileElement* e) {
            EXPECT_EQ(e->m_blend, 0xFFFFFFFFu);
            EXPECT_EQ(e->m_index, -1);
            EXPECT_EQ(e->m_xScale, 1.0f);
          }),
      ElementCase<CLayerSequenceElement>(
          "sequence", LayerPool_AllocSequenceElement, LayerPool_FreeSequenceElement, LAYER_ELEMENT_SEQUENCE,
          [](CLayerSequenceElement* e) { e->m_dirtyFlags = 0x4000, e->m_instanceIndex = 2; },
          [](CLayerSequenceElement* e) {
            EXPECT_EQ(e->m_dirtyFlags, 0u);
            EXPECT_EQ(e->m_instanceIndex, -1);
            EXPECT_EQ(e->m_blend, 0xFFFFFFFFu);
          }),
      ElementCase<CLayerTileBatchElement>(
          "tile batch", LayerPool_AllocTileBatchElement, LayerPool_FreeTileBatchElement, LAYER_ELEMENT_TILE_BATCH,
          [](CLayerTileBatchElement* e) { e->m_tileCount = 3; },
          [](CLayerTileBatchElement* e) {
            EXPECT_EQ(e->m_tileCount, 0u);
            EXPECT_EQ(e->m_tileBlocks.policy, 1);
          }),
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.kind);
    void* first = c.take();
    ASSERT_NE(first, nullptr);
    c.check(first);
    c.dirty(first);
    c.giveBack(first);  // owned parts (name, clip rectangle) released: the sanitizer checks
    void* again = c.take();
    // The second check means something only if this is the record that was dirtied. A pool that
    // handed out its oldest record first would return one that was never touched.
    ASSERT_EQ(again, first);
    c.check(again);
    c.giveBack(again);
  }
}

TEST_F(LayerRecords, PoolsFillOnceAndRefillInDoublingBatches) {
  const struct {
    uint32_t kind;  // 0 the layer pool here
    int32_t fill;
  } fills[] = {{LAYER_ELEMENT_TILE, 1024},     {LAYER_ELEMENT_SPRITE, 64},  {LAYER_ELEMENT_INSTANCE, 256},
               {LAYER_ELEMENT_BACKGROUND, 32}, {LAYER_ELEMENT_TILEMAP, 32}, {LAYER_ELEMENT_PARTICLE, 32},
               {LAYER_ELEMENT_SEQUENCE, 32},   {LAYER_ELEMENT_TEXT, 32},    {LAYER_ELEMENT_TILE_BATCH, 32}};
  for (const auto& f : fills) EXPECT_EQ(LayerPool_ElementCounts(f.kind).freeCount, f.fill) << f.kind;
  EXPECT_EQ(LayerPool_LayerCounts().freeCount, 32);
  // Kind 0 names no element kind here. It selects the pool of tile blocks, whose count is read
  // through the same function.
  EXPECT_EQ(LayerPool_ElementCounts(0).freeCount, 32) << "tile blocks";

  // This counter covers records created, not records in use, so it moves only when a pool refills.
  const int64_t made = LayerPools_RecordsMade();
  std::vector<CLayerSpriteElement*> taken;
  for (int i = 0; i < 64; ++i) taken.push_back(LayerPool_AllocSpriteElement());
  EXPECT_EQ(LayerPools_RecordsMade(), made) << "the first 64 come from the initial fill";
  taken.push_back(LayerPool_AllocSpriteElement());
  EXPECT_EQ(LayerPools_RecordsMade(), made + 64);
  // The 65th request made a batch of 64 and took one of them, leaving 63. Taking those 63 empties
  // the pool again without a refill.
  EXPECT_EQ(LayerPool_ElementCounts(LAYER_ELEMENT_SPRITE).freeCount, 63);
  for (int i = 0; i < 63; ++i) taken.push_back(LayerPool_AllocSpriteElement());
  EXPECT_EQ(LayerPools_RecordsMade(), made + 64);
  taken.push_back(LayerPool_AllocSpriteElement());
  EXPECT_EQ(LayerPools_RecordsMade(), made + 64 + 128) << "the next refill doubles";
  for (CLayerSpriteElement* e : taken) LayerPool_FreeSpriteElement(e);
  // 129 records were taken. The last refill left 127 free, and giving back the 129 makes 256, the
  // sum of the three batches.
  EXPECT_EQ(LayerPool_ElementCounts(LAYER_ELEMENT_SPRITE).freeCount, 64 + 64 + 128);
  LayerPool_FreeSpriteElement(nullptr);  // ignored
}

TEST_F(LayerRecords, AFailedRefillIsReportedAndGivesNull) {
  // Declared before the failures because the error text is read back from it with TakeErrors.
  test::BuiltinCaller call;
  // Using up the free records makes the next request need a refill. The ids run 1000, 1001 and so
  // on, as the count grows by one with each layer, so none repeats and layer 1000 exists for the
  // second half.
  while (LayerPool_LayerCounts().freeCount > 0)
    ASSERT_NE(test::LayerWithId(&room_, 1000 + room_.layerContainers.layers.count, 1), nullptr);
  const int32_t count = room_.layerContainers.layers.count;
  // With no free record left, the refill is the allocation that the one armed failure hits.
  host::heap::FailNextAllocations(1);
  EXPECT_EQ(test::LayerWithId(&room_, 5000, LAYER_TYPE_ROOM), nullptr);
  // Disarms the failure so that it cannot reach an allocation made by the checks that follow.
  host::heap::FailNextAllocations(0);
  EXPECT_EQ(room_.layerContainers.layers.count, count) << "nothing linked";
  EXPECT_EQ(Layer_FindById(&room_, 5000), nullptr);
  // The size in the message is that of a single CLayer, whatever number of records the refill
  // wanted.
  const std::string expected =
      "Memory allocation failed: Attempting to allocate " + std::to_string(sizeof(CLayer)) + " bytes\n";
  EXPECT_EQ(call.TakeErrors(), expected);
  // The callers skip: an instance element that cannot be had leaves the
  // particle system off the layer.
  CLayer* layer = Layer_FindById(&room_, 1000);
  while (LayerPool_ElementCounts(LAYER_ELEMENT_PARTICLE).freeCount > 0) Layer_AddParticleElement(&room_, layer, 1);
  host::heap::FailNextAllocations(1);
  // A failed add returns -1 rather than an element id, so callers can tell it from success.
  EXPECT_EQ(Layer_AddParticleElement(&room_, layer, 2), -1);
  host::heap::FailNextAllocations(0);
  EXPECT_NE(call.TakeErrors(), "");
}

// The id maps against std::unordered_map: random inserts, replacements,
// erases and finds over clustered and scattered keys, through both grow rules.
TEST_F(LayerRecords, TheIdMapAgreesWithAReferenceMapThroughBothGrowRules) {
  LayerIdMap map;
  // LayerMap_AllocSlots takes its size from capacity, so capacity is set first. The same order is
  // needed again after the map has been cleared.
  map.capacity = 8;
  ASSERT_TRUE(LayerMap_AllocSlots(&map));
  // The values are made-up addresses that the test compares and never follows.
  for (int32_t k = 1; k <= 5; ++k) LayerMap_Insert(&map, k, reinterpret_cast<CLayer*>(intptr_t{k} * 16));
  EXPECT_EQ(map.capacity, 8) << "5 keys: count 4 did not pass the threshold of 4 before the 5th";
  LayerMap_Insert(&map, 3, reinterpret_cast<CLayer*>(intptr_t{999}));
  EXPECT_EQ(map.count, 5) << "a replaced key keeps the count";
  EXPECT_EQ(LayerIdMap_Value<CLayer>(LayerMap_Find(&map, 3)), reinterpret_cast<CLayer*>(intptr_t{999}));
  // The load is tested before a key goes in and must be greater than the threshold. At capacity 8
  // the threshold is 4: the 5th key finds a count of 4 and stays, the 6th finds 5 and doubles the
  // map to 16.
  LayerMap_Insert(&map, 6, nullptr);
  EXPECT_EQ(map.capacity, 16) << "the 6th key grows the map";
  LayerMap_Clear(&map);

  // The fixed seed makes a failing operation number reproducible.
  std::mt19937 rng(1234);
  std::unordered_map<int32_t, int64_t> reference;
  map.capacity = 8;
  ASSERT_TRUE(LayerMap_AllocSlots(&map));
  bool grewOnLoad = false, grewOnProbe = false;
  for (int op = 0; op < 10000; ++op) {
    // Keys equal modulo 2^20 share their home slot at every capacity used here.
    const bool clustered = rng() % 3 == 0;
    // The clustered keys are 7 + n * 2^20 with n from 0 to 63. The largest is 66060295, which fits
    // an int32. The other keys lie between 0 and 4999, so they repeat often enough for
    // replacements and erases to hit existing entries.
    int32_t key = clustered ? static_cast<int32_t>(7 + (rng() % 64) * (1 << 20)) : static_cast<int32_t>(rng() % 5000);
    // A key that hashes to 0 is skipped before either map sees it, so the two stay in step.
    if (LayerIdMap::HashKey(key) == 0) continue;
    // Six draws in ten insert and two erase. The remaining two change nothing and only run the
    // lookup below.
    const uint32_t what = rng() % 10;
    if (what < 6) {
      // Growing changes all three fields, so they are read before the insert to tell afterwards
      // which rule applied.
      const int32_t capacity = map.capacity, count = map.count, threshold = map.growThreshold;
      // The values reach about 2^35, so a slot that kept only 32 bits would be caught.
      const int64_t value = static_cast<int64_t>(rng()) * 8;
      LayerElementMap_Insert(&map, key, reinterpret_cast<CLayerElement*>(static_cast<intptr_t>(value)));
      reference[key] = value;
      // The conditional picks which flag to set. If the old count had passed the old threshold,
      // the load rule grew the map; otherwise a long probe did.
      if (map.capacity != capacity) (count > threshold ? grewOnLoad : grewOnProbe) = true;
    } else if (what < 8) {
      LayerElementMap_Erase(&map, key);
      reference.erase(key);
    }
    // Comparing the count after every operation catches a replacement counted as a new key, or an
    // erase of an absent key that lowers the count.
    ASSERT_EQ(map.count, static_cast<int32_t>(reference.size())) << op;
    const LayerIdMap::Slot* slot = LayerElementMap_Find(&map, key);
    auto it = reference.find(key);
    ASSERT_EQ(slot != nullptr, it != reference.end()) << op;
    if (slot != nullptr) ASSERT_EQ(slot->value, it->second) << op;
  }
  // The loop above looks up just the key it has touched. This pass finds any other key that was
  // lost when slots moved during a growth or an erase.
  for (const auto& [key, value] : reference) {
    const LayerIdMap::Slot* slot = LayerElementMap_Find(&map, key);
    ASSERT_NE(slot, nullptr) << key;
    EXPECT_EQ(slot->value, value);
  }
  EXPECT_TRUE(grewOnLoad);
  EXPECT_TRUE(grewOnProbe) << "clustered keys made a probe past 16 steps";
  LayerElementMap_Clear(&map);
}

TEST_F(LayerRecords, ClearsFollowTheirPolicyAndRunMovesAllocateNothing) {
  for (int32_t policy : {0, 1, 2}) {
    SCOPED_TRACE(policy);
    CLayerList list;
    list.policy = policy;
    CLayer* layers[3];
    for (CLayer*& l : layers) {
      l = LayerPool_AllocLayer();
      if (policy == 1) l->m_pName = DuplicateString("owned");  // freed by the destruction
      LayerList_PushBack(&list, l);
    }
    // Read after the three layers were taken, so the difference below is what the clear itself
    // gave back.
    const int32_t before = LayerPool_LayerCounts().freeCount;
    LayerList_Clear(&list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
    // All three policies empty the list, but policy 0 only unlinks the layers and returns none to
    // the pool. Policies 1 and 2 return all three.
    EXPECT_EQ(LayerPool_LayerCounts().freeCount, before + (policy == 0 ? 0 : 3));
    // After policy 0 the records still belong to the caller, who has to give them back.
    if (policy == 0)
      for (CLayer* l : layers) LayerPool_FreeLayer(l);
  }
  // Elements: policy 1 frees the clip rectangles (the sanitizer checks).
  CLayerElementList elements;
  for (int i = 0; i < 3; ++i) {
    CLayerElement* e = LayerPool_AllocSpriteElement();
    e->m_pClipRect = static_cast<float*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
    LayerElementList_PushBack(&elements, e);
  }
  // Element lists are cleared with the policy given as an argument, while the layer list above
  // uses the policy stored in the list.
  LayerElementList_Clear(&elements, LAYER_LIST_DESTROY_AND_FREE);
  EXPECT_EQ(elements.count, 0);

  // A run of three linked among themselves moves into the middle of a list.
  CLayerElementList list;
  CLayerElement* a = LayerPool_AllocTileElement();
  CLayerElement* b = LayerPool_AllocTileElement();
  LayerElementList_PushBack(&list, a);
  LayerElementList_PushBack(&list, b);
  CLayerElement* run[3];
  for (CLayerElement*& e : run) e = LayerPool_AllocTileElement();
  // Only the links inside the run are set. Its outer ends are still null from the pool, and
  // joining them to the list is the job of the insert.
  run[0]->m_flink = run[1];
  run[1]->m_blink = run[0];
  run[1]->m_flink = run[2];
  run[2]->m_blink = run[1];
  const int64_t made = LayerPools_RecordsMade();
  // The caller passes the length of the run, which is added to the count without being checked by
  // a walk here: 2 + 3 gives 5. The run goes in front of b, so the tail stays b.
  LayerElementList_InsertRangeBefore(&list, b, run[0], run[2], 3);
  EXPECT_EQ(list.count, 5);
  std::vector<CLayerElement*> order;
  for (CLayerElement* e = list.head; e != nullptr; e = e->m_flink) order.push_back(e);
  EXPECT_EQ(order, (std::vector<CLayerElement*>{a, run[0], run[1], run[2], b}));
  EXPECT_EQ(list.tail, b);
  // The forward walk above cannot see a wrong back link, so the one at the end of the run is
  // checked separately.
  EXPECT_EQ(b->m_blink, run[2]);
  // Out again and to the front.
  a->m_flink = b;
  b->m_blink = a;
  // The run is cut out by hand, so the count has to be lowered by hand to 2 before the next call
  // adds 3 again.
  list.count -= 3;
  // The outer ends still point at a and b. They are cleared so that the run is separate before it
  // moves to the front.
  run[0]->m_blink = nullptr;
  run[2]->m_flink = nullptr;
  LayerElementList_PushFrontRange(&list, run[0], run[2], 3);
  EXPECT_EQ(list.head, run[0]);
  EXPECT_EQ(run[2]->m_flink, a);
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(LayerPools_RecordsMade(), made);
  // These tiles own nothing, so returning the records without destroying their parts is enough.
  LayerElementList_Clear(&list, LAYER_LIST_FREE_ONLY);
}

TEST_F(LayerRecords, ElementLookupGoesThroughTheCacheThatARemovalClears) {
  CLayer* layer = test::LayerWithId(&room_, 4, LAYER_TYPE_ROOM);
  CLayerTilemapElement* a = Tilemap_Create(&room_, 4, 0, 0, 0, 2, 2);
  CLayerTilemapElement* b = Tilemap_Create(&room_, 4, 0, 0, 0, 2, 2);
  ASSERT_NE(b, nullptr);
  CLayer* found = nullptr;
  // A successful lookup also gives the owning layer through the optional last argument and
  // remembers the element in lastElementFound.
  EXPECT_EQ(Layer_FindElementById(&room_, a->m_id, &found), a);
  EXPECT_EQ(found, layer);
  EXPECT_EQ(room_.layerContainers.lastElementFound, a);
  // The cached one answers without the map.
  LayerElementMap_Erase(&room_.layerContainers.elementMap, a->m_id);
  EXPECT_EQ(Layer_FindElementById(&room_, a->m_id, nullptr), a);
  // The entry is put back so that the removal below finds the map as it would normally be.
  LayerElementMap_Insert(&room_.layerContainers.elementMap, a->m_id, a);
  // A queued element matches no kind.
  b->m_type |= LAYER_ELEMENT_PENDING_DESTROY;
  // The pending mark is a bit added to m_type, so a comparison with the tilemap kind fails. The
  // lookup by id ignores the kind and still finds the element.
  EXPECT_EQ(Room_FindTilemapElement(&room_, b->m_id), nullptr);
  EXPECT_EQ(Layer_FindElementById(&room_, b->m_id, nullptr), b);
  // The id is copied because the removal gives the record back to its pool, which sets m_id to -1.
  const int32_t id = a->m_id;
  // Looks a up once more after the lookups of b, so that a is the cached element when it is
  // removed. A cache entry left behind would lead to a record that is no longer in use.
  Layer_FindElementById(&room_, id, nullptr);
  Layer_RemoveElement(&room_, a->m_layer, a, false, true);
  EXPECT_EQ(room_.layerContainers.lastElementFound, nullptr);
  EXPECT_EQ(Layer_FindElementById(&room_, id, nullptr), nullptr);
  EXPECT_EQ(layer->m_elements.count, 1);
}

TEST_F(LayerRecords, DestroyingALayerReleasesWhatItOwnsOnce) {
  // A name inside the package image is never freed (the sanitizer would stop a free).
  static char image[64] = "....package-name";
  // The package view is a global that other tests also use, so it is saved here and put back in
  // the last line.
  const PackageView saved = PackageReader.image;
  PackageReader.image.base = reinterpret_cast<uint8_t*>(image);
  PackageReader.image.size = sizeof image;
  CLayer* inImage = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  // The pointer lies 4 bytes into the image. It must be recognised by its address range, not by
  // being equal to the base.
  inImage->m_pName = image + 4;
  CLayer* owned = test::LayerWithId(&room_, 2, LAYER_TYPE_ROOM);
  owned->m_pName = DuplicateString("mine");
  // An effect definition with every parameter type.
  auto* info = static_cast<LayerEffectInfo*>(MemoryManager::Alloc(sizeof(LayerEffectInfo), __FILE__, __LINE__, true));
  info->name = MemoryManager::StrDup("_effect_glow");
  // Count and parameters share one block: an int64 holding 4, then the four records. params points
  // 8 bytes into the block, so the pointer to free is the one before it and not params itself.
  auto* block = static_cast<int64_t*>(
      MemoryManager::Alloc(sizeof(int64_t) + 4 * sizeof(LayerEffectParam), __FILE__, __LINE__, true));
  block[0] = 4;
  info->params = reinterpret_cast<LayerEffectParam*>(block + 1);
  info->paramCount = 4;
  info->fromRoomData = 1;
  const int32_t types[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    LayerEffectParam& p = info->params[i];
    p.name = MemoryManager::StrDup(("p" + std::to_string(i)).c_str());
    p.type = types[i];
    p.count = 3;
    // Three values take 3 bytes for type 3, three char pointers for type 4, and 12 bytes (four
    // each) for types 1 and 2.
    p.values = MemoryManager::Alloc(types[i] == 3   ? 3
                                    : types[i] == 4 ? 3 * sizeof(char*)
                                                    : 12,
                                    __FILE__, __LINE__, true);
    // For type 4 every string is an allocation of its own, to be copied and released one by one in
    // addition to the pointer array.
    if (types[i] == 4)
      for (int s = 0; s < 3; ++s) static_cast<char**>(p.values)[s] = MemoryManager::StrDup("text");
    else std::memset(p.values, 0x40 + i, types[i] == 3 ? 3 : 12);
  }
  // The layer owns the definition from here on and releases it when destroyed, so the test frees
  // just the copy.
  owned->m_pEffectInfo = info;
  // The copy duplicates every name, value and string.
  LayerEffectInfo* copy = LayerEffectInfo_Copy(info);
  ASSERT_NE(copy, nullptr);
  // Equal text at a different address shows a real copy. A shared pointer would be freed twice,
  // once with the copy and once with the layer.
  EXPECT_NE(copy->name, info->name);
  EXPECT_STREQ(copy->name, "_effect_glow");
  EXPECT_EQ(copy->fromRoomData, 1);
  ASSERT_EQ(copy->paramCount, 4);
  for (int i = 0; i < 4; ++i) {
    const LayerEffectParam &from = info->params[i], &to = copy->params[i];
    EXPECT_NE(to.name, from.name);
    EXPECT_STREQ(to.name, from.name);
    EXPECT_EQ(to.type, from.type);
    EXPECT_NE(to.values, from.values);
    if (to.type == 4)
      for (int s = 0; s < 3; ++s) {
        EXPECT_NE(static_cast<char**>(to.values)[s], static_cast<char**>(from.values)[s]);
        EXPECT_STREQ(static_cast<char**>(to.values)[s], "text");
      }
    else EXPECT_EQ(std::memcmp(to.values, from.values, to.type == 3 ? 3 : 12), 0);
  }
  LayerEffectInfo_Free(copy);
  // A script reference is detached from its layer and unrooted.
  LayerScriptRef* ref = Layer_GetScriptRef(owned);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(Layer_GetScriptRef(owned), ref) << "one per layer";
  // A second destruction while one runs does nothing.
  owned->m_deleting = 1;
  // With m_deleting set, Release returns without touching anything, so the name and the script
  // reference are still there.
  owned->Release();
  EXPECT_STREQ(owned->m_pName, "mine");
  EXPECT_EQ(owned->m_pScriptRef, ref);
  // The mark is taken off again so that Layer_Destroy below really releases the layer.
  owned->m_deleting = 0;
  Layer_Destroy(&room_, 2);
  Layer_Destroy(&room_, 1);
  // Destroying the layer only nulls the reference's back pointer and does not delete the
  // reference, so it can still be read here.
  EXPECT_EQ(ref->m_pLayer, nullptr);
  EXPECT_EQ(Layer_FindById(&room_, 2), nullptr);
  EXPECT_EQ(room_.layerContainers.layers.count, 0);
  PackageReader.image = saved;
}

TEST_F(LayerRecords, DuringAWalkADestroyOnlyMarksAndTheListUpdateDestroysOnce) {
  // The depths 10, 20 and 30 put the layers in the list in the order 1, 2, 3, so layer 2 is the
  // next one while the walk stands on layer 1.
  for (int32_t id = 1; id <= 3; ++id) test::LayerWithId(&room_, id, LAYER_TYPE_ROOM, id * 10);
  // A walk whose step destroys the next layer still steps onto a live record.
  g_LayerWalkRunning = true;
  std::vector<int32_t> seen;
  for (CLayer* layer = room_.layerContainers.layers.head; layer != nullptr; layer = layer->m_flink) {
    seen.push_back(layer->m_id);
    // The loop reads m_flink of layer 1 after this body has run. Had layer 2 been unlinked at
    // once, it would be missing from seen.
    if (layer->m_id == 1) {
      Layer_Destroy(&room_, 2);
      Layer_Destroy(&room_, 2);
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  // The second destroy finds the layer already marked. Listing it twice would have the drain
  // destroy a record that was already returned.
  ASSERT_EQ(g_PendingLayerDestroys.count, 1) << "listed once";
  CLayer* marked = Layer_FindById(&room_, 2);
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->m_pendingDestroy, 1);
  // m_deleting makes Release return early, so a deferred layer that had it set would never release
  // what it owns.
  EXPECT_EQ(marked->m_deleting, 0) << "the pending mark is its own byte";
  g_LayerWalkRunning = false;
  const int32_t free = LayerPool_LayerCounts().freeCount;
  // Runs after the flag is down, because Layer_Destroy only marks a layer while a walk is running.
  Layer_DrainPendingDestroys(&room_);
  EXPECT_EQ(Layer_FindById(&room_, 2), nullptr);
  EXPECT_EQ(room_.layerContainers.layers.count, 2);
  EXPECT_EQ(LayerPool_LayerCounts().freeCount, free + 1);
  EXPECT_EQ(g_PendingLayerDestroys.count, 0);
  Layer_DrainPendingDestroys(&room_);
  EXPECT_EQ(LayerPool_LayerCounts().freeCount, free + 1) << "destroyed once";
}

TEST_F(LayerRecords, LayersKeepDepthOrderAndTheOtherTypesComeFirst) {
  const struct { int32_t id, type, depth; } made[] = {{1, 1, 100}, {2, 1, -5}, {3, 4, 1000}, {4, 1, 100}, {5, 2, -50}};
  for (const auto& m : made) test::LayerWithId(&room_, m.id, m.type, m.depth);
  std::vector<int32_t> order;
  for (CLayer* l = room_.layerContainers.layers.head; l != nullptr; l = l->m_flink) order.push_back(l->m_id);
  // Layers 5 (type 2, depth -50) and 3 (type 4, depth 1000) are not of type 1 and lead, in depth
  // order between themselves. Then come the type 1 layers: 2 at -5, followed by 1 and 4, which
  // share depth 100 and keep the order in which they were made.
  EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 2, 1, 4}));
  for (const auto& m : made) EXPECT_EQ(Layer_FindById(&room_, m.id)->m_id, m.id);
}

}  // namespace

namespace {

class LayerScriptRefs : public gctest::CollectorTest {
 protected:
  void TearDown() override {
    // The layers let go of their script references before the collector fixture is taken down.
    Room_ClearLayers(&room_);
    gctest::CollectorTest::TearDown();
  }
  // The value holds the bare pointer and roots nothing, so the tests show what the layer alone
  // keeps alive.
  static RValue ObjectValue(QVObjectBase* object) {
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
  }
  CRoom room_;
};

TEST_F(LayerScriptRefs, ALayersScriptsAndEffectLiveWhileItDoesAndGoAfterIt) {
  CLayer* layer = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  auto* method = new FunctionObject();
  const RValue begin = ObjectValue(method);
  Layer_SetScriptBegin(layer, &begin);
  RValue array = gctest::NewArray();
  ASSERT_NE(array.pArray->holder, nullptr);
  // An array is found in the collector's table through its holder object, so that is what the
  // checks below look for.
  QVObjectBase* owner = array.pArray->holder;
  // An array is no script: reported, then held all the same.
  Error_SetThrower([](RuntimeErrorThrowInfo&) {});
  Layer_SetScriptEnd(layer, &array);
  Error_SetThrower(nullptr);
  // Gives up the test's own hold on the array. From here on the layer's end script is what keeps
  // it.
  FreeRValue(&array);
  QVObjectBase* effect = gctest::NewStruct();
  test::SetLayerFX(layer, effect);
  LayerScriptRef* ref = layer->m_pScriptRef;
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->m_kind, OBJECT_KIND_ENGINE_REF);
  // Nothing else holds them.
  GC_Collect(4);
  // A second pass catches values that would survive just the first collection after they were
  // created.
  GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(ref));
  EXPECT_TRUE(gctest::InTable(method));
  EXPECT_TRUE(gctest::InTable(owner));
  EXPECT_TRUE(gctest::InTable(effect));
  // A layer holding only a number and undefined needs no reference.
  CLayer* plain = test::LayerWithId(&room_, 2, LAYER_TYPE_ROOM);
  RValue number;
  SetRValueReal(&number, 3);
  Layer_SetScriptBegin(plain, &number);
  EXPECT_EQ(plain->m_pScriptRef, nullptr);
  Layer_Destroy(&room_, 1);
  // The detachment is immediate, while the reference and what it held stay in the table until the
  // collection below.
  EXPECT_EQ(ref->m_pLayer, nullptr);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(ref));
  EXPECT_FALSE(gctest::InTable(method));
  EXPECT_FALSE(gctest::InTable(effect));
  gctest::ExpectTableConsistent();
}

TEST_F(LayerScriptRefs, AReferenceMadeBeforeTheRootObjectIsRootedAllTheSame) {
  // The fixture has already made the root set, so it is taken away to get the state in which the
  // reference must be rooted without it.
  GC_DestroyRootSet();
  ASSERT_EQ(g_pGCRootSet, nullptr);
  CLayer* layer = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  LayerScriptRef* ref = Layer_GetScriptRef(layer);
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(GC_IsRooted(ref));
  auto* method = new FunctionObject();
  const RValue begin = ObjectValue(method);
  Layer_SetScriptBegin(layer, &begin);
  // The setter uses the reference that already exists, so the rooting done before applies to the
  // script stored now.
  EXPECT_EQ(layer->m_pScriptRef, ref);
  GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(method));
}

TEST_F(LayerScriptRefs, AReferenceCollectedWhileItsLayerLivesIsForgottenByTheLayer) {
  CLayer* layer = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  ASSERT_NE(Layer_GetScriptRef(layer), nullptr);
  // The roots let go, as a game change does before its last collection.
  GC_DestroyRootSet();
  GC_Collect(4);
  // The collected reference has to clear the layer's pointer to it, since the layer's own
  // destruction would otherwise follow that pointer into freed memory.
  EXPECT_EQ(layer->m_pScriptRef, nullptr);
  Layer_Destroy(&room_, 1);  // touches no freed reference (the sanitizer checks)
  EXPECT_EQ(Layer_FindById(&room_, 1), nullptr);
}

}  // namespace
