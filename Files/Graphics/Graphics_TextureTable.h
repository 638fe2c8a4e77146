#pragma once
// The texture table: one entry per texture page of the package (and per
// texture made later), by texture id; and the texture groups, whose page
// lists name texture pages until the texture chunk maps them to ids.
// Main thread only.
#include <cstdint>
#include <vector>

struct CTexture {
  void* gpuObject = nullptr;  // none for external pages and without a device
  uint32_t gpuFlags = 0;
  uint32_t gpuValue = 0;
  int16_t width = 1, height = 1;
  int16_t initialWidth = 1, initialHeight = 1;
  float reciprocalWidth = 1.0f, reciprocalHeight = 1.0f;
  int32_t pageNumber = -1;
  int32_t state = 0;
  uint32_t keptValue4 = 0;   // the page record's words at 4 and 20
  uint32_t keptValue20 = 0;
  int32_t textureGroup = -1;
  bool internalGroup = false;
  // The encoded image in the package, decoded when the device makes the
  // texture; null for an external page.
  const uint8_t* encoded = nullptr;
  uint32_t encodedLength = 0;
  uint32_t decoderFlags = 0;
};

struct TextureTableRecord {
  std::vector<CTexture> entries;
  int32_t count() const { return static_cast<int32_t>(entries.size()); }
};
extern TextureTableRecord g_Textures;

struct TextureGroup {
  const char* name = nullptr;
  bool hasPages = false;
  std::vector<int32_t> pages;  // page numbers, then texture ids
};
extern std::vector<TextureGroup> g_TextureGroups;

// A new entry; its id.
int32_t GR_Texture_AllocSlot();
// An entry for an encoded image kept in the package (read in place, never
// copied); its id.
int32_t GR_Texture_LoadEmbedded(const uint8_t* data, uint32_t length, void* unused, uint32_t flags);
void Textures_Free();
