#pragma once
// What sprite fonts need of a sprite beyond its record: whether it has frames
// to draw, a frame's visible horizontal extent, and drawing a frame. Filled
// with the sprite class's own (Font_Sprite.cpp); tests put stand-ins in.
#include <cstdint>

class CSprite;

struct FontSpriteServices {
  bool (*hasFrames)(const CSprite* sprite) = nullptr;
  // Left and right of the frame's visible pixels.
  void (*frameExtent)(const CSprite* sprite, int32_t frame, int32_t* left, int32_t* right) = nullptr;
  // A frame at (x, y) with scales, angle in degrees, one colour and alpha.
  void (*drawExt)(CSprite* sprite, int32_t frame, float x, float y, float xs, float ys, float angle,
                  uint32_t colour, float alpha) = nullptr;
  // A whole frame with four corner colours (TL, TR, BR, BL).
  void (*drawGeneral)(CSprite* sprite, int32_t frame, float x, float y, float xs, float ys, float angle,
                      const uint32_t colours[4], float alpha) = nullptr;
};
extern FontSpriteServices g_FontSprites;
