/*
 * Tests a point against the posed shapes of a skeleton's slots and lists the names of the slots it
 * hits. SkeletonInstance_FindSlotsAtPoint poses the skeleton, walks its draw order and picks the
 * test that fits each attachment's type. The tests share Cross, whose sign tells the side of an
 * edge the point lies on, so their results depend on the winding of the vertices. They read bone
 * and vertex positions as they stand, so the skeleton must be updated first.
 */
#include "Files/Animation/SkeletonAnimation_HitTest.h"

#include <memory>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"
#include "skel/Skeleton.h"

namespace {

// For the edge (0,0) to (10,0), the point (5,5) gives 0 * 5 - 10 * 5 = -50 and the point (5,-5)
// gives 50. A point on the edge's line gives 0, which both strict comparisons reject.
float Cross(float ax, float ay, float bx, float by, float px, float py) {
  return (by - ay) * (px - ax) - (bx - ax) * (py - ay);
}

// The attachment's world vertices in a block of the caller's to free; null without any.
float* WorldOf(const spSlot* slot, const spVertexAttachment* attachment, int32_t* floats) {
  // Counts floats, not vertices: a quad has 8.
  const int32_t n = attachment->worldCoordinateCount;
  *floats = n;
  if (n <= 0) return nullptr;
  auto* world = static_cast<float*>(QV_ALLOC(static_cast<uint64_t>(n) * sizeof(float)));
  if (world == nullptr) return nullptr;
  // Offset 0 and stride 2 pack the result as x, y pairs, so vertex i sits at i * 2 and i * 2 + 1.
  spVertexAttachment_computeWorldVertices(attachment, slot, 0, n, world, 0, 2);
  return world;
}

}  // namespace

bool SkeletonRegion_ContainsPoint(const spSlot* slot, float px, float py) {
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->type != spAttachmentType::Region) {
    return false;
  }
  const auto* region = reinterpret_cast<const spRegionAttachment*>(slot->attachment);
  const spBone* bone = slot->bone;
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    const float ox = region->offset[i * 2], oy = region->offset[i * 2 + 1];
    // Takes the corner from the bone's space to skeleton space: the 2x2 matrix a, b, c, d turns
    // and scales it, then the bone's position is added.
    x[i] = bone->a * ox + bone->b * oy + bone->worldX;
    y[i] = bone->c * ox + bone->d * oy + bone->worldY;
  }
  for (int i = 0; i < 4; ++i) {
    // Wraps the last corner back to the first: (3 + 1) & 3 is 0.
    const int j = (i + 1) & 3;
    if (!(Cross(x[i], y[i], x[j], y[j], px, py) < 0.0f)) return false;
  }
  return true;
}

bool SkeletonMesh_ContainsPoint(const spSlot* slot, float px, float py) {
  if (slot == nullptr || slot->attachment == nullptr) return false;
  const spAttachmentType type = slot->attachment->type;
  if (type != spAttachmentType::Mesh && type != spAttachmentType::LinkedMesh) return false;
  const auto* mesh = reinterpret_cast<const spMeshAttachment*>(slot->attachment);
  int32_t floats = 0;
  float* w = WorldOf(slot, &mesh->super, &floats);
  if (w == nullptr) return false;
  const int32_t vertices = floats / 2;
  bool hit = false;
  // triangleCount counts indices, three to a triangle: 6 gives t = 0 and 3. An incomplete group at
  // the end is ignored.
  for (int32_t t = 0; t + 2 < mesh->triangleCount && !hit; t += 3) {
    const int32_t i0 = mesh->triangles[t], i1 = mesh->triangles[t + 1], i2 = mesh->triangles[t + 2];
    // Skips a triangle whose index lies past the computed vertices, which would read beyond the
    // end of w.
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
    hit = Cross(w[i0 * 2], w[i0 * 2 + 1], w[i1 * 2], w[i1 * 2 + 1], px, py) < 0.0f &&
          Cross(w[i1 * 2], w[i1 * 2 + 1], w[i2 * 2], w[i2 * 2 + 1], px, py) < 0.0f &&
          Cross(w[i2 * 2], w[i2 * 2 + 1], w[i0 * 2], w[i0 * 2 + 1], px, py) < 0.0f;
  }
  QV_FREE(w);
  return hit;
}

