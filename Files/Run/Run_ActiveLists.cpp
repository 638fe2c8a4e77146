#include "Files/Run/Run_ActiveLists.h"

#include <cstdlib>

#include "Files/Code/Code_Convert.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

// Layers are told apart by depth in whole numbers.
constexpr int32_t kLayerMoveRange = 20;

void ApplyDepthChange(CRoom* room, CInstance* instance) {
  if (room == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindById(room, instance->i_layer);
  if (layer == nullptr) return;
  // A script may set any depth (huge, NaN): whole depths saturate, and their
  // distance is taken in 64 bits.
  const int32_t depth = DoubleToInt32Sat(instance->i_depth);
  const int32_t current = layer->m_depth;
  if (current == depth) return;
  const int64_t difference = std::llabs(static_cast<int64_t>(depth) - current);
  if (difference < kLayerMoveRange && layer->m_dynamic && Layer_HoldsOnly(layer, instance)) {
    // Alone on a depth layer: the layer itself moves.
    Layer_SetDepth(room, layer, depth);
    return;
  }
  Layer_RemoveInstance(room, layer, instance);
  instance->i_layer = -1;
  Layer_PlaceInstance(room, instance);
}

void ApplyDepthChanges() {
  CRoom* room = Room_GetCurrent();
  DepthChangeList& list = g_PendingDepthChanges;
  for (int32_t k = 0; k < list.count; ++k) {
    CInstance* instance = list.items[k];
    if (instance == nullptr) continue;
    instance->i_depthQueued = false;
    ApplyDepthChange(room, instance);
  }
  list.count = 0;
}

// A system whose depth changed moves to the automatic layer of its new
// depth; without a running room it ends on no layer.
void ApplyParticleDepthChanges() {
  CRoom* room = Room_GetCurrent();
  std::vector<int32_t>& ids = g_ParticleSystems.depthChanges;
  for (int32_t id : ids) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) continue;
    Layer_DeleteParticleElement(room, system->layerElementId);
    system->layerElementId = Layer_AddParticleElement(room, Layer_FindOrCreateAtDepth(room, system->depth), id);
  }
  ids.clear();
}

}  // namespace

void UpdateActiveLists() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_UPDATE_ACTIVE_LISTS);
  if (ActivationSet.count > 0) Room_UpdateActivation();
  ChangedInstances_Commit();
  ApplyDepthChanges();
  ApplyParticleDepthChanges();
  Layer_DrainPendingDestroys(Room_GetCurrent());
  // Layer-element removals and the audio mid-frame update join here once
  // those systems exist.
}
