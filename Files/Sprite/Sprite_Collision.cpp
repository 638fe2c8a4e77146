// Mask lookups and the precise tests that walk an overlap one pixel at a time.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Files/Code/Code_Profile.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_ScanRuns.h"
#include "Platform/MathConstants.h"

namespace {

// Tolerance within which a scale counts as 1 and an angle as 0 in the tests between two sprites.
constexpr double kMathEpsilon = 0.00001;

int32_t Trunc(float v) { return Sprite_Trunc(v); }

// Tells the near border (0), the centre (1) and the far border (2) apart. With limits 8 and 24,
// 7.9 is in 0, 8 in 1 and 24 in 2; if the borders overlap, the near one wins.
int32_t Region(float p, float before, float afterStart) { return p < before ? 0 : (p >= afterStart ? 2 : 1); }

// One axis of a point on the stretched frame mapped back to the source
// image; false when the point falls in an empty repetition.
bool UnstretchAxis(float* p, int32_t region, int32_t mode, int32_t full, int32_t before, int32_t after, float scale) {
  const float f = static_cast<float>(full), b = static_cast<float>(before), a = static_cast<float>(after);
  // Borders keep their source size on screen, so they shrink in local units: at scale 2 an 8-pixel
  // border covers 4 units, and p = 3 is source pixel 6.
  if (region == 0) {
    *p *= scale;
    return true;
  }
  // The centre's extent in local units. A 32-pixel axis with borders of 8 at scale 2 leaves 32 - 4
  // - 4 = 24, and the value goes negative when the borders do not fit.
  const float localCentre = f - a / scale - b / scale;
  // Measured back from the far edge: on that same axis p = 30 is 2 units from the end, so it reads
  // source pixel 32 - 4 = 28.
  if (region == 2) {
    const float d = f - *p;
    *p = f - d * scale + (localCentre < 0 ? std::fabs(localCentre) : 0.0f);
    return true;
  }
  const float centre = f - a - b;
  // Stretching maps the local centre linearly onto the source centre: p = 16 is halfway through
  // the 24 units, so it reads 8 + 0.5 * 16 = 16.
  if (mode == kNineSliceStretch) {
    const float t = localCentre > 0 ? (*p - b / scale) / localCentre : 0.0f;
    *p = b + t * centre;
    return true;
  }
  // The other modes keep source size and repeat. For p = 15 the distance into the centre is 11 * 2
  // = 22; with a centre of 16 that is repetition 1 at offset 6, source pixel 14. Mirrored, the
  // offset turns into 10 and the pixel into 18.
  float d = (*p - b / scale) * scale;
  // At scale 1 or below, the centre fits within one copy, so there is nothing to fold. The second
  // test also keeps an empty centre from being a divisor.
  if (scale > 1 && centre > 0) {
    const int32_t n = Trunc(d / centre);
    if (n > 0) {
      if (mode == kNineSliceFirstOnly) return false;
      d -= static_cast<float>(n) * centre;
      if (mode == kNineSliceMirror && (n & 1) != 0) d = centre - d;
    }
  }
  *p = b + d;
  return true;
}

bool NineSliceOn(const CSprite* s) { return s->m_nineSliceSettings != nullptr && s->m_nineSliceSettings->enabled; }

// The mask lookup's cells of one axis: its box's columns (rows).
float MaskLow(const CSprite* s, int axis) { return static_cast<float>(Trunc(s->m_bbox[axis])); }
// The box's right and bottom edges are inclusive, so a box from 0 to 15 ends at 16 here.
float MaskHigh(const CSprite* s, int axis) { return static_cast<float>(Trunc(s->m_bbox[axis + 2])) + 1.0f; }
ScanKey Key(int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0) { return {a, b, c, d}; }
// The mask cells a sprite-local point falls in, as MaskHitsPoint reads them.
ScanKey MaskCells(const CSprite* s, float u, float v, bool snap) {
  // Points with equal keys read the same mask bit, which lets a scan test one point for a whole
  // run. The snap and the box used here have to follow MaskHitsPoint.
  return Key(ScanCell(u, snap, MaskLow(s, 0), MaskHigh(s, 0)), ScanCell(v, snap, MaskLow(s, 1), MaskHigh(s, 1)));
}

}  // namespace

