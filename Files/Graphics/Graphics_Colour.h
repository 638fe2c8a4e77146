#pragma once
// Colour arithmetic of the drawing builtins: colours are 0xBBGGRR (the _RGB
// forms take and give 0xRRGGBB), the top byte ignored; HSV components all
// 0..255 (hue 255 is 360 degrees).
#include <cstdint>

struct ColourHSV {
  float h, s, v;
};
ColourHSV Colour_ToHSV(uint32_t colour);
ColourHSV Colour_ToHSV_RGB(uint32_t colour);
uint32_t Colour_MakeHSV(float h, float s, float v);
uint32_t Colour_MakeHSV_RGB(float h, float s, float v);
// Channel by channel, truncated and kept to 8 bits; the amount is not
// clamped. merge_colour, text gradients and health bars all blend with it.
uint32_t Colour_MergeAny(uint32_t c1, uint32_t c2, float amount);
// An amount within 0..1 keeps every channel within 0..255, so the common case
// (particle colour ramps, every step of every particle) needs neither the
// clamp nor the wide conversion of the general blend.
inline uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount) {
  if (!(amount >= 0.0f && amount <= 1.0f)) return Colour_MergeAny(c1, c2, amount);
  const float keep = 1 - amount;
  const auto mix = [&](int shift) {
    const float a = static_cast<float>((c1 >> shift) & 0xFF), b = static_cast<float>((c2 >> shift) & 0xFF);
    return static_cast<uint32_t>(static_cast<int32_t>(a * keep + b * amount)) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}
uint32_t Colour_Merge_RGB(uint32_t c1, uint32_t c2, float amount);
// p * 65536 + q * 256 + r.
uint32_t PackBytes24(uint8_t p, uint8_t q, uint8_t r);
uint32_t PackBytes24FromArray(const uint8_t* bytes);
// An alpha of 0..1 as its byte: truncated, kept to 0..255; NaN gives 0.
inline uint32_t Colour_AlphaByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 255;
  return static_cast<uint32_t>(alpha * 255.0f);
}
