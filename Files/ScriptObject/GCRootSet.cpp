// The root set of the collector.
#include "Files/ScriptObject/GCRootSet.h"

#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"

GCRootSet* g_pGCRootSet = nullptr;

GCRootSet::GCRootSet() : QVObjectBase(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF) {
  m_roots.Init(8);
}

GCRootSet::~GCRootSet() {
  m_roots.FreeSlots();
  if (g_pGCRootSet == this) g_pGCRootSet = nullptr;
}

bool GCRootSet::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  m_roots.ForEach([](void* key, void*) { GC_AddToMarkList(static_cast<QVObjectBase*>(key), false); });
  return true;
}

void GCRootSet::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  delete this;
}

void GCRootSet::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

void GCRootSet::Remove(QVObjectBase* obj) {
  m_roots.Remove(obj);
  if (m_roots.capacity > 4 * m_roots.count) m_roots.Shrink();
}

GCRootSet* GC_CreateRootSet() {
  if (g_pGCRootSet == nullptr) g_pGCRootSet = new GCRootSet();
  return g_pGCRootSet;
}

void GC_DestroyRootSet() {
  GCRootSet* set = g_pGCRootSet;
  if (set == nullptr) return;
  g_pGCRootSet = nullptr;
  GC_FreeObjectSlot(set, false);
}

void GC_AddRoot(QVObjectBase* object) {
  if (g_pGCRootSet == nullptr || object == nullptr) return;
  g_pGCRootSet->m_roots.Insert(object, object);
  GC_WriteBarrier(g_pGCRootSet, object);
}

void GC_RemoveRoot(QVObjectBase* object) {
  // Instances own no physics bodies in this runner yet, so there is nothing
  // to destroy with the root.
  if (g_pGCRootSet != nullptr) g_pGCRootSet->Remove(object);
}

bool GC_IsRooted(const QVObjectBase* object) {
  return g_pGCRootSet != nullptr && g_pGCRootSet->m_roots.Contains(const_cast<QVObjectBase*>(object));
}
