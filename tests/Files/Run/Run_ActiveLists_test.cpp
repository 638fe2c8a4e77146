// Depth changes applied between phases: a lone instance moves its depth
// layer, a larger change or a shared layer re-places the instance, a depth
// past the integer range or NaN lands on the layer at the nearest end or 0;
// a particle system moves to the automatic layer of its new depth.
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Run/Run_ActiveLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "support/LayerInvariants.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

class DepthChanges : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    test::ObjectDef o;
    o.name = "obj";
    o.depth = 100;
    test::RoomDef room;
    room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}, test::RoomInstanceDef{0, 0, 0, 100002}};
    ASSERT_TRUE(LoadWorld({o}, {room}));
    Enter(0);
  }
  static CInstance* I(int32_t id) { return Instance_FindById(id); }
  static CLayer* LayerOf(CInstance* i) { return Layer_FindById(Room_GetCurrent(), i->i_layer); }
  static void SetDepth(CInstance* i, float depth) {
    i->i_depth = depth;
    Layer_QueueDepthChange(i);
  }
};

TEST_F(DepthChanges, TheListStartsAt32AndAFullOneGrowsOnTheCallEvenForAQueuedInstance) {
  Layer_ClearDepthChanges();
  std::vector<CInstance*> made;
  for (int i = 0; i < 32; ++i) made.push_back(Room_CreateInstanceAtDepth(100, 0, 0, 0));
  ASSERT_NE(made.back(), nullptr);
  Layer_QueueDepthChange(made[0]);
  EXPECT_EQ(g_PendingDepthChanges.capacity, 32);
  Layer_QueueDepthChange(made[0]);
  EXPECT_EQ(g_PendingDepthChanges.count, 1) << "queued once";
  for (int i = 1; i < 32; ++i) Layer_QueueDepthChange(made[i]);
  EXPECT_EQ(g_PendingDepthChanges.count, 32);
  EXPECT_EQ(g_PendingDepthChanges.capacity, 32);
  Layer_QueueDepthChange(made[5]);
  EXPECT_EQ(g_PendingDepthChanges.capacity, 64) << "full: grows before it finds the instance there";
  EXPECT_EQ(g_PendingDepthChanges.count, 32);
  UpdateActiveLists();
  EXPECT_EQ(g_PendingDepthChanges.count, 0);
  for (CInstance* i : made) EXPECT_FALSE(i->i_depthQueued);
}

TEST_F(DepthChanges, ALoneInstanceMovesItsLayerAndALargerChangeMovesTheInstance) {
  // Both share the depth-100 layer: the first leaves it for a layer of its own.
  CLayer* shared = LayerOf(I(100001));
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(LayerOf(I(100002)), shared);
  SetDepth(I(100001), 105);
  UpdateActiveLists();
  CLayer* own = LayerOf(I(100001));
  ASSERT_NE(own, shared);
  const int32_t ownId = own->m_id;
  EXPECT_EQ(own->m_depth, 105.0f);
  EXPECT_EQ(shared->m_depth, 100.0f);
  // Alone on it now: 105 -> 110 moves the layer itself.
  SetDepth(I(100001), 110);
  UpdateActiveLists();
  EXPECT_EQ(LayerOf(I(100001)), own);
  EXPECT_EQ(own->m_depth, 110.0f);
  // 110 -> 130 is too far: the instance goes to the layer of depth 130.
  SetDepth(I(100001), 130);
  UpdateActiveLists();
  CLayer* far = LayerOf(I(100001));
  ASSERT_NE(far, nullptr);
  EXPECT_NE(far->m_id, ownId);
  EXPECT_EQ(far->m_depth, 130.0f);
  // The emptied depth layer is gone (its record may be the new layer's).
  EXPECT_EQ(Layer_FindById(Room_GetCurrent(), ownId), nullptr);
  EXPECT_EQ(g_PendingDepthChanges.count, 0);
}

TEST_F(DepthChanges, ADepthPastTheIntegerRangeOrNaNLandsOnTheLayerAtItsNearestEnd) {
  const struct {
    float depth;
    float layer;
  } cases[] = {
      {1e30f, static_cast<float>(INT32_MAX)},
      {-1e30f, static_cast<float>(INT32_MIN)},
      {NAN, 0.0f},
      // From the far end back: the distance between the two ends fits no int32.
      {1e30f, static_cast<float>(INT32_MAX)},
      {-1e30f, static_cast<float>(INT32_MIN)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    SetDepth(I(100001), c.depth);
    UpdateActiveLists();
    CLayer* layer = LayerOf(I(100001));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, c.layer);
  }
}

TEST_F(DepthChanges, TwoChangesInAPhaseApplyTheLastAndARemovedInstanceIsDropped) {
  SetDepth(I(100001), 300);
  SetDepth(I(100001), 200);
  EXPECT_EQ(g_PendingDepthChanges.count, 1);
  SetDepth(I(100002), 400);
  CInstance* gone = I(100002);
  Room_RemoveInstance(Room_GetCurrent(), gone, true, true, true);
  EXPECT_EQ(g_PendingDepthChanges.count, 1);
  UpdateActiveLists();
  EXPECT_EQ(LayerOf(I(100001))->m_depth, 200.0f);
}