bool SkeletonBoundingBox_ContainsPoint(const spSlot* slot, float px, float py) {
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->type != spAttachmentType::BoundingBox) {
    return false;
  }
  const auto* box = reinterpret_cast<const spBoundingBoxAttachment*>(slot->attachment);
  int32_t floats = 0;
  float* w = WorldOf(slot, &box->super, &floats);
  if (w == nullptr) return false;
  const int32_t n = floats / 2;
  bool hit = n >= 3;
  for (int32_t k = 0; k < n && hit; ++k) {
    // The last vertex joins the first, closing the polygon.
    const int32_t j = k + 1 < n ? k + 1 : 0;
    hit = Cross(w[k * 2], w[k * 2 + 1], w[j * 2], w[j * 2 + 1], px, py) > 0.0f;
  }
  QV_FREE(w);
  return hit;
}

void SkeletonInstance_FindSlotsAtPoint(const SkeletonSpriteData* data, CInstance* instance, CDsList* list, float frame,
                                       float xscale, float yscale, float angle, float px, float py) {
  if (list == nullptr) return;
  list->Clear();
  // Has to precede the update below, which computes the bone positions under this setting.
  spBone_setYDown(true);
  SkeletonInstance* own =
      instance != nullptr && SkeletonOwner.skeleton != nullptr ? SkeletonOwner.skeleton(instance) : nullptr;
  // Owns only a skeleton made here, so each return frees it; the instance's own skeleton is never
  // put in it.
  std::unique_ptr<SkeletonInstance, void (*)(SkeletonInstance*)> temporary(nullptr, SkeletonInstance_Delete);
  if (own == nullptr) {
    temporary.reset(SkeletonInstance_New(data));
    if (temporary != nullptr && temporary->skeleton != nullptr) {
      SkeletonInstance_SetAnimation(temporary.get(), nullptr, 0, true, nullptr);
      SkeletonInstance_SetSkin(temporary.get(), nullptr);
    }
  }
  SkeletonInstance* s = own != nullptr ? own : temporary.get();
  if (s == nullptr || s->skeleton == nullptr) return;
  // Poses the instance's own skeleton in place when it has one, not a copy.
  SkeletonInstance_Update(s, instance, nullptr, frame, xscale, yscale, angle);
  const spSkeleton* skeleton = s->skeleton;
  if (skeleton->slotCount <= 0) return;
  // One entry per slot, on the stack unless the skeleton is very large.
  const spSlot* local[256];
  const spSlot** hits = local;
  // The block is freed at the very end, so a return added between here and there would leak it. At
  // most one hit per slot is stored, so slotCount entries are enough.
  if (skeleton->slotCount > 256) {
    hits = static_cast<const spSlot**>(QV_ALLOC(sizeof(spSlot*) * static_cast<uint64_t>(skeleton->slotCount)));
    if (hits == nullptr) return;
  }
  int32_t count = 0;
  for (int32_t i = 0; i < skeleton->slotCount; ++i) {
    const spSlot* slot = skeleton->drawOrder[i];
    if (slot == nullptr || slot->attachment == nullptr) continue;
    bool hit = false;
    switch (slot->attachment->type) {
      case spAttachmentType::Region: hit = SkeletonRegion_ContainsPoint(slot, px, py); break;
      case spAttachmentType::BoundingBox: hit = SkeletonBoundingBox_ContainsPoint(slot, px, py); break;
      case spAttachmentType::Mesh:
      case spAttachmentType::LinkedMesh: hit = SkeletonMesh_ContainsPoint(slot, px, py); break;
      default: break;
    }
    if (hit) hits[count++] = slot;
  }
  // Later slots in the draw order are drawn over earlier ones, so reading backwards puts the
  // topmost first: hits "body", "arm" are listed as "arm", "body".
  for (int32_t k = count - 1; k >= 0; --k) {
    RValue name{};
    CreateRValueString(&name, hits[k]->data->name);
    list->Add(&name);
    FreeRValue(&name);
  }
  if (hits != local) QV_FREE(hits);
}
