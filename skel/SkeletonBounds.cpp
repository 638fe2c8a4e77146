/*
 * Collects the world-space polygons of the bounding boxes a skeleton's slots show, and answers
 * point and segment queries against them. spSkeletonBounds_update fills two parallel arrays,
 * polygons and their attachments, and the queries return the attachment at the index of the first
 * polygon hit. Results describe the pose at the last update, so it must run again after the
 * skeleton moves.
 */
#include "skel/SkeletonBounds.h"

#include "skel/SkelMemory.h"

spSkeletonBounds* spSkeletonBounds_create() { return SkelNew<spSkeletonBounds>(); }

void spSkeletonBounds_dispose(spSkeletonBounds* bounds) {
  if (!bounds) return;
  // Runs to capacity, not count, because polygons from earlier, fuller updates are kept past
  // count.
  for (int i = 0; i < bounds->capacity; i++) {
    if (!bounds->polygons[i]) continue;
    MemoryManager::Free(bounds->polygons[i]->vertices);
    MemoryManager::Free(bounds->polygons[i]);
  }
  MemoryManager::Free(bounds->polygons);
  MemoryManager::Free(bounds->boundingBoxes);
  MemoryManager::Free(bounds);
}

void spSkeletonBounds_update(spSkeletonBounds* bounds, const spSkeleton* skeleton, bool updateAabb) {
  // Polygons are kept between updates, so a steady skeleton allocates nothing.
  if (bounds->capacity < skeleton->slotCount) {
    int capacity = skeleton->slotCount;
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(bounds->polygons), sizeof(spBoundsPolygon*) * capacity, __FILE__, __LINE__);
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(bounds->boundingBoxes), sizeof(void*) * capacity, __FILE__, __LINE__);
    // Null marks a polygon not yet allocated, which both the loop below and dispose test for.
    for (int i = bounds->capacity; i < capacity; i++) bounds->polygons[i] = nullptr;
    bounds->capacity = capacity;
  }
  bounds->count = 0;
  for (int i = 0; i < skeleton->slotCount; i++) {
    const spSlot* slot = skeleton->slots[i];
    spAttachment* a = slot->attachment;
    if (!a || a->type != spAttachmentType::BoundingBox || !slot->bone->active) continue;
    auto* box = reinterpret_cast<spBoundingBoxAttachment*>(a);
    // Indexed by count, not by slot, so the boxes are packed: boxes in slots 0 and 3 use polygons
    // 0 and 1. The reference stores a new allocation back into the array.
    spBoundsPolygon*& polygon = bounds->polygons[bounds->count];
    if (!polygon) polygon = SkelNew<spBoundsPolygon>();
    // Counts floats, not vertices: a four-cornered box has 8.
    int n = box->super.worldCoordinateCount;
    if (polygon->capacity < n) {
      MemoryManager::ReallocPtr(reinterpret_cast<void*&>(polygon->vertices), sizeof(float) * n, __FILE__, __LINE__);
      polygon->capacity = n;
    }
    polygon->count = n;
    spVertexAttachment_computeWorldVertices(&box->super, slot, 0, n, polygon->vertices, 0, 2);
    bounds->boundingBoxes[bounds->count++] = box;
  }
  // The earlier minimum and maximum stay in place when they are not asked for.
  if (!updateAabb) return;
  // Makes the first vertex set all four limits; starting from 0 alone, a box spanning 5 to 9 would
  // get a minimum of 0. With no vertices the limits are 0.
  bool any = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int p = 0; p < bounds->count; p++) {
    const spBoundsPolygon* polygon = bounds->polygons[p];
    for (int i = 0; i < polygon->count; i += 2) {
      float x = polygon->vertices[i], y = polygon->vertices[i + 1];
      if (!any || x < minX) minX = x;
      if (!any || y < minY) minY = y;
      if (!any || x > maxX) maxX = x;
      if (!any || y > maxY) maxY = y;
      any = true;
    }
  }
  bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

namespace {

// Counts edges crossed by a ray going right from the point; an odd number means inside. For the
// square 0,0 to 4,4 and the point 1,2, only the edge at x = 4 counts. The first half of the test
// also skips level edges, so yj - yi is never 0 in the division.
bool PolygonHolds(const spBoundsPolygon* polygon, float x, float y) {
  const float* v = polygon->vertices;
  int n = polygon->count;
  bool inside = false;
  for (int i = 0, j = n - 2; i < n; j = i, i += 2) {
    float xi = v[i], yi = v[i + 1], xj = v[j], yj = v[j + 1];
    if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
  }
  return inside;
}

// The sign tells on which side of the line a to b the point c lies; 0 means on it.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  float d1 = Cross(x3, y3, x4, y4, x1, y1), d2 = Cross(x3, y3, x4, y4, x2, y2);
  float d3 = Cross(x1, y1, x2, y2, x3, y3), d4 = Cross(x1, y1, x2, y2, x4, y4);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching: an end on the other segment.
  auto on = [](float ax, float ay, float bx, float by, float px, float py) {
    return px >= (ax < bx ? ax : bx) && px <= (ax > bx ? ax : bx) && py >= (ay < by ? ay : by) &&
           py <= (ay > by ? ay : by);
  };
  return (d1 == 0 && on(x3, y3, x4, y4, x1, y1)) || (d2 == 0 && on(x3, y3, x4, y4, x2, y2)) ||
         (d3 == 0 && on(x1, y1, x2, y2, x3, y3)) || (d4 == 0 && on(x1, y1, x2, y2, x4, y4));
}

}  // namespace

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y) {
  // Overlapping polygons resolve by slot order, not draw order.
  for (int p = 0; p < bounds->count; p++)
    if (PolygonHolds(bounds->polygons[p], x, y)) return bounds->boundingBoxes[p];
  return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1,
                                                            float x2, float y2) {
  for (int p = 0; p < bounds->count; p++) {
    const spBoundsPolygon* polygon = bounds->polygons[p];
    const float* v = polygon->vertices;
    int n = polygon->count;
    // Starting j at the last vertex closes the outline. Only edges are tested, so a segment wholly
    // inside a polygon meets none.
    for (int i = 0, j = n - 2; i < n; j = i, i += 2)
      if (SegmentsCross(x1, y1, x2, y2, v[j], v[j + 1], v[i], v[i + 1])) return bounds->boundingBoxes[p];
  }
  return nullptr;
}
