/*
 * Releases a background's resources, builds page entries for backgrounds with their own pixels and
 * packs an alpha into a colour, with ownsPageEntry deciding whether an entry is freed or just
 * forgotten.
 */
#include "Files/Background/Background_Class.h"

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

CBackground::~CBackground() { Background_Free(this); }

void Background_Free(CBackground* b) {
  delete b->pixels;
  b->pixels = nullptr;
  if (b->ownsPageEntry) QV_FREE(b->pageEntry);
  b->ownsPageEntry = false;
  b->pageEntry = nullptr;
  if (b->texture >= 0) GR_Texture_Free(b->texture);
  b->texture = -1;
  b->width = b->height = 0;
  b->transparent = b->smooth = b->preload = false;
  b->tileWidth = b->tileHeight = 0;
  b->tileSeparatorX = b->tileSeparatorY = 0;
  b->tileColumns = 0;
  b->reserved = -1;
}

void Background_GetOwnPageEntry(CBackground* b) {
  if (b->pageEntry != nullptr && !b->ownsPageEntry) return;
  if (b->ownsPageEntry) {
    QV_FREE(b->pageEntry);
    b->pageEntry = nullptr;
    b->ownsPageEntry = false;
  }
  if (b->pixels == nullptr) return;
  auto* e = static_cast<TexturePageEntry*>(QV_CALLOC(sizeof(TexturePageEntry)));
  const auto w = static_cast<int16_t>(b->pixels->width), h = static_cast<int16_t>(b->pixels->height);
  e->sourceWidth = e->targetWidth = e->frameWidth = w;
  e->sourceHeight = e->targetHeight = e->frameHeight = h;
  // Copies the texture id as it is now, so the texture must be made before this runs; a later
  // change needs another call.
  e->texturePage = static_cast<int16_t>(b->texture);
  b->pageEntry = e;
  b->ownsPageEntry = true;
}

uint32_t Colour_WithAlpha(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  int32_t top = 0;
  // Clamped before the cast: 0.5 scales to 127.5 and gives 127, while a NaN fails both tests and
  // leaves 0.
  if (scaled >= 255.0f) {
    top = 255;
  } else if (scaled > 0.0f) {
    top = static_cast<int32_t>(scaled);
  }
  return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(top) << 24);
}