// Returns null when the sprite has no mask, which the collision tests take as solid everywhere. A
// shared mask is number 0 for all frames; per-frame masks wrap, so frame -1 of 4 uses mask 3.
const uint8_t* CSprite::GetFrameMask(int32_t frame) const {
  if ((m_masks == nullptr && m_loadedMasks == nullptr) || m_maskCount <= 0) return nullptr;
  int32_t k = 0;
  if (m_maskPerFrame) {
    k = frame % m_maskCount;
    if (k < 0) k += m_maskCount;
  }
  // Masks made at run time take precedence over those from the package.
  if (m_masks != nullptr) return m_masks[k];
  // Loaded masks lie back to back, each sized by the record's box.
  return m_loadedMasks + static_cast<size_t>(k) * m_loadedMaskSize;
}

// Takes a sprite-local point through three steps: undo the nine-slice stretch, optionally floor to
// a pixel, then test the box and read one bit. The scales matter just for the nine-slice step,
// since the caller has already divided by them.
bool CSprite::MaskHitsPoint(const uint8_t* mask, bool snap, float x, float y, float xscale, float yscale) const {
  if (mask == nullptr) return true;
  if (const NineSlice* nine = m_nineSliceSettings; nine != nullptr && nine->enabled) {
    // The sign was used up when the point was made local; the border widths need the magnitude
    // alone.
    const float xs = std::fabs(xscale), ys = std::fabs(yscale);
    const int32_t column = Region(x, static_cast<float>(nine->left) / xs,
                                  static_cast<float>(m_width) - static_cast<float>(nine->right) / xs);
    const int32_t row = Region(y, static_cast<float>(nine->top) / ys,
                               static_cast<float>(m_height) - static_cast<float>(nine->bottom) / ys);
    // A hidden region misses without a look at the mask. The mode depends on row and column
    // together, one reason why nine-slice sprites cannot be scanned one axis at a time.
    const int32_t mode = NineSlice_RegionMode(*nine, row, column);
    if (mode == kNineSliceHidden) return false;
    if (!UnstretchAxis(&x, column, mode, m_width, nine->left, nine->right, xs)) return false;
    if (!UnstretchAxis(&y, row, mode, m_height, nine->top, nine->bottom, ys)) return false;
  }
  if (snap) {
    // Flooring sends -0.5 to -1, outside a box that starts at 0.
    x = std::floor(x);
    y = std::floor(y);
  }
  // Converting a float outside the int32_t range is undefined, so such points miss here. The
  // negated form also catches NaN, for which each comparison is false.
  if (!(x >= -2147483648.0f && x < 2147483648.0f && y >= -2147483648.0f && y < 2147483648.0f)) return false;
  const int32_t ix = Trunc(x);
  const int32_t iy = Trunc(y);
  const int32_t left = Trunc(m_bbox[0]), top = Trunc(m_bbox[1]);
  const int32_t right = Trunc(m_bbox[2]), bottom = Trunc(m_bbox[3]);
  if (ix < left || ix > right || iy < top || iy > bottom) return false;
  uint32_t rows = 0, rowBytes = 0;
  if (!MaskExtent(&rows, &rowBytes)) return false;
  const auto col = static_cast<uint32_t>(int64_t{ix} - left);
  // Rows are rowBytes apart and the leftmost pixel is a byte's highest bit. With the box at (3, 1)
  // and 2 bytes per row, point (13, 3) is column 10 of row 2: byte 2 * 2 + 1 = 5, shifted right by
  // 7 - 2 = 5.
  const uint64_t at = static_cast<uint64_t>(int64_t{iy} - top) * rowBytes + col / 8;
  // The box may have changed since the mask was made (a loaded mask keeps
  // the record's box): nothing past the mask is read.
  if (at >= (m_masks != nullptr ? m_maskSize : m_loadedMaskSize)) return false;
  return ((mask[at] >> (7 - (col & 7))) & 1) != 0;
}

