#pragma once
// Clipping of drawn triangles by a clipping attachment, from its slot to its
// end slot. The clip polygon is cut into triangles (ears), each convex, so a
// concave polygon clips too.
#include "skel/Skeleton.h"

struct spSkeletonClipping {
  spClippingAttachment* clipAttachment;  // null while not clipping
  float* parts;  // the clip polygon's triangles in world space, 6 floats each, counter-clockwise
  int partCount, partCapacity;
  // The last clipTriangles output: x, y and u, v per vertex, and the triangles.
  float* clippedVertices;
  float* clippedUVs;
  int clippedVertexCount;  // floats in each
  int clippedCapacity, clippedUVCapacity;
  unsigned short* clippedTriangles;
  int clippedTriangleCount, clippedTriangleCapacity;  // indices
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* clipping);
// Starts clipping by `clip` shown on `slot` (none while already clipping).
// The number of convex parts of the clip polygon.
int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, const spSlot* slot, spClippingAttachment* clip);
// Stops when `slot` is the clip's end slot.
void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, const spSlot* slot);
// Stops whatever the slot.
void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping);
bool spSkeletonClipping_isClipping(const spSkeletonClipping* clipping);
// Clips the triangles (index lists into `vertices`, x, y each `stride`
// floats apart, uvs likewise) into the clipped arrays.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);
