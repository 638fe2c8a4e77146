/*
 * Cuts drawn triangles down to the part inside a clip polygon. spSkeletonClipping_clipStart turns
 * the polygon into counter-clockwise triangles with EarClip and keeps them in `parts`;
 * spSkeletonClipping_clipTriangles then runs ClipConvex on a drawn triangle once per part and
 * gathers the pieces in the clipped arrays. The state lives in the spSkeletonClipping struct,
 * whose output is replaced by the next clipTriangles call and emptied by clipEnd2. Its blocks grow
 * through Reserve and are kept from one clip to the next until spSkeletonClipping_dispose.
 */
#include "skel/SkeletonClipping.h"

#include <vector>

#include "skel/SkelMemory.h"

spSkeletonClipping* spSkeletonClipping_create() { return SkelNew<spSkeletonClipping>(); }

// Frees the four blocks and the struct. The clip attachment is borrowed and left alone.
void spSkeletonClipping_dispose(spSkeletonClipping* clipping) {
  if (!clipping) return;
  MemoryManager::Free(clipping->parts);
  MemoryManager::Free(clipping->clippedVertices);
  MemoryManager::Free(clipping->clippedUVs);
  MemoryManager::Free(clipping->clippedTriangles);
  MemoryManager::Free(clipping);
}

namespace {

// Grows a block by doubling from 16 elements: a need of 70 goes 16, 32, 64, 128. Growing may move
// the block, so take pointers into it after the call, as clipTriangles does with `v` and `uv`.
template <typename T>
void Reserve(T*& block, int& capacity, int needed) {
  if (needed <= capacity) return;
  int grown = capacity ? capacity : 16;
  while (grown < needed) grown *= 2;
  MemoryManager::ReallocPtr(reinterpret_cast<void*&>(block), sizeof(T) * size_t(grown), __FILE__, __LINE__);
  capacity = grown;
}

// Twice the signed area of a, b, c: positive when c lies left of the line from a to b, zero when
// it lies on it.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Cuts a simple polygon (counter-clockwise) into triangles by its ears.
void EarClip(std::vector<float> p, std::vector<float>& out) {
  while (p.size() >= 6) {
    int n = int(p.size() / 2);
    if (n == 3) {
      out.insert(out.end(), p.begin(), p.end());
      return;
    }
    bool cut = false;
    for (int i = 0; i < n && !cut; i++) {
      // Neighbours wrap around the ends: with n = 4 and i = 0 the corner is 0 and its neighbours
      // are 3 and 1.
      int a = (i + n - 1) % n, b = i, c = (i + 1) % n;
      float ax = p[a * 2], ay = p[a * 2 + 1], bx = p[b * 2], by = p[b * 2 + 1], cx = p[c * 2], cy = p[c * 2 + 1];
      if (Cross(ax, ay, bx, by, cx, cy) <= 0) continue;  // a reflex or flat corner
      bool empty = true;
      for (int k = 0; k < n && empty; k++) {
        if (k == a || k == b || k == c) continue;
        float px = p[k * 2], py = p[k * 2 + 1];
        // A point on the border counts as inside, so an ear touching another corner is passed
        // over.
        empty = !(Cross(ax, ay, bx, by, px, py) >= 0 && Cross(bx, by, cx, cy, px, py) >= 0 &&
                  Cross(cx, cy, ax, ay, px, py) >= 0);
      }
      if (!empty) continue;
      out.insert(out.end(), {ax, ay, bx, by, cx, cy});
      // Removing the ear's tip leaves a polygon with one corner fewer, so a square gives two
      // triangles: the first ear and the three corners left.
      p.erase(p.begin() + b * 2, p.begin() + b * 2 + 2);
      cut = true;
    }
    // No ear (a polygon crossing itself): drop a corner so the loop ends.
    if (!cut) p.erase(p.begin(), p.begin() + 2);
  }
}

// The part of polygon `in` (x, y pairs) left of every edge of the
// counter-clockwise triangle `clip`.
void ClipConvex(const std::vector<float>& in, const float* clip, std::vector<float>& out) {
  // Scratch kept between calls, so clipping a mesh allocates only while it grows.
  thread_local std::vector<float> current, next;
  current.assign(in.begin(), in.end());
  // Each edge cuts what the one before left. Fewer than three points means nothing remains, so the
  // other edges are skipped.
  for (int e = 0; e < 3 && current.size() >= 6; e++) {
    float ax = clip[e * 2], ay = clip[e * 2 + 1], bx = clip[(e + 1) % 3 * 2], by = clip[(e + 1) % 3 * 2 + 1];
    next.clear();
    size_t n = current.size() / 2;
    for (size_t i = 0; i < n; i++) {
      float px = current[i * 2], py = current[i * 2 + 1];
      float qx = current[(i + 1) % n * 2], qy = current[(i + 1) % n * 2 + 1];
      float dp = Cross(ax, ay, bx, by, px, py), dq = Cross(ax, ay, bx, by, qx, qy);
      if (dp >= 0) next.insert(next.end(), {px, py});
      // Only a strict crossing adds a point: an end on the edge is kept as itself.
      if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
        // The signed distances have opposite signs here, so the divisor is not zero: dp = 2 and dq
        // = -6 give t = 0.25, a quarter of the way from p to q.
        float t = dp / (dp - dq);
        next.insert(next.end(), {px + (qx - px) * t, py + (qy - py) * t});
      }
    }
    current.swap(next);
  }
  out.clear();
  if (current.size() >= 6) out.insert(out.end(), current.begin(), current.end());
}

}  // namespace