TEST_F(DepthChanges, AnInstanceMovedOntoADepthLayerWhoseLastElementLeavesInThePhaseKeepsThatLayer) {
  CRoom* room = Room_GetCurrent();
  CLayer* layer = Layer_FindOrCreateAtDepth(room, 300);
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->m_dynamic);
  const int32_t layerId = layer->m_id;
  CLayerSpriteElement* sprite = LayerPool_AllocSpriteElement();
  const int32_t spriteId = Layer_AddElement(room, layer, sprite, true);
  Layer_QueueElementDelete(sprite);
  SetDepth(I(100001), 300);
  UpdateActiveLists();
  EXPECT_EQ(I(100001)->i_layer, layerId) << "the same layer, not a new one of that depth";
  EXPECT_EQ(Layer_FindById(room, layerId), layer);
  EXPECT_EQ(Layer_FindElementById(room, spriteId, nullptr), nullptr) << "the removal still happens";
  EXPECT_EQ(test::CheckLayers(room), "");
}

TEST_F(DepthChanges, AParticleSystemsDepthsInOneStepQueueItOnceAndTheLastOneHolds) {
  CRoom* room = Room_GetCurrent();
  const int32_t id = ParticleSystem_CreateOnLayer(-1, true, -1);
  ASSERT_NE(id, -1);
  for (float depth : {10.0f, 20.0f, 35.5f}) ParticleSystem_SetDepth(id, depth);
  EXPECT_EQ(g_ParticleSystems.depthChanges, (std::vector<int32_t>{id}));
  UpdateActiveLists();
  CLayer* layer = test::ParticleElementLayer(room, ParticleSystem_Get(id)->layerElementId);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->m_dynamic);
  EXPECT_EQ(layer->m_depth, 35.0f);
  EXPECT_EQ(ParticleSystem_GetLayer(id), layer->m_id);
  // A layer that is not there leaves it on the automatic layer of its depth.
  CLayer* named = Layer_Create(room, 500, "Effects", LAYER_TYPE_ROOM);
  ParticleSystem_SetLayer(id, named->m_id);
  EXPECT_EQ(ParticleSystem_GetLayer(id), named->m_id);
  EXPECT_EQ(ParticleSystem_Get(id)->depth, 500.0f);
  ParticleSystem_SetLayer(id, 987654);
  layer = test::ParticleElementLayer(room, ParticleSystem_Get(id)->layerElementId);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->m_dynamic);
  EXPECT_EQ(layer->m_depth, 500.0f);
  ParticleSystem_Destroy(id);
  ParticleSystem_FreeAll();
}

TEST_F(DepthChanges, AParticleSystemMovesToTheAutomaticLayerOfItsNewDepth) {
  CRoom* room = Room_GetCurrent();
  auto* system = new CParticleSystem();
  system->id = 1;
  system->depth = 40;
  g_ParticleSystems.direct = {nullptr, system};
  system->layerElementId = Layer_AddParticleElement(room, Layer_FindOrCreateAtDepth(room, 40), 1);
  CLayer* old = test::ParticleElementLayer(room, system->layerElementId);
  ASSERT_NE(old, nullptr);
  const int32_t oldId = old->m_id;
  const int32_t layers = test::LayerCount(room);
  // Its change waits for the update; the depth-100 layer it lands on is the
  // instances' one, and the emptied automatic layer goes.
  ParticleSystem_SetDepth(1, 100.7f);
  EXPECT_EQ(test::ParticleElementLayer(room, system->layerElementId), old);
  UpdateActiveLists();
  CLayer* now = test::ParticleElementLayer(room, system->layerElementId);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now, LayerOf(I(100001)));
  EXPECT_EQ(Layer_FindById(room, oldId), nullptr);
  EXPECT_EQ(test::LayerCount(room), layers - 1);
  EXPECT_TRUE(g_ParticleSystems.depthChanges.empty());
  // With one instance left beside the system, that instance's small change
  // does not move the layer (the system would go with it): the instance moves.
  SetDepth(I(100002), 300);
  UpdateActiveLists();
  ASSERT_EQ(test::InstancesOn(now), 1);
  SetDepth(I(100001), 105);
  UpdateActiveLists();
  EXPECT_EQ(now->m_depth, 100.0f);
  EXPECT_NE(LayerOf(I(100001)), now);
  // A destroyed system leaves its layer (an automatic one, left empty, goes
  // too) and its queued change is dropped.
  const int32_t nowId = now->m_id;
  ParticleSystem_SetDepth(1, 7);
  ParticleSystem_Destroy(1);
  EXPECT_EQ(Layer_FindById(room, nowId), nullptr);
  UpdateActiveLists();
  EXPECT_TRUE(g_ParticleSystems.depthChanges.empty());
  for (CLayer* l = room->layerContainers.layers.head; l != nullptr; l = l->m_flink)
    for (CLayerElement* e = l->m_elements.head; e != nullptr; e = e->m_flink)
      EXPECT_NE(e->m_type, LAYER_ELEMENT_PARTICLE);
  ParticleSystem_FreeAll();
}

}  // namespace
