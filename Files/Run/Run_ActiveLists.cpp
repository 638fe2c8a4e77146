#include "Files/Run/Run_ActiveLists.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Interface.h"

void UpdateActiveLists() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_UPDATE_ACTIVE_LISTS);
  if (ActivationSet.count > 0) Room_UpdateActivation();
  ChangedInstances_Commit();
  Layer_ApplyDepthChanges();
  ParticleSystem_ApplyDepthChanges();
  // Removals last: an instance moved onto a depth layer whose last element
  // leaves in the same phase keeps that layer alive.
  Layer_DrainElementDeletes();
  Layer_DrainPendingDestroys(Room_GetCurrent());
  Audio_SubTick();
}