// Undoes a sprite's placement: turns the offset back by the angle, divides by the scale and adds
// the origin. Neither scale may be 0 if the result is to be finite.
void Sprite_LocalPoint(const CSprite* sprite, float dx, float dy, float xscale, float yscale, float angle, bool rotate,
                       float* u, float* v) {
  if (rotate) {
    // Degrees to radians, negated to undo the turn. At 90 degrees, an offset of (0, -10) comes
    // back as (10, 0) before the origin is added.
    const float a = -angle * kPiF / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    *u = (dy * s + dx * c) / xscale + static_cast<float>(sprite->m_xorigin);
    *v = (dy * c - dx * s) / yscale + static_cast<float>(sprite->m_yorigin);
  } else {
    *u = dx / xscale + static_cast<float>(sprite->m_xorigin);
    *v = dy / yscale + static_cast<float>(sprite->m_yorigin);
  }
}

// Tests a single point. A sprite without frames misses before its mask is looked at, whereas one
// with frames but no mask hits.
bool CSprite::PointCollision(int32_t frame, float refX, float refY, float xscale, float yscale, float angle, float px,
                             float py) const {
  if (m_frameCount <= 0) return false;
  float u, v;
  // A tiny angle skips the sine and cosine and counts as no rotation.
  Sprite_LocalPoint(this, px - refX, py - refY, xscale, yscale, angle, std::fabs(angle) >= 0.0001f, &u, &v);
  return MaskHitsPoint(GetFrameMask(frame), true, u, v, xscale, yscale);
}

bool CSprite::RectCollision(int32_t frame, const float* box, float x, float y, const float* rect, float xscale,
                            float yscale, float angle) const {
  const uint8_t* mask = GetFrameMask(frame);
  if (mask == nullptr) return true;
  if (m_frameCount <= 0) return false;
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  // The overlap of the sprite's box and the rectangle in whole pixels, with both end indices
  // included in the scan.
  const int64_t i0 = ScanTrunc(std::fmax(box[0], rect[0])), i1 = ScanTrunc(std::fmin(box[2], rect[2]));
  const int64_t j0 = ScanTrunc(std::fmax(box[1], rect[1])), j1 = ScanTrunc(std::fmin(box[3], rect[3]));
  // Shifting the reference by half a pixel samples pixel centres: for x = 10, pixel 12 lies at
  // offset 2.5.
  const float refX = x - 0.5f, refY = y - 0.5f;
  auto local = [&](int64_t i, int64_t j, float* u, float* v) {
    const float dx = static_cast<float>(i) - refX, dy = static_cast<float>(j) - refY;
    if (plain) {
      *u = static_cast<float>(m_xorigin) + dx;
      *v = static_cast<float>(m_yorigin) + dy;
    } else {
      Sprite_LocalPoint(this, dx, dy, xscale, yscale, angle, true, u, v);
    }
  };
  const bool snap = !plain;
  auto cells = [&](int64_t i, int64_t j) {
    float u, v;
    local(i, j, &u, &v);
    return MaskCells(this, u, v, snap);
  };
  // Unrotated, u depends on i alone and v on j alone, so one row and one column supply the keys
  // for the whole area. The angle has to be exactly 0 unless the placement is plain, because
  // local() applies even the smallest rotation. A nine-slice's repeats rule this shortcut out.
  return ScanArea(
      i0, i1, j0, j1, (plain || angle == 0.0f) && !NineSliceOn(this), [&](int64_t i) { return Key(cells(i, j0)[0]); },
      [&](int64_t j) { return Key(cells(i0, j)[1]); }, cells,
      [&](int64_t i, int64_t j) {
        float u, v;
        local(i, j, &u, &v);
        return MaskHitsPoint(mask, snap, u, v, xscale, yscale);
      });
}

