#include "Files/Game/Game_Assets.h"

#include <cstring>

#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"

const char* GetAssetName(int32_t index, int32_t assetKind) {
  if (index < 0) return nullptr;
  switch (assetKind) {
    case ASSET_OBJECT: {
      CObjectType* type = Object_FindByIndex(index);
      return type != nullptr ? type->m_name : nullptr;
    }
    case ASSET_SPRITE: {
      CSprite* sprite = Sprite_Get(index);
      return sprite != nullptr ? sprite->m_name : nullptr;
    }
    case ASSET_ROOM:
      return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_SCRIPT: {
      CScript* script = Script_Get(index);
      return script != nullptr ? script->name : nullptr;
    }
    case ASSET_TIMELINE:
      return Timeline_GetName(index);
    default:
      // Sounds, paths, fonts and shaders have no tables yet.
      return nullptr;
  }
}

int32_t Audio_Find(const char* name, int32_t* typeCode) {
  if (typeCode != nullptr) *typeCode = 0;
  if (name == nullptr) return -1;
  // Kinds in the order assets are searched by name.
  static constexpr struct {
    int32_t kind;
    int32_t (*count)();
  } kSearch[] = {
      {ASSET_SPRITE, [] { return g_SpriteTable.count; }},
      {ASSET_SCRIPT, [] { return ScriptTable.count; }},
      {ASSET_OBJECT, [] { return ObjectTypeTable.count; }},
      {ASSET_ROOM, [] { return Room_Count(); }},
      {ASSET_TIMELINE, [] { return TimelineTable.count; }},
  };
  for (const auto& entry : kSearch) {
    const int32_t count = entry.count();
    for (int32_t i = 0; i < count; ++i) {
      const char* assetName = GetAssetName(i, entry.kind);
      if (assetName != nullptr && std::strcmp(assetName, name) == 0) {
        if (typeCode != nullptr) *typeCode = entry.kind;
        return i;
      }
    }
  }
  return -1;
}
