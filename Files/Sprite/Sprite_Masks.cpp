// Bounding boxes and collision masks: from the frame pixels, the full image
// or by hand, and the masks over the box by shape and alpha tolerance.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Size.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kShapePrecise = 0, kShapeRectangle = 1, kShapeEllipse = 2, kShapeDiamond = 3;
// A mask box is at most as wide and as tall as a texture can be.
constexpr int64_t kMaxMaskSide = kMaxTextureDimension;

// The alpha is compared in place in the top byte, so the tolerance has to be shifted up as well,
// and the colour bits never count. The test is strict: with tolerance 0x80000000 an alpha of 0x80
// is not solid and 0x81 is, and with tolerance 0 any alpha but zero is solid.
bool Solid(uint32_t pixel, uint32_t tolerance) { return (pixel & 0xFF000000u) > tolerance; }

// The frame bitmaps a mask pass reads: the sprite's own, or temporary ones
// read back from the pages (freed with this).
class FrameBitmaps {
 public:
  // Reading frames back happens only when the pass needs pixels and the sprite holds no bitmaps.
  // On the early return temporary_ stays null, which sends Any to the sprite's own array, and
  // count_ stays 0, so the destructor deletes nothing.
  FrameBitmaps(const CSprite* sprite, bool needed) : sprite_(sprite) {
    if (sprite->m_bitmapCount > 0 || !needed || sprite->m_frameCount <= 0) return;
    count_ = sprite->m_frameCount;
    temporary_ = static_cast<CBitmap32**>(QV_CALLOC(sizeof(CBitmap32*) * static_cast<size_t>(count_)));
    for (int32_t i = 0; i < count_; ++i) temporary_[i] = GenerateBitmapDataForFrame(sprite, i);
  }
  ~FrameBitmaps() {
    for (int32_t i = 0; i < count_; ++i) delete temporary_[i];
    QV_FREE(temporary_);
  }
  FrameBitmaps(const FrameBitmaps&) = delete;
  FrameBitmaps& operator=(const FrameBitmaps&) = delete;
  bool Temporary() const { return temporary_ != nullptr; }
  // The frame's bitmap, texture blocks included.
  const CBitmap32* Any(int32_t frame) const {
    // A frame past the end of the chosen array gives null, so a sprite with fewer bitmaps than
    // frames can be walked by frame count. Negative frames are not checked.
    if (temporary_ != nullptr) return frame < count_ ? temporary_[frame] : nullptr;
    return frame < sprite_->m_bitmapCount ? sprite_->m_bitmaps[frame] : nullptr;
  }
  // The frame's bitmap when it holds pixels to read; a texture block's
  // bytes are never read as pixels.
  const CBitmap32* Get(int32_t frame) const {
    const CBitmap32* b = Any(frame);
    return b != nullptr && b->valid != 0 && b->pixels != nullptr && b->width > 0 && b->height > 0 ? b : nullptr;
  }

 private:
  const CSprite* sprite_;
  int32_t count_ = 0;
  CBitmap32** temporary_ = nullptr;
};

// Bounds of the pixels above the tolerance, grown into box; false when none.
bool GrowBySolid(const CBitmap32* b, uint32_t tolerance, float* box) {
  // The caller seeds box, normally with the largest floats inverted, so that the first solid pixel
  // sets all four sides. Solid pixels at (3, 2) and (7, 5) then give 3, 2, 7, 5, both ends
  // included.
  bool any = false;
  for (int32_t y = 0; y < b->height; ++y)
    for (int32_t x = 0; x < b->width; ++x) {
      if (!Solid(b->pixels[static_cast<size_t>(y) * b->width + x], tolerance)) continue;
      any = true;
      box[0] = std::fmin(box[0], static_cast<float>(x));
      box[1] = std::fmin(box[1], static_cast<float>(y));
      box[2] = std::fmax(box[2], static_cast<float>(x));
      box[3] = std::fmax(box[3], static_cast<float>(y));
    }
  return any;
}

// Grows box by the bitmap's opaque bounds; a frame without opaque pixels
// adds nothing (its bounds would read (0, 0, 0, 0)). A frame holding no
// readable pixels (a texture block) counts as (0, 0, 0, 0); its bytes are
// never looked at.
void GrowByOpaque(const CBitmap32* b, float* box) {
  float l = 0, t = 0, r = 0, btm = 0;
  if (b->valid != 0) {
    b->GetOpaqueBounds(&l, &t, &r, &btm);
    // All-zero bounds can mean two things: no opaque pixel, or an opaque pixel at (0, 0) alone.
    // The alpha of the first pixel tells them apart, so a frame with just that pixel still grows
    // the box.
    if (l == 0 && t == 0 && r == 0 && btm == 0 &&
        (b->pixels == nullptr || b->width <= 0 || b->height <= 0 || (b->pixels[0] & 0xFF000000u) == 0))
      return;
  }
  box[0] = std::fmin(box[0], l);
  box[1] = std::fmin(box[1], t);
  box[2] = std::fmax(box[2], r);
  box[3] = std::fmax(box[3], btm);
}

