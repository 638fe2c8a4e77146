#pragma once
// A posed skeleton: its bones' world transforms and what its slots show.
#include "skel/SkeletonData.h"

struct spSkeleton;

struct spBone {
  spBoneData* data;
  spSkeleton* skeleton;
  spBone* parent;
  float x, y, rotation, scaleX, scaleY, shearX, shearY;
  float appliedRotation;
  bool active;  // posed: not skin-only, or listed by the skeleton's skin (or under such a bone)
  // World transform: (wx, wy) = (a * lx + b * ly + worldX, c * lx + d * ly + worldY).
  float a, b, c, d, worldX, worldY;
};
// Process-wide: world y grows downward (the skeleton's y axis is flipped).
void spBone_setYDown(bool yDown);
bool spBone_yDown();
void spBone_resetToSetup(spBone* bone);

struct spSlot {
  spSlotData* data;
  spBone* bone;
  spColor color;
  spColor* darkColor;  // null when the slot's data has none; alpha is always 1
  spAttachment* attachment;
  float attachmentTime;  // the skeleton's time when the attachment was set
  int deformCount;
};
// A different attachment restarts the attachment time and drops the deform.
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);
void spSlot_resetToSetup(spSlot* slot);

struct spSkeleton {
  spSkeletonData* data;  // not owned
  spBone** bones;
  int boneCount;
  spBone* root;
  spSlot** slots;
  int slotCount;
  spSlot** drawOrder;
  spSkin* skin;  // the data's; null for the default skin alone
  spColor color;
  float time;
  float scaleX, scaleY, x, y;
  spBone** updateCache;  // bones parents first
  int updateCacheCount;
};
// Posed as set up, slots showing their setup attachments.
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateCache(spSkeleton* skeleton);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
void spSkeleton_resetBones(spSkeleton* skeleton);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
// The attachment of that name for the slot: from the skin, else the default skin.
spAttachment* spSkeleton_lookupAttachment(const spSkeleton* skeleton, int slotIndex, const char* name);
// Slots showing a setup attachment take the new skin's of that name, when it has one.
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
