#pragma once
// What all instances of one skeleton sprite share: the JSON reader, the
// skeleton data and the atlas read from the sprite's stored block, and the
// engine textures behind the atlas pages. Main thread only.
#include <cstdint>

struct spSkeletonJson;
struct spSkeletonData;
struct spAtlas;
struct spAtlasPage;
struct spSkeletonClipping;
struct TexturePageEntry;
class CSprite;

struct SkeletonSpriteData {
  spSkeletonJson* json;  // owns its atlas attachment loader
  spSkeletonData* skeletonData;  // shared by every skeleton instance of the sprite
  spAtlas* atlas;
  spSkeletonClipping* clipper;  // made when a clipping attachment is first drawn
};

// The renderer object of an atlas page.
struct AtlasPageTexture {
  TexturePageEntry* texturePageEntry;  // a page stored in the package; none for a file page
  int32_t textureId;  // a file page's own texture; -1 otherwise
  uint8_t borrowed;  // the texture is someone else's and never freed with the page
};

// What a package load tells the page hook about each page of the atlas it
// is about to parse. A count of 0: the pages come from image files.
struct SkeletonPageDescriptorTable {
  uint32_t capacity, count, next;
  TexturePageEntry** entries;
  uint32_t* widths;
  uint32_t* heights;
  uint32_t* values;  // kept from the package, read by nothing
};
extern SkeletonPageDescriptorTable SkeletonPageDescriptors;
// Set only while SkeletonSprite_Free disposes an atlas (and while a package
// load parses one, so a text refused halfway releases the pages it made).
extern bool SkeletonFreePageTextures;

// Both fill `data` from a stored block whose two texts are scrambled; the
// block is read, never written. The one-page layout draws its page from
// `entry` (the sprite's first texture page entry, or none). Return data.
SkeletonSpriteData* SkeletonSprite_LoadFromPackage(SkeletonSpriteData* data, const uint8_t* block, int32_t jsonLength,
                                                   int32_t atlasLength, uint32_t pageValue, uint32_t width,
                                                   uint32_t height, TexturePageEntry* entry);
// Page i takes the sprite's i-th texture page entry (none past its last)
// and the size of the i-th 12-byte record after the atlas text.
SkeletonSpriteData* SkeletonSprite_LoadFromPackagePages(SkeletonSpriteData* data, const uint8_t* block,
                                                        int32_t jsonLength, int32_t atlasLength, uint32_t pageCount,
                                                        const CSprite* sprite);
// Json reader, skeleton data and atlas all there.
bool SkeletonSprite_IsComplete(const SkeletonSpriteData* data);
// Releases what the record holds; the record stays its owner's. Nothing for null.
void SkeletonSprite_Free(SkeletonSpriteData* data);
int32_t SkeletonSprite_GetAtlasPageCount(const SkeletonSpriteData* data);
// An index below 1 or past the last page gives the first page; -1 without one.
int32_t SkeletonSprite_GetAtlasPageTexture(const SkeletonSpriteData* data, int32_t index);
// The texture id a page draws with: its package entry's page, else its own; -1 without a record.
int32_t SkeletonPage_TextureId(const spAtlasPage* page);

// The text of the last load that failed, for the broken-skeleton banner ("" when none).
const char* SkeletonSprite_LastError();
void SkeletonSprite_SetLastError(const char* text);

// Draws a frame of a skeleton sprite: nothing until skeletons are drawn.
void SkeletonSprite_Draw(const SkeletonSpriteData* data, uint32_t colour, CSprite* sprite, float imageIndex, float x,
                         float y, float xscale, float yscale, float angle, float alpha);

// Frees the descriptor table (shutdown, tests).
void SkeletonAnimation_Reset();