// An owned entry trimmed to the frame's pixels with any alpha.
void TrimEntry(TexturePageEntry* e, const CBitmap32* b) {
  float box[4] = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  // The tolerance is 0 here whatever the collision tolerance is: the entry decides what gets
  // drawn, and a pixel too faint to collide must not be cut off.
  if (!GrowBySolid(b, 0, box)) {
    e->targetX = e->targetY = 0;
    e->targetWidth = e->targetHeight = 1;
    return;
  }
  const auto l = static_cast<int16_t>(box[0]), t = static_cast<int16_t>(box[1]);
  e->sourceX = static_cast<int16_t>(e->sourceX + l);
  e->sourceY = static_cast<int16_t>(e->sourceY + t);
  e->targetX = l;
  e->targetY = t;
  // Both bounds are inclusive, hence the added 1: columns 3 to 7 make a width of 5. Source and
  // target get the same size, so trimming does not scale the picture.
  e->targetWidth = e->sourceWidth = static_cast<int16_t>(box[2] - box[0] + 1);
  e->targetHeight = e->sourceHeight = static_cast<int16_t>(box[3] - box[1] + 1);
}

// Nine-slice stretching of one box edge into the stretched frame.
float StretchEdge(float p, int32_t full, int32_t before, int32_t after, float scaled) {
  // The borders keep their size and the centre takes what is left. With full 32, borders of 8 and
  // scaled 64, the centre is 48: an edge at 16 lands at (16 - 8) / 16 * 48 + 8 = 32, and one at 28
  // at 28 - 24 + 8 + 48 = 60.
  float lead = static_cast<float>(before), centre = scaled - static_cast<float>(before + after);
  if (scaled < static_cast<float>(before + after)) centre = 0;
  // A frame narrower than its leading border has no centre, and its trailing border starts at the
  // far edge. Results can then pass the stretched size, which GetScaledBoundingBox cuts back with
  // fmin.
  if (scaled < static_cast<float>(before)) {
    lead = scaled;
    centre = 0;
  }
  if (p <= static_cast<float>(before)) return p;
  if (p >= static_cast<float>(full - after)) return p - static_cast<float>(full - after) + lead + centre;
  const int32_t source = full - after - before;
  return source != 0 ? (p - static_cast<float>(before)) / static_cast<float>(source) * centre + lead : lead;
}

}  // namespace

// Both outputs are written only when true is returned. Saturated truncation and 64-bit sums keep
// huge coordinates from overflowing. The box is inclusive and rows are padded to whole bytes, so
// columns 0 to 8 are 9 pixels in 2 bytes.
bool CSprite::MaskExtent(uint32_t* rows, uint32_t* rowBytes) const {
  const int64_t left = Sprite_Trunc(m_bbox[0]), top = Sprite_Trunc(m_bbox[1]);
  const int64_t width = int64_t{Sprite_Trunc(m_bbox[2])} - left + 1;
  const int64_t height = int64_t{Sprite_Trunc(m_bbox[3])} - top + 1;
  // An inverted box has no pixels and one past the texture limit no frame
  // to cover: neither gets a mask.
  if (width <= 0 || height <= 0 || width > kMaxMaskSide || height > kMaxMaskSide) return false;
  *rows = static_cast<uint32_t>(height);
  *rowBytes = static_cast<uint32_t>((width + 7) / 8);
  return true;
}

uint32_t CSprite::MaskSize() const {
  uint32_t rows = 0, rowBytes = 0;
  return MaskExtent(&rows, &rowBytes) ? rows * rowBytes : 0;
}

void CSprite::FreeMasks() {
  if (m_runtimeMasks != nullptr) {
    for (int32_t i = 0; i < m_runtimeMaskCount; ++i) QV_FREE(m_runtimeMasks[i]);
    QV_FREE(m_runtimeMasks);
  }
  // Only masks built here are detached from m_masks; a mask table set from elsewhere stays in
  // place. The pointers are nulled below, so a second call does nothing.
  if (m_masksBuilt) {
    // The loaded masks are in use again.
    m_masks = nullptr;
    m_maskCount = m_loadedMaskCount;
    // This size describes m_masks alone; the loaded masks carry their own in m_loadedMaskSize.
    m_maskSize = 0;
    m_maskPerFrame = m_loadedMaskPerFrame;
  }
  m_runtimeMasks = nullptr;
  m_runtimeMaskCount = 0;
  m_masksBuilt = false;
}

