// The instance's sprite, frame, scales and angle.
#include <cmath>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// What the skeletons of instances ask of their owners.
[[maybe_unused]] const bool kSkeletonOwnerHooked = [] {
  // The owner is passed as its own other, and RunInstanceEvent applies the dispatch filter, so a
  // skeleton's event can be dropped like any other.
  SkeletonOwner.runOtherEvent = [](CInstance* owner, int32_t number) {
    RunInstanceEvent(owner, owner, EVENT_OTHER, number);
  };
  SkeletonOwner.isObjectInstance = [](const CInstance* owner) { return owner->m_kind == OBJECT_KIND_INSTANCE; };
  SkeletonOwner.isGone = [](const CInstance* owner) { return (owner->i_flags & INSTANCE_DESTROYED) != 0; };
  SkeletonOwner.sprite = [](const CInstance* owner) -> const CSprite* { return Sprite_Get(owner->i_spriteindex); };
  SkeletonOwner.imageSpeed = [](const CInstance* owner) { return owner->i_imagespeed; };
  SkeletonOwner.skeleton = [](CInstance* owner) { return owner->GetSkeletonAnimation(); };
  SkeletonOwner.eventData = &EventDataMap;
  return true;
}();

bool IsSkeletonSprite(const CSprite* sprite) { return sprite != nullptr && sprite->m_type == kSpriteSkeleton; }

}  // namespace

// Setting the sprite already shown changes nothing, so the running skeleton and frame survive. A
// real change drops the old skeleton; GetSkeletonAnimation makes the new one when it is asked for.
void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == i_spriteindex) return;
  SkeletonInstance_Delete(i_skeletonCache);
  i_skeletonCache = nullptr;
  i_spriteindex = sprite;
  i_frameCountSeen = -1.0f;
  const CSprite* record = Sprite_Get(sprite);
  // A missing sprite counts as 0 frames, which sends an index of 0 or more back to 0. With 4
  // frames, 3.7 truncates to 3 and stays, while 4.0 resets; NaN fails the comparison and resets
  // too.
  const int32_t frames = record != nullptr ? record->m_frameCount : 0;
  // Compared in double: an index past the 64-bit range is past the frames too.
  if (!(std::trunc(static_cast<double>(i_imageindex)) < frames)) i_imageindex = 0.0f;
  i_pendingFrameAdvance = 0.0f;
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

// Sprites carry no frame sequence yet, so the index is all there is to keep.
void CInstance::SetImageIndex(float index) { i_imageindex = index; }

// Not a pure read: for a skeleton sprite it may create the skeleton and rescale the stored index.
float CInstance::GetImageIndex() {
  if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (!IsSkeletonSprite(sprite)) return i_imageindex;
  // A new game speed changes the frame count: the position keeps its share.
  if (SkeletonInstance* skeleton = GetSkeletonAnimation()) {
    const float frames = SkeletonInstance_GetFrameCount(skeleton, sprite);
    if (i_frameCountSeen > 0.0f && frames > 0.0f && frames != i_frameCountSeen) {
      // Going from 30 frames to 60 gives a ratio of 2, so index 10 becomes 20. The skeleton's own
      // frame is scaled alike, to keep the two in step.
      const float ratio = frames / i_frameCountSeen;
      i_imageindex *= ratio;
      skeleton->frame *= ratio;
    }
    // The first read only records the count: i_frameCountSeen is still -1 then, which rules out
    // rescaling against another sprite's count.
    i_frameCountSeen = frames;
  }
  return i_imageindex;
}

float CInstance::GetImageNumber() {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (sprite == nullptr) return 0.0f;
  if (IsSkeletonSprite(sprite)) return SkeletonInstance_GetFrameCount(GetSkeletonAnimation(), sprite);
  return static_cast<float>(sprite->m_frameCount);
}

SkeletonInstance* CInstance::GetSkeletonAnimation() {
  // The cache is returned without checking which sprite it belongs to, so code that changes
  // i_spriteindex must also drop or replace the cache.
  if (i_skeletonCache != nullptr) return i_skeletonCache;
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (IsSkeletonSprite(sprite) && sprite->m_skeleton != nullptr) i_skeletonCache = SkeletonInstance_New(sprite->m_skeleton);
  return i_skeletonCache;
}

void CInstance::ForgetSkeletonsOf(int32_t sprite) {
  // Unset sprite and mask indices are -1, so a negative argument would otherwise match instances
  // that have none.
  if (sprite < 0) return;
  bool dropped = false;
  if (i_spriteindex == sprite && i_skeletonCache != nullptr) {
    SkeletonInstance_Delete(i_skeletonCache);
    i_skeletonCache = nullptr;
    i_frameCountSeen = -1.0f;
    i_pendingFrameAdvance = 0.0f;
    dropped = true;
  }
  if (i_maskindex == sprite && i_maskSkeleton != nullptr) {
    SkeletonInstance_Delete(i_maskSkeleton);
    i_maskSkeleton = nullptr;
    dropped = true;
  }
  // Collision shapes may come from either skeleton, so the box is recomputed only if one was
  // really dropped.
  if (dropped) {
    i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
  }
}

void CInstance::UpdatePlainDrawFlag() {
  if (i_imagescalex == 1.0f && i_imagescaley == 1.0f && i_imageangle == 0.0f && i_imageblend == 0xFFFFFF &&
      i_imagealpha == 1.0f) {
    i_flags |= INSTANCE_PLAIN_DRAW;
  } else {
    i_flags &= ~INSTANCE_PLAIN_DRAW;
  }
}

namespace {

void StoreShapeField(CInstance* self, float* field, float value) {
  *field = value;
  // This reads the scales and angle back from the instance, so the new value must be stored first.
  self->UpdatePlainDrawFlag();
  self->i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(self);
}

}  // namespace

void CInstance::SetImageXScale(float scale) {
  if (scale != i_imagescalex) StoreShapeField(this, &i_imagescalex, scale);
}

void CInstance::SetImageYScale(float scale) {
  if (scale != i_imagescaley) StoreShapeField(this, &i_imagescaley, scale);
}

void CInstance::SetImageAngle(double angle) {
  const float value = static_cast<float>(angle);
  // Compared after narrowing to float, so a double that rounds to the stored angle counts as no
  // change. NaN equals nothing, so it passes this test and reaches the report below.
  if (value == i_imageangle) return;
  if (std::isnan(angle)) QVError("Attempting to set image angle to NaN");
  StoreShapeField(this, &i_imageangle, value);
}
