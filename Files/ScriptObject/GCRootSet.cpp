// The root set of the collector.
#include "Files/ScriptObject/GCRootSet.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Files/ScriptObject/GC_State.h"

// Keeps chosen objects alive through one shared map object that the collector takes as a root of
// its own. Adding and removing edit the map, and each marking that scans the set queues the keys
// it holds. While no set exists, the query answers false.
GCRootSet* g_pGCRootSet = nullptr;
CInstance* g_StepHookInstance = nullptr;
QVObjectBase* g_CameraRootObject = nullptr;
QVObjectBase* g_WallpaperConfig = nullptr;
QVObjectBase* g_WallpaperSubscriptionData = nullptr;

GCRootSet::GCRootSet() : SelfDeletingObject(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF) {
  m_roots.Init(8);
}

GCRootSet::~GCRootSet() {
  m_roots.FreeSlots();
  if (g_pGCRootSet == this) g_pGCRootSet = nullptr;
}

bool GCRootSet::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  // False means the set was already marked in this epoch or lies beyond the limit; its keys are
  // not queued again.
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  m_roots.ForEach([](void* key, void*) { GC_AddToMarkList(static_cast<QVObjectBase*>(key), false); });
  return true;
}

void GCRootSet::Remove(QVObjectBase* obj) {
  m_roots.Remove(obj);
  // With a capacity of 64, 16 entries still keep the size, while 15 shrink it (64 > 60).
  if (m_roots.capacity > 4 * m_roots.count) m_roots.Shrink();
}

GCRootSet* GC_CreateRootSet() {
  if (g_pGCRootSet == nullptr) g_pGCRootSet = new GCRootSet();
  return g_pGCRootSet;
}

void GC_DestroyRootSet() {
  GCRootSet* set = g_pGCRootSet;
  if (set == nullptr) return;
  // Cleared before the free, so that code run by it finds no dying set.
  g_pGCRootSet = nullptr;
  GC_FreeObjectSlot(set, false);
}

void GC_AddRoot(QVObjectBase* object) {
  if (g_pGCRootSet == nullptr || object == nullptr) return;
  g_pGCRootSet->m_roots.Insert(object, object);
  // The set may be older than the object or already scanned, so the new reference has to be
  // recorded or queued.
  GC_WriteBarrier(g_pGCRootSet, object);
}

void GC_RemoveRoot(QVObjectBase* object) {
  // An instance's physics body goes with its root.
  if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
    auto* instance = static_cast<CInstance*>(object);
    if (instance->i_physicsObject != nullptr) {
      PhysicsObject_Destroy(instance->i_physicsObject);
      PhysicsObject_Free(instance->i_physicsObject);
      instance->i_physicsObject = nullptr;
    }
  }
  if (g_pGCRootSet != nullptr) g_pGCRootSet->Remove(object);
}

bool GC_IsRooted(const QVObjectBase* object) {
  return g_pGCRootSet != nullptr && g_pGCRootSet->m_roots.Contains(const_cast<QVObjectBase*>(object));
}
