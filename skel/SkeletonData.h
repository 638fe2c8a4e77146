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
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
// Takes over the caller's reference; an entry of the same slot and name
// gives up its attachment.
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);
// Every entry of `other` joins `skin` (sharing the attachments), and so do
// the bones it lists that `skin` does not.
void spSkin_addSkin(spSkin* skin, const spSkin* other);
// Lists a bone the skin poses; once only.
void spSkin_addBone(spSkin* skin, spBoneData* bone);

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
};
void spSkeletonData_dispose(spSkeletonData* data);
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name);
struct spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);
