// Point and rectangle containment tests: pure, single precision except the
// triangle corner tests, which work in doubles.
#include <cmath>
#include <utility>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Game_Handlers.h"

namespace {

// All four bounds are inclusive, so x = 10 lies in 0..10. The caller must pass left <= right and
// top <= bottom: reversed bounds contain nothing, and a NaN fails the comparisons.
bool InRect(float x, float y, float left, float top, float right, float bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

}  // namespace

// Writes the point as corner 1 plus u times the edge to corner 3 plus w times the edge to corner
// 2, and solves for u and w with dot products. Winding does not matter. For (0,0), (4,0), (0,4)
// and point (1,1), u and w both come to 0.25, which is inside.
bool PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
  const double e0x = x3 - x1, e0y = y3 - y1;
  const double e1x = x2 - x1, e1y = y2 - y1;
  const double qx = px - x1, qy = py - y1;
  const double d00 = e0x * e0x + e0y * e0y;
  const double d01 = e0x * e1x + e0y * e1y;
  const double d02 = e0x * qx + e0y * qy;
  const double d11 = e1x * e1x + e1y * e1y;
  const double d12 = e1x * qx + e1y * qy;
  // A triangle of no area makes the divisor 0, so u and w become infinite or NaN and the final
  // test fails: it contains no point.
  const double inv = 1.0 / (d00 * d11 - d01 * d01);
  const double u = (d11 * d02 - d01 * d12) * inv;
  const double w = (d00 * d12 - d01 * d02) * inv;
  // The two edges that meet at corner 1 count as inside, the edge facing it does not. In the
  // triangle above (2,0) is in, while (2,2) gives u + w = 1 and is out.
  return u >= 0.0 && w >= 0.0 && u + w < 1.0;
}

void F_PointInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float px = QVGF(args, 0), py = QVGF(args, 1);
  const float x1 = QVGF(args, 2), y1 = QVGF(args, 3), x2 = QVGF(args, 4), y2 = QVGF(args, 5);
  SetRValueReal(result, InRect(px, py, x1, y1, x2, y2) ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double v[8];
  for (int k = 7; k >= 0; --k) v[k] = QVGR(args, k);
  SetRValueReal(result, PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1.0 : 0.0);
}

void F_PointInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float px = QVGF(args, 0), py = QVGF(args, 1), cx = QVGF(args, 2), cy = QVGF(args, 3), r = QVGF(args, 4);
  const float dx = px - cx, dy = py - cy;
  // Comparing the root with r itself, not squares, means a negative radius contains nothing. An
  // offset of (3,4) with r = 5 is on the rim and counts.
  SetRValueReal(result, std::sqrt(dx * dx + dy * dy) <= r ? 1.0 : 0.0);
}

// Answers 1 when the first rectangle lies wholly in the second, 2 when they overlap or touch
// otherwise, 0 when they are apart.
void F_RectangleInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float sx1 = QVGF(args, 0), sy1 = QVGF(args, 1), sx2 = QVGF(args, 2), sy2 = QVGF(args, 3);
  float dx1 = QVGF(args, 4), dy1 = QVGF(args, 5), dx2 = QVGF(args, 6), dy2 = QVGF(args, 7);
  // InRect needs ascending bounds, so corners given in reverse order are put right before any
  // test.
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  if (dx1 > dx2) std::swap(dx1, dx2);
  if (dy1 > dy2) std::swap(dy1, dy2);
  const float sc[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  int inside = 0;
  for (const auto& c : sc) inside += InRect(c[0], c[1], dx1, dy1, dx2, dy2) ? 1 : 0;
  double answer = 0.0;
  if (inside == 4) {
    answer = 1.0;
  } else if (inside > 0) {
    answer = 2.0;
  } else {
    // With no source corner inside, the second rectangle may still lie within the first, or the
    // two may cross like a plus sign with no corner of either inside the other.
    const float dc[4][2] = {{dx1, dy1}, {dx2, dy1}, {dx2, dy2}, {dx1, dy2}};
    bool touch = false;
    for (const auto& c : dc) touch = touch || InRect(c[0], c[1], sx1, sy1, sx2, sy2);
    // Crossings of one rectangle's vertical edges with the other's horizontal edges.
    for (const auto& c : {std::pair{dx1, sy1}, {dx2, sy1}, {dx2, sy2}, {dx1, sy2}})
      touch = touch || (sx1 <= c.first && c.first <= sx2 && dy1 <= c.second && c.second <= dy2);
    // The roles are swapped here. A source of 4,0..6,10 over 0,4..10,6 is found at (4,4) by this
    // loop and missed by the one before.
    for (const auto& c : {std::pair{sx1, dy1}, {sx2, dy1}, {sx2, dy2}, {sx1, dy2}})
      touch = touch || (dx1 <= c.first && c.first <= dx2 && sy1 <= c.second && c.second <= sy2);
    answer = touch ? 2.0 : 0.0;
  }
  SetRValueReal(result, answer);
}

