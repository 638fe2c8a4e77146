/*
 * Answers how many frames a sprite has and reads frames back from their texture pages into
 * bitmaps. For one frame the page entry gives the rectangle to read, the texels are reordered to
 * the bitmap layout, and PlaceCrop() puts them into a cleared bitmap at the trimmed position.
 * CSprite::GenerateBitmaps() repeats this for the whole sprite. The page textures are the source
 * of the pixels, so they must still exist when this runs.
 */
#include "Files/Sprite/Sprite_Frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

int32_t Sprite_GetFrameCount(int32_t index) {
  const CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return 0;
  // Sprites carry no skeleton data in this runner, so a skeleton sprite has
  // the one frame of a sprite without data.
  if (sprite->m_type == kSpriteSkeleton) return 1;
  return sprite->m_frameCount;
}

namespace {

// Places the read rectangle into the cleared frame: whole rows when the
// page holds the crop at its size, else the nearest source pixel.
void PlaceCrop(CBitmap32* out, const uint32_t* read, const TexturePageEntry& e, float sx, float sy) {
  const int32_t cw = e.targetWidth, ch = e.targetHeight, w = e.sourceWidth, h = e.sourceHeight;
  const float fx = static_cast<float>(e.targetX) * sx, fy = static_cast<float>(e.targetY) * sy;
  // Limits the position so that the copy loops stay inside the bitmap: in a width of 64, a crop 20
  // wide at 50 moves to 44. This relies on the bitmap being at least as large as the crop, which
  // the caller ensures.
  int32_t ox = static_cast<int32_t>(fx), oy = static_cast<int32_t>(fy);
  // Pulled back so that the crop fits.
  ox = std::max(0, std::min(ox, out->width - cw));
  oy = std::max(0, std::min(oy, out->height - ch));
  if (w == cw && h == ch) {
    for (int32_t r = 0; r < ch; ++r)
      memcpy(out->pixels + static_cast<size_t>(oy + r) * out->width + ox, read + static_cast<size_t>(r) * w,
             sizeof(uint32_t) * static_cast<size_t>(cw));
    return;
  }
  // The step through the page is the inverse of the scale: a page width of 100 shown as a crop of
  // 50 has scale 0.5 and takes every second pixel.
  const float stepX = sx > 0 ? 1.0f / sx : 1.0f, stepY = sy > 0 ? 1.0f / sy : 1.0f;
  // The sampling starts at the fraction lost when the offset was truncated. Using floor keeps it
  // from 0 up to 1 for negative offsets too.
  const float startX = fx - std::floor(fx), startY = fy - std::floor(fy);
  for (int32_t r = 0; r < ch; ++r) {
    // The limit h - 1 holds the last rows inside the rectangle when start and step add up past its
    // end.
    const int32_t row = std::min(static_cast<int32_t>(startY + static_cast<float>(r) * stepY), h - 1);
    uint32_t* dst = out->pixels + static_cast<size_t>(oy + r) * out->width + ox;
    for (int32_t c = 0; c < cw; ++c) {
      const int32_t column = std::min(static_cast<int32_t>(startX + static_cast<float>(c) * stepX), w - 1);
      dst[c] = read[static_cast<size_t>(row) * w + column];
    }
  }
}

}  // namespace

CBitmap32* GenerateBitmapDataForFrame(const CSprite* sprite, int32_t frame) {
  // The frame is checked against the entry count as well, since that is the length of the array
  // indexed next.
  if (sprite == nullptr || sprite->m_type != kSpriteBitmap || frame < 0 || frame >= sprite->m_frameCount ||
      frame >= sprite->m_entryCount)
    return nullptr;
  const TexturePageEntry* e = sprite->m_entries[frame];
  // Positive sizes are needed further down, where the source sizes are divisors and the crop sizes
  // give the bitmap's least extent.
  if (e == nullptr || e->sourceWidth <= 0 || e->sourceHeight <= 0 || e->targetWidth <= 0 || e->targetHeight <= 0)
    return nullptr;
  CTexture* texture = GR_Texture_GetForDraw(e->texturePage, false, true, true, false);
  if (texture == nullptr || texture->borrowed != 0 || texture->gpuObject == nullptr) return nullptr;
  const int32_t format = texture->gpuObject->format;
  if (format != kTextureFormatRGBA8) {
    QVError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
            GR_Surface_FormatName(format), "surface_rgba8unorm");
    return nullptr;
  }
  uint32_t* read =
      Graphics::ReadTexturePixels(texture->gpuObject, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight);
  if (read == nullptr) return nullptr;
  // The texture holds bytes R, G, B, A; frame bitmaps hold 0xAARRGGBB.
  for (size_t i = 0, n = static_cast<size_t>(e->sourceWidth) * static_cast<size_t>(e->sourceHeight); i < n; ++i)
    read[i] = (read[i] & 0xFF00FF00u) | (read[i] & 0xFFu) << 16 | (read[i] >> 16 & 0xFFu);
  // Crop size over page size: a page rectangle 20 wide shown as a crop 40 wide gives 2.
  const float sx = static_cast<float>(e->targetWidth) / static_cast<float>(e->sourceWidth);
  const float sy = static_cast<float>(e->targetHeight) / static_cast<float>(e->sourceHeight);
  // Never smaller than the crop, even when the scaled frame width truncates below it, because
  // PlaceCrop() needs the room.
  const int32_t bw =
      std::max(static_cast<int32_t>(static_cast<float>(e->frameWidth) * sx), static_cast<int32_t>(e->targetWidth));
  const int32_t bh =
      std::max(static_cast<int32_t>(static_cast<float>(e->frameHeight) * sy), static_cast<int32_t>(e->targetHeight));
  auto* out = new CBitmap32();
  out->InitFilled(bw, bh, 0);
  // Pixels the crop doesn't cover keep this 0 in colour and alpha.
  memset(out->pixels, 0, sizeof(uint32_t) * static_cast<size_t>(bw) * static_cast<size_t>(bh));
  PlaceCrop(out, read, *e, sx, sy);
  MemoryManager::Free(read);
  return out;
}

bool CSprite::GenerateBitmaps() {
  if (m_type != kSpriteBitmap) return false;
  // The old bitmaps go before anything is read, so they are lost even when the method then returns
  // false.
  for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
  QV_FREE(m_bitmaps);
  m_bitmaps = nullptr;
  m_bitmapCount = 0;
  if (m_frameCount <= 0) return true;
  m_bitmaps = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * static_cast<size_t>(m_frameCount)));
  for (int32_t i = 0; i < m_frameCount; ++i) {
    CBitmap32* bitmap = GenerateBitmapDataForFrame(this, i);
    if (bitmap == nullptr) return false;
    m_bitmaps[i] = bitmap;
    // The count follows each success. If frame 2 fails, it stays at 2 with frames 0 and 1 usable,
    // and the zeroed slots behind them are null.
    m_bitmapCount = i + 1;
  }
  return true;
}
