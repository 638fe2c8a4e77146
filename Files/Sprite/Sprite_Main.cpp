#include "Files/Sprite/Sprite_Main.h"

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/NineSlice.h"

SpriteTableRecord g_SpriteTable;
int32_t FontTexturePageSize = 2048;

CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || index >= g_SpriteTable.count || g_SpriteTable.sprites == nullptr) return nullptr;
  return g_SpriteTable.sprites[index];
}

void CSprite::SetNineSlice(QVObjectBase* nineSlice) {
  m_nineSlice = nineSlice;
  if (nineSlice != nullptr) {
    if (m_nineSliceKeeper == nullptr) m_nineSliceKeeper = new NineSliceKeeper(this);
    return;
  }
  if (NineSliceKeeper* keeper = m_nineSliceKeeper) {
    m_nineSliceKeeper = nullptr;
    keeper->m_owner = nullptr;
    GC_RemoveRoot(keeper);
  }
}
