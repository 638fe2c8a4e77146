#pragma once
// Whether a point in skeleton space lies on what a slot shows. The region
// and mesh tests need a negative edge cross, the bounding box a positive
// one; a point exactly on an edge is never hit. Main thread only.
struct spSlot;

bool SkeletonRegion_ContainsPoint(const spSlot* slot, float px, float py);
// Any one triangle of the mesh holding the point.
bool SkeletonMesh_ContainsPoint(const spSlot* slot, float px, float py);
// A convex test: a polygon of fewer than three vertices is never hit.
bool SkeletonBoundingBox_ContainsPoint(const spSlot* slot, float px, float py);
