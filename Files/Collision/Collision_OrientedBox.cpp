/*
 * Tests four-corner boxes, stored as x, y pairs in corner order, against a box, point, ellipse or
 * segment by looking for a separating axis. An edge normal is taken, both shapes are projected
 * onto it, and a gap between the two intervals proves them apart. PointInEllipse needs no axes and
 * evaluates the ellipse equation directly.
 */
#include "Files/Collision/Collision_OrientedBox.h"

#include <cmath>

namespace {

struct Interval {
  float min, max;
};

Interval Project(const float* points, int count, float ax, float ay) {
  Interval r = {INFINITY, -INFINITY};
  for (int i = 0; i < count; ++i) {
    const float p = points[2 * i] * ax + points[2 * i + 1] * ay;
    r.min = std::fmin(r.min, p);
    r.max = std::fmax(r.max, p);
  }
  return r;
}

// Strict comparisons make touching count as contact: [0, 2] and [2, 5] are not separated.
bool Separated(const Interval& a, const Interval& b) { return a.max < b.min || b.max < a.min; }

// The unit normal of the edge from corner i to corner i + 1; false for a
// degenerate edge, which separates nothing.
bool Axis(const float* quad, int i, float* ax, float* ay) {
  const float dx = quad[2 * (i + 1)] - quad[2 * i], dy = quad[2 * (i + 1) + 1] - quad[2 * i + 1];
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f)) return false;
  *ax = -dy / len;
  *ay = dx / len;
  return true;
}

// True when some axis of the quad separates the two point sets.
bool QuadAxesSeparate(const float* quad, const float* points, int count) {
  // Two edges are enough only while opposite sides are parallel; corners 0, 1 and 2 supply both
  // normals.
  for (int i = 0; i < 2; ++i) {
    float ax, ay;
    if (!Axis(quad, i, &ax, &ay)) continue;
    if (Separated(Project(quad, 4, ax, ay), Project(points, count, ax, ay))) return true;
  }
  return false;
}

}  // namespace

bool OrientedBox_Intersects(const float* a, const float* b) {
  return !QuadAxesSeparate(a, b, 4) && !QuadAxesSeparate(b, a, 4);
}

bool OrientedBox_ContainsPoint(const float* quad, float x, float y) {
  const float p[2] = {x, y};
  return !QuadAxesSeparate(quad, p, 1);
}

bool OrientedBox_IntersectsEllipse(const float* quad, float cx, float cy, float rx, float ry) {
  // Scaling x by ry / rx turns the ellipse into a circle of radius ry: with rx 4 and ry 2, x = 8
  // becomes 4. Opposite sides of the box stay parallel.
  const float k = ry / rx;
  float q[8];
  for (int i = 0; i < 4; ++i) q[2 * i] = quad[2 * i] * k, q[2 * i + 1] = quad[2 * i + 1];
  cx *= k;
  for (int i = 0; i < 2; ++i) {
    float ax, ay;
    if (!Axis(q, i, &ax, &ay)) continue;
    const float c = cx * ax + cy * ay;
    if (Separated(Project(q, 4, ax, ay), {c - ry, c + ry})) return false;
  }
  return true;
}

bool OrientedBox_IntersectsSegment(const float* quad, float x1, float y1, float x2, float y2) {
  const float seg[4] = {x1, y1, x2, y2};
  if (QuadAxesSeparate(quad, seg, 2)) return false;
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A zero-length segment is a point, which the box's own axes have already settled.
  if (!(len > 0.0f)) return true;
  const float ax = -dy / len, ay = dx / len;
  return !Separated(Project(quad, 4, ax, ay), Project(seg, 2, ax, ay));
}

bool PointInEllipse(const float* rect, float x, float y) {
  const double cx = (static_cast<double>(rect[0]) + rect[2]) / 2.0, cy = (static_cast<double>(rect[1]) + rect[3]) / 2.0;
  const double rx = std::fabs(static_cast<double>(rect[2]) - rect[0]) / 2.0;
  const double ry = std::fabs(static_cast<double>(rect[3]) - rect[1]) / 2.0;
  const double u = (x - cx) / rx, v = (y - cy) / ry;
  // For a rect of zero width or height the division gives infinity or NaN, so the result is false.
  return u * u + v * v <= 1.0;
}
