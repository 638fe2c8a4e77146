// The instance's sprite, frame, scales and angle.
#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"

void CInstance::SetSpriteIndex(int32_t sprite) {
  if (sprite == i_spriteindex) return;
  i_spriteindex = sprite;
  i_frameCountSeen = -1.0f;
  const CSprite* record = Sprite_Get(sprite);
  const int32_t frames = record != nullptr ? record->m_frameCount : 0;
  if (static_cast<int64_t>(i_imageindex) >= frames) i_imageindex = 0.0f;
  i_pendingFrameAdvance = 0.0f;
  i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(this);
}

// Sprites carry no frame sequence yet, so the index is all there is to keep.
void CInstance::SetImageIndex(float index) { i_imageindex = index; }

float CInstance::GetImageIndex() {
  if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
  return i_imageindex;
}

float CInstance::GetImageNumber() {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (sprite == nullptr) return 0.0f;
  // A skeleton sprite's frames come from its animation, which needs a skeleton.
  if (sprite->m_type == 2) return 0.0f;
  return static_cast<float>(sprite->m_frameCount);
}

// Sprites carry no skeleton data yet, so no instance has an animation.
void* CInstance::GetSkeletonAnimation() { return i_skeletonCache; }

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
  if (value == i_imageangle) return;
  if (std::isnan(angle)) QVError("Attempting to set image angle to NaN");
  StoreShapeField(this, &i_imageangle, value);
}
