#pragma once
// The names a skeleton sprite's data defines, for scripts: appended to a
// ds_list, or one map per slot. They read the shared data, never an
// instance. Main thread.
#include <string>
#include <vector>

struct SkeletonSpriteData;
class CDsList;

// Each appends a copy of every name in the data's order after what the
// list holds; nothing without a list or skeleton data.
void SkeletonSprite_ListAnimations(const SkeletonSpriteData* data, CDsList* list);
void SkeletonSprite_ListSkins(const SkeletonSpriteData* data, CDsList* list);
void SkeletonSprite_ListBones(const SkeletonSpriteData* data, CDsList* list);
void SkeletonSprite_ListSlots(const SkeletonSpriteData* data, CDsList* list);
// One new ds_map a slot ("name", "bone", "attachment" or "(none)"), its index
// appended as a number; the maps are the script's.
void SkeletonSprite_ListSlotData(const SkeletonSpriteData* data, CDsList* list);
// Every attachment name any skin gives the named slot, each once, in byte
// order; empty for a slot the data lacks.
std::vector<std::string> SkeletonSprite_GetSlotAttachmentNames(const SkeletonSpriteData* data, const char* slotName);
