// The run-time side of layer elements: set-up by kind (instances found and
// moved, legacy tiles unpacked into blocks, particle systems made, sequence
// instances registered), tear-down by kind (with the guarded audio calls of
// a sequence's sounds), and the passes at room start and room end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Host/Heap/Heap.h"
#include "support/AudioLayerGuard.h"
#include "support/LayerInvariants.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

class LayerRuntime : public test::RoomWorld {
 protected:
  // Each test starts inside a live room with one added layer, Main. Room_SetupLayerElements() and
  // Room_CleanupLayerElements() take no room argument and work on the room entered here.
  void SetUp() override {
    RoomWorld::SetUp();
    test::ObjectDef o;
    o.name = "thing";
    ASSERT_TRUE(LoadWorld({o}, {test::RoomDef{}}));
    room_ = Enter(0);
    ASSERT_NE(room_, nullptr);
    layer_ = Layer_Create(room_, 0, "Main", LAYER_TYPE_ROOM);
  }
  // Particle systems go first, then the resource list, which holds bare pointers to static objects
  // of the tests. Sequence instances go last, after the world and its elements; the slot test
  // relies on this clean-up, as it expects to start with a table of capacity 0.
  void TearDown() override {
    ParticleSystem_FreeAll();
    g_ParticleResources.items.clear();
    RoomWorld::TearDown();
    SequenceInstance_FreeAll();
  }
  // An instance that exists in the room but is on no layer. It is detached after creation so that
  // the test decides how it gets onto one.
  CInstance* Loose() {
    CInstance* i = Room_CreateInstanceAtDepth(-999999, 0, 0, 0);
    Layer_DetachInstance(room_, i);
    return i;
  }
  CLayerSequenceElement* Sequence() {
    CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
    Layer_AddElement(room_, layer_, e, true);
    return e;
  }
  CRoom* room_ = nullptr;
  CLayer* layer_ = nullptr;
  test::AudioLayerGuard audio_;
};

// A legacy tile source table of n 12-word records, colour word `colour`.
struct TileTable {
  // An 8-byte head with n in its first four bytes, then n pointers, then n records of 48 bytes.
  // With 8-byte pointers 33 tiles take 8 + 33 * 56 = 1856 bytes; 0 tiles leave just the head. The
  // pointers are addresses inside bytes, so a copied TileTable would still point into its source.
  explicit TileTable(int32_t n, uint32_t colour) : bytes(8 + n * (sizeof(void*) + 48)) {
    std::memcpy(bytes.data(), &n, 4);
    auto** pointers = reinterpret_cast<int32_t**>(bytes.data() + 8);
    auto* records = reinterpret_cast<int32_t*>(bytes.data() + 8 + n * sizeof(void*));
    for (int32_t k = 0; k < n; ++k) {
      int32_t* r = records + 12 * k;
      const float scales[2] = {2.0f, 0.5f};
      // For k = 1 this gives x 1, y 2, index 7, width 16, depth 300 and id 1001, the values
      // checked on tiles[1]. Position and id change with k, so reading the wrong record shows.
      const int32_t words[9] = {k, 2 * k, 7, 1, 2, 16, 8, 300, 1000 + k};
      std::memcpy(r, words, sizeof words);
      std::memcpy(r + 9, scales, sizeof scales);
      std::memcpy(r + 11, &colour, 4);
      pointers[k] = r;
    }
  }
  std::vector<uint8_t> bytes;
};

TEST_F(LayerRuntime, LegacyTilesUnpackIntoBlocksOf32AndGoBackToThePool) {
  // 33 tiles fill a block of 32 and put 1 in a second; 32 fill one block exactly and must not open
  // an empty one; 0 make no block, yet the element still becomes ready.
  const struct {
    int32_t tiles;
    int32_t blocks;
    uint32_t lastCount;
  } cases[] = {{33, 2, 1}, {32, 1, 32}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tiles);
    TileTable table(c.tiles, 0x80FF0000u);
    CLayerTileBatchElement* batch = LayerPool_AllocTileBatchElement();
    batch->m_pTileTable = table.bytes.data();
    // Counted before set-up takes any blocks, so the same count after the tear-down shows that
    // they all went back.
    const int32_t freeBlocks = LayerPool_ElementCounts(0).freeCount;
    Layer_AddElement(room_, layer_, batch, true);
    EXPECT_EQ(batch->m_bRuntimeDataInitialised, 1);
    EXPECT_EQ(batch->m_tileCount, static_cast<uint32_t>(c.tiles));
    ASSERT_EQ(batch->m_tileBlocks.count, c.blocks);
    if (c.blocks > 0) {
      EXPECT_EQ(batch->m_tileBlocks.tail->count, c.lastCount);
      const LegacyTileEntry& t = batch->m_tileBlocks.head->tiles[1];
      EXPECT_EQ(t.x, 1.0f);
      EXPECT_EQ(t.y, 2.0f);
      EXPECT_EQ(t.index, 7);
      EXPECT_EQ(t.width, 16);
      EXPECT_EQ(t.depth, 300.0f);
      EXPECT_EQ(t.id, 1001);
      EXPECT_EQ(t.xscale, 2.0f);
      EXPECT_EQ(t.blend, 0xFF0000u);
      EXPECT_FLOAT_EQ(t.alpha, 128.0f / 255.0f);
      EXPECT_EQ(t.visible, 1);
    }
    Layer_SetupNewElement(room_, layer_, batch);
    EXPECT_EQ(batch->m_tileBlocks.count, c.blocks) << "a ready element is left alone";
    Layer_CleanupElementRuntime(room_, batch);
    EXPECT_EQ(batch->m_bRuntimeDataInitialised, 0);
    EXPECT_EQ(batch->m_tileBlocks.count, 0);
    EXPECT_EQ(LayerPool_ElementCounts(0).freeCount, freeBlocks);
    batch->m_pTileTable = nullptr;  // the table is the test's
    Layer_DeleteElement(room_, batch->m_id, false, false);
  }
  EXPECT_EQ(test::CheckLayers(room_), "");
}

