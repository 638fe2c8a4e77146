// Precise tests of shapes and instances against one tile: each walks the
// overlap one sample per pixel and maps the sample into the tile set's image.
#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Profile.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

namespace {

// In degrees: an angle no further than this from 0 takes the unrotated path.
constexpr double kMathEpsilon = 0.00001;

// The tile: its room rectangle and the room-to-image mapping.
struct Tile {
  float tl, tt, tr, tb;  // room edges
  float u0, v0, du, dv, eu, ev;  // image point of (tl, tt) and its steps along x and y
  float umin, umax, vmin, vmax;

  // Both quads hold x, y pairs: the first corner at 0, the next along x at 2, the opposite one at
  // 4, the one along y at 6. The steps are corner differences, so mirrored and turned tiles need
  // no case of their own. With x over 32..48 and u running from 16 down to 0, du is -1 and x = 40
  // maps to 16 + 8 * -1 = 8.
  explicit Tile(const float* room, const float* image)
      : tl(room[0]), tt(room[1]), tr(room[4]), tb(room[5]), u0(image[0]), v0(image[1]) {
    const float w = tr - tl, h = tb - tt;
    // A tile without width or height gets steps of 0 instead of a division by 0.
    du = w != 0 ? (image[2] - image[0]) / w : 0;
    dv = w != 0 ? (image[3] - image[1]) / w : 0;
    eu = h != 0 ? (image[6] - image[0]) / h : 0;
    ev = h != 0 ? (image[7] - image[1]) / h : 0;
    // Min and max order the bounds for mirrored tiles; three successive corners already touch all
    // four sides of an upright rectangle.
    umin = std::min({image[0], image[2], image[4]});
    umax = std::max({image[0], image[2], image[4]});
    vmin = std::min({image[1], image[3], image[5]});
    vmax = std::max({image[1], image[3], image[5]});
  }
  void Map(float x, float y, float* u, float* v) const {
    *u = u0 + (x - tl) * du + (y - tt) * eu;
    *v = v0 + (x - tl) * dv + (y - tt) * ev;
  }
  // A room sample inside the image rectangle (right and bottom open) and solid.
  bool SampleSolid(const CSprite* sprite, const uint8_t* mask, float x, float y) const {
    float u, v;
    Map(x, y, &u, &v);
    // Negated as a whole so that a NaN coordinate is rejected too.
    if (!(u >= umin && u < umax && v >= vmin && v < vmax)) return false;
    return sprite == nullptr || sprite->MaskHitsPoint(mask, false, u, v, 1, 1);
  }
};

bool InEllipse(float x, float y, float left, float top, float right, float bottom) {
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  const float rx = (right - left) / 2, ry = (bottom - top) / 2;
  // Scales the ellipse to a unit circle. In a 10 by 4 ellipse at the origin, (8, 3) gives 0.6 and
  // 0.5, and 0.36 + 0.25 is inside. A zero radius yields infinity or NaN, which fails the
  // comparison.
  const float u = (x - cx) / rx, v = (y - cy) / ry;
  return u * u + v * v <= 1;
}

// The number of values from, from + 1, ... below end.
int64_t Steps(double from, double end) {
  if (!(end > from)) return 0;
  // From 2.5 to 5 this is ceil(2.5) = 3 values: 2.5, 3.5 and 4.5. A count of 1e12 or more gives 0,
  // which also keeps infinity away from the cast.
  const double n = std::ceil(end - from);
  return n < 1e12 ? static_cast<int64_t>(n) : 0;
}

// Pixel centres of the overlap of a rect with the tile, in row order.
template <typename Visit>
bool Centres(const Tile& t, float left, float top, float right, float bottom, Visit visit) {
  // A pixel the overlap only partly covers is still sampled at its centre: an overlap of 3.2..6.4
  // visits 3.5, 4.5, 5.5 and 6.5.
  const double x0 = std::floor(std::max(left, t.tl)) + 0.5, xe = std::ceil(std::min(right, t.tr));
  const double y0 = std::floor(std::max(top, t.tt)) + 0.5, ye = std::ceil(std::min(bottom, t.tb));
  // Whole-number steps counted, so far-away coordinates still end.
  const int64_t columns = Steps(x0, xe), rows = Steps(y0, ye);
  for (int64_t j = 0; j < rows; ++j)
    for (int64_t i = 0; i < columns; ++i)
      if (visit(static_cast<float>(x0 + static_cast<double>(i)), static_cast<float>(y0 + static_cast<double>(j))))
        return true;
  return false;
}

}  // namespace

