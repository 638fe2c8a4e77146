#include "Files/Sprite/Sprite_Edit.h"

#include <algorithm>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"

void Sprite_CapAlphaByBrightness(CBitmap32* frame, const CBitmap32& source) {
  if (frame == nullptr || frame->pixels == nullptr || source.pixels == nullptr) return;
  const int32_t w = std::min(frame->width, source.width), h = std::min(frame->height, source.height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t s = source.pixels[y * source.width + x];
      const uint32_t v = ((s & 0xFF) + (s >> 8 & 0xFF) + (s >> 16 & 0xFF)) / 3;
      uint32_t& p = frame->pixels[y * frame->width + x];
      const uint32_t alpha = std::min(p >> 24, v);
      p = (p & 0x00FFFFFFu) | alpha << 24;
    }
  }
}

TexturePageEntry Sprite_ScaledEntry(const TexturePageEntry& e, float sx, float sy, int16_t texture) {
  TexturePageEntry out = e;
  out.targetX = static_cast<int16_t>(static_cast<float>(e.targetX) * sx);
  out.targetWidth = static_cast<int16_t>(static_cast<float>(e.targetWidth) * sx);
  out.targetY = static_cast<int16_t>(static_cast<float>(e.targetY) * sy);
  out.targetHeight = static_cast<int16_t>(static_cast<float>(e.targetHeight) * sy);
  out.texturePage = texture;
  return out;
}

int32_t Sprite_CopyBytesPerPixel(int32_t format) {
  switch (format) {
    case 6:
    case 8:
    case 10: return 4;
    case 9:
    case 11:
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}
