// Exact tests of an instance's collision shape, cheapest stage first: the
// box, the live check, the sprite, the rotated rectangle, then the mask.
#include <cmath>

#include "Files/Animation/SkeletonAnimation_Bounds.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Collision/Collision_OrientedBox.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_ScanRuns.h"
#include "Platform/MathConstants.h"

namespace {

// Tested with != 0, so either flag alone takes an instance out of the collision tests.
constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_EXCLUDED;

// The scan's floor and ceiling by an offset into the positive range; past
// the 32-bit range (where the offset trick would overflow) the plain ones.
int64_t Floor(float v) {
  // The comparison is negated so that a NaN, which fails every ordering test, also leaves through
  // this branch and never reaches the int32 cast.
  if (!(std::fabs(v) < 2.0e9f)) return ScanTrunc(std::floor(v));
  // The cast cuts toward zero, which equals a floor while the sum is not negative: -2.3 becomes
  // 32765.7, then 32765, then -3. The sum is a float, so a tiny fraction is lost in it (-0.00001
  // gives 0, not -1), and plain std::floor would not give the same results.
  return static_cast<int64_t>(static_cast<int32_t>(v + 32768.0f)) - 32768;
}
int64_t Ceil(float v) {
  if (!(std::fabs(v) < 2.0e9f)) return ScanTrunc(std::ceil(v));
  // The mirror image of Floor: 2.3 becomes 32765.7, is cut to 32765, and 32768 - 32765 gives 3.
  return 32768 - static_cast<int64_t>(static_cast<int32_t>(32768.0f - v));
}
// In the default rounding mode halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes
// 4.
float Round(float v) { return std::nearbyint(v); }

// BoxMisses relies on min not exceeding max. Sorted gives that order for query corners, while
// CollisionInstance copies another instance's box in as it stands.
struct Extent {
  float minX, minY, maxX, maxY;
};
// Callers may give the corners in any order: (10, 4) and (3, 8) become 3, 4, 10, 8. When one of
// two values is NaN, fmin and fmax return the other one.
Extent Sorted(float x1, float y1, float x2, float y2) {
  return {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
}

// The query lies at or beyond the widened right or bottom, or before the left or top.
// A box left invalid (a NaN bound was reported) meets nothing.
bool BoxMisses(const float* box, const Extent& q, float e) {
  if (!(box[0] <= box[2] && box[1] <= box[3])) return true;
  // Left and top are inclusive, right and bottom exclusive after widening by e. With a right edge
  // of 15 and e = 1, a query starting at 15.5 still meets the box and one starting at 16 misses;
  // with e = 0 a start at 15 already misses.
  return q.minX >= box[2] + e || q.minY >= box[3] + e || q.maxX < box[0] || q.maxY < box[1];
}

// A sprite without frames counts as no sprite, so one null check covers both cases and the later
// steps that pick a frame can count on there being one.
const CSprite* ShapeSprite(const CInstance* inst) {
  const CSprite* s = inst->GetCollisionSprite();
  return s != nullptr && s->m_frameCount > 0 ? s : nullptr;
}

// The live check and the sprite: null when the instance is gone or has no
// sprite with frames.
const CSprite* LiveShapeSprite(const CInstance* inst) {
  if ((inst->i_flags & kGone) != 0) return nullptr;
  return ShapeSprite(inst);
}

// A rotated-rectangle sprite must also meet the query with its box turned.
template <typename Meets>
bool TurnedBoxMisses(const CInstance* inst, const CSprite* sprite, Meets meets) {
  // False means "not ruled out". Other kinds return before the corners are computed, and for them
  // the upright box test stands.
  if (sprite->m_collisionKind != 2) return false;
  float quad[8];
  inst->GetOrientedBox(quad);
  return !meets(quad);
}

// The frame whose mask is tested: the image index reduced in double, as the
// drawn frame is, so an index past the 32-bit range names the frame drawn.
int32_t Frame(const CInstance* inst, const CSprite* sprite) { return sprite->FrameOf(inst->i_imageindex); }

// A pixel-centre sample of the room mapped into the sprite: inside the mask
// box (the whole frame for a nine-slice sprite) and set in the frame's mask.
bool SampleHits(const CInstance* inst, const CSprite* sprite, const uint8_t* mask, float px, float py) {
  float u, v;
  // An angle within 0.00001 of zero is treated as unturned. SampleCells and the separable check in
  // CollisionRectangle use the same limit and must keep doing so, or samples would be grouped by
  // other cells than the ones tested here.
  Sprite_LocalPoint(sprite, px - inst->i_x, py - inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                    inst->i_imageangle, std::fabs(inst->i_imageangle) > 0.00001f, &u, &v);
  const bool nine = sprite->m_nineSliceSettings != nullptr && sprite->m_nineSliceSettings->enabled;
  const float l = nine ? 0.0f : sprite->m_bbox[0], t = nine ? 0.0f : sprite->m_bbox[1];
  // The mask box stores its last column and row inclusively, hence the + 1: a box from 0 to 15
  // accepts u up to, but not including, 16. Width and height are already exclusive ends.
  const float r = nine ? static_cast<float>(sprite->m_width) : sprite->m_bbox[2] + 1.0f;
  const float b = nine ? static_cast<float>(sprite->m_height) : sprite->m_bbox[3] + 1.0f;
  // Written as a negated "inside" test so that NaN coordinates count as a miss.
  if (!(u >= l && u < r && v >= t && v < b)) return false;
  return sprite->MaskHitsPoint(mask, false, u, v, inst->i_imagescalex, inst->i_imagescaley);
}

// The cells SampleHits reads of a sample (a nine-slice sprite's are its
// sprite-local points' own), and which side of [lo, hi] the sample lies on.
std::array<int64_t, 2> SampleCells(const CInstance* inst, const CSprite* sprite, float px, float py) {
  float u, v;
  Sprite_LocalPoint(sprite, px - inst->i_x, py - inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                    inst->i_imageangle, std::fabs(inst->i_imageangle) > 0.00001f, &u, &v);
  // A nine-slice sprite gets limits close to the whole float range, so its cells are in practice
  // not confined to the mask box.
  if (sprite->m_nineSliceSettings != nullptr && sprite->m_nineSliceSettings->enabled)
    return {ScanCell(u, false, -3.0e38f, 3.0e38f), ScanCell(v, false, -3.0e38f, 3.0e38f)};
  const float* m = sprite->m_bbox;
  // The limits are the tighter of the real edge and the edge of the truncated cell. A left edge of
  // 2.5 gives max(2.5, 2) = 2.5; a right edge of 9.5 gives min(10.5, 10) = 10.
  const float lu = std::fmax(m[0], static_cast<float>(Sprite_Trunc(m[0])));
  const float hu = std::fmin(m[2] + 1.0f, static_cast<float>(Sprite_Trunc(m[2])) + 1.0f);
  const float lv = std::fmax(m[1], static_cast<float>(Sprite_Trunc(m[1])));
  const float hv = std::fmin(m[3] + 1.0f, static_cast<float>(Sprite_Trunc(m[3])) + 1.0f);
  return {ScanCell(u, false, lu, hu), ScanCell(v, false, lv, hv)};
}
// Both limits count as inside, matching the strict comparisons that drop samples in
// CollisionRectangle. As part of the scan key it keeps a run of equal samples from crossing the
// query's edge.
int64_t Side(float p, float lo, float hi) { return p < lo ? -1 : (p > hi ? 1 : 0); }

// The instance a skeleton's keys run for: none for a mask's skeleton.
CInstance* PoseOwner(CInstance* inst, const SkeletonInstance* skeleton) {
  return skeleton == inst->i_maskSkeleton ? nullptr : inst;
}

// The collision skeleton brought to its frame and tested by `test`, with
// the instance as the event target meanwhile (none for a mask's skeleton).
template <typename Test>
bool SkeletonShapeHits(CInstance* inst, Test test) {
  SkeletonInstance* skeleton = inst->GetCollisionSkeleton();
  if (skeleton == nullptr) return false;
  // The scope has to open before TakeSkeletonFrame, which runs while the arguments of `test` are
  // evaluated, and it lasts until the test has returned.
  SkeletonEventTargetScope target(PoseOwner(inst, skeleton));
  return test(skeleton, inst->TakeSkeletonFrame());
}

}  // namespace

// Writes eight floats: x, y pairs going round the box as left-top, right-top, right-bottom,
// left-bottom before turning. Without a sprite all four corners fall on the instance's position.
void CInstance::GetOrientedBox(float* corners) const {
  const CSprite* sprite = GetCollisionSprite();
  float L = 0, T = 0, R = 0, B = 0;
  if (sprite != nullptr) {
    const float ox = static_cast<float>(sprite->m_xorigin), oy = static_cast<float>(sprite->m_yorigin);
    const float* m = sprite->m_bbox;
    L = (std::fmin(m[0], m[2]) - ox) * i_imagescalex;
    // The + 1 turns the inclusive last pixel into an outer edge and must come before scaling. A
    // box of 0 to 15 with origin 8 and scale 2 spans (0 - 8) * 2 = -16 to (15 - 8 + 1) * 2 = 16. A
    // negative scale swaps the sides, which reverses the direction of the corners.
    R = (std::fmax(m[0], m[2]) - ox + 1.0f) * i_imagescalex;
    T = (std::fmin(m[1], m[3]) - oy) * i_imagescaley;
    B = (std::fmax(m[1], m[3]) - oy + 1.0f) * i_imagescaley;
  }
  // Negated because y grows downward in the room: at 90 degrees c is 0 and s is -1, so a corner at
  // (1, 0) goes to (0, -1), which is up. Positive angles thus turn anticlockwise on screen.
  const float a = -i_imageangle * kPiF / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const float u[4] = {L, R, R, L}, v[4] = {T, T, B, B};
  for (int k = 0; k < 4; ++k) {
    corners[2 * k] = c * u[k] - s * v[k] + i_x;
    corners[2 * k + 1] = s * u[k] + c * v[k] + i_y;
  }
}

bool CInstance::CollisionPoint(float x, float y, bool precise) {
  // This has to come before any read of i_bbox below.
  EnsureBoundingBox();
  const bool whole = Collision_WholePixel();
  const float e = whole ? 1.0f : 0.0f;
  // The box is half open: for edges 0 and 15, whole-pixel mode accepts x below 16 and the other
  // mode x below 15.
  if (!(i_bbox[0] <= x && x < i_bbox[2] + e && i_bbox[1] <= y && y < i_bbox[3] + e)) return false;
  const CSprite* sprite = LiveShapeSprite(this);
  if (sprite == nullptr) return false;
  // A skeleton's answer is final: `precise` and the sprite's collision kind play no part in it.
  if (UsesSkeletonCollision()) {
    return SkeletonShapeHits(this, [&](SkeletonInstance* s, float frame) {
      return SkeletonInstance_CollidePoint(s, frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x, y);
    });
  }
  if (TurnedBoxMisses(this, sprite, [&](const float* quad) { return OrientedBox_ContainsPoint(quad, x, y); }))
    return false;
  // Kind 1 is the one with a per-pixel mask. For the rest, or when precision was not asked for,
  // passing the box stages is already a hit.
  if (!precise || sprite->m_collisionKind != 1) return true;
  // Shifting the rounded position back by half a pixel makes a whole-number point fall on a pixel
  // centre: an instance at 10 and a point at 12 are 12 - 9.5 = 2.5 apart, the middle of the third
  // column at scale 1.
  if (whole)
    return sprite->PointCollision(Frame(this, sprite), Round(i_x) - 0.5f, Round(i_y) - 0.5f, i_imagescalex,
                                  i_imagescaley, i_imageangle, Round(x), Round(y));
  // Here the position loses its fraction toward zero while the point keeps its own.
  return sprite->PointCollision(Frame(this, sprite), std::trunc(i_x), std::trunc(i_y), i_imagescalex, i_imagescaley,
                                i_imageangle, x, y);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  EnsureBoundingBox();
  const bool whole = Collision_WholePixel();
  const Extent q = Sorted(x1, y1, x2, y2);
  if (BoxMisses(i_bbox, q, whole ? 1.0f : 0.0f)) return false;
  const CSprite* sprite = LiveShapeSprite(this);
  if (sprite == nullptr) return false;
  if (UsesSkeletonCollision()) {
    return SkeletonShapeHits(this, [&](SkeletonInstance* s, float frame) {
      return SkeletonInstance_CollideRect(s, frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x1, y1, x2,
                                          y2);
    });
  }
  const float rect[8] = {x1, y1, x2, y1, x1, y2, x2, y2};
  if (TurnedBoxMisses(this, sprite, [&](const float* quad) { return OrientedBox_Intersects(quad, rect); }))
    return false;
  // The overlap of box and query. Every later step in this method that uses l, r, t and b depends
  // on BoxMisses having passed.
  const float l = std::fmax(i_bbox[0], q.minX), r = std::fmin(i_bbox[2], q.maxX);
  const float t = std::fmax(i_bbox[1], q.minY), b = std::fmin(i_bbox[3], q.maxY);
  if (!precise || (i_flags & INSTANCE_PRECISE_BBOX) == 0) {
    if (whole) return true;
    // The overlap must hold a pixel centre on both axes. From 10.4 to 10.6 the floors are 10 and
    // 11, a hit; from 10.6 to 11.4 both are 11, so no centre lies between and the rectangle
    // misses.
    return !(std::floor(l + 0.5f) == std::floor(r + 0.5f) || std::floor(t + 0.5f) == std::floor(b + 0.5f));
  }
  const uint8_t* mask = sprite->GetFrameMask(Frame(this, sprite));
  if (whole) {
    const Extent rq = Sorted(Round(x1), Round(y1), Round(x2), Round(y2));
    // This inner rect holds four sorted edges and hides the outer one, which holds eight corner
    // coordinates.
    const float rect[4] = {rq.minX, rq.minY, rq.maxX, rq.maxY};
    return sprite->RectCollision(Frame(this, sprite), i_bbox, Round(i_x), Round(i_y), rect, i_imagescalex,
                                 i_imagescaley, i_imageangle);
  }
  // Pixel centres of the overlap; a long scan visits the ends of each run of
  // samples that fall in the same cells.
  auto centre = [](int64_t k) { return static_cast<float>(k) + 0.5f; };
  // Samples with equal keys read the same mask cell and lie on the same side of the query, so they
  // give the same answer and testing the ends of a run is enough. Whatever else the sample test
  // comes to depend on must be added to this key.
  auto cells = [&](int64_t ix, int64_t iy) {
    const float px = centre(ix), py = centre(iy);
    const auto c = SampleCells(this, sprite, px, py);
    return ScanKey{c[0], c[1], Side(px, q.minX, q.maxX), Side(py, q.minY, q.maxY)};
  };
  // Without rotation a sample's column depends on ix alone and its row on iy alone, so each axis
  // can be keyed by itself. A turned sprite mixes the two, and a nine-slice sprite is kept out as
  // well.
  const bool separable = std::fabs(i_imageangle) <= 0.00001f &&
                         (sprite->m_nineSliceSettings == nullptr || !sprite->m_nineSliceSettings->enabled);
  // Inclusive index ranges: an overlap from 10.2 to 13.5 gives 10 to 13, with centres 10.5 to
  // 13.5. When l and r are both 10 the range is 10 to 9, which is empty.
  const int64_t i0 = Floor(l), i1 = Ceil(r) - 1, j0 = Floor(t), j1 = Ceil(b) - 1;
  return ScanArea(
      i0, i1, j0, j1, separable,
      [&](int64_t ix) {
        const ScanKey k = cells(ix, j0);
        return ScanKey{k[0], k[2], 0, 0};
      },
      [&](int64_t iy) {
        const ScanKey k = cells(i0, iy);
        return ScanKey{k[1], k[3], 0, 0};
      },
      cells,
      [&](int64_t ix, int64_t iy) {
        const float px = centre(ix), py = centre(iy);
        // The index range takes in pixels that are only partly covered. With a query starting at
        // 10.7, pixel 10 is in range but its centre 10.5 lies outside, so it must not count.
        if (py < q.minY || py > q.maxY || px < q.minX || px > q.maxX) return false;
        return SampleHits(this, sprite, mask, px, py);
      });
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  EnsureBoundingBox();
  const bool whole = Collision_WholePixel();
  const Extent q = Sorted(x1, y1, x2, y2);
  // Outside whole-pixel mode the right and bottom edges are drawn in slightly instead of being
  // left as they are.
  if (BoxMisses(i_bbox, q, whole ? 1.0f : -0.00001f)) return false;
  // The live check stands alone here because the later ShapeSprite call does not make it.
  if ((i_flags & kGone) != 0) return false;
  // Once rounded, the ellipse may have no width or height: x from 3.9 to 4.2 rounds to 4 on both
  // sides. Such a query is answered as a rectangle, using the unrounded corners.
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
  const Extent re = Sorted(Round(x1), Round(y1), Round(x2), Round(y2));
  const float ellipse[4] = {re.minX, re.minY, re.maxX, re.maxY};
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  // If the centre is outside the box on both axes, the part of the box nearest to it is a corner,
  // so an ellipse that holds no corner cannot reach the box. A centre level with the box on either
  // axis goes on to the later stages.
  if ((cx < i_bbox[0] || cx > i_bbox[2]) && (cy < i_bbox[1] || cy > i_bbox[3]) &&
      !PointInEllipse(ellipse, i_bbox[0], i_bbox[1]) && !PointInEllipse(ellipse, i_bbox[2], i_bbox[1]) &&
      !PointInEllipse(ellipse, i_bbox[0], i_bbox[3]) && !PointInEllipse(ellipse, i_bbox[2], i_bbox[3]))
    return false;
  const CSprite* sprite = ShapeSprite(this);
  if (sprite == nullptr) return false;
  if (UsesSkeletonCollision()) {
    // The rounded box against the rounded position.
    return SkeletonShapeHits(this, [&](SkeletonInstance* s, float frame) {
      return SkeletonInstance_CollideEllipse(s, ellipse, frame, Round(i_x), Round(i_y), i_imagescalex, i_imagescaley,
                                             i_imageangle);
    });
  }
  const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
  if (TurnedBoxMisses(this, sprite,
                      [&](const float* quad) { return OrientedBox_IntersectsEllipse(quad, cx, cy, rx, ry); }))
    return false;
  if (!precise || (i_flags & INSTANCE_PRECISE_BBOX) == 0) return true;
  // Position and ellipse are rounded in both modes here, whereas the point, rectangle and line
  // tests round only in whole-pixel mode.
  return sprite->EllipseCollision(Frame(this, sprite), i_bbox, Round(i_x), Round(i_y), ellipse, i_imagescalex,
                                  i_imagescaley, i_imageangle);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  EnsureBoundingBox();
  const bool whole = Collision_WholePixel();
  const Extent q = Sorted(x1, y1, x2, y2);
  if (BoxMisses(i_bbox, q, whole ? 1.0f : 0.0f)) return false;
  {
    // Clip to the box's columns and test the clipped ends against its rows.
    float ax = x1, ay = y1, bx = x2, by = y2;
    // Both coordinates are swapped together so that a is the left end. The clipping below depends
    // on that order.
    if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
    const float c = whole ? 1.0f : -0.00001f;
    const float lo = i_bbox[0], hi = i_bbox[2] + c;
    float cy1 = ay, cy2 = by;
    // A vertical line has no slope to divide by and keeps its own ends.
    if (bx != ax) {
      const float slope = (by - ay) / (bx - ax);
      if (ax < lo) cy1 = ay + (lo - ax) * slope;
      // Both ends are measured from ax. For (0, 0) to (20, 10) and columns 10 to 15 in whole-pixel
      // mode, hi is 16 and the slope 0.5, so the rows are 5 and 8; a box whose top is 9 is then
      // rejected.
      if (bx > hi) cy2 = ay + (hi - ax) * slope;
    }
    // The line is straight, so if both clipped ends are above the box, everything between them is
    // too. Ends on opposite sides prove nothing and pass on.
    if (cy1 < i_bbox[1] && cy2 < i_bbox[1]) return false;
    if (!whole && cy1 > i_bbox[3] && cy2 > i_bbox[3]) return false;
    if (whole && cy1 >= i_bbox[3] + 1.0f && cy2 >= i_bbox[3] + 1.0f) return false;
  }
  const CSprite* sprite = LiveShapeSprite(this);
  if (sprite == nullptr) return false;
  if (UsesSkeletonCollision()) {
    return SkeletonShapeHits(this, [&](SkeletonInstance* s, float frame) {
      return SkeletonInstance_CollideLine(s, frame, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x1, y1, x2,
                                          y2);
    });
  }
  if (TurnedBoxMisses(this, sprite,
                      [&](const float* quad) { return OrientedBox_IntersectsSegment(quad, x1, y1, x2, y2); }))
    return false;
  if (!precise || (i_flags & INSTANCE_PRECISE_BBOX) == 0) return true;
  const int32_t frame = Frame(this, sprite);
  if (!whole)
    return sprite->LineCollision(frame, i_bbox, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x1, y1, x2, y2);
  // This form takes the line's ends before the scales and the angle, unlike the call above.
  // Rounding comes before truncation, so 10.6 becomes 11 rather than 10.
  return sprite->LineCollision(frame, i_bbox, Sprite_Trunc(Round(i_x)), Sprite_Trunc(Round(i_y)), Sprite_Trunc(Round(x1)),
                               Sprite_Trunc(Round(y1)), Sprite_Trunc(Round(x2)), Sprite_Trunc(Round(y2)), i_imagescalex,
                               i_imagescaley, i_imageangle);
}

bool CInstance::CollisionInstance(CInstance* other, bool refreshBoxes) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_COLLISION_INSTANCE);
  if (other == nullptr || other == this) return false;
  if (((i_flags | other->i_flags) & kGone) != 0) return false;
  // With refreshBoxes false the boxes are used as they are, so the caller must have brought both
  // up to date.
  if (refreshBoxes) {
    if ((i_flags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
    if ((other->i_flags & INSTANCE_BBOX_DIRTY) != 0) other->Compute_BoundingBox(true);
  }
  const bool whole = Collision_WholePixel();
  const float* a = i_bbox;
  const float* b = other->i_bbox;
  const Extent q = {b[0], b[1], b[2], b[3]};
  if (BoxMisses(a, q, whole ? 1.0f : 0.0f)) return false;
  const CSprite* sa = ShapeSprite(this);
  const CSprite* sb = ShapeSprite(other);
  if (sa == nullptr || sb == nullptr) return false;
  if (UsesSkeletonCollision() || other->UsesSkeletonCollision()) {
    // If both use skeletons, this instance takes the skeletal role and `other` the plain one,
    // which the nested test then poses as well.
    CInstance* skeletal = UsesSkeletonCollision() ? this : other;
    CInstance* plain = skeletal == this ? other : this;
    const CSprite* plainSprite = skeletal == this ? sb : sa;
    return SkeletonShapeHits(skeletal, [&](SkeletonInstance* s, float frame) {
      if (plain->UsesSkeletonCollision()) {
        // Nested so that both skeletons have their frames before they are compared. The second
        // scope opens inside the first, so both pose owners are passed along explicitly.
        return SkeletonShapeHits(plain, [&](SkeletonInstance* t, float otherFrame) {
          return SkeletonInstance_CollideSkeleton(s, t, frame, skeletal->i_x, skeletal->i_y, skeletal->i_imagescalex,
                                                  skeletal->i_imagescaley, skeletal->i_imageangle, otherFrame,
                                                  plain->i_x, plain->i_y, plain->i_imagescalex,
                                                  plain->i_imagescaley, plain->i_imageangle,
                                                  PoseOwner(skeletal, s), PoseOwner(plain, t));
        });
      }
      // Against anything but a precise mask the overlapping boxes decide.
      if (plainSprite->m_collisionKind != 1) return true;
      return SkeletonInstance_CollideMask(s, plainSprite, plain->i_bbox, Frame(plain, plainSprite), frame,
                                          skeletal->i_x, skeletal->i_y, skeletal->i_imagescalex,
                                          skeletal->i_imagescaley, skeletal->i_imageangle, plain->i_x, plain->i_y,
                                          plain->i_imagescalex, plain->i_imagescaley, plain->i_imageangle);
    });
  }
  const bool anyPrecise = sa->m_collisionKind == 1 || sb->m_collisionKind == 1;
  // Upright boxes have already been compared. The turned ones matter for kind 2, or when a precise
  // pair has an angle on either side.
  if (sa->m_collisionKind == 2 || sb->m_collisionKind == 2 ||
      (anyPrecise && (i_imageangle != 0.0f || other->i_imageangle != 0.0f))) {
    float qa[8], qb[8];
    GetOrientedBox(qa);
    other->GetOrientedBox(qb);
    if (!OrientedBox_Intersects(qa, qb)) return false;
  }
  const float l = std::fmax(a[0], b[0]), r = std::fmin(a[2], b[2]);
  const float t = std::fmax(a[1], b[1]), bt = std::fmin(a[3], b[3]);
  if (!anyPrecise) {
    if (whole) return true;
    // The lower edge gets slightly less than a half, so an overlap starting exactly on a pixel
    // centre counts: from 10.5 to 10.6 the floors are 10 and 11. CollisionRectangle adds a full
    // half and would see 11 twice.
    return !(std::floor(l + 0.49999f) == std::floor(r + 0.5f) || std::floor(t + 0.49999f) == std::floor(bt + 0.5f));
  }
  // At least one of the two sprites is precise at this point, but the other may be of another
  // kind.
  const SpritePlacement pa = {sa, Frame(this, sa), a, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle};
  const SpritePlacement pb = {
      sb, Frame(other, sb), b, other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle};
  return Sprite_SpriteCollision(pa, pb);
}
