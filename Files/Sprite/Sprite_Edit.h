#pragma once
// Run-time changes to existing sprites: the pixel and page-entry steps that
// copying, merging and alpha-from-brightness are made of. Main thread only.
#include <cstdint>

class CBitmap32;
struct TexturePageEntry;

// Over the common width and height, each pixel's alpha becomes at most the
// brightness (the mean of red, green and blue) of the source's pixel there.
void Sprite_CapAlphaByBrightness(CBitmap32* frame, const CBitmap32& source);
// A source entry appended to a sprite of another size: offsets and crop
// sizes scaled (truncated), the texture replaced.
TexturePageEntry Sprite_ScaledEntry(const TexturePageEntry& source, float sx, float sy, int16_t texture);
// Bytes per texel of a texture format, as read back for a copy.
int32_t Sprite_CopyBytesPerPixel(int32_t format);