void F_RectangleInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double v[10];
  for (int k = 0; k < 10; ++k) v[k] = QVGR(args, k);
  // Reversed rectangle arguments give the same four points, so no swap is needed.
  const double corners[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
  int inside = 0;
  for (const auto& c : corners) inside += PointInTriangle(c[0], c[1], v[4], v[5], v[6], v[7], v[8], v[9]) ? 1 : 0;
  if (inside == 4) return SetRValueReal(result, 1.0);
  if (inside > 0) return SetRValueReal(result, 2.0);
  float rc[4][2], tri[3][2];
  for (int k = 0; k < 4; ++k) rc[k][0] = float(corners[k][0]), rc[k][1] = float(corners[k][1]);
  for (int k = 0; k < 3; ++k) tri[k][0] = float(v[4 + 2 * k]), tri[k][1] = float(v[5 + 2 * k]);
  // Separating axis test: two convex shapes are apart exactly when their projections on some edge
  // normal leave a gap. The first two axes serve the rectangle, the other three are filled from
  // the triangle's edges.
  float axes[5][2] = {{0, 1}, {1, 0}, {}, {}, {}};
  for (int k = 0; k < 3; ++k) {
    const float* a = tri[k];
    const float* b = tri[(k + 1) % 3];
    // The edge turned by 90 degrees. Its length is left as it is, since it scales both projections
    // alike.
    axes[2 + k][0] = -(b[1] - a[1]);
    axes[2 + k][1] = b[0] - a[0];
  }
  for (const auto& axis : axes) {
    float tmin = INFINITY, tmax = -INFINITY, rmin = INFINITY, rmax = -INFINITY;
    for (const auto& p : tri) {
      const float d = p[0] * axis[0] + p[1] * axis[1];
      tmin = std::fmin(tmin, d), tmax = std::fmax(tmax, d);
    }
    for (const auto& p : rc) {
      const float d = p[0] * axis[0] + p[1] * axis[1];
      rmin = std::fmin(rmin, d), rmax = std::fmax(rmax, d);
    }
    // One gap settles it. Projections that merely touch count as apart here.
    if (rmax <= tmin || tmax <= rmin) return SetRValueReal(result, 0.0);
  }
  SetRValueReal(result, 2.0);
}

void F_RectangleInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float sx1 = QVGF(args, 0), sy1 = QVGF(args, 1), sx2 = QVGF(args, 2), sy2 = QVGF(args, 3);
  const float cx = QVGF(args, 4), cy = QVGF(args, 5), r = QVGF(args, 6);
  // Clamping the centre into the rectangle gives the rectangle's nearest point, provided sx1 <=
  // sx2 and sy1 <= sy2. Centre (12,5) against 0,0..10,10 gives (10,5), a squared distance of 4, so
  // r = 2 still touches.
  const float nx = std::fmin(sx2, std::fmax(sx1, cx)), ny = std::fmin(sy2, std::fmax(sy1, cy));
  const float r2 = r * r;
  if ((nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) > r2) return SetRValueReal(result, 0.0);
  const float corners[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  // The point of a rectangle farthest from the centre is one of its corners, so four corners
  // within the radius prove full containment.
  bool all = true;
  for (const auto& c : corners) all = all && (c[0] - cx) * (c[0] - cx) + (c[1] - cy) * (c[1] - cy) <= r2;
  SetRValueReal(result, all ? 1.0 : 2.0);
}
