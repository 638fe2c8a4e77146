#include "skel/Skeleton.h"

#include <atomic>
#include <cmath>

#include "Platform/MathConstants.h"
#include "skel/SkelMemory.h"

namespace {
std::atomic<bool> g_yDown{false};
}  // namespace

void spBone_setYDown(bool yDown) { g_yDown.store(yDown, std::memory_order_relaxed); }
bool spBone_yDown() { return g_yDown.load(std::memory_order_relaxed); }

void spBone_resetToSetup(spBone* bone) {
  const spBoneData* d = bone->data;
  bone->x = d->x;
  bone->y = d->y;
  bone->rotation = d->rotation;
  bone->scaleX = d->scaleX;
  bone->scaleY = d->scaleY;
  bone->shearX = d->shearX;
  bone->shearY = d->shearY;
}

namespace {

// The bone's local transform on its parent's world transform (or the
// skeleton's place for the root), taking of the parent what its inherit mode says.
void UpdateWorldTransform(spBone* bone) {
  bone->appliedRotation = bone->rotation;
  float rotationX = (bone->rotation + bone->shearX) * kDegToRadF;
  // The y axis is a quarter turn past x: cos(r + 90) = -sin r and sin(r + 90)
  // = cos r, so an unturned bone is exactly the identity.
  float rotationY = (bone->rotation + bone->shearY) * kDegToRadF;
  float la = cosf(rotationX) * bone->scaleX, lb = -sinf(rotationY) * bone->scaleY;
  float lc = sinf(rotationX) * bone->scaleX, ld = cosf(rotationY) * bone->scaleY;
  const spSkeleton* skeleton = bone->skeleton;
  const spBone* parent = bone->parent;
  if (!parent) {
    float sx = skeleton->scaleX, sy = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
    bone->a = la * sx;
    bone->b = lb * sx;
    bone->c = lc * sy;
    bone->d = ld * sy;
    bone->worldX = bone->x * sx + skeleton->x;
    bone->worldY = bone->y * sy + skeleton->y;
    return;
  }
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  bone->worldX = pa * bone->x + pb * bone->y + parent->worldX;
  bone->worldY = pc * bone->x + pd * bone->y + parent->worldY;
  float sx = skeleton->scaleX, sy = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
  switch (bone->data->inherit) {
    case spBoneInherit::Normal:
      bone->a = pa * la + pb * lc;
      bone->b = pa * lb + pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      return;
    case spBoneInherit::OnlyTranslation:
      bone->a = la, bone->b = lb, bone->c = lc, bone->d = ld;
      break;
    case spBoneInherit::NoRotationOrReflection: {
      // The parent's scale and shear without its turn (or mirror).
      float s = pa * pa + pc * pc, parentRotation;
      if (s > 0.0001f) {
        s = std::fabs(pa * pd - pb * pc) / s;
        pa /= sx;
        pc /= sy;
        pb = pc * s;
        pd = pa * s;
        parentRotation = atan2f(pc, pa) * kRadToDegF;
      } else {
        pa = 0;
        pc = 0;
        parentRotation = 90 - atan2f(pd, pb) * kRadToDegF;
      }
      float rx = (bone->rotation + bone->shearX - parentRotation) * kDegToRadF;
      float ry = (bone->rotation + bone->shearY - parentRotation) * kDegToRadF;
      la = cosf(rx) * bone->scaleX, lb = -sinf(ry) * bone->scaleY;
      lc = sinf(rx) * bone->scaleX, ld = cosf(ry) * bone->scaleY;
      bone->a = pa * la - pb * lc;
      bone->b = pa * lb - pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      break;
    }
    case spBoneInherit::NoScale:
    case spBoneInherit::NoScaleOrReflection: {
      // The parent's turn applied to the bone's own rotation, at unit length.
      float radians = bone->rotation * kDegToRadF;
      float cosine = cosf(radians), sine = sinf(radians);
      float za = (pa * cosine + pb * sine) / sx, zc = (pc * cosine + pd * sine) / sy;
      float s = sqrtf(za * za + zc * zc);
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = sqrtf(za * za + zc * zc);
      if (bone->data->inherit == spBoneInherit::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))) s = -s;
      float r = atan2f(zc, za);
      float zb = -sinf(r) * s, zd = cosf(r) * s;
      float shearX = bone->shearX * kDegToRadF, shearY = bone->shearY * kDegToRadF;
      la = cosf(shearX) * bone->scaleX, lb = -sinf(shearY) * bone->scaleY;
      lc = sinf(shearX) * bone->scaleX, ld = cosf(shearY) * bone->scaleY;
      bone->a = za * la + zb * lc;
      bone->b = za * lb + zb * ld;
      bone->c = zc * la + zd * lc;
      bone->d = zc * lb + zd * ld;
      break;
    }
  }
  bone->a *= sx;
  bone->b *= sx;
  bone->c *= sy;
  bone->d *= sy;
}

}  // namespace

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) {
  if (slot->attachment == attachment) return;
  slot->attachment = attachment;
  slot->attachmentTime = slot->bone->skeleton->time;
  slot->deformCount = 0;
}