namespace {

bool NearOne(float v) { return std::fabs(static_cast<double>(v) - 1.0) <= kMathEpsilon; }
bool NearZero(float v) { return std::fabs(static_cast<double>(v)) <= kMathEpsilon; }

// One side's sprite-local point of the room pixel (i, j).
void SidePoint(const SpritePlacement& p, float posX, float posY, bool rotated, int64_t i, int64_t j, float* u,
               float* v) {
  const CSprite* s = p.sprite;
  // The rotated path divides by the scale, the other multiplies by its reciprocal. The two can
  // round differently, so merging them could move a sample across a pixel edge.
  if (rotated) {
    Sprite_LocalPoint(s, static_cast<float>(i) - posX, static_cast<float>(j) - posY, p.xscale, p.yscale, p.angle, true,
                      u, v);
    return;
  }
  *u = (static_cast<float>(i) - posX) * (1.0f / p.xscale) + static_cast<float>(s->m_xorigin);
  *v = (static_cast<float>(j) - posY) * (1.0f / p.yscale) + static_cast<float>(s->m_yorigin);
}

// Whether the room pixel (i, j) is solid in one side's mask.
bool SideHits(const SpritePlacement& p, float posX, float posY, bool rotated, const uint8_t* mask, int64_t i,
              int64_t j) {
  const CSprite* s = p.sprite;
  float u, v;
  SidePoint(p, posX, posY, rotated, i, j, &u, &v);
  if (rotated) {
    // A rotated sample has to lie within the sprite's frame before the mask is asked; the
    // unrotated path relies on the mask's own box test. NaN coordinates fail here as well.
    if (!(u >= 0.0f && u < static_cast<float>(s->m_width) && v >= 0.0f && v < static_cast<float>(s->m_height)))
      return false;
    return s->MaskHitsPoint(mask, true, u, v, p.xscale, p.yscale);
  }
  return s->MaskHitsPoint(mask, false, u, v, p.xscale, p.yscale);
}

// The cells of one side that SideHits reads, as two parts of a scan key.
std::array<int64_t, 2> SideCells(const SpritePlacement& p, float posX, float posY, bool rotated, int64_t i, int64_t j) {
  const CSprite* s = p.sprite;
  float u, v;
  SidePoint(p, posX, posY, rotated, i, j, &u, &v);
  float lu = MaskLow(s, 0), hu = MaskHigh(s, 0), lv = MaskLow(s, 1), hv = MaskHigh(s, 1);
  // Narrowed to the frame because SideHits refuses rotated points outside it; the two limits have
  // to change together.
  if (rotated) {
    lu = std::fmax(lu, 0.0f);
    lv = std::fmax(lv, 0.0f);
    hu = std::fmin(hu, static_cast<float>(s->m_width));
    hv = std::fmin(hv, static_cast<float>(s->m_height));
  }
  return {ScanCell(u, rotated, lu, hu), ScanCell(v, rotated, lv, hv)};
}

}  // namespace

