#include "Files/Graphics/Graphics_TextureTable.h"

TextureTableRecord g_Textures;
std::vector<TextureGroup> g_TextureGroups;

int32_t GR_Texture_AllocSlot() {
  g_Textures.entries.emplace_back();
  return g_Textures.count() - 1;
}

int32_t GR_Texture_LoadEmbedded(const uint8_t* data, uint32_t length, void*, uint32_t flags) {
  const int32_t id = GR_Texture_AllocSlot();
  CTexture& t = g_Textures.entries.back();
  t.encoded = data;
  t.encodedLength = length;
  t.decoderFlags = flags;
  return id;
}

void Textures_Free() {
  g_Textures.entries.clear();
  g_TextureGroups.clear();
}
