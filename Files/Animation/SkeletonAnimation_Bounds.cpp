/*
 * Tests a skeleton's bounding polygons against points, lines, rectangles, ellipses, sprite masks
 * and other skeletons, and reports the polygons and their extents. The collide functions share one
 * path: Posed updates the instance to the given frame, scales and rotation, then the query is
 * compared with bounds that are relative to the skeleton's position, so x and y must be taken off
 * room coordinates. The extents stored with the polygons limit the pixel scans and have to match
 * the vertices. The bounds belong to the instance and describe its latest update only.
 */
#include "Files/Animation/SkeletonAnimation_Bounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"
#include "skel/SkeletonBounds.h"

namespace {

// Angles turn in double precision from the float pi.
constexpr double kFloatPi = static_cast<double>(kPiF);
// In degrees; a rotation smaller than this either way counts as none in
// SkeletonBounds_HitsEllipse.
constexpr float kUnrotated = 9.999999747378752e-05f;

bool Contains(const spSkeletonBounds* b, float x, float y) { return spSkeletonBounds_containsPoint(b, x, y) != nullptr; }
bool Crosses(const spSkeletonBounds* b, float x1, float y1, float x2, float y2) {
  return spSkeletonBounds_intersectsSegment(b, x1, y1, x2, y2) != nullptr;
}

// Scan bounds go to whole numbers towards zero.
int32_t Whole(float v) {
  // Only NaN differs from itself. Converting NaN or an out-of-range float to an integer is
  // undefined, so those cases are settled before the cast.
  if (!(v == v)) return 0;
  // This is the largest float below 2^31. Values inside the limits lose their fraction, so 2.9
  // gives 2 and -2.9 gives -2.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483520.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// Turns the vertices in place about (px, py) and rebuilds the extents from the results; a second
// call turns them further. By 90 degrees about the origin, (1, 0) becomes (0, 1).
void SkeletonBounds_Rotate(spSkeletonBounds* bounds, float angle, float px, float py) {
  if (bounds == nullptr) return;
  const double a = static_cast<double>(angle) * kFloatPi / 180.0;
  const auto c = static_cast<float>(std::cos(a));
  const auto s = static_cast<float>(std::sin(a));
  // The first vertex seeds the extents, so older values cannot widen them. With no vertices at all
  // they stay as they were.
  bool first = true;
  for (int32_t p = 0; p < bounds->count; ++p) {
    spBoundsPolygon* polygon = bounds->polygons[p];
    if (polygon == nullptr) continue;
    float* v = polygon->vertices;
    // count is the number of floats, two to a vertex; the bound keeps v[i + 1] inside the array.
    for (int32_t i = 0; i + 1 < polygon->count; i += 2) {
      // Both differences are taken before either coordinate is overwritten, because each new
      // coordinate needs both old ones.
      const float dx = v[i] - px, dy = v[i + 1] - py;
      v[i] = c * dx - s * dy + px;
      v[i + 1] = s * dx + c * dy + py;
      if (first) {
        bounds->minX = bounds->maxX = v[i];
        bounds->minY = bounds->maxY = v[i + 1];
        first = false;
      } else {
        bounds->minX = std::min(bounds->minX, v[i]);
        bounds->maxX = std::max(bounds->maxX, v[i]);
        bounds->minY = std::min(bounds->minY, v[i + 1]);
        bounds->maxY = std::max(bounds->maxY, v[i + 1]);
      }
    }
  }
}

// Tries a diagonal first and then the four edges, stopping at the first crossing. The diagonal
// finds a polygon that lies across the middle without touching an edge.
bool SkeletonBounds_HitsRect(const spSkeletonBounds* b, float ax, float ay, float bx, float by) {
  if (b == nullptr || b->count == 0) return false;
  return Crosses(b, ax, ay, bx, by) || Crosses(b, ax, ay, bx, ay) || Crosses(b, bx, ay, bx, by) ||
         Crosses(b, bx, by, ax, by) || Crosses(b, ax, by, ax, ay);
}

// Walks the whole-number points shared by the ellipse's box and the rotated extents, and hits at
// the first one that is inside both the ellipse and a polygon. The box holds left, top, right and
// bottom in the same space as the bounds.
bool SkeletonBounds_HitsEllipse(const spSkeletonBounds* rotated, const spSkeletonBounds* unrotated, const float box[4],
                                float rotation) {
  if (rotated == nullptr || rotated->count == 0) return false;
  const float x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
  // A flat ellipse has no inside to scan: its centre line is what it covers.
  if (rx == 0.0f || ry == 0.0f) return Crosses(rotated, x1, y1, x2, y2);
  // Boxes that lie well apart give left > right or top > bottom, so the loops do not run.
  const int32_t left = Whole(std::max(rotated->minX, x1)), right = Whole(std::min(rotated->maxX, x2));
  const int32_t top = Whole(std::max(rotated->minY, y1)), bottom = Whole(std::min(rotated->maxY, y2));
  const bool turned = !(std::fabs(rotation) < kUnrotated);
  const double a = static_cast<double>(rotation) * kFloatPi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The counters are 64-bit because the limits can be INT32_MAX, where a 32-bit counter would
  // overflow on its last step.
  for (int64_t py = top; py <= bottom; ++py) {
    for (int64_t px = left; px <= right; ++px) {
      const auto fx = static_cast<float>(px), fy = static_cast<float>(py);
      // Scales the ellipse to a unit circle. For a box of 0, 0, 20, 10 the point (16, 8) gives 0.6
      // and 0.6, a sum of 0.72, and is inside; (19, 8) gives 0.81 + 0.36 = 1.17 and is skipped.
      const float ex = (fx - cx) / rx, ey = (fy - cy) / ry;
      if (ex * ex + ey * ey > 1.0f) continue;
      if (turned) {
        if (unrotated == nullptr) continue;
        // Turns the point about the origin so that it can be held against the unrotated extents,
        // and drops it when it falls outside them. With a turned skeleton and no unrotated bounds,
        // no point counts as a hit.
        const double ux = c * fx - s * fy, uy = s * fx + c * fy;
        if (ux < unrotated->minX || ux > unrotated->maxX || uy < unrotated->minY || uy > unrotated->maxY) continue;
      }
      if (Contains(rotated, fx, fy)) return true;
    }
  }
  return false;
}

// Moves each edge of b by (dx, dy) into a's space and asks whether it crosses a polygon of a.
bool SkeletonBounds_HitsBounds(const spSkeletonBounds* a, const spSkeletonBounds* b, float dx, float dy) {
  if (a == nullptr || b == nullptr || a->count == 0) return false;
  for (int32_t p = 0; p < b->count; ++p) {
    const spBoundsPolygon* polygon = b->polygons[p];
    if (polygon == nullptr) continue;
    const int32_t n = polygon->count / 2;
    const float* v = polygon->vertices;
    for (int32_t i = 0; i < n; ++i) {
      // The last vertex joins back to the first: four vertices give the edges 0-1, 1-2, 2-3 and
      // 3-0.
      const int32_t j = i + 1 < n ? i + 1 : 0;
      if (Crosses(a, v[i * 2] + dx, v[i * 2 + 1] + dy, v[j * 2] + dx, v[j * 2 + 1] + dy)) return true;
    }
  }
  return false;
}

// The box and the other object's place are room coordinates while the bounds are relative to (x,
// y). So x and y are added to the extents for the scan and taken off each pixel again before the
// polygon test.
bool SkeletonBounds_HitsMask(const spSkeletonBounds* rotated, const CSprite* sprite, const float box[4],
                             int32_t frameIndex, float x, float y, float ox, float oy, float oxscale, float oyscale,
                             float oangle) {
  if (rotated == nullptr || sprite == nullptr || sprite->m_frameCount <= 0) return false;
  // Both scales are divisors below, so zero has to be ruled out here.
  if (oxscale == 0.0f || oyscale == 0.0f) return false;
  const uint8_t* mask = sprite->GetFrameMask(frameIndex);
  const int32_t left = Whole(std::max(rotated->minX + x, box[0]));
  const int32_t top = Whole(std::max(rotated->minY + y, box[1]));
  const int32_t right = Whole(std::min(rotated->maxX + x, box[2]));
  const int32_t bottom = Whole(std::min(rotated->maxY + y, box[3]));
  const float a = -oangle * kDegToRadF;
  const float c = std::cos(a), s = std::sin(a);
  for (int64_t px = left; px <= right; ++px) {
    for (int64_t py = top; py <= bottom; ++py) {
      const float dx = static_cast<float>(px) - ox, dy = static_cast<float>(py) - oy;
      // Takes a room pixel back to sprite pixels: off the object's position, turned, divided by
      // the scale, then moved by the origin. With no angle, ox = 100, a scale of 2 and an origin
      // of 8, pixel 110 maps to 10/2 + 8 = 13.
      const float u = (dx * c + dy * s) / oxscale + static_cast<float>(sprite->m_xorigin);
      const float v = (dy * c - dx * s) / oyscale + static_cast<float>(sprite->m_yorigin);
      if (sprite->MaskHitsPoint(mask, false, u, v, oxscale, oyscale) &&
          Contains(rotated, static_cast<float>(px) - x, static_cast<float>(py) - y)) {
        return true;
      }
    }
  }
  return false;
}

namespace {
// Brings the instance to the frame, scales and rotation without an owner or sprite.
const spSkeletonBounds* Posed(SkeletonInstance* instance, float frame, float xscale, float yscale, float rotation) {
  // Null stands for no skeleton as well as for no polygons, so callers need a single check.
  if (instance == nullptr || instance->skeleton == nullptr) return nullptr;
  SkeletonInstance_Update(instance, nullptr, nullptr, frame, xscale, yscale, rotation);
  const spSkeletonBounds* b = instance->rotatedBounds;
  return b != nullptr && b->count > 0 ? b : nullptr;
}
}  // namespace

bool SkeletonInstance_GetMinMax(SkeletonInstance* instance, float* minX, float* minY, float* maxX, float* maxY) {
  if (instance == nullptr || instance->rotatedBounds == nullptr) return false;
  // The bounds are read after this call so that they match the current transform. On failure the
  // outputs are left unwritten.
  SkeletonInstance_UpdateTransform(instance);
  const spSkeletonBounds* b = instance->rotatedBounds;
  if (b->count < 1) return false;
  if (minX != nullptr) *minX = b->minX;
  if (minY != nullptr) *minY = b->minY;
  if (maxX != nullptr) *maxX = b->maxX;
  if (maxY != nullptr) *maxY = b->maxY;
  return true;
}

int32_t SkeletonInstance_GetNumBounds(SkeletonInstance* instance) {
  if (instance == nullptr) return 0;
  SkeletonInstance_UpdateTransform(instance);
  return instance->rotatedBounds != nullptr ? instance->rotatedBounds->count : 0;
}

// `points` needs room for two floats per point. A caller can pass null for it first to learn
// pointCount, then call again with a large enough buffer.
bool SkeletonInstance_GetBound(SkeletonInstance* instance, int32_t index, const char** name, int32_t* pointCount,
                               float* points) {
  if (instance == nullptr || instance->rotatedBounds == nullptr || index < 0) return false;
  SkeletonInstance_UpdateTransform(instance);
  const spSkeletonBounds* b = instance->rotatedBounds;
  // Checked after the update, since the update may change how many polygons there are.
  if (index >= b->count) return false;
  const spBoundsPolygon* polygon = b->polygons[index];
  // boundingBoxes runs parallel to polygons, so one index serves both. The name is the
  // attachment's own text, not a copy.
  if (name != nullptr) *name = b->boundingBoxes[index]->super.super.name;
  if (pointCount != nullptr) *pointCount = polygon->count / 2;
  if (points != nullptr && polygon->count > 0) memcpy(points, polygon->vertices, sizeof(float) * polygon->count);
  return true;
}

// A skeleton at (100, 50) tests the room point (110, 45) as (10, -5).
bool SkeletonInstance_CollidePoint(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                   float yscale, float rotation, float px, float py) {
  const spSkeletonBounds* b = Posed(instance, frame, xscale, yscale, rotation);
  return b != nullptr && Contains(b, px - x, py - y);
}

bool SkeletonInstance_CollideLine(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                  float yscale, float rotation, float x1, float y1, float x2, float y2) {
  const spSkeletonBounds* b = Posed(instance, frame, xscale, yscale, rotation);
  return b != nullptr && Crosses(b, x1 - x, y1 - y, x2 - x, y2 - y);
}

bool SkeletonInstance_CollideRect(SkeletonInstance* instance, float frame, float x, float y, float xscale,
                                  float yscale, float rotation, float x1, float y1, float x2, float y2) {
  const spSkeletonBounds* b = Posed(instance, frame, xscale, yscale, rotation);
  return b != nullptr && SkeletonBounds_HitsRect(b, x1 - x, y1 - y, x2 - x, y2 - y);
}

bool SkeletonInstance_CollideEllipse(SkeletonInstance* instance, const float* box, float frame, float x, float y,
                                     float xscale, float yscale, float rotation) {
  const spSkeletonBounds* b = Posed(instance, frame, xscale, yscale, rotation);
  if (b == nullptr || box == nullptr) return false;
  const float moved[4] = {box[0] - x, box[1] - y, box[2] - x, box[3] - y};
  // The unrotated bounds go along for the extra rejection that is made when the skeleton is
  // turned.
  return SkeletonBounds_HitsEllipse(b, instance->bounds, moved, rotation);
}

bool SkeletonInstance_CollideSkeleton(SkeletonInstance* a, SkeletonInstance* b, float frameA, float xA, float yA,
                                      float xscaleA, float yscaleA, float rotationA, float frameB, float xB, float yB,
                                      float xscaleB, float yscaleB, float rotationB, CInstance* ownerA,
                                      CInstance* ownerB) {
  const spSkeletonBounds* ba = nullptr;
  {
    // The braces end this scope before the second one starts, so each instance is updated with its
    // own owner as the target.
    SkeletonEventTargetScope target(ownerA);
    ba = Posed(a, frameA, xscaleA, yscaleA, rotationA);
  }
  const spSkeletonBounds* bb = nullptr;
  {
    SkeletonEventTargetScope target(ownerB);
    bb = Posed(b, frameB, xscaleB, yscaleB, rotationB);
  }
  // b's vertices are relative to b, so the difference in position brings them into a's space. With
  // xA = 100 and xB = 130, a vertex at 5 becomes 35, which is room x 135 seen from a.
  return ba != nullptr && bb != nullptr && SkeletonBounds_HitsBounds(ba, bb, xB - xA, yB - yA);
}

bool SkeletonInstance_CollideMask(SkeletonInstance* instance, const CSprite* sprite, const float* box,
                                  int32_t spriteFrame, float frame, float x, float y, float xscale, float yscale,
                                  float rotation, float otherX, float otherY, float otherXScale, float otherYScale,
                                  float otherAngle) {
  const spSkeletonBounds* b = Posed(instance, frame, xscale, yscale, rotation);
  if (b == nullptr || box == nullptr) return false;
  // Unlike the other queries, the coordinates go on unshifted, because SkeletonBounds_HitsMask
  // applies x and y itself.
  return SkeletonBounds_HitsMask(b, sprite, box, spriteFrame, x, y, otherX, otherY, otherXScale, otherYScale,
                                 otherAngle);
}
