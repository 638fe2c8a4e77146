#pragma once
// The bounding-box attachments a skeleton shows, as world polygons.
#include "skel/Skeleton.h"

struct spBoundsPolygon {
  float* vertices;  // x, y pairs
  int count;  // floats in use
  int capacity;
};

struct spSkeletonBounds {
  int count;
  spBoundingBoxAttachment** boundingBoxes;
  spBoundsPolygon** polygons;
  int capacity;
  float minX, minY, maxX, maxY;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* bounds);
// One polygon per slot showing a bounding box, in slot order. With
// `updateAabb` the box around them all (all zero without polygons).
void spSkeletonBounds_update(spSkeletonBounds* bounds, const spSkeleton* skeleton, bool updateAabb);
// The first bounding box whose polygon holds the point (even-odd rule), or null.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y);
// The first bounding box with an edge crossing the segment, or null.
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1,
                                                            float x2, float y2);