TEST_F(LayerRuntime, SequenceElementsTakeTheFirstFreeSlotsAndLeaveThemAtTearDown) {
  ASSERT_EQ(g_SequenceInstances.capacity, 0);
  CLayerSequenceElement* first = Sequence();
  EXPECT_EQ(first->m_instanceIndex, 0);
  EXPECT_EQ(g_SequenceInstances.capacity, 1);
  CLayerSequenceElement* second = Sequence();
  EXPECT_EQ(second->m_instanceIndex, 1);
  EXPECT_EQ(g_SequenceInstances.capacity, 2);
  EXPECT_EQ(g_SequenceInstances.live, 2);
  // Fetched before the deletion, because slot 0 reads null afterwards and the pointer is still
  // needed to ask about the root.
  SequenceInstance* held = SequenceInstance_Get(0);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(GC_IsRooted(held));
  EXPECT_EQ(held->m_elementId, first->m_id);
  EXPECT_EQ(room_->sequenceElementIds.count, 2);
  Layer_SetupNewElement(room_, layer_, first);
  EXPECT_EQ(g_SequenceInstances.live, 2) << "set up once";
  // Deleting runs the tear-down: the slot empties, the root goes and the element's id leaves the
  // room's list. The table keeps its capacity of 2, which is why the third element lands in slot 0
  // without growing it.
  Layer_DeleteElement(room_, first->m_id, false, false);
  EXPECT_EQ(SequenceInstance_Get(0), nullptr);
  EXPECT_EQ(g_SequenceInstances.live, 1);
  EXPECT_FALSE(GC_IsRooted(held));
  EXPECT_EQ(room_->sequenceElementIds.count, 1);
  EXPECT_EQ(room_->sequenceElementIds.items[0], second->m_id);
  CLayerSequenceElement* third = Sequence();
  EXPECT_EQ(third->m_instanceIndex, 0) << "the freed slot is reused";
  EXPECT_EQ(g_SequenceInstances.capacity, 2);
  EXPECT_EQ(test::CheckLayers(room_), "");
}

