// The instance's bounding box: computed lazily from the collision sprite,
// validated, and moved in its collision tree.
#include <cmath>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

// A mask index of 0 or more wins over the shown sprite. The result can be null, which
// Compute_BoundingBox turns into a box without size.
const CSprite* CInstance::GetCollisionSprite() const {
  return Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
}

bool CInstance::HasSkeletonInstance() { return GetSkeletonAnimation() != nullptr; }

namespace {

// A sprite whose collision shape is its skeleton's bounding polygons.
bool IsSkeletonBoundsSprite(const CSprite* sprite) {
  return sprite != nullptr && sprite->m_type == kSpriteSkeleton && sprite->m_collisionKind == 3 &&
         sprite->m_skeleton != nullptr && sprite->m_skeleton->skeletonData != nullptr;
}

}  // namespace

// Creates, replaces or deletes the mask's own skeleton so that it fits the current mask index. It
// returns null when the mask is unset or has no skeleton bounds.
SkeletonInstance* CInstance::GetMaskSkeleton() {
  const CSprite* mask = i_maskindex >= 0 ? Sprite_Get(i_maskindex) : nullptr;
  const bool wanted = IsSkeletonBoundsSprite(mask);
  // The mask is dereferenced only when wanted is true, which also guarantees that its skeleton
  // data exists.
  if (i_maskSkeleton != nullptr && (!wanted || i_maskSkeleton->skeletonData != mask->m_skeleton->skeletonData)) {
    // Made from another mask's data: its polygons no longer describe this one.
    SkeletonInstance_Delete(i_maskSkeleton);
    i_maskSkeleton = nullptr;
    i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
  }
  if (wanted && i_maskSkeleton == nullptr) i_maskSkeleton = SkeletonInstance_New(mask->m_skeleton);
  return i_maskSkeleton;
}

// Once a mask is set, the shown skeleton no longer counts for collision, even if the mask is a
// plain sprite; the result is then null.
SkeletonInstance* CInstance::GetCollisionSkeleton() {
  if (i_maskindex >= 0) return GetMaskSkeleton();
  return IsSkeletonBoundsSprite(Sprite_Get(i_spriteindex)) ? GetSkeletonAnimation() : nullptr;
}

bool CInstance::UsesSkeletonCollision() { return GetCollisionSkeleton() != nullptr; }

// With an image index of 0.5 and a carry of 10, the first call gives 10.5 and the next 0.5. A
// skeleton mask stays at frame 0 and leaves the carry untouched.
float CInstance::TakeSkeletonFrame() {
  if (i_maskindex >= 0 && IsSkeletonBoundsSprite(Sprite_Get(i_maskindex))) return 0.0f;
  // The wrap carry is taken once, so the skeleton sees one continuous step.
  const float frame = GetImageIndex() + i_pendingFrameAdvance;
  i_pendingFrameAdvance = 0.0f;
  return frame;
}

