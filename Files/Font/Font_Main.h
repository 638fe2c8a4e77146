#pragma once
// The font table: fonts by index with their asset names, filled from the
// "FONT" chunk and grown by fonts added at run time. Main thread only.
#include <cstdint>
#include <vector>

class CFont;
struct PackageView;

struct FontTableRecord {
  CFont** fonts = nullptr;
  char** names = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern FontTableRecord g_Fonts;

// Every offset, count and glyph record the chunk's reader follows lies in
// the image and in the chunk's own records; false refuses the package.
bool Font_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t version);
bool Font_LoadChunk(const PackageView& image, uint32_t body, int32_t version);

CFont* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);
void Font_CollectIndices(std::vector<int32_t>* list);
void Font_FreeAllTextures();

void Font_FreeAll();
// Deletes every font and empties the table (the FreeType library started
// again first); Font_ReinitAll frees every own texture before.
void Font_InitFreeType();
void Font_ReinitAll();
// Also stops the FreeType library: shutdown and tests.
void Font_Shutdown();

int32_t Font_AddFreeType(const char* fileName, bool bold, bool italic, int32_t first, int32_t last, float size);
int32_t Font_AddSprite(int32_t sprite, int32_t firstChar, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t firstChar, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// font_enable_sdf and font_sdf_spread on a FreeType font: the cache is rebuilt.
void Font_EnableSDF(CFont* font, bool enable);
void Font_SetSDFSpread(CFont* font, int32_t spread);
