#pragma once
// The names a skeleton sprite's data defines, for scripts: appended to a
// ds_list, or one map per slot. They read the shared data, never an
// instance. Main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SkeletonSpriteData;
struct SkeletonInstance;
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

// ---- Slots of one skeleton instance ----------------------------------------
// A colour value holds red in the low byte, then green, then blue. A slot is
// the first of the skeleton's whose name matches exactly; a missing one
// changes nothing.

// Red, green and blue from the value; alpha kept.
void SkeletonInstance_SetSlotColour(SkeletonInstance* instance, const char* slot, uint32_t colour);
void SkeletonInstance_SetSlotAlpha(SkeletonInstance* instance, const char* slot, float alpha);
// Clamped components as 0xFF000000 | blue << 16 | green << 8 | red; 0xFFFFFFFF for a missing slot.
uint32_t SkeletonInstance_GetSlotColour(const SkeletonInstance* instance, const char* slot);
// Unclamped; 1 for a missing slot.
float SkeletonInstance_GetSlotAlpha(const SkeletonInstance* instance, const char* slot);
// One new ds_map a slot ("name", "bone", "attachment" shown now or "(none)"),
// its index appended as a number; the maps are the script's.
void SkeletonInstance_GetSlotDataList(const SkeletonInstance* instance, CDsList* list);
