#include "Files/Graphics/Graphics_TextureTable.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"

TextureTableRecord g_Textures;

int32_t GR_Texture_AllocSlot() {
  for (int32_t i = 0; i < g_Textures.count(); ++i) {
    if (g_Textures.entries[static_cast<size_t>(i)].inUse == 0) {
      g_Textures.entries[static_cast<size_t>(i)] = CTexture{};
      return i;
    }
  }
  g_Textures.entries.emplace_back();
  return g_Textures.count() - 1;
}

int32_t GR_Texture_LoadEmbedded(const uint8_t* data, uint32_t length, void*, uint32_t flags) {
  const int32_t id = GR_Texture_AllocSlot();
  CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
  t.inUse = 1;
  t.encoded = data;
  t.encodedLength = length;
  t.decoderFlags = flags;
  return id;
}

void Textures_Free() {
  GR_Texture_FreeAll();
  TextureGroup_FreeAll();
}