// Tests two placed sprites at whole room pixels: they collide if some pixel of the overlapping
// boxes is solid in both masks. Sprite_SpriteCollision uses it when the compatibility option is
// set.
bool Sprite_CollisionWholePixel(const SpritePlacement& a, const SpritePlacement& b) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  if (a.sprite == nullptr || b.sprite == nullptr) return false;
  if (a.sprite->m_frameCount <= 0 || b.sprite->m_frameCount <= 0) return false;
  // Mapping a pixel back divides by the scales, so a sprite flattened to nothing misses here.
  if (a.xscale == 0.0f || a.yscale == 0.0f || b.xscale == 0.0f || b.yscale == 0.0f) return false;
  const int64_t i0 = ScanTrunc(std::fmax(a.box[0], b.box[0])), i1 = ScanTrunc(std::fmin(a.box[2], b.box[2]));
  const int64_t j0 = ScanTrunc(std::fmax(a.box[1], b.box[1])), j1 = ScanTrunc(std::fmin(a.box[3], b.box[3]));
  const uint8_t* maskA = a.sprite->GetFrameMask(a.frame);
  const uint8_t* maskB = b.sprite->GetFrameMask(b.frame);
  const bool plain = NearOne(a.xscale) && NearOne(a.yscale) && NearOne(b.xscale) && NearOne(b.yscale) &&
                     NearZero(a.angle) && NearZero(b.angle);
  float ax = a.x, ay = a.y, bx = b.x, by = b.y;
  if (plain) {
    // Positions become whole pixels. In the default rounding mode halves go to the even neighbour,
    // so 2.5 becomes 2 and 3.5 becomes 4.
    ax = std::nearbyint(ax);
    ay = std::nearbyint(ay);
    bx = std::nearbyint(bx);
    by = std::nearbyint(by);
  } else {
    // A mirrored sprite extends to the other side of its position, so its first pixel is one
    // lower. At x = 10 with xscale -1 and origin 0, pixel 9 gives (9 - 9) * -1 = column 0; without
    // the shift it would be column 1.
    if (a.xscale < 0.0f) ax -= 1.0f;
    if (a.yscale < 0.0f) ay -= 1.0f;
    if (b.xscale < 0.0f) bx -= 1.0f;
    if (b.yscale < 0.0f) by -= 1.0f;
  }
  // One turned sprite puts both sides on the rotated path, so both are floored and tested against
  // their frames.
  const bool rotated = !NearZero(a.angle) || !NearZero(b.angle);
  const CSprite* sa = a.sprite;
  const CSprite* sb = b.sprite;
  // The plain form's sprite-local points of both sides.
  auto plainPoints = [&](int64_t i, int64_t j, float* p) {
    const float fi = static_cast<float>(i), fj = static_cast<float>(j);
    p[0] = static_cast<float>(sa->m_xorigin) + fi - ax;
    p[1] = static_cast<float>(sa->m_yorigin) + fj - ay;
    p[2] = static_cast<float>(sb->m_xorigin) + fi - bx;
    p[3] = static_cast<float>(sb->m_yorigin) + fj - by;
  };
  auto cells = [&](int64_t i, int64_t j) {
    if (plain) {
      float p[4];
      plainPoints(i, j, p);
      return Key(ScanCell(p[0], false, MaskLow(sa, 0), MaskHigh(sa, 0)),
                 ScanCell(p[1], false, MaskLow(sa, 1), MaskHigh(sa, 1)),
                 ScanCell(p[2], false, MaskLow(sb, 0), MaskHigh(sb, 0)),
                 ScanCell(p[3], false, MaskLow(sb, 1), MaskHigh(sb, 1)));
    }
    // The key joins both sides' cells, so a run ends as soon as either sprite reaches another mask
    // cell.
    const auto ka = SideCells(a, ax, ay, rotated, i, j), kb = SideCells(b, bx, by, rotated, i, j);
    return Key(ka[0], ka[1], kb[0], kb[1]);
  };
  const bool separable = !rotated && !NineSliceOn(sa) && !NineSliceOn(sb);
  return ScanArea(
      i0, i1, j0, j1, separable,
      [&](int64_t i) {
        // Just the two x parts go into a column's key; without rotation they are the same in each
        // row, so j0 will do.
        const ScanKey k = cells(i, j0);
        return Key(k[0], k[2]);
      },
      [&](int64_t j) {
        const ScanKey k = cells(i0, j);
        return Key(k[1], k[3]);
      },
      cells,
      [&](int64_t i, int64_t j) {
        if (plain) {
          float p[4];
          plainPoints(i, j, p);
          // Scales within the tolerance are passed on as exactly 1, matching plainPoints, which
          // does not divide by them.
          return sa->MaskHitsPoint(maskA, false, p[0], p[1], 1.0f, 1.0f) &&
                 sb->MaskHitsPoint(maskB, false, p[2], p[3], 1.0f, 1.0f);
        }
        return SideHits(a, ax, ay, rotated, maskA, i, j) && SideHits(b, bx, by, rotated, maskB, i, j);
      });
}

namespace {

// Whether a sample of the line walk first..last hits: a short walk visits
// each sample in place; a long one both ends of every run of the cells they
// fall in (monotone along a line), or, for a nine-slice sprite whose repeats
// are not, samples spread evenly over it.
template <typename Point>
bool LineHits(const CSprite* s, const uint8_t* mask, float xscale, float yscale, int64_t first, int64_t last,
              Point point) {
  auto hit = [&](int64_t k) {
    float u, v;
    point(k, &u, &v);
    return s->MaskHitsPoint(mask, true, u, v, xscale, yscale);
  };
  // An empty walk, with last before first, also lands here and finds nothing.
  if (last - first < kDirectScan) {
    for (int64_t k = first; k <= last; ++k)
      if (hit(k)) return true;
    return false;
  }
  // Sampling the ends of runs works because cells along a line change in one direction. Nine-slice
  // repeats break that, so there a long walk is tested at a limited number of spread points and
  // not at each step.
  const std::vector<int64_t> samples =
      NineSliceOn(s) ? ScanSpread(first, last, kDirectScan * 64) : ScanSamples(first, last, [&](int64_t k) {
        float u, v;
        point(k, &u, &v);
        return MaskCells(s, u, v, true);
      });
  for (int64_t k : samples)
    if (hit(k)) return true;
  return false;
}

}  // namespace

