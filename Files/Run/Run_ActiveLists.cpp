#include "Files/Run/Run_ActiveLists.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Interface.h"

namespace {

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
  Layer_DrainElementDeletes();
  if (ActivationSet.count > 0) Room_UpdateActivation();
  ChangedInstances_Commit();
  Layer_ApplyDepthChanges();
  ApplyParticleDepthChanges();
  Layer_DrainPendingDestroys(Room_GetCurrent());
  Audio_SubTick();
}