bool CSprite::TileRectCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                const float* imageQuad, float left, float top, float right, float bottom) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  const Tile t(roomQuad, imageQuad);
  return Centres(t, left, top, right, bottom,
                 [&](float x, float y) { return t.SampleSolid(tileSprite, tileMask, x, y); });
}

bool CSprite::TileEllipseCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                   const float* imageQuad, float left, float top, float right, float bottom) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  const Tile t(roomQuad, imageQuad);
  return Centres(t, left, top, right, bottom, [&](float x, float y) {
    // The ellipse is tested with its full bounds, not the part clipped to the tile, or its shape
    // would change with the overlap. It goes first because it needs no mask lookup.
    return InEllipse(x, y, left, top, right, bottom) && t.SampleSolid(tileSprite, tileMask, x, y);
  });
}

bool TileEllipseOverlap(const float* roomQuad, float left, float top, float right, float bottom) {
  const float tl = roomQuad[0], tt = roomQuad[1], tr = roomQuad[4], tb = roomQuad[5];
  const int32_t x0 = Sprite_Trunc(std::floor(std::max(left, tl)) + 0.5f),
                xe = Sprite_Trunc(std::ceil(std::min(right, tr)));
  const int32_t y0 = Sprite_Trunc(std::floor(std::max(top, tt)) + 0.5f),
                ye = Sprite_Trunc(std::ceil(std::min(bottom, tb)));
  // The counters are 64-bit because the ends are inclusive: a 32-bit one could not step past an
  // end of INT32_MAX.
  for (int64_t y = y0; y <= ye; ++y)
    for (int64_t x = x0; x <= xe; ++x)
      if (InEllipse(static_cast<float>(x), static_cast<float>(y), left, top, right, bottom)) return true;
  return false;
}

// Walks the longer axis of the line in steps of one and computes the other coordinate. The x walk
// only goes upwards and so relies on x1 <= x2; the y walk orders its ends itself.
bool CSprite::TileLineCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                const float* imageQuad, float x1, float y1, float x2, float y2) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  const Tile t(roomQuad, imageQuad);
  // Edges included; a point on the right or bottom edge reads the last column or row.
  const auto solid = [&](float x, float y) {
    float u, v;
    t.Map(x, y, &u, &v);
    if (!(u >= t.umin && u <= t.umax && v >= t.vmin && v <= t.vmax)) return false;
    int32_t iu = Sprite_Trunc(u), iv = Sprite_Trunc(v);
    // With an image over 0..16, a point at u = 16 reads column 15, since column 16 belongs to the
    // neighbouring image.
    if (iu == Sprite_Trunc(t.umax)) iu = Sprite_Trunc(t.umax - 1);
    if (iv == Sprite_Trunc(t.vmax)) iv = Sprite_Trunc(t.vmax - 1);
    return tileSprite == nullptr ||
           tileSprite->MaskHitsPoint(tileMask, false, static_cast<float>(iu), static_cast<float>(iv), 1, 1);
  };
  // A single point is settled here, as both differences are 0 and the slope would be 0 / 0.
  if (x1 == x2 && y1 == y2) return solid(x1, y1);
  const float dx = x2 - x1, dy = y2 - y1;
  // Stepping along the longer axis keeps the other coordinate's change to at most 1 per step, and
  // the divisor cannot be 0.
  if (std::fabs(dx) >= std::fabs(dy)) {
    const int32_t xe = Sprite_Trunc(std::min(t.tr, x2));
    for (int64_t x = Sprite_Trunc(std::max(t.tl, x1)); x <= xe; ++x) {
      const auto fx = static_cast<float>(x);
      if (solid(fx, y1 + (fx - x1) * dy / dx)) return true;
    }
    return false;
  }
  const float ly = std::min(y1, y2), uy = std::max(y1, y2);
  const double y0 = std::max(t.tt, ly), ye = std::min(t.tb, uy);
  // y0, y0 + 1, ... up to and including ye.
  const int64_t rows = ye >= y0 ? Steps(y0, ye + 0.5) : 0;
  for (int64_t j = 0; j < rows; ++j) {
    const auto y = static_cast<float>(y0 + static_cast<double>(j));
    if (y <= ye && solid(x1 + (y - y1) * dx / dy, y)) return true;
  }
  return false;
}

