// Drawing of vector shapes: the vertex counts of a shape once it is read.
#include "Files/Sprite/Sprite_Vector.h"

bool VectorShape_ComputeCounts(VectorShape* shape) {
  if (shape == nullptr) return false;
  uint64_t triangles = 0, fringes = 0;
  bool textured = false;
  for (const VectorStyleGroup& g : shape->groups)
    for (const VectorSubshape& s : g.subshapes) {
      if (s.fillStyleIndex >= 0 && s.fillTriangleCount != 0) {
        const VectorFillStyle* f = g.fillStyles[static_cast<size_t>(s.fillStyleIndex)].get();
        if (f != nullptr && f->type >= 1 && f->type <= 3) {
          if (f->type == 3 || (f->type == 2 && s.vertexColourCount == 0)) textured = true;
          triangles += s.fillTriangleCount;
          fringes += 2ull * s.fillAAEdgeCount;
        }
      }
      if (s.lineStyleIndex >= 0 && s.lineTriangleCount != 0) {
        triangles += s.lineTriangleCount;
        fringes += 2ull * s.lineAAEdgeCount;
      }
    }
  shape->vertexCount = static_cast<uint32_t>(3 * triangles);
  shape->aaVertexCount = static_cast<uint32_t>(3 * (triangles + fringes));
  shape->hasTexturedFill = textured;
  return true;
}