// The destination must hold MaskSize() bytes for the current box, and so must previous when it is
// given. A box that allows no mask leaves the destination untouched.
void CSprite::BuildFrameMask(const uint8_t* previous, uint8_t* destination, const CBitmap32* bitmap, int32_t shape,
                             uint32_t tolerance) const {
  uint32_t rows = 0, rowBytes = 0;
  if (!MaskExtent(&rows, &rowBytes)) return;
  const int32_t left = Sprite_Trunc(m_bbox[0]), top = Sprite_Trunc(m_bbox[1]);
  const int32_t right = Sprite_Trunc(m_bbox[2]), bottom = Sprite_Trunc(m_bbox[3]);
  // The ellipse and diamond branch only sets bits, so the block must start cleared; callers pass
  // memory they have not filled.
  memset(destination, 0, static_cast<size_t>(rows) * rowBytes);
  if (shape == kShapePrecise) {
    // A texture block holds no pixels to read.
    const bool readable = bitmap != nullptr && bitmap->valid != 0 && bitmap->pixels != nullptr;
    // Without readable pixels the count is 0, every index fails the range test and the mask comes
    // out empty.
    const int64_t count = readable ? static_cast<int64_t>(bitmap->width) * bitmap->height : 0;
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < rowBytes; ++c) {
        uint8_t bits = 0;
        for (uint32_t k = 0; k < 8; ++k) {
          // Rows are as wide as the sprite.
          const int64_t index = (static_cast<int64_t>(top) + r) * m_width + left + 8 * c + k;
          // The range test keeps reads inside the pixel block when the box reaches above the first
          // row or below the last.
          if (index >= 0 && index < count && Solid(bitmap->pixels[index], tolerance)) bits |= uint8_t(0x80u >> k);
        }
        destination[r * rowBytes + c] = bits;
      }
  } else if (shape == kShapeEllipse || shape == kShapeDiamond) {
    // The sum is taken in 64 bits because two large coordinates could overflow 32.
    const float cx = static_cast<float>(int64_t{left} + right) / 2, cy = static_cast<float>(int64_t{top} + bottom) / 2;
    // The extra half pixel carries the radius to the outer edge of the border pixels. A box of 0
    // to 4 has centre 2 and radius 2.5, so pixel (0, 1) gives u = -0.8 and v = -0.4: inside the
    // ellipse (0.64 + 0.16 = 0.8), outside the diamond (0.8 + 0.4 = 1.2).
    const float rx = cx - static_cast<float>(left) + 0.5f, ry = cy - static_cast<float>(top) + 0.5f;
    if (rx > 0 && ry > 0)
      for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
          const float u = (static_cast<float>(x) - cx) / rx, v = (static_cast<float>(y) - cy) / ry;
          const bool inside = shape == kShapeEllipse ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
          if (!inside) continue;
          const auto col = static_cast<uint32_t>(x - left);
          // Column 10 goes to byte 1 of its row, bit 0x80 >> 2 = 0x20.
          destination[static_cast<uint32_t>(y - top) * rowBytes + col / 8] |= uint8_t(0x80u >> (col & 7));
        }
  }
  if (previous != nullptr)
    for (size_t i = 0; i < static_cast<size_t>(rows) * rowBytes; ++i) destination[i] |= previous[i];
}

void CSprite::BuildMasks() {
  // Freeing comes before the checks, so a sprite that fails one of them is back on its loaded
  // masks and keeps none made for an older box.
  if (m_masksBuilt) FreeMasks();
  if (m_collisionKind != 1 || !m_transparent || m_frameCount < 1 || m_type != kSpriteBitmap || m_bitmapCount <= 0)
    return;
  if (m_entries != nullptr && !m_ownsEntries) return;
  const uint32_t size = MaskSize();
  if (size == 0) return;
  m_runtimeMasks = static_cast<uint8_t**>(QV_CALLOC(sizeof(uint8_t*) * static_cast<size_t>(m_frameCount)));
  m_runtimeMaskCount = m_frameCount;
  m_maskSize = size;
  for (int32_t i = 0; i < m_frameCount; ++i) {
    m_runtimeMasks[i] = static_cast<uint8_t*>(QV_ALLOC(size));
    // A frame without a bitmap still gets a block, with no bit set. A null mask would count as
    // solid everywhere.
    BuildFrameMask(nullptr, m_runtimeMasks[i], i < m_bitmapCount ? m_bitmaps[i] : nullptr, kShapePrecise, 0);
  }
  m_masks = m_runtimeMasks;
  m_maskCount = m_runtimeMaskCount;
  m_maskPerFrame = true;
  m_masksBuilt = true;
}

