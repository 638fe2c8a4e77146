#pragma once
// Colour arithmetic of the drawing builtins: colours are 0xBBGGRR, HSV
// components all 0..255 (hue 255 is 360 degrees).
#include <cstdint>

struct ColourHSV {
  float h, s, v;
};
ColourHSV Colour_ToHSV(uint32_t colour);
uint32_t Colour_MakeHSV(float h, float s, float v);
// Channel by channel, truncated and kept to 8 bits; the amount is not clamped.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount);