void spSlot_resetToSetup(spSlot* slot) {
  slot->color = slot->data->color;
  if (slot->darkColor && slot->data->darkColor) *slot->darkColor = *slot->data->darkColor;
  const spSkeleton* skeleton = slot->bone->skeleton;
  spSlot_setAttachment(slot, slot->data->attachmentName ? spSkeleton_lookupAttachment(
                                                              skeleton, slot->data->index, slot->data->attachmentName)
                                                        : nullptr);
}

spSkeleton* spSkeleton_create(spSkeletonData* data) {
  auto* skeleton = SkelNew<spSkeleton>();
  skeleton->data = data;
  skeleton->scaleX = skeleton->scaleY = 1;
  skeleton->color = {1, 1, 1, 1};
  skeleton->boneCount = data->boneCount;
  skeleton->bones = SkelNew<spBone*>(size_t(data->boneCount));
  for (int i = 0; i < data->boneCount; i++) {
    spBoneData* boneData = data->bones[i];
    auto* bone = SkelNew<spBone>();
    bone->data = boneData;
    bone->skeleton = skeleton;
    // The reader puts parents first.
    bone->parent = boneData->parent ? skeleton->bones[boneData->parent->index] : nullptr;
    bone->a = bone->d = 1;
    spBone_resetToSetup(bone);
    skeleton->bones[i] = bone;
  }
  skeleton->root = skeleton->boneCount ? skeleton->bones[0] : nullptr;
  skeleton->slotCount = data->slotCount;
  skeleton->slots = SkelNew<spSlot*>(size_t(data->slotCount));
  skeleton->drawOrder = SkelNew<spSlot*>(size_t(data->slotCount));
  for (int i = 0; i < data->slotCount; i++) {
    auto* slot = SkelNew<spSlot>();
    slot->data = data->slots[i];
    slot->bone = skeleton->bones[slot->data->boneData->index];
    if (slot->data->darkColor) slot->darkColor = SkelNew<spColor>();
    skeleton->slots[i] = slot;
  }
  spSkeleton_setSlotsToSetupPose(skeleton);
  spSkeleton_updateCache(skeleton);
  return skeleton;
}

void spSkeleton_dispose(spSkeleton* skeleton) {
  if (!skeleton) return;
  for (int i = 0; i < skeleton->boneCount; i++) MemoryManager::Free(skeleton->bones[i]);
  for (int i = 0; i < skeleton->slotCount; i++) {
    MemoryManager::Free(skeleton->slots[i]->darkColor);
    MemoryManager::Free(skeleton->slots[i]);
  }
  MemoryManager::Free(skeleton->bones);
  MemoryManager::Free(skeleton->slots);
  MemoryManager::Free(skeleton->drawOrder);
  MemoryManager::Free(skeleton->updateCache);
  MemoryManager::Free(skeleton);
}

void spSkeleton_updateCache(spSkeleton* skeleton) {
  MemoryManager::Free(skeleton->updateCache);
  skeleton->updateCache = SkelNew<spBone*>(size_t(skeleton->boneCount));
  skeleton->updateCacheCount = 0;
  // A skin-only bone is posed while the skin lists it, and so is every
  // bone above it; a bone under one that is not posed is not posed either.
  for (int i = 0; i < skeleton->boneCount; i++) skeleton->bones[i]->active = !skeleton->bones[i]->data->skinRequired;
  if (const spSkin* skin = skeleton->skin) {
    for (int i = 0; i < skin->boneCount; i++)
      for (spBone* bone = skeleton->bones[skin->bones[i]->index]; bone; bone = bone->parent) bone->active = true;
  }
  for (int i = 0; i < skeleton->boneCount; i++) {
    spBone* bone = skeleton->bones[i];
    // Parents come first, so theirs is already settled.
    if (bone->parent && !bone->parent->active) bone->active = false;
    if (bone->active) skeleton->updateCache[skeleton->updateCacheCount++] = bone;
  }
}

void spSkeleton_updateWorldTransform(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->updateCacheCount; i++) UpdateWorldTransform(skeleton->updateCache[i]);
}

void spSkeleton_resetBones(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->boneCount; i++) spBone_resetToSetup(skeleton->bones[i]);
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->slotCount; i++) {
    skeleton->drawOrder[i] = skeleton->slots[i];
    spSlot_resetToSetup(skeleton->slots[i]);
  }
}

spAttachment* spSkeleton_lookupAttachment(const spSkeleton* skeleton, int slotIndex, const char* name) {
  if (!name) return nullptr;
  if (spAttachment* a = spSkin_getAttachment(skeleton->skin, slotIndex, name)) return a;
  return spSkin_getAttachment(skeleton->data->defaultSkin, slotIndex, name);
}

void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin) {
  if (skeleton->skin == skin) return;
  skeleton->skin = skin;
  if (skin) {
    for (int i = 0; i < skeleton->slotCount; i++) {
      spSlot* slot = skeleton->slots[i];
      if (!slot->data->attachmentName) continue;
      if (spAttachment* a = spSkin_getAttachment(skin, i, slot->data->attachmentName)) spSlot_setAttachment(slot, a);
    }
  }
  spSkeleton_updateCache(skeleton);
}