void CSprite::SetCollisionMask(bool separate, int32_t bboxMode, const float* rect, int32_t shape, uint32_t tolerance) {
  if (m_type != kSpriteBitmap) return;
  // This runs before the ownership check, so a sprite with packaged entries also drops its
  // run-time masks, while its box and mode stay as they were.
  FreeMasks();
  if (m_entries != nullptr && !m_ownsEntries) return;
  // Declared for the whole method so that the box pass and the mask pass share one set of
  // read-back frames. A rectangle with a full or manual box looks at no pixels and skips that
  // work.
  const FrameBitmaps bitmaps(this, bboxMode == 0 || shape != kShapeRectangle);
  m_bboxMode = bboxMode;
  if (bboxMode == 0) {
    float box[4] = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    bool any = false;
    const bool trim = m_ownsEntries && !bitmaps.Temporary();
    for (int32_t f = 0; f < m_frameCount; ++f) {
      const CBitmap32* b = bitmaps.Get(f);
      if (b == nullptr) continue;
      if (GrowBySolid(b, tolerance, box)) any = true;
      if (trim && f < m_entryCount && m_entries[f] != nullptr) TrimEntry(m_entries[f], b);
    }
    // With no solid pixel in any frame the box becomes the single pixel (0, 0); the inverted start
    // values must not reach m_bbox.
    const float none[4] = {0, 0, 0, 0};
    std::copy(any ? box : none, (any ? box : none) + 4, m_bbox);
  } else if (bboxMode == 1) {
    m_bbox[0] = m_bbox[1] = 0;
    m_bbox[2] = static_cast<float>(m_width - 1);
    m_bbox[3] = static_cast<float>(m_height - 1);
  } else if (bboxMode == 2 && rect != nullptr) {
    std::copy(rect, rect + 4, m_bbox);
    // Ellipses and diamonds are computed from the box alone, so their box may extend past the
    // frame; the other shapes are held to it.
    if (shape != kShapeEllipse && shape != kShapeDiamond) {
      const float w = static_cast<float>(m_width - 1), h = static_cast<float>(m_height - 1);
      // The upper bound is kept at 0 or more because std::clamp is undefined when it lies below
      // the lower one, as -1 would for a sprite of width 0.
      m_bbox[0] = std::clamp(m_bbox[0], 0.0f, std::fmax(w, 0.0f));
      m_bbox[2] = std::clamp(m_bbox[2], 0.0f, std::fmax(w, 0.0f));
      m_bbox[1] = std::clamp(m_bbox[1], 0.0f, std::fmax(h, 0.0f));
      m_bbox[3] = std::clamp(m_bbox[3], 0.0f, std::fmax(h, 0.0f));
    }
  }
  // The new box is already stored, so leaving here or below changes the box without building
  // masks.
  if (shape == kShapeRectangle || m_frameCount <= 0) return;
  const uint32_t size = MaskSize();
  if (size == 0) return;
  m_runtimeMasks = static_cast<uint8_t**>(QV_CALLOC(sizeof(uint8_t*) * static_cast<size_t>(m_frameCount)));
  m_runtimeMaskCount = m_frameCount;
  m_maskSize = size;
  for (int32_t f = 0; f < m_frameCount; ++f) {
    m_runtimeMasks[f] = static_cast<uint8_t*>(QV_ALLOC(size));
    // Without separate masks, frame 0 is built alone and its bits are merged into the mask of each
    // later frame. It has to be built first, and there is still one mask per frame.
    BuildFrameMask(separate || f == 0 ? nullptr : m_runtimeMasks[0], m_runtimeMasks[f], bitmaps.Get(f), shape,
                   tolerance);
  }
  m_masks = m_runtimeMasks;
  m_maskCount = m_runtimeMaskCount;
  m_maskPerFrame = true;
  m_masksBuilt = true;
}

void CSprite::SetBoundingBoxManual(const float* rect) {
  if (m_bboxMode != 2) return;
  // An unchanged box leaves early and keeps the masks that exist.
  if (std::equal(rect, rect + 4, m_bbox)) return;
  std::copy(rect, rect + 4, m_bbox);
  // The box must be stored first, since the masks are sized and laid out by it; those made for the
  // old box no longer fit.
  BuildMasks();
}