bool TileLineOverlap(const float* roomQuad, float x1, float y1, float x2, float y2) {
  const float tl = roomQuad[0], tt = roomQuad[1], tr = roomQuad[4], tb = roomQuad[5];
  // A lone point treats the right and bottom edges as open, while the walks below include them.
  if (x1 == x2 && y1 == y2) return tl <= x1 && x1 < tr && tt <= y1 && y1 < tb;
  const float dx = x2 - x1, dy = y2 - y1;
  if (std::fabs(dx) >= std::fabs(dy)) {
    const int32_t x0 = Sprite_Trunc(std::max(tl, x1)), xe = Sprite_Trunc(std::min(tr, x2));
    // A line starting beyond the right edge ends here: for a tile over 0..16 and x1 = 20, x0 is
    // 20.
    if (!(tl <= static_cast<float>(x0) && static_cast<float>(x0) <= tr)) return false;
    for (int64_t x = x0; x <= xe; ++x) {
      const float y = y1 + (static_cast<float>(x) - x1) * dy / dx;
      if (tt <= y && y <= tb) return true;
    }
    return false;
  }
  const float ly = std::min(y1, y2), uy = std::max(y1, y2);
  const int32_t y0 = Sprite_Trunc(std::max(tt, ly)), ye = Sprite_Trunc(std::min(tb, uy));
  if (!(tt <= static_cast<float>(y0) && static_cast<float>(y0) <= tb)) return false;
  for (int64_t y = y0; y <= ye; ++y) {
    const float x = x1 + (static_cast<float>(y) - y1) * dx / dy;
    if (tl <= x && x <= tr) return true;
  }
  return false;
}

bool CSprite::TileInstanceCollision(const CSprite* sprite, int32_t frame, const float* box, const float* roomQuad,
                                    const float* imageQuad, const uint8_t* tileMask, const CSprite* tileSprite, float x,
                                    float y, float xscale, float yscale, float angle) {
  // A zero scale has no inverse, and the mapping below divides by both.
  if (sprite == nullptr || sprite->m_frameCount <= 0 || xscale == 0 || yscale == 0) return false;
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PRECISE_COLLISION);
  const Tile t(roomQuad, imageQuad);
  // The stored right and bottom are inclusive; adding 1 makes the range half-open, so 0..15
  // becomes [0, 16).
  float local[4] = {sprite->m_bbox[0], sprite->m_bbox[1], sprite->m_bbox[2] + 1, sprite->m_bbox[3] + 1};
  const float w = static_cast<float>(sprite->m_width), h = static_cast<float>(sprite->m_height);
  if (sprite->m_nineSliceSettings != nullptr && sprite->m_nineSliceSettings->enabled) {
    local[0] = local[1] = 0, local[2] = w, local[3] = h;
  } else if (sprite->m_collisionKind == 1) {
    local[0] = std::max(local[0], 0.0f), local[1] = std::max(local[1], 0.0f);
    local[2] = std::min(local[2], w), local[3] = std::min(local[3], h);
  }
  const uint8_t* mask = sprite->GetFrameMask(frame);
  const bool rotated = std::fabs(static_cast<double>(angle)) > kMathEpsilon;
  // The room offset is turned back by the instance's angle, then divided by the scale and moved by
  // the origin. At 90 degrees s is -1 and c about 0, so a pixel 10 above the position (oy = -10)
  // lands 10 to the right of the origin at scale 1.
  const float a = -angle * kPiF / 180.0f, s = std::sin(a), c = std::cos(a);
  return Centres(t, box[0], box[1], box[2], box[3], [&](float px, float py) {
    const float ox = px - x, oy = py - y;
    float lx, ly;
    if (rotated) {
      lx = (oy * s + ox * c) / xscale + static_cast<float>(sprite->m_xorigin);
      ly = (oy * c - ox * s) / yscale + static_cast<float>(sprite->m_yorigin);
    } else {
      lx = ox / xscale + static_cast<float>(sprite->m_xorigin);
      ly = oy / yscale + static_cast<float>(sprite->m_yorigin);
    }
    bool spriteHit;
    if (!rotated && mask == nullptr) {
      spriteHit = lx >= local[0] && lx < local[2];
    } else {
      spriteHit = lx >= local[0] && lx < local[2] && ly >= local[1] && ly < local[3] &&
                  sprite->MaskHitsPoint(mask, false, lx, ly, xscale, yscale);
    }
    if (!spriteHit) return false;
    // Here a hit on the sprite is enough and the tile's image is not consulted.
    if (!rotated && tileMask == nullptr) return true;
    return t.SampleSolid(tileSprite, tileMask, px, py);
  });
}
