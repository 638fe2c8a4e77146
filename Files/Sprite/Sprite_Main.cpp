#include "Files/Sprite/Sprite_Main.h"

#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/NineSlice.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kNameMapSlots = 8;
// Sprites deleted while a skeleton updated, emptied and not yet freed.
std::vector<CSprite*> s_RetiredSprites;
}  // namespace

SpriteTableRecord g_SpriteTable;
CHashMap<const char*, int32_t> SpriteNameMap(kNameMapSlots);
int32_t FontTexturePageSize = 1024;

namespace {

void FreeName(int32_t index) {
  char*& name = g_SpriteTable.names[index];
  if (name == nullptr) return;
  SpriteNameMap_Remove(name, index);
  MemoryManager::Free(name);
  name = nullptr;
}

// Frees every name block and the array, emptying the map with them so no
// entry is left on a freed key.
void FreeNames() {
  SpriteNameMap.Clear(false, true);
  if (g_SpriteTable.names != nullptr)
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) MemoryManager::Free(g_SpriteTable.names[i]);
  MemoryManager::Free(g_SpriteTable.names);
  g_SpriteTable.names = nullptr;
}

// Destroys the sprites of a table the sprite code filled, then the names.
void EndTable(bool releaseTextures) {
  const bool owned = g_SpriteTable.owned;
  if (owned) {
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) {
      CSprite* sprite = g_SpriteTable.sprites[i];
      if (sprite == nullptr) continue;
      if (releaseTextures) sprite->FreeTextures();
      delete sprite;
    }
    MemoryManager::Free(g_SpriteTable.sprites);
  }
  FreeNames();
  if (owned) g_SpriteTable = SpriteTableRecord{};
}

}  // namespace

bool StringsEqual(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

CSprite* Sprite_GetByIndex(int32_t index) {
  if (index < 0 || index >= g_SpriteTable.count || g_SpriteTable.sprites == nullptr) return nullptr;
  return g_SpriteTable.sprites[index];
}

bool Sprite_Exists(int32_t index) { return Sprite_GetByIndex(index) != nullptr; }

const char* Sprite_GetName(int32_t index) {
  const CSprite* sprite = Sprite_GetByIndex(index);
  if (sprite == nullptr) return "<undefined>";
  return sprite->m_name != nullptr ? sprite->m_name : "<undefined>";
}

int32_t Sprite_FindByName(const char* name) {
  if (name == nullptr) return -1;
  if (g_SpriteTable.names == nullptr) {
    // A table filled by hand: its sprites carry the names; the later wins.
    for (int32_t i = g_SpriteTable.count - 1; i >= 0; --i) {
      const CSprite* sprite = g_SpriteTable.sprites[i];
      if (sprite != nullptr && StringsEqual(sprite->m_name, name)) return i;
    }
    return -1;
  }
  const auto* slot = SpriteNameMap.Find(name);
  return slot != nullptr ? slot->value : -1;
}

void Sprite_SetName(int32_t index, const char* name) {
  if (index < 0 || index >= g_SpriteTable.count || g_SpriteTable.names == nullptr) return;
  char* copy = MemoryManager::StrDup(name != nullptr ? name : "");
  FreeName(index);
  g_SpriteTable.names[index] = copy;
  if (copy != nullptr) SpriteNameMap.Insert(copy, index);
  if (CSprite* sprite = g_SpriteTable.sprites[index]) sprite->m_name = copy;
}

bool Sprite_Delete(int32_t index) {
  CSprite* sprite = Sprite_GetByIndex(index);
  if (sprite == nullptr) return false;
  // A load finishing on a job thread must not fill the emptied slot; the
  // game hears of it through the load's event (status -2).
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelSpriteLoadWithEvent(index);
  g_SpriteTable.sprites[index] = nullptr;
  if (SkeletonInstance_AnyUpdating()) {
    // A skeleton event's handler may delete the sprite whose skeleton is
    // updating: it is emptied now, its record freed once no update reads it.
    sprite->Clear();
    s_RetiredSprites.push_back(sprite);
  } else {
    delete sprite;
  }
  if (g_SpriteTable.names != nullptr) FreeName(index);
  return true;
}

void Sprite_FreeRetired() {
  std::vector<CSprite*> retired;
  retired.swap(s_RetiredSprites);
  for (CSprite* sprite : retired) delete sprite;
}

void Sprite_ListIndices(std::vector<int32_t>& out) {
  for (int32_t i = 0; i < g_SpriteTable.count; ++i)
    if (g_SpriteTable.sprites[i] != nullptr) out.push_back(i);
}

void Sprite_RecreateTextures() {
  for (int32_t i = 0; i < g_SpriteTable.count; ++i) {
    CSprite* sprite = g_SpriteTable.sprites[i];
    if (sprite == nullptr) continue;
    sprite->FreeTextures();
    if (sprite->m_entries != nullptr && !sprite->m_ownsEntries) continue;
    sprite->CreateTextures(false, false);
    sprite->CreatePageEntries();
  }
}

void Sprite_FreeAllTextures() {
  for (int32_t i = 0; i < g_SpriteTable.count; ++i)
    if (CSprite* sprite = g_SpriteTable.sprites[i]) sprite->FreeTextures();
}

void Sprite_DeleteAll() { EndTable(false); }

void Sprite_FreeAll() { EndTable(true); }

void Sprite_Reset() {
  EndTable(false);
  SpriteNameMap_Free();
  SpriteNameMap.Init(kNameMapSlots);
}

bool SpriteNameMap_Remove(const char* name, int32_t index) {
  const auto* slot = SpriteNameMap.Find(name);
  // The entry may belong to a later sprite of the same name.
  if (slot == nullptr || (index >= 0 && slot->value != index)) return false;
  SpriteNameMap.RemoveAt(static_cast<int32_t>(slot - SpriteNameMap.slots));
  return true;
}

void SpriteNameMap_RemoveAt(int32_t slot) { SpriteNameMap.RemoveAt(slot); }

void SpriteNameMap_Free() { SpriteNameMap.FreeSlots(); }

void SpriteNameMap_FreeSlots(CHashMap<const char*, int32_t>& map) { map.FreeSlots(); }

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
