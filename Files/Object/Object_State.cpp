#include "Files/Object/Object_State.h"

#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Platform/MemoryManager.h"

ObjectAreaState g_ObjectState;

void Object_ResetState() {
  Object_FreeAll();
  MemoryManager::Free(ChangedInstances.items);
  ChangedInstances = ChangedInstancesRecord{};
  ActivationSet_Clear();
  InstanceIdMap.Init();
  g_ObjectState = ObjectAreaState{};
  // The trees and lists point at instances that are gone now.
  Collision_Shutdown();
}
