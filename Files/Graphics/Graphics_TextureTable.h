#pragma once
// The texture table: one record per texture page of the package and per
// texture made later, by texture id.
// Records never move (the table is a deque), so a record pointer stays good
// until the table is emptied. Main thread only.
#include <cstdint>
#include <deque>

struct DeviceTexture;

struct CTexture {
  DeviceTexture* gpuObject = nullptr;  // borrowed while `borrowed` is set; none for external pages
  uint32_t gpuFlags = 0;
  uint32_t gpuValue = 0;
  int16_t width = 1, height = 1;  // as the engine sees it
  int16_t initialWidth = 1, initialHeight = 1;  // the size the package gave
  float reciprocalWidth = 1.0f, reciprocalHeight = 1.0f;  // of the device texture
  uint16_t textureWidth = 1, textureHeight = 1;  // the device texture's (clamped) size
  int32_t maxMip = 0;
  int32_t pageNumber = -1;  // -1 for textures made at run time
  int32_t fileIndex = 0;
  int32_t state = 0;
  int32_t loadFailure = 0;
  uint32_t keptValue4 = 0;  // the page record's words at 4 and 20
  uint32_t keptValue20 = 0;
  int32_t textureGroup = -1;
  bool internalGroup = false;  // a "__QV__" group: loaded when first drawn
  uint8_t inUse = 0;
  uint8_t borrowed = 0;
  // The encoded image in the package, decoded when the device makes the
  // texture; null for an external page.
  const uint8_t* encoded = nullptr;
  uint32_t encodedLength = 0;
  uint32_t decoderFlags = 0;
};

struct TextureTableRecord {
  std::deque<CTexture> entries;
  int32_t count() const { return static_cast<int32_t>(entries.size()); }
};
extern TextureTableRecord g_Textures;

// A free slot (the lowest whose record is not in use) with a cleared record,
// the table grown by one when none is free; its id.
int32_t GR_Texture_AllocSlot();
// An entry for an encoded image kept in the package (read in place, never
// copied); its id.
int32_t GR_Texture_LoadEmbedded(const uint8_t* data, uint32_t length, void* unused, uint32_t flags);
// Frees every device texture, then empties the table and the texture groups.
void Textures_Free();
