#include "Files/Sprite/Sprite_Main.h"

#include <cstring>

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/NineSlice.h"
#include "Platform/MemoryManager.h"

SpriteTableRecord g_SpriteTable;
int32_t FontTexturePageSize = 1024;

int32_t Sprite_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_SpriteTable.count; ++i) {
    const CSprite* sprite = g_SpriteTable.sprites[i];
    if (sprite != nullptr && sprite->m_name != nullptr && strcmp(sprite->m_name, name) == 0) return i;
  }
  return -1;
}

void Sprite_FreeAll() {
  if (!g_SpriteTable.owned) return;
  for (int32_t i = 0; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
  QV_FREE(g_SpriteTable.sprites);
  g_SpriteTable = SpriteTableRecord{};
}

CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || index >= g_SpriteTable.count || g_SpriteTable.sprites == nullptr) return nullptr;
  return g_SpriteTable.sprites[index];
}

void CSprite::SetNineSlice(QVObjectBase* nineSlice) {
  m_nineSlice = nineSlice;
  m_nineSliceSettings = dynamic_cast<NineSlice*>(nineSlice);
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