TEST_F(LayerRuntime, TearDownDestroysWhatTheSequenceMadeAndOnlyUnlinksTheRest) {
  CLayerSequenceElement* e = Sequence();
  SequenceInstance* s = SequenceInstance_Get(e->m_instanceIndex);
  ASSERT_NE(s, nullptr);
  CInstance* made = Loose();
  CInstance* borrowed = Loose();
  for (CInstance* i : {made, borrowed}) {
    i->i_flags |= INSTANCE_SEQUENCE_DRIVEN | 0x800000u;
    i->i_sequenceInstance = s;
  }
  int64_t paths[2] = {1, 2};
  SequenceTrackInstance owned, handed;
  owned.instanceId = made->i_id;
  // Both instances carry the same flags and link; this mark alone makes the first one the
  // sequence's to destroy. The other keeps the default and is only unlinked.
  owned.owned = 1;
  handed.instanceId = borrowed->i_id;
  s->m_instanceMap.Insert(EvalPath{1, &paths[0]}, owned);
  s->m_instanceMap.Insert(EvalPath{1, &paths[1]}, handed);
  // Static, because the resource list keeps the bare pointer until TearDown() clears it, after
  // this body has returned.
  static CParticleSystemResource resource;
  resource.index = 0;
  g_ParticleResources.items = {&resource};
  // Braced initialisers are evaluated from left to right, so system 40 has been made by the time
  // its serial is read.
  s->m_particleSystemMap.Insert(
      EvalPath{1, &paths[0]},
      {nullptr, ParticleSystem_CreateFromAsset(0, layer_->m_id, false, nullptr, 40), ParticleSystem_Serial(40)});
  ASSERT_NE(ParticleSystem_Get(40), nullptr);
  Layer_DeleteElement(room_, e->m_id, false, false);
  EXPECT_NE(made->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(borrowed->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(borrowed->i_flags & (INSTANCE_SEQUENCE_DRIVEN | 0x800000u), 0u);
  EXPECT_EQ(borrowed->i_sequenceInstance, nullptr);
  // The map entry stays and its instance id becomes -1, so the sequence no longer names the
  // instance it let go.
  EXPECT_EQ(s->m_instanceMap.slots[s->m_instanceMap.Find(EvalPath{1, &paths[1]})].value.instanceId, -1);
  EXPECT_EQ(ParticleSystem_Get(40), nullptr);
}

TEST_F(LayerRuntime, TheSoundsOfASequenceReachTheAudioLayerOnlyWhileItRuns) {
  // None of these states lets a call through. With audio off the guard is silent; when audio is
  // wanted but not running, it prints a warning for each call it stops.
  const struct {
    const char* what;
    bool noAudio;
    int32_t state;
    std::string console;
  } cases[] = {
      {"audio off", true, kAudioNotStarted, ""},
      {"not started", false, kAudioNotStarted,
       "Warning: Prevented call into an uninitialised qval from Audio_EmitterExists\n"},
      {"shut down", false, kAudioShutDown,
       "Warning: Prevented call into an uninitialised qval from Audio_EmitterExists\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_NoAudio = c.noAudio;
    g_AudioState = c.state;
    CLayerSequenceElement* e = Sequence();
    SequenceInstance* s = SequenceInstance_Get(e->m_instanceIndex);
    int64_t paths[2] = {1, 2};
    // One sound has emitter 3 and the other emitter 0. Both lead to an Audio_EmitterExists call,
    // hence two warnings for each deletion.
    SequenceVoice first, second;
    first.voice = 5;
    first.emitter = 3;
    second.voice = 6;
    second.emitter = 0;
    s->m_voiceMap.Insert(EvalPath{1, &paths[0]}, first);
    s->m_voiceMap.Insert(EvalPath{1, &paths[1]}, second);
    console_.Clear();
    Layer_DeleteElement(room_, e->m_id, false, false);
    EXPECT_EQ(s->m_voiceMap.slots[s->m_voiceMap.Find(EvalPath{1, &paths[0]})].value.voice, 5)
        << "nothing was stopped";
    const std::string all = Console();
    // Collects only the guard's lines, each with its newline, so other output of the deletion does
    // not disturb the comparison.
    std::string guard;
    for (size_t at = all.find("Warning: Prevented"); at != std::string::npos;
         at = all.find("Warning: Prevented", at + 1))
      guard += all.substr(at, all.find('\n', at) - at + 1);
    if (c.console.empty()) EXPECT_EQ(guard, "");
    else EXPECT_EQ(guard, c.console + c.console) << "once for each sound";
  }
}

TEST_F(LayerRuntime, TheGuardNamesEachAudioCall) {
  g_NoAudio = false;
  g_AudioState = kAudioNotStarted;
  console_.Clear();
  // The deletion test sees warnings from Audio_EmitterExists alone, so the three functions are
  // called directly here to check the name each one prints.
  EXPECT_FALSE(Audio_EmitterExists(1));
  Audio_SoundStop(1);
  Audio_EmitterFree(1);
  EXPECT_EQ(Console().find("from Audio_EmitterExists\n") != std::string::npos &&
                Console().find("from Audio_SoundStop\n") != std::string::npos &&
                Console().find("from Audio_EmitterFree\n") != std::string::npos,
            true)
      << Console();
}

TEST_F(LayerRuntime, ASequenceInstanceThatCannotBeMadeLeavesTheElementNotReady) {
  // A thrower that does nothing lets set-up return after reporting the error, so the element can
  // be looked at afterwards.
  Error_SetThrower([](RuntimeErrorThrowInfo&) {});
  CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
  // Added without set-up, so the failure can be armed once the element itself is allocated and
  // linked.
  Layer_AddElement(room_, layer_, e, false);
  console_.Clear();
  host::heap::FailNextAllocations(1);  // the first block the instance needs
  Layer_SetupNewElement(room_, layer_, e);
  host::heap::FailNextAllocations(0);
  Error_SetThrower(nullptr);
  EXPECT_NE(Console().find("Couldn't create new sequence instance for layer element\n"), std::string::npos)
      << Console();
  EXPECT_EQ(e->m_bRuntimeDataInitialised, 0);
  EXPECT_EQ(e->m_instanceIndex, -1);
  EXPECT_EQ(g_SequenceInstances.live, 0);
}

TEST_F(LayerRuntime, AnInstanceOnAnotherLayerMovesToTheElementsLayer) {
  CInstance* i = Loose();
  CLayer* other = Layer_Create(room_, 50, "Other", LAYER_TYPE_ROOM);
  Layer_AddInstance(room_, other, i, 0);
  const CLayerElement* old = other->m_elements.head;
  ASSERT_NE(old, nullptr);
  // The id is copied out now because the old element is gone after the move and can no longer be
  // asked.
  const int32_t oldId = old->m_id;
  CLayerInstanceElement* e = LayerPool_AllocInstanceElement();
  // The instance's id is all that is given; set-up finds the instance by it and fills m_pInstance.
  e->m_instanceID = i->i_id;
  Layer_AddElement(room_, layer_, e, true);
  EXPECT_EQ(e->m_bRuntimeDataInitialised, 1);
  EXPECT_EQ(e->m_pInstance, i);
  EXPECT_EQ(i->i_layer, layer_->m_id);
  EXPECT_EQ(other->m_elements.count, 0) << "its old element is gone";
  EXPECT_EQ(Layer_FindElementById(room_, oldId, nullptr), nullptr);
  EXPECT_EQ(Layer_GetInstanceLayerId(room_, i->i_id), layer_->m_id);
  EXPECT_EQ(test::CheckLayers(room_), "");
  Layer_CleanupElementRuntime(room_, e);
  EXPECT_EQ(i->i_layer, -1);
  EXPECT_EQ(i->i_flags & INSTANCE_ON_LAYER, 0u);
  EXPECT_EQ(e->m_pInstance, nullptr);
}

TEST_F(LayerRuntime, RoomStartDropsElementsWithoutAnInstanceAndParksTheDeactivatedOnes) {
  CInstance* awake = Loose();
  CInstance* asleep = Loose();
  asleep->i_flags |= INSTANCE_DEACTIVATED;
  auto element = [this](int32_t id) {
    CLayerInstanceElement* e = LayerPool_AllocInstanceElement();
    e->m_instanceID = id;
    Layer_AddElement(room_, layer_, e, false);
    return e;
  };
  element(asleep->i_id);
  element(-5);  // names no instance
  element(awake->i_id);
  CLayerParticleElement* missing = LayerPool_AllocParticleElement();
  missing->m_resourceIndex = 3;
  missing->m_systemID = 12;
  Layer_AddElement(room_, layer_, missing, false);
  // The list has two entries, so resource index 3 lies past its end, while index 1 is filled in
  // below.
  g_ParticleResources.items.assign(2, nullptr);
  static CParticleSystemResource resource;
  resource.index = 1;
  g_ParticleResources.items[1] = &resource;
  CLayerParticleElement* present = LayerPool_AllocParticleElement();
  present->m_resourceIndex = 1;
  present->m_systemID = 13;
  Layer_AddElement(room_, layer_, present, false);
  // This one has no element when the room starts. It must end on a layer, and since the order
  // checked below does not list it, that layer is not Main.
  CInstance* loose = Loose();
  Room_SetupLayerElements();
  std::vector<int32_t> order;
  // Instances show as their ids and other kinds as the negated type, so a particle element reads
  // -6. The list began as asleep, -5, awake and the two particle elements; the -5 is dropped
  // because no instance has that id, and the deactivated one moves to the tail.
  for (CLayerElement* e = layer_->m_elements.head; e != nullptr; e = e->m_flink)
    order.push_back(e->m_type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->m_instanceID
                                                        : -static_cast<int32_t>(e->m_type));
  EXPECT_EQ(order, (std::vector<int32_t>{awake->i_id, -6, -6, asleep->i_id}));
  EXPECT_EQ(missing->m_bRuntimeDataInitialised, 1);
  EXPECT_EQ(ParticleSystem_Get(12), nullptr) << "no resource: ready without a system";
  ASSERT_NE(ParticleSystem_Get(13), nullptr);
  EXPECT_EQ(ParticleSystem_Get(13)->resourceIndex, 1);
  EXPECT_EQ(ParticleSystem_Get(13)->layerElementId, present->m_id);
  EXPECT_NE(loose->i_flags & INSTANCE_ON_LAYER, 0u) << "every instance ends on a layer";
  EXPECT_EQ(test::CheckLayers(room_), "");
  // The end takes it all off again and forgets the layer-script instance.
  Layer_MakeScriptInstance();
  // A script instance exists at this point, so the null checked below shows that the clean-up
  // dropped it.
  Room_CleanupLayerElements();
  EXPECT_EQ(awake->i_flags & INSTANCE_ON_LAYER, 0u);
  EXPECT_EQ(Layer_ScriptInstance(), nullptr);
}

}  // namespace
