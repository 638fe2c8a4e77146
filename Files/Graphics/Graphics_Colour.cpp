#include "Files/Graphics/Graphics_Colour.h"

#include <algorithm>
#include <cmath>

namespace {
float Clamp255(float f) { return std::clamp(f, 0.0f, 255.0f); }

ColourHSV ToHSV(uint32_t red, uint32_t green, uint32_t blue) {
  const float r = static_cast<float>(red) / 255.0f;
  const float g = static_cast<float>(green) / 255.0f;
  const float b = static_cast<float>(blue) / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  float h = 0.0f, s = 0.0f;
  if (max != 0.0f) {
    s = d / max;
    if (s != 0.0f) {
      if (max == r) h = 60.0f * (g - b) / d;
      else if (max == g) h = 120.0f + 60.0f * (b - r) / d;
      else h = 240.0f + 60.0f * (r - g) / d;
      if (h < 0.0f) h += 360.0f;
    }
  }
  return {Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), Clamp255(max * 255.0f)};
}

// The channels, each 0..255, as red, green, blue.
void MakeHSV(float h, float s, float v, uint32_t* out) {
  float hue = h * 360.0f / 255.0f;
  if (hue == 360.0f) hue = 0.0f;
  const float sat = s / 255.0f, val = v / 255.0f;
  float r = val, g = val, b = val;
  if (sat != 0.0f) {
    const int sector = static_cast<int>(hue / 60.0f);
    const float f = hue / 60.0f - static_cast<float>(sector);
    const float p = val * (1 - sat), q = val * (1 - f * sat), t = val * (1 - (1 - f) * sat);
    switch (sector) {
      case 0: r = val, g = t, b = p; break;
      case 1: r = q, g = val, b = p; break;
      case 2: r = p, g = val, b = t; break;
      case 3: r = p, g = q, b = val; break;
      case 4: r = t, g = p, b = val; break;
      default: r = val, g = p, b = q; break;
    }
  }
  const auto channel = [](float c) {
    return static_cast<uint32_t>(std::clamp(std::trunc(c * 255.0f + 0.5f), 0.0f, 255.0f));
  };
  out[0] = channel(r);
  out[1] = channel(g);
  out[2] = channel(b);
}

}  // namespace

ColourHSV Colour_ToHSV(uint32_t c) { return ToHSV(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
ColourHSV Colour_ToHSV_RGB(uint32_t c) { return ToHSV((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

uint32_t Colour_MakeHSV(float h, float s, float v) {
  uint32_t c[3];
  MakeHSV(h, s, v, c);
  return c[0] | c[1] << 8 | c[2] << 16;
}

uint32_t Colour_MakeHSV_RGB(float h, float s, float v) {
  uint32_t c[3];
  MakeHSV(h, s, v, c);
  return c[0] << 16 | c[1] << 8 | c[2];
}

uint32_t Colour_MergeAny(uint32_t c1, uint32_t c2, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float a = static_cast<float>((c1 >> shift) & 0xFF), b = static_cast<float>((c2 >> shift) & 0xFF);
    const float mixed = std::trunc(a * (1 - amount) + b * amount);
    // An unclamped amount can leave the channel's range: keep the low byte of the whole number.
    const auto whole = static_cast<int64_t>(std::clamp(mixed, -1e9f, 1e9f));
    out |= (static_cast<uint32_t>(whole) & 0xFF) << shift;
  }
  return out;
}

// The blend is the same for each byte, so either order packs alike.
uint32_t Colour_Merge_RGB(uint32_t c1, uint32_t c2, float amount) { return Colour_Merge(c1, c2, amount); }

uint32_t PackBytes24(uint8_t p, uint8_t q, uint8_t r) {
  return static_cast<uint32_t>(p) << 16 | static_cast<uint32_t>(q) << 8 | r;
}

uint32_t PackBytes24FromArray(const uint8_t* bytes) { return PackBytes24(bytes[0], bytes[1], bytes[2]); }