void CSprite::ComputeBoundingBox() {
  // The radius comes first because the returns below would skip it, and a manual box needs it too.
  ComputeCullRadius();
  if (m_bboxMode == 2) return;
  if (!m_transparent || m_bboxMode == 1) {
    if (m_type == kSpriteSkeleton) {
      if (!SkeletonSprite_MeasureBounds(m_skeleton, m_bbox)) std::fill(m_bbox, m_bbox + 4, 0.0f);
      return;
    }
    m_bbox[0] = m_bbox[1] = 0;
    m_bbox[2] = static_cast<float>(m_width - 1);
    m_bbox[3] = static_cast<float>(m_height - 1);
    return;
  }
  if (m_frameCount <= 0 || m_type != kSpriteBitmap) {
    std::fill(m_bbox, m_bbox + 4, 0.0f);
    return;
  }
  const FrameBitmaps bitmaps(this, true);
  bool seen = false;
  // The start is inverted within the frame. If all frames are fully transparent it stays so: 31,
  // 31, 0, 0 for a 32 x 32 sprite, a width of -30 for which MaskExtent refuses a mask.
  float box[4] = {static_cast<float>(m_width - 1), static_cast<float>(m_height - 1), 0, 0};
  for (int32_t f = 0; f < m_frameCount; ++f) {
    const CBitmap32* b = bitmaps.Any(f);
    if (b == nullptr) continue;
    seen = true;
    GrowByOpaque(b, box);
  }
  // When no frame gave a bitmap the previous box is kept.
  if (seen) std::copy(box, box + 4, m_bbox);
}

void CSprite::ExtendBoundingBoxByLastFrame() {
  // The box can only grow here, so this suits a frame just appended; a replaced or removed frame
  // needs ComputeBoundingBox. Every frame must have its bitmap.
  if (m_type != kSpriteBitmap || m_bboxMode != 0 || m_frameCount <= 0 || m_bitmapCount < m_frameCount) return;
  const CBitmap32* b = m_bitmaps[m_frameCount - 1];
  if (b != nullptr) GrowByOpaque(b, m_bbox);
}

void CSprite::GetScaledBoundingBox(float* out, float xscale, float yscale) const {
  const float e = GameOptions.boundingBoxCompatibility ? 1.0f : 0.0f;
  const float axs = std::fabs(xscale), ays = std::fabs(yscale);
  // The added 1 turns the last covered pixel into the far edge, so that scaling multiplies true
  // widths: pixels 2 to 9 become the span 2 to 10.
  float l = m_bbox[0], t = m_bbox[1], r = m_bbox[2] + 1, b = m_bbox[3] + 1;
  const NineSlice* nine =
      m_nineSliceSettings != nullptr && m_nineSliceSettings->enabled ? m_nineSliceSettings : nullptr;
  if (nine == nullptr) {
    l *= axs, r *= axs, t *= ays, b *= ays;
  } else if (m_bbox[0] == 0 && m_bbox[1] == 0 && static_cast<int32_t>(r) == static_cast<int32_t>(m_width - 1 + e) &&
             static_cast<int32_t>(b) == static_cast<int32_t>(m_height - 1 + e)) {
    l = 0, t = 0, r *= axs, b *= ays;
  } else {
    const float sw = static_cast<float>(m_width) * axs, sh = static_cast<float>(m_height) * ays;
    l = std::fmin(StretchEdge(l, m_width, nine->left, nine->right, sw), sw);
    r = std::fmin(StretchEdge(r, m_width, nine->left, nine->right, sw), sw);
    t = std::fmin(StretchEdge(t, m_height, nine->top, nine->bottom, sh), sh);
    b = std::fmin(StretchEdge(b, m_height, nine->top, nine->bottom, sh), sh);
  }
  // The origin scales plainly with the sprite, even when the box was stretched by nine-slice.
  l -= static_cast<float>(m_xorigin) * axs, r -= static_cast<float>(m_xorigin) * axs;
  t -= static_cast<float>(m_yorigin) * ays, b -= static_cast<float>(m_yorigin) * ays;
  // A negative scale mirrors the box about the origin, which swaps its sides; the fmin and fmax
  // below put them in order again. Pixels 2 to 9 with origin 4 and scale -2 go from 4, 20 to -4,
  // 12, then 4, -12, and come out as -12 to 4, or -12 to 3 with legacy collision.
  if (xscale < 0) l = -l, r = -r;
  if (yscale < 0) t = -t, b = -b;
  out[0] = std::fmin(l, r);
  out[2] = std::fmax(l, r) - e;
  out[1] = std::fmin(t, b);
  out[3] = std::fmax(t, b) - e;
}
