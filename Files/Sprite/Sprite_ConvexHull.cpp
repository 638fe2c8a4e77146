/*
 * Turns the opaque pixels of a frame into a convex outline with a Graham scan. A row adds at most
 * its two outermost opaque pixels, since those between them cannot be corners. The candidates are
 * sorted by angle around the first one and walked with a stack that drops points not making a
 * strict turn, and Reduce then thins the outline if a limit was given. The sprite lookup at the
 * end checks its arguments, has bitmaps generated when there are none, and passes the frame on
 * with the sprite's box.
 */
#include "Files/Sprite/Sprite_ConvexHull.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

namespace {

struct Candidate {
  float x, y, angle, distance;
};

float SquaredLength(const HullPoint& a, const HullPoint& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// Merges the shortest edge into its midpoint until maxPoints remain.
void Reduce(std::vector<HullPoint>& hull, int32_t maxPoints) {
  if (maxPoints <= 0 || static_cast<int32_t>(hull.size()) <= maxPoints) return;
  // edges[k] holds the squared length from point k to the next, wrapping at the end, and has to
  // stay in step with hull: a merge removes one item from both and then recomputes the two edges
  // that touch the midpoint.
  std::vector<float> edges(hull.size());
  for (size_t k = 0; k < hull.size(); ++k) edges[k] = SquaredLength(hull[k], hull[(k + 1) % hull.size()]);
  while (static_cast<int32_t>(hull.size()) > maxPoints) {
    const size_t n = hull.size();
    const size_t m = static_cast<size_t>(std::min_element(edges.begin(), edges.end()) - edges.begin());
    size_t merged;
    if (m + 1 < n) {
      hull[m] = {(hull[m].x + hull[m + 1].x) * 0.5f, (hull[m].y + hull[m + 1].y) * 0.5f};
      hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(m + 1));
      edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(m + 1));
      merged = m;
    } else {
      // The shortest edge is the closing one. The midpoint takes the last slot and the first point
      // goes, so the former second point now starts the outline.
      hull[n - 1] = {(hull[n - 1].x + hull[0].x) * 0.5f, (hull[n - 1].y + hull[0].y) * 0.5f};
      hull.erase(hull.begin());
      edges.erase(edges.begin());
      merged = hull.size() - 1;
    }
    const size_t count = hull.size();
    const size_t before = (merged + count - 1) % count, after = (merged + 1) % count;
    edges[before] = SquaredLength(hull[before], hull[merged]);
    edges[merged] = SquaredLength(hull[merged], hull[after]);
  }
}

}  // namespace

std::vector<HullPoint> ConvexHullOfPixels(const uint32_t* pixels, int32_t width, int32_t height, const float box[4],
                                          int32_t maxPoints) {
  std::vector<HullPoint> hull;
  if (pixels == nullptr || width <= 0 || height <= 0) return hull;
  // A box reaching past the frame reads only the frame's pixels.
  const float left = std::max(box[0], 0.0f), top = std::max(box[1], 0.0f);
  const float right = std::min(box[2], static_cast<float>(width - 1));
  const float bottom = std::min(box[3], static_cast<float>(height - 1));
  // Written as negations so that a NaN in the box also ends here, before the casts to integer.
  if (!(left <= right) || !(top <= bottom)) return hull;
  std::vector<Candidate> points;
  for (int32_t y = static_cast<int32_t>(bottom); static_cast<float>(y) >= top; --y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    int32_t first = -1, last = -1;
    for (int32_t x = static_cast<int32_t>(left); static_cast<float>(x) <= right; ++x) {
      if ((row[x] >> 24) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    if (last != first) points.push_back({static_cast<float>(last), static_cast<float>(y), 0, 0});
    points.push_back({static_cast<float>(first), static_cast<float>(y), 0, 0});
  }
  if (points.empty()) return hull;
  const Candidate p0 = points[0];
  // Above any atan2 result, so the pivot sorts first. The others lie higher on screen, with angles
  // between 0 and -pi, or on its own row, where -2 pi puts them last.
  points[0].angle = 8.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    Candidate& p = points[i];
    p.angle = p.y != p0.y ? std::atan2(p.y - p0.y, p.x - p0.x) : -kTwoPiF;
    p.distance = (p.x - p0.x) * (p.x - p0.x) + (p.y - p0.y) * (p.y - p0.y);
  }
  // Equal angles: the nearer point first, so the result does not depend on
  // the sort's order of ties (the farther one is the one kept).
  std::sort(points.begin(), points.end(), [](const Candidate& a, const Candidate& b) {
    return a.angle != b.angle ? a.angle > b.angle : a.distance < b.distance;
  });
  for (const Candidate& p : points) {
    while (hull.size() >= 2) {
      const HullPoint& t = hull[hull.size() - 1];
      const HullPoint& s = hull[hull.size() - 2];
      // Example: s (4,4), t (4,0), p (0,0) gives 0 * 0 - (-4) * (-4) = -16, so t stays. Zero means
      // the three are in line, and t is dropped.
      const float cross = (p.y - t.y) * (t.x - s.x) - (t.y - s.y) * (p.x - t.x);
      if (cross < 0) break;
      hull.pop_back();
    }
    hull.push_back({p.x, p.y});
  }
  Reduce(hull, maxPoints);
  return hull;
}

std::vector<HullPoint> Sprite_GetConvexHull(int32_t sprite, int32_t maxPoints, int32_t subimage) {
  if (sprite < 0 || sprite >= g_SpriteTable.count) return {};
  CSprite* s = Sprite_GetByIndex(sprite);
  if (s == nullptr) return {};
  if (s->m_bitmaps == nullptr) s->GenerateBitmaps();
  if (s->m_bitmaps == nullptr || subimage < 0 || subimage >= s->m_bitmapCount) return {};
  const CBitmap32* frame = s->m_bitmaps[subimage];
  if (frame == nullptr || frame->pixels == nullptr) return {};
  return ConvexHullOfPixels(frame->pixels, frame->width, frame->height, s->m_bbox, maxPoints);
}