bool CSprite::EllipseCollision(int32_t frame, const float* box, float x, float y, const float* rect, float xscale,
                               float yscale, float angle) const {
  const uint8_t* mask = GetFrameMask(frame);
  if (mask == nullptr) return true;
  if (m_frameCount <= 0) return false;
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  // The ellipse is the one inscribed in the rectangle, with its centre in the middle and half the
  // sides as radii.
  const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  const float rx = (rect[2] - rect[0]) / 2, ry = (rect[3] - rect[1]) / 2;
  const int64_t i0 = ScanTrunc(std::fmax(box[0], rect[0])), i1 = ScanTrunc(std::fmin(box[2], rect[2]));
  const int64_t j0 = ScanTrunc(std::fmax(box[1], rect[1])), j1 = ScanTrunc(std::fmin(box[3], rect[3]));
  auto local = [&](int64_t i, int64_t j, float* u, float* v) {
    const auto fi = static_cast<float>(i), fj = static_cast<float>(j);
    if (plain) {
      *u = static_cast<float>(m_xorigin) + fi - x;
      *v = static_cast<float>(m_yorigin) + fj - y;
    } else {
      Sprite_LocalPoint(this, fi - (x - 0.5f), fj - (y - 0.5f), xscale, yscale, angle, true, u, v);
    }
  };
  const bool snap = !plain;
  auto cells = [&](int64_t i, int64_t j) {
    float u, v;
    local(i, j, &u, &v);
    return MaskCells(this, u, v, snap);
  };
  // Both centre coordinates as scan indices: the sample of a run nearest the
  // centre is the one an ellipse holds if it holds any.
  const std::array<double, 2> centre = {cx, cy};
  return ScanArea(
      i0, i1, j0, j1, (plain || angle == 0.0f) && !NineSliceOn(this), [&](int64_t i) { return Key(cells(i, j0)[0]); },
      [&](int64_t j) { return Key(cells(i0, j)[1]); }, cells,
      [&](int64_t i, int64_t j) {
        const auto fi = static_cast<float>(i), fj = static_cast<float>(j);
        // Scales the offset so that the ellipse becomes a unit circle. For a 20 by 10 rectangle at
        // (0, 0), pixel (16, 8) gives 0.36 + 0.36 and is inside, while (18, 9) gives 0.64 + 0.64
        // and is not.
        const float u = (fi - cx) / rx, v = (fj - cy) / ry;
        // Written negated so that the NaN from a zero radius counts as a miss. It comes first, so
        // the mask is read just for pixels within the ellipse.
        if (!(u * u + v * v <= 1)) return false;
        float lu, lv;
        local(i, j, &lu, &lv);
        return MaskHitsPoint(mask, snap, lu, lv, xscale, yscale);
      },
      &centre);
}

bool CSprite::LineCollision(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle,
                            float x1, float y1, float x2, float y2) const {
  const uint8_t* mask = GetFrameMask(frame);
  if (mask == nullptr) return true;
  if (m_frameCount <= 0) return false;
  // A line of no length would divide by zero below, so it becomes a point test.
  if (x1 == x2 && y1 == y2) return PointCollision(frame, std::trunc(x), std::trunc(y), xscale, yscale, angle, x1, y1);
  // Walking the longer axis in steps of 1 moves the other coordinate by at most 1, so the samples
  // leave no gap wider than a pixel.
  const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
  // Walked coordinate p and the other one q, ends ordered along p.
  float p1 = alongX ? x1 : y1, q1 = alongX ? y1 : x1, p2 = alongX ? x2 : y2, q2 = alongX ? y2 : x2;
  // Both coordinates swap together, so each end keeps its own pair.
  if (p2 < p1) std::swap(p1, p2), std::swap(q1, q2);
  // The walk is clipped to the sprite's box along the walked axis alone; the mask lookup settles
  // the other one.
  const double from = std::fmax(alongX ? box[0] : box[1], p1), to = std::fmin(alongX ? box[2] : box[3], p2);
  // Rejects an empty overlap and NaN ends, and keeps the span within what int64_t can hold.
  if (!(to >= from) || !(to - from < 4.0e18)) return false;
  // Sample k of the walk and the sprite-local point it maps to; along the
  // line both coordinates only grow or only shrink.
  auto point = [&](int64_t k, float* u, float* v) {
    const auto p = static_cast<float>(from + static_cast<double>(k));
    const float q = q1 + (p - p1) * (q2 - q1) / (p2 - p1);
    const float px = alongX ? p : q, py = alongX ? q : p;
    Sprite_LocalPoint(this, px - x, py - y, xscale, yscale, angle, true, u, v);
  };
  // The fraction is dropped: from 2.5 to 6.2 gives 3 steps, sampling 2.5, 3.5, 4.5 and 5.5.
  const auto steps = static_cast<int64_t>(to - from);
  return LineHits(this, mask, xscale, yscale, 0, steps, point);
}

