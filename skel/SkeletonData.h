#pragma once
// The setup data every skeleton of a kind shares: bones, slots, skins and
// events, as the JSON reader builds them.
#include "skel/Attachment.h"

enum class spBoneInherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class spSlotBlend : uint8_t { Normal, Additive, Multiply, Screen };

struct spBoneData {
  int index;
  char* name;
  spBoneData* parent;
  float length, x, y, rotation, scaleX, scaleY, shearX, shearY;
  spBoneInherit inherit;
  bool skinRequired;
  spColor color;
};

struct spSlotData {
  int index;
  char* name;
  spBoneData* boneData;
  char* attachmentName;  // the setup attachment, or null
  spColor color;
  spColor* darkColor;  // null when the slot has none
  spSlotBlend blendMode;
};

struct spEventData {
  char* name;
  int intValue;
  float floatValue;
  char* stringValue;
  char* audioPath;
  float volume, balance;
};

// Constraints pose bones from other bones (or a path) after the local pose;
// each kind begins with this header. `order` ranks them, lowest first.
enum class spConstraintType : uint8_t { Ik, Transform, Path };
struct spConstraintData {
  char* name;
  spConstraintType type;
  int order;
  bool skinRequired;  // applied only while the skeleton's skin lists it
  spBoneData** bones;  // the bones it poses
  int boneCount;
};

// One bone points at the target; two bones (a parent and its child) bend
// so the child's tip reaches it, on the side `bendDirection` (1 or -1) says.
struct spIkConstraintData {
  spConstraintData super;
  spBoneData* target;
  float mix;
  int bendDirection;
};

// Moves each bone's world rotation, position, scale and shear toward the
// target's (plus the offsets), each by its mix.
struct spTransformConstraintData {
  spConstraintData super;
  spBoneData* target;
  float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
  float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
};

enum class spPositionMode : uint8_t { Fixed, Percent };
enum class spSpacingMode : uint8_t { Length, Fixed, Percent };
enum class spRotateMode : uint8_t { Tangent, Chain, ChainScale };

// Lays the bones along the path attachment the target slot shows.
struct spPathConstraintData {
  spConstraintData super;
  struct spSlotData* target;
  spPositionMode positionMode;
  spSpacingMode spacingMode;
  spRotateMode rotateMode;
  float offsetRotation, position, spacing, mixRotate, mixX, mixY;
};
void spConstraintData_dispose(spConstraintData* data);

struct spSkinSlotEntry {
  int slotIndex;
  char* name;
  spAttachment* attachment;
};

struct spSkin {
  char* name;
  spSkinSlotEntry* entries;
  int entryCount, entryCapacity;
  spBoneData** bones;  // the skin-only bones it poses (the data's)
  int boneCount;
  spConstraintData** constraints;  // the skin-only constraints it applies (the data's)
  int constraintCount;
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
// Takes over the caller's reference; an entry of the same slot and name
// gives up its attachment.
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);
// Every entry of `other` joins `skin` (sharing the attachments), and so do
// the bones and constraints it lists that `skin` does not.
void spSkin_addSkin(spSkin* skin, const spSkin* other);
// Lists a bone the skin poses; once only.
void spSkin_addBone(spSkin* skin, spBoneData* bone);
void spSkin_addConstraint(spSkin* skin, spConstraintData* constraint);
bool spSkin_hasConstraint(const spSkin* skin, const spConstraintData* constraint);

struct spSkeletonData {
  char* version;
  char* hash;
  float x, y, width, height;
  spBoneData** bones;
  int boneCount;
  spSlotData** slots;
  int slotCount;
  spSkin** skins;
  int skinCount;
  spSkin* defaultSkin;
  spEventData** events;
  int eventCount;
  struct spAnimation** animations;
  int animationCount;
  spConstraintData** constraints;  // every kind, in the order read
  int constraintCount;
};
void spSkeletonData_dispose(spSkeletonData* data);
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name);
struct spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);
spConstraintData* spSkeletonData_findConstraint(const spSkeletonData* data, const char* name);
