#pragma once
// A background: a tile-set image on a texture page (or, made at run time,
// its own pixels and texture) with the tile-set data the tile maps cut it
// by. Main thread only.
#include <cstdint>

class CBitmap32;
struct TexturePageEntry;

class CBackground {
 public:
  CBackground() = default;
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;
  ~CBackground();  // runs Background_Free

  int32_t width = 0, height = 0;  // the full image size
  bool transparent = false, smooth = false;  // kept from the record
  bool preload = false;  // make the own texture resident at start-up
  int32_t texture = -1;  // the own texture id; drawn only without a page entry
  CBitmap32* pixels = nullptr;  // owned; null for the package's backgrounds
  TexturePageEntry* pageEntry = nullptr;  // null: none
  bool ownsPageEntry = false;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t tileSeparatorX = 0, tileSeparatorY = 0;
  int32_t tileColumns = 0;
  int32_t frameCount = 0;  // animation frames per tile
  int32_t tileCount = 0;
  int32_t reserved = -1;
  int64_t frameLength = 0;  // microseconds
  int32_t collisionSprite = -1;  // frame 0's mask is the tiles' shapes; -1: its tiles meet nothing
  // tileCount x frameCount image-tile indices, in the package image: tile t
  // at frame k is entry t * frameCount + k.
  const uint32_t* tileFrames = nullptr;
};

// Deletes the pixels, an owned page entry and the own texture, and zeroes
// the sizes, flags and tile layout (reserved -1). The frame and tile counts,
// the frame length and the tile frames stay.
void Background_Free(CBackground* background);
// Keeps a page entry of the package; remakes an owned one; gives a record
// with pixels and no entry its own entry naming its own texture.
void Background_GetOwnPageEntry(CBackground* background);

// The colour's low 24 bits under a top byte of trunc(alpha x 255), clamped.
uint32_t Colour_WithAlpha(uint32_t colour, float alpha);