bool CSprite::LineCollision(int32_t frame, const float* box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, float xscale, float yscale, float angle) const {
  // A level or upright line is a rectangle of no thickness, which RectCollision scans with both
  // edges included; a single point goes the same way. Below this, neither difference is 0.
  if (x1 == x2 || y1 == y2) {
    const float rect[4] = {static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                           static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2))};
    return RectCollision(frame, box, static_cast<float>(x), static_cast<float>(y), rect, xscale, yscale, angle);
  }
  const uint8_t* mask = GetFrameMask(frame);
  if (mask == nullptr) return true;
  if (m_frameCount <= 0) return false;
  // Widened before subtracting, since the distance between two int32_t values may not fit in 32
  // bits.
  const bool alongX = std::abs(static_cast<int64_t>(x2) - x1) >= std::abs(static_cast<int64_t>(y2) - y1);
  int64_t p1 = alongX ? x1 : y1, q1 = alongX ? y1 : x1, p2 = alongX ? x2 : y2, q2 = alongX ? y2 : x2;
  if (p2 < p1) std::swap(p1, p2), std::swap(q1, q2);
  const int64_t from = ScanTrunc(std::fmax(alongX ? box[0] : box[1], static_cast<float>(p1)));
  const int64_t to = ScanTrunc(std::fmin(alongX ? box[2] : box[3], static_cast<float>(p2)));
  const float refX = static_cast<float>(x) - 0.5f, refY = static_cast<float>(y) - 0.5f;
  // Here p is the room coordinate itself, not an offset from the start as in the float form. On a
  // line from (0, 0) to (10, 5), p = 4 gives q = 2.
  auto point = [&](int64_t p, float* u, float* v) {
    const double q = static_cast<double>(q1) +
                     static_cast<double>(p - p1) * static_cast<double>(q2 - q1) / static_cast<double>(p2 - p1);
    const auto px = static_cast<float>(alongX ? static_cast<double>(p) : q);
    const auto py = static_cast<float>(alongX ? q : static_cast<double>(p));
    Sprite_LocalPoint(this, px - refX, py - refY, xscale, yscale, angle, true, u, v);
  };
  return LineHits(this, mask, xscale, yscale, from, to, point);
}

namespace {

// A pixel-centre sample inside one side's box (the whole frame for a
// nine-slice sprite) and solid in its mask.
bool CentreHits(const SpritePlacement& p, const uint8_t* mask, bool rotated, float px, float py) {
  const CSprite* s = p.sprite;
  float u, v;
  Sprite_LocalPoint(s, px - p.x, py - p.y, p.xscale, p.yscale, p.angle, rotated, &u, &v);
  const bool nine = s->m_nineSliceSettings != nullptr && s->m_nineSliceSettings->enabled;
  // A nine-slice's box is in source pixels, whereas u and v are still stretched. The frame is
  // tested here, and MaskHitsPoint applies the box after mapping back.
  const float l = nine ? 0.0f : s->m_bbox[0], t = nine ? 0.0f : s->m_bbox[1];
  // The last column belongs to the box: with a right edge of 15, the centre at 15.5 still counts.
  const float r = nine ? static_cast<float>(s->m_width) : s->m_bbox[2] + 1;
  const float b = nine ? static_cast<float>(s->m_height) : s->m_bbox[3] + 1;
  if (!(u >= l && u < r && v >= t && v < b)) return false;
  return s->MaskHitsPoint(mask, false, u, v, p.xscale, p.yscale);
}

// The cells of one side that CentreHits reads, as two parts of a scan key
// (a nine-slice sprite's are its sprite-local points' own).
std::array<int64_t, 2> CentreCells(const SpritePlacement& p, bool rotated, float px, float py) {
  const CSprite* s = p.sprite;
  float u, v;
  Sprite_LocalPoint(s, px - p.x, py - p.y, p.xscale, p.yscale, p.angle, rotated, &u, &v);
  // Outside its box a sample misses, as CentreHits says, whatever its cell.
  if (NineSliceOn(s))
    return {ScanCell(u, false, 0.0f, static_cast<float>(s->m_width)),
            ScanCell(v, false, 0.0f, static_cast<float>(s->m_height))};
  // The tighter of CentreHits' box and the mask's cells, as a sample has to pass both to hit.
  return {ScanCell(u, false, std::fmax(s->m_bbox[0], MaskLow(s, 0)), std::fmin(s->m_bbox[2] + 1, MaskHigh(s, 0))),
          ScanCell(v, false, std::fmax(s->m_bbox[1], MaskLow(s, 1)), std::fmin(s->m_bbox[3] + 1, MaskHigh(s, 1)))};
}

}  // namespace