// Recomputes whether or not the box is dirty; callers do that check. The old box is copied first
// because the collision tree needs it after i_bbox has been overwritten.
void CInstance::Compute_BoundingBox(bool updateTree) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_COMPUTE_BOUNDING_BOX);
  const float old[4] = {i_bbox[0], i_bbox[1], i_bbox[2], i_bbox[3]};
  const bool whole = Collision_WholePixel();
  const CSprite* sprite = GetCollisionSprite();
  float left, top, right, bottom;
  // Without a sprite the box shrinks to the instance's position.
  if (sprite == nullptr) {
    i_bbox[0] = i_bbox[2] = i_x;
    i_bbox[1] = i_bbox[3] = i_y;
    i_flags &= ~(INSTANCE_PRECISE_BBOX | INSTANCE_BBOX_DIRTY);
    return;
  }
  // A skeleton's bounding polygons give the box when it shows any.
  bool skeletal = false, precise = false;
  float box[4];
  if (i_maskindex >= 0 && IsSkeletonBoundsSprite(sprite)) {
    // The mask's polygons at frame 0; no instance receives its events.
    if (SkeletonInstance* mask = GetMaskSkeleton()) {
      SkeletonEventTargetScope target(nullptr);
      SkeletonInstance_Update(mask, nullptr, sprite, TakeSkeletonFrame(), i_imagescalex, i_imagescaley,
                              i_imageangle);
      if (!SkeletonInstance_ComputeBoundingBox(mask, box, 0.0f, i_x, i_y, i_imagescalex, i_imagescaley,
                                               i_imageangle)) {
        i_bbox[0] = i_bbox[2] = i_x;
        i_bbox[1] = i_bbox[3] = i_y;
        i_flags &= ~(INSTANCE_PRECISE_BBOX | INSTANCE_BBOX_DIRTY);
        return;
      }
      skeletal = precise = true;
    }
  } else if (sprite->m_type == kSpriteSkeleton && sprite == Sprite_Get(i_spriteindex)) {
    // The shown skeleton's; without a polygon, the sprite's box.
    if (SkeletonInstance* skeleton = GetSkeletonAnimation()) {
      SkeletonEventTargetScope target(this);
      const float frame = TakeSkeletonFrame();
      skeletal = SkeletonInstance_ComputeBoundingBox(skeleton, box, frame, i_x, i_y, i_imagescalex, i_imagescaley,
                                                     i_imageangle);
    }
  }
  if (skeletal) {
    left = box[0], top = box[1], right = box[2], bottom = box[3];
  } else {
    const float l = sprite->m_bbox[0], t = sprite->m_bbox[1], r = sprite->m_bbox[2], b = sprite->m_bbox[3];
    const float ox = static_cast<float>(sprite->m_xorigin), oy = static_cast<float>(sprite->m_yorigin);
    const float xs = i_imagescalex, ys = i_imagescaley;
    // The sprite's right and bottom are the last pixels inside, hence the + 1. With l 0, r 15,
    // origin 8, scale 1 and x 100, left is 92 and right 108, or 107 in whole-pixel mode.
    if (i_imageangle == 0.0f) {
      left = (l - ox) * xs + i_x;
      right = xs * (r - l + 1.0f) + left;
      top = (t - oy) * ys + i_y;
      bottom = ys * (b - t + 1.0f) + top;
      if (whole) {
        left = std::nearbyint(left), right = std::nearbyint(right);
        top = std::nearbyint(top), bottom = std::nearbyint(bottom);
      }
      // A negative scale turns the edges round. The swap comes before the subtraction so that the
      // pixel is taken off the larger edge: scale -1 in the example above gives 108 and 92, then
      // 92 and 107.
      if (right < left) std::swap(left, right);
      if (bottom < top) std::swap(top, bottom);
      if (whole) right -= 1.0f, bottom -= 1.0f;
    } else {
      // Edges relative to the origin, scaled but not yet rotated or moved.
      const float L = (std::fmin(l, r) - ox) * xs, R = (std::fmax(l, r) - ox + 1.0f) * xs;
      const float T = (std::fmin(t, b) - oy) * ys, B = (std::fmax(t, b) - oy + 1.0f) * ys;
      const float a = i_imageangle * kPiF / 180.0f;
      const float c = std::cos(a), s = std::sin(a);
      // A corner (X, Y) turns to (c * X + s * Y, c * Y - s * X). Each term is smallest or largest
      // on its own, so adding the extremes covers all four corners. At 90 degrees, edges of -8 to
      // 8 across and -4 to 4 down become -4 to 4 across and -8 to 8 down.
      left = std::fmin(c * R, c * L) + i_x + std::fmin(s * B, s * T);
      right = std::fmax(c * R, c * L) + i_x + std::fmax(s * B, s * T);
      top = std::fmin(c * B, c * T) + i_y - std::fmax(s * R, s * L);
      bottom = std::fmax(c * B, c * T) + i_y - std::fmin(s * R, s * L);
      if (whole) {
        left = std::nearbyint(left), top = std::nearbyint(top);
        right = std::nearbyint(right) - 1.0f, bottom = std::nearbyint(bottom) - 1.0f;
      }
    }
    precise = sprite->m_collisionKind == 1;
  }
  i_bbox[0] = left, i_bbox[1] = top, i_bbox[2] = right, i_bbox[3] = bottom;
  if (precise) i_flags |= INSTANCE_PRECISE_BBOX;
  else i_flags &= ~INSTANCE_PRECISE_BBOX;
  // Cleared before the check for finite values, so after an invalid bound GetBBox returns the
  // stored numbers instead of computing and reporting again.
  i_flags &= ~INSTANCE_BBOX_DIRTY;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
    if (i_objectType != nullptr) {
      QVError(
          "Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f left %f "
          "right %f\n",
          i_id, i_objindex, Object_GetName(i_objindex), static_cast<double>(top), static_cast<double>(bottom),
          static_cast<double>(left), static_cast<double>(right));
    } else {
      QVError(
          "Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f "
          "right %f\n",
          i_id, i_objindex, static_cast<double>(top), static_cast<double>(bottom), static_cast<double>(left),
          static_cast<double>(right));
    }
    return;
  }
  // Invalid bounds have returned above, so NaN and infinity do not reach the tree from here.
  if (updateTree) CollisionTree_UpdateInstance(this, old);
}

// Brings the box up to date for both causes of change: a dirty flag, and an animation that moved
// the skeleton's polygons.
void CInstance::EnsureBoundingBox() {
  // Has to run first, since replacing the mask skeleton sets the dirty flag tested next.
  GetMaskSkeleton();
  if ((i_flags & INSTANCE_BBOX_DIRTY) != 0) {
    Compute_BoundingBox(true);
    return;
  }
  // A skeleton shape moves with its animation while the instance stands
  // still: the box follows only when the pose really changed.
  SkeletonInstance* skeleton = GetCollisionSkeleton();
  if (skeleton == nullptr) return;
  // Tells which of the two skeletons is in use, and with it the sprite to update from and whether
  // this instance receives the events.
  const bool mask = skeleton == i_maskSkeleton;
  SkeletonEventTargetScope target(mask ? nullptr : this);
  const CSprite* sprite = Sprite_Get(mask ? i_maskindex : i_spriteindex);
  if (SkeletonInstance_Update(skeleton, nullptr, sprite, TakeSkeletonFrame(), i_imagescalex, i_imagescaley,
                              i_imageangle))
    Compute_BoundingBox(true);
}

// Looks at the dirty flag alone; a pose that changed while the instance stood still is picked up
// by EnsureBoundingBox, not here.
const float* CInstance::GetBBox() {
  if ((i_flags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  return i_bbox;
}

// Computes the box even when it is not dirty, and does so before the instance is marked for
// collision events.
void CInstance::RefreshCollision() {
  Compute_BoundingBox(true);
  MarkForCollisionEvents(this);
}
