#pragma once
// The number of frames a sprite animates through, and frames read back
// from their texture pages into bitmaps.
#include <cstdint>

class CBitmap32;
class CSprite;

// 0 for an index that names no sprite; a skeleton sprite without skeleton
// data counts 1.
int32_t Sprite_GetFrameCount(int32_t index);

// A new bitmap of the full frame (trimmed borders cleared to 0), read back
// from the frame's page texture; null for other kinds, a frame out of
// range, a page without a device texture, or a texture not in format 6
// (reported).
CBitmap32* GenerateBitmapDataForFrame(const CSprite* sprite, int32_t frame);
