#pragma once
// Whether a point in skeleton space lies on what a slot shows. The region
// and mesh tests need a negative edge cross, the bounding box a positive
// one; a point exactly on an edge is never hit. Main thread only.
class CDsList;
class CInstance;
struct SkeletonSpriteData;
struct spSlot;

// Fills list with the names of the slots under (px, py), topmost first. The
// point is in skeleton space (the caller takes off the position). The
// instance's own skeleton when it has one, else a temporary one at the
// first animation and default skin.
void SkeletonInstance_FindSlotsAtPoint(const SkeletonSpriteData* data, CInstance* instance, CDsList* list, float frame,
                                       float xscale, float yscale, float angle, float px, float py);

bool SkeletonRegion_ContainsPoint(const spSlot* slot, float px, float py);
// Any one triangle of the mesh holding the point.
bool SkeletonMesh_ContainsPoint(const spSlot* slot, float px, float py);
// A convex test: a polygon of fewer than three vertices is never hit.
bool SkeletonBoundingBox_ContainsPoint(const spSlot* slot, float px, float py);
