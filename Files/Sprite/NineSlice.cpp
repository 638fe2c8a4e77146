#include "Files/Sprite/NineSlice.h"

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sprite/Sprite_Main.h"

NineSliceKeeper::NineSliceKeeper(CSprite* owner)
    : QVObjectBase(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), m_owner(owner) {
  GC_AddRoot(this);
}

bool NineSliceKeeper::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  if (marked && m_owner != nullptr && m_owner->m_nineSlice != nullptr) GC_AddToMarkList(m_owner->m_nineSlice, false);
  return marked;
}

void NineSliceKeeper::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  m_prototype = nullptr;
  delete this;
}

void NineSliceKeeper::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}