// Tests two placed sprites at pixel centres, where the whole-pixel form uses integer positions. It
// walks the overlap of the two boxes and needs one centre that is solid in both masks.
bool Sprite_SpriteCollision(const SpritePlacement& a, const SpritePlacement& b) {
  if (GameOptions.boundingBoxCompatibility) return Sprite_CollisionWholePixel(a, b);
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  if (a.sprite == nullptr || b.sprite == nullptr) return false;
  if (a.sprite->m_frameCount <= 0 || b.sprite->m_frameCount <= 0) return false;
  if (a.xscale == 0.0f || a.yscale == 0.0f || b.xscale == 0.0f || b.yscale == 0.0f) return false;
  const uint8_t* maskA = a.sprite->GetFrameMask(a.frame);
  const uint8_t* maskB = b.sprite->GetFrameMask(b.frame);
  const bool rotated = !NearZero(a.angle) || !NearZero(b.angle);
  // The overlap is widened to whole pixels and sampled at their centres: 2.3 to 5.1 gives x0 = 2.5
  // and xe = 6, so 4 columns at 2.5, 3.5, 4.5 and 5.5.
  const double x0 = std::floor(std::fmax(a.box[0], b.box[0])) + 0.5, xe = std::ceil(std::fmin(a.box[2], b.box[2]));
  const double y0 = std::floor(std::fmax(a.box[1], b.box[1])) + 0.5, ye = std::ceil(std::fmin(a.box[3], b.box[3]));
  // Boxes that do not overlap stop here, as do NaN edges and spans too large for the 64-bit counts
  // below.
  if (!(xe > x0) || !(ye > y0) || !(xe - x0 < 4.0e18) || !(ye - y0 < 4.0e18)) return false;
  const auto columns = static_cast<int64_t>(std::ceil(xe - x0)), rows = static_cast<int64_t>(std::ceil(ye - y0));
  auto centre = [&](int64_t i, int64_t j, float* px, float* py) {
    *px = static_cast<float>(x0 + static_cast<double>(i));
    *py = static_cast<float>(y0 + static_cast<double>(j));
  };
  auto cells = [&](int64_t i, int64_t j) {
    float px, py;
    centre(i, j, &px, &py);
    const auto ka = CentreCells(a, rotated, px, py), kb = CentreCells(b, rotated, px, py);
    return Key(ka[0], ka[1], kb[0], kb[1]);
  };
  // Either sprite being turned or nine-sliced makes a cell depend on more than one axis or repeat,
  // so the scan then needs the full key of each sample.
  const bool separable = !rotated && !NineSliceOn(a.sprite) && !NineSliceOn(b.sprite);
  return ScanArea(
      0, columns - 1, 0, rows - 1, separable,
      [&](int64_t i) {
        const ScanKey k = cells(i, 0);
        return Key(k[0], k[2]);
      },
      [&](int64_t j) {
        const ScanKey k = cells(0, j);
        return Key(k[1], k[3]);
      },
      cells,
      [&](int64_t i, int64_t j) {
        float px, py;
        centre(i, j, &px, &py);
        // The second sprite's mask is looked up just where the first is solid.
        return CentreHits(a, maskA, rotated, px, py) && CentreHits(b, maskB, rotated, px, py);
      });
}
