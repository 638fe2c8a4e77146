#pragma once
// What the loaders of sprites made at run time hand to a sprite: its frame
// texture and one page entry per frame, which the sprite owns from then on.
#include <cstdint>

class CSprite;
struct TexturePageEntry;

struct SpriteFrameSource {
  int32_t textureId = -1;
  TexturePageEntry** entries = nullptr;  // owned array of owned entries
  int32_t entryCount = 0;
};

// Frees the frames a loader gave the sprite and clears its size and frames.
void Sprite_ClearForLoad(CSprite* sprite);
// The sprite takes the texture and the entries.
void Sprite_TakeFrames(CSprite* sprite, const SpriteFrameSource& frames, int32_t cullRadius);
// The texture the first frame draws from; -1 when none.
int32_t Sprite_FirstFrameTexture(int32_t sprite);
// Frees every loader-given frame (game end, tests).
void Sprite_FreeLoadedFrames();
