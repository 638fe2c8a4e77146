#pragma once
// A posed skeleton: its bones' world transforms and what its slots show.
#include <cstddef>

#include "skel/SkeletonData.h"

struct spSkeleton;

struct spBone {
  spBoneData* data;
  spSkeleton* skeleton;
  spBone* parent;
  float x, y, rotation, scaleX, scaleY, shearX, shearY;
  // The local pose the world transform was last made from; a constraint
  // that moved the world transform leaves them stale until recomputed.
  float appliedRotation, ax, ay, ascaleX, ascaleY, ashearX, ashearY;
  bool appliedValid;
  bool sorted;  // placed in the update cache (while it is built)
  bool active;  // posed: not skin-only, or listed by the skeleton's skin (or under such a bone)
  // World transform: (wx, wy) = (a * lx + b * ly + worldX, c * lx + d * ly + worldY).
  float a, b, c, d, worldX, worldY;
};
// Process-wide: world y grows downward (the skeleton's y axis is flipped).
void spBone_setYDown(bool yDown);
bool spBone_yDown();
void spBone_resetToSetup(spBone* bone);
// The world transform from the given local values, which become the applied ones.
void spBone_updateWorldTransformWith(spBone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
// The applied local values that give the bone's current world transform.
void spBone_updateAppliedTransform(spBone* bone);

struct spSlot {
  spSlotData* data;
  spBone* bone;
  spColor color;
  spColor* darkColor;  // null when the slot's data has none; alpha is always 1
  spAttachment* attachment;
  float attachmentTime;  // the skeleton's time when the attachment was set
  // Keyed vertices of the vertex attachment shown: unweighted, its bone-space
  // x, y per vertex; weighted, offsets to each weight's x, y.
  float* deform;
  int deformCount, deformCapacity;
};
// A different attachment restarts the attachment time and drops the deform,
// unless both are vertex attachments that share their deform keys.
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);
void spSlot_resetToSetup(spSlot* slot);

// A constraint at run time; the fields of the other kinds stay 0.
struct spConstraint {
  spConstraintData* data;
  spBone** bones;
  int boneCount;
  spBone* target;  // ik and transform
  struct spSlot* targetSlot;  // path
  float mix;  // ik
  int bendDirection;  // ik
  float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;  // transform; path uses rotate, x and y
  float position, spacing;  // path
  bool active;  // applied: the skin lists it (when skin-only) and its bones are posed
  float* scratch;  // path: world points and lengths, grown as needed
  int scratchCapacity;
};
// Back to the data's mixes, bend, position and spacing.
void spConstraint_resetToSetup(spConstraint* constraint);
void spConstraint_apply(spConstraint* constraint);

// One step of the world update: a bone's local pose or a constraint.
struct spUpdateStep {
  spBone* bone;
  spConstraint* constraint;
};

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
  spConstraint** constraints;  // in the data's order
  int constraintCount;
  // Bones after their parents; a constraint after its targets, the bones it
  // poses before it and their children after it.
  spUpdateStep* updateCache;
  int updateCacheCount, updateCacheCapacity;
  // Placing bones again after the constraints that move them would have
  // cost more than spSkeleton_cacheBudget: each bone is placed once instead.
  bool updateCacheReduced;
};
// Posed as set up, slots showing their setup attachments.
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateCache(spSkeleton* skeleton);
// Steps and bones visited that building a skeleton's update cache may take:
// 16 for each bone, constraint and bone a constraint poses, and 65536 more.
size_t spSkeleton_cacheBudget(const spSkeletonData* data);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
// Bones and constraints back to the setup pose.
void spSkeleton_resetBones(spSkeleton* skeleton);
spConstraint* spSkeleton_findConstraint(const spSkeleton* skeleton, const char* name);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
// The attachment of that name for the slot: from the skin, else the default skin.
spAttachment* spSkeleton_lookupAttachment(const spSkeleton* skeleton, int slotIndex, const char* name);
// Slots showing a setup attachment take the new skin's of that name, when it has one.
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
