#include "Files/Object/Object_Instance.h"

#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Room/Room_Layer.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Platform/MemoryManager.h"

ObjectTypeTableRecord ObjectTypeTable;
QVObjectBase* GlobalObject = nullptr;
QVObjectBase* GlobalScopeChain = nullptr;

CInstance::CInstance(int32_t id, int32_t objectIndex)
    : QVObjectBase(0, DEFAULT_KIND_UNSET, OBJECT_KIND_INSTANCE), i_id(id), i_objindex(objectIndex) {
  i_objectType = Object_FindByIndex(objectIndex);
}

// The instance owns its path/timeline record and its physics object, and
// leaves the pending lists it is on.
CInstance::~CInstance() {
  if (i_pathTimeline != nullptr) {
    i_pathTimeline->~PathTimelineState();
    MemoryManager::Free(i_pathTimeline);
    i_pathTimeline = nullptr;
  }
  if (i_physicsObject != nullptr) {
    PhysicsObject_Free(i_physicsObject);
    i_physicsObject = nullptr;
  }
  Collision_RemoveInstance(this);
  Layer_UnqueueDepthChange(this);
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  GC_AddToMarkList(i_sequenceInstance, false);
  return true;
}

void CInstance::Free(bool pooled) {
  ReleaseWeakRefs();
  FreeSlots(pooled, nullptr);
  DeleteObject(this);
}

void CInstance::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  DeleteObject(this);
}

CObjectType* Object_FindByIndex(int32_t index) {
  if (index < 0 || index >= ObjectTypeTable.count || ObjectTypeTable.types == nullptr) return nullptr;
  return ObjectTypeTable.types[index];
}

const char* Object_GetName(int32_t index) {
  CObjectType* type = Object_FindByIndex(index);
  if (type == nullptr || type->m_name == nullptr) return "<undefined>";
  return type->m_name;
}
