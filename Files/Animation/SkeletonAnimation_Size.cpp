/*
 * Measures a skeleton by boxing the world-space points of the attachments its slots show. The two
 * SkeletonSprite_ functions build a temporary instance and hand its skeleton to BoundsOverSkins,
 * which tries the pose as it stands, then one skin after another until SkeletonBounds finds a
 * point. Trying a skin changes the skeleton passed in: it keeps the skin and slots of the last
 * try. The y-down switch set on the way is global to the runtime and is not put back.
 */
#include "Files/Animation/SkeletonAnimation_Size.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"

namespace {

// Truncates toward zero at every point, so the box can end just inside its points: a left edge of
// -3.7 becomes -3 and a right edge of 10.9 becomes 10.
void Grow(float* box, float x, float y) {
  box[0] = std::trunc(std::min(box[0], x));
  box[1] = std::trunc(std::min(box[1], y));
  box[2] = std::trunc(std::max(box[2], x));
  box[3] = std::trunc(std::max(box[3], y));
}

// Slots back to what the skin shows in the setup pose, and the world pose.
void ShowSkin(spSkeleton* skeleton, spSkin* skin) {
  spSkeleton_setSkin(skeleton, skin);
  // Must follow the skin change, because the setup attachments are looked up by name in the skin
  // now set.
  spSkeleton_setSlotsToSetupPose(skeleton);
  spSkeleton_updateWorldTransform(skeleton);
}

// The current skin's box, else the first skin's that gives one.
bool BoundsOverSkins(spSkeleton* skeleton, float* rect) {
  // Posed y-down as every draw and collision poses it, so the box needs no flip.
  spBone_setYDown(true);
  spSkeleton_updateWorldTransform(skeleton);
  if (SkeletonBounds(skeleton, rect)) return true;
  const spSkeletonData* data = skeleton->data;
  for (int i = 0; data != nullptr && i < data->skinCount; ++i) {
    ShowSkin(skeleton, data->skins[i]);
    if (SkeletonBounds(skeleton, rect)) return true;
  }
  return false;
}

// A temporary instance of the record's data, destroyed with the scope.
struct TemporaryInstance {
  explicit TemporaryInstance(const SkeletonSpriteData* data) { SkeletonInstance_Init(&instance, data); }
  ~TemporaryInstance() { SkeletonInstance_Destroy(&instance); }
  TemporaryInstance(const TemporaryInstance&) = delete;
  TemporaryInstance& operator=(const TemporaryInstance&) = delete;
  SkeletonInstance instance;
};

}  // namespace

bool SkeletonBounds(const spSkeleton* skeleton, float* rect) {
  if (skeleton == nullptr) return false;
  // Starts inside out, so the first point within this range sets all four bounds.
  float box[4] = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};
  bool any = false;
  std::vector<float> points;
  for (int i = 0; i < skeleton->slotCount; ++i) {
    const spSlot* slot = skeleton->slots[i];
    const spAttachment* a = slot != nullptr ? slot->attachment : nullptr;
    if (a == nullptr || slot->bone == nullptr) continue;
    if (a->type == spAttachmentType::Region) {
      // Four corners of x and y.
      points.resize(8);
      spRegionAttachment_computeWorldVertices(reinterpret_cast<const spRegionAttachment*>(a), slot->bone, points.data(),
                                              0, 2);
    } else if (a->type == spAttachmentType::Mesh || a->type == spAttachmentType::LinkedMesh) {
      const auto* mesh = reinterpret_cast<const spVertexAttachment*>(a);
      if (mesh->worldCoordinateCount <= 0) continue;
      points.resize(static_cast<size_t>(mesh->worldCoordinateCount));
      spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldCoordinateCount, points.data(), 0, 2);
    } else {
      continue;
    }
    for (size_t k = 0; k + 1 < points.size(); k += 2) Grow(box, points[k], points[k + 1]);
    any = true;
  }
  if (any) std::copy(box, box + 4, rect);
  return any;
}

void SkeletonSize(spSkeleton* skeleton, int32_t* width, int32_t* height) {
  float box[4];
  // The box is filled only when found is true, so the sizes read it only then. A box from -3 to 10
  // gives 13.5 after the added half, cast to 13.
  const bool found = skeleton != nullptr && BoundsOverSkins(skeleton, box);
  *width = found ? static_cast<int32_t>(box[2] - box[0] + 0.5f) : 0;
  *height = found ? static_cast<int32_t>(box[3] - box[1] + 0.5f) : 0;
}

bool SkeletonSprite_MeasureSize(const SkeletonSpriteData* data, int32_t* width, int32_t* height) {
  if (data == nullptr || data->skeletonData == nullptr) return false;
  TemporaryInstance temporary(data);
  SkeletonSize(temporary.instance.skeleton, width, height);
  return true;
}

bool SkeletonSprite_MeasureBounds(const SkeletonSpriteData* data, float* rect) {
  if (data == nullptr || data->skeletonData == nullptr) return false;
  TemporaryInstance temporary(data);
  return temporary.instance.skeleton != nullptr && BoundsOverSkins(temporary.instance.skeleton, rect);
}