int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, const spSlot* slot, spClippingAttachment* clip) {
  // A clip already running stays in force; a second start changes nothing and reports 0 parts.
  if (clipping->clipAttachment || !clip) return 0;
  int n = clip->super.worldCoordinateCount;
  if (n < 6) return 0;
  std::vector<float> polygon(static_cast<size_t>(n));
  spVertexAttachment_computeWorldVertices(&clip->super, slot, 0, n, polygon.data(), 0, 2);
  float area = 0;
  // The shoelace sum is twice the signed area. Only its sign matters: (0,0), (1,0), (1,1) gives
  // +1, counter-clockwise, the winding EarClip and ClipConvex rely on.
  for (int i = 0, j = n - 2; i < n; j = i, i += 2) area += polygon[j] * polygon[i + 1] - polygon[i] * polygon[j + 1];
  if (area < 0) {
    // Clockwise (a flipped bone): walk it the other way.
    for (int i = 0, j = n - 2; i < j; i += 2, j -= 2) {
      std::swap(polygon[i], polygon[j]);
      std::swap(polygon[i + 1], polygon[j + 1]);
    }
  }
  std::vector<float> triangles;
  EarClip(polygon, triangles);
  clipping->partCount = int(triangles.size() / 6);
  int floats = int(triangles.size());
  Reserve(clipping->parts, clipping->partCapacity, floats);
  if (floats) memcpy(clipping->parts, triangles.data(), sizeof(float) * triangles.size());
  clipping->clipAttachment = clip;
  return clipping->partCount;
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, const spSlot* slot) {
  if (clipping->clipAttachment && clipping->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(clipping);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping) {
  clipping->clipAttachment = nullptr;
  clipping->partCount = 0;
  clipping->clippedVertexCount = 0;
  clipping->clippedTriangleCount = 0;
}

bool spSkeletonClipping_isClipping(const spSkeletonClipping* clipping) { return clipping->clipAttachment != nullptr; }

void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride) {
  clipping->clippedVertexCount = 0;
  clipping->clippedTriangleCount = 0;
  thread_local std::vector<float> triangle, source, piece;
  triangle.resize(6);
  // `verticesLength` counts floats, so 32 floats at a stride of 8 are 4 vertices. A triangle
  // naming an index beyond them is skipped.
  int vertexCount = stride > 0 ? verticesLength / stride : 0;
  for (int t = 0; t + 2 < trianglesLength; t += 3) {
    int index[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
    if (index[0] >= vertexCount || index[1] >= vertexCount || index[2] >= vertexCount) continue;
    for (int k = 0; k < 3; k++) {
      triangle[k * 2] = vertices[index[k] * stride];
      triangle[k * 2 + 1] = vertices[index[k] * stride + 1];
    }
    float x1 = triangle[0], y1 = triangle[1], x2 = triangle[2], y2 = triangle[3], x3 = triangle[4], y3 = triangle[5];
    float denominator = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
    if (denominator == 0) continue;  // no area to draw
    bool counterClockwise = denominator > 0;
    source.assign(triangle.begin(), triangle.end());
    if (!counterClockwise) {
      // Swapping two corners makes the output counter-clockwise whatever the input was. Only
      // `source` is changed; x1 to y3 keep the input order, so the weights below still match
      // index[0] to index[2].
      std::swap(source[2], source[4]);
      std::swap(source[3], source[5]);
    }
    for (int part = 0; part < clipping->partCount; part++) {
      ClipConvex(source, clipping->parts + part * 6, piece);
      if (piece.empty()) continue;
      int n = int(piece.size() / 2);
      int base = clipping->clippedVertexCount / 2;
      // Stops the whole call, keeping the pieces gathered so far, since a later base would not fit
      // an unsigned short.
      if (base + n > 65535) return;  // beyond what 16-bit indices name
      Reserve(clipping->clippedVertices, clipping->clippedCapacity, clipping->clippedVertexCount + n * 2);
      Reserve(clipping->clippedUVs, clipping->clippedUVCapacity, clipping->clippedVertexCount + n * 2);
      for (int k = 0; k < n; k++) {
        float x = piece[k * 2], y = piece[k * 2 + 1];
        // Barycentric weights on the original triangle carry its uvs over.
        float w1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / denominator;
        // At the first corner w1 is 1 and w2 is 0; the three weights add up to 1, so uvs vary
        // evenly over the triangle.
        float w2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / denominator;
        float w3 = 1 - w1 - w2;
        float* v = clipping->clippedVertices + clipping->clippedVertexCount;
        float* uv = clipping->clippedUVs + clipping->clippedVertexCount;
        v[0] = x, v[1] = y;
        const float *u1 = uvs + index[0] * stride, *u2 = uvs + index[1] * stride, *u3 = uvs + index[2] * stride;
        uv[0] = u1[0] * w1 + u2[0] * w2 + u3[0] * w3;
        uv[1] = u1[1] * w1 + u2[1] * w2 + u3[1] * w3;
        clipping->clippedVertexCount += 2;
      }
      Reserve(clipping->clippedTriangles, clipping->clippedTriangleCapacity,
              clipping->clippedTriangleCount + (n - 2) * 3);
      // A convex piece can be drawn as a fan from its first vertex: five corners with a base of 8
      // give 8,9,10, then 8,10,11, then 8,11,12.
      for (int k = 1; k + 1 < n; k++) {
        unsigned short* out = clipping->clippedTriangles + clipping->clippedTriangleCount;
        out[0] = (unsigned short)base;
        out[1] = (unsigned short)(base + k);
        out[2] = (unsigned short)(base + k + 1);
        clipping->clippedTriangleCount += 3;
      }
    }
  }
}
