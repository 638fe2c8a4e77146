/*
 * Copies names out of skeleton data into lists, and reads or writes the colour of a single slot of
 * an instance. Plain names go through ListNames, while the two slot lists go through AddSlotMap,
 * which makes a map per slot. Entries are appended and the list is not cleared here, so a caller
 * that wants a fresh list must empty it first. Missing data leaves the list as it was. Slot
 * colours are held as floats from 0 to 1 and packed with red in the lowest byte.
 */
#include "Files/Animation/SkeletonAnimation_Lists.h"

#include <cstring>
#include <set>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "skel/Animation.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"

namespace {
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void ClampColour(spColor* c) {
  c->r = Clamp01(c->r);
  c->g = Clamp01(c->g);
  c->b = Clamp01(c->b);
  c->a = Clamp01(c->a);
}

// Appends the index of a new map describing one slot.
void AddSlotMap(CDsList* list, const spSlotData* slot, const char* shown) {
  const char* bone = slot->boneData != nullptr && slot->boneData->name != nullptr ? slot->boneData->name : "";
  // Each entry is a key, a number and a string; these three hold strings, so their number is a
  // plain 0.0.
  const int32_t map = CreateDsMap(3, "name", 0.0, slot->name != nullptr ? slot->name : "", "bone", 0.0, bone,
                                  "attachment", 0.0, shown != nullptr ? shown : "(none)");
  RValue index;
  // The list gets the map's index as a number, through which the map is then reached.
  SetRValueReal(&index, map);
  list->Add(&index);
}

const spSkeletonData* DataOf(const SkeletonSpriteData* data) {
  return data != nullptr ? data->skeletonData : nullptr;
}

// A null name still adds an empty string, unlike a null item, which ListNames skips. That way each
// listed item has its entry.
void AddName(CDsList* list, const char* name) {
  RValue v;
  SetRValueUndefined(&v);
  SetRValueString(&v, name != nullptr ? name : "");
  list->Add(&v);
  FreeRValue(&v);
}

// Appends name(items[i]) for each of the count entries.
template <typename T, typename NameOf>
void ListNames(const SkeletonSpriteData* data, CDsList* list, T* const* items, int count, NameOf nameOf) {
  if (list == nullptr || DataOf(data) == nullptr || items == nullptr) return;
  for (int i = 0; i < count; ++i)
    if (items[i] != nullptr) AddName(list, nameOf(items[i]));
}
}  // namespace

void SkeletonSprite_ListAnimations(const SkeletonSpriteData* data, CDsList* list) {
  // Checked here although ListNames checks too, because d is dereferenced for the call's
  // arguments. The three functions below do the same.
  const spSkeletonData* d = DataOf(data);
  if (d == nullptr) return;
  ListNames(data, list, d->animations, d->animationCount, [](const spAnimation* a) { return a->name; });
}

void SkeletonSprite_ListSkins(const SkeletonSpriteData* data, CDsList* list) {
  const spSkeletonData* d = DataOf(data);
  if (d == nullptr) return;
  ListNames(data, list, d->skins, d->skinCount, [](const spSkin* s) { return s->name; });
}

void SkeletonSprite_ListBones(const SkeletonSpriteData* data, CDsList* list) {
  const spSkeletonData* d = DataOf(data);
  if (d == nullptr) return;
  ListNames(data, list, d->bones, d->boneCount, [](const spBoneData* b) { return b->name; });
}

void SkeletonSprite_ListSlots(const SkeletonSpriteData* data, CDsList* list) {
  const spSkeletonData* d = DataOf(data);
  if (d == nullptr) return;
  ListNames(data, list, d->slots, d->slotCount, [](const spSlotData* s) { return s->name; });
}

// Shows the attachment named in the slot's setup data, not what an instance currently wears;
// SkeletonInstance_GetSlotDataList gives that.
void SkeletonSprite_ListSlotData(const SkeletonSpriteData* data, CDsList* list) {
  const spSkeletonData* d = DataOf(data);
  if (list == nullptr || d == nullptr || d->slots == nullptr) return;
  for (int i = 0; i < d->slotCount; ++i)
    if (d->slots[i] != nullptr) AddSlotMap(list, d->slots[i], d->slots[i]->attachmentName);
}

// Finds the first slot whose name matches exactly, case included, then gathers the entries of all
// skins for that slot's index. An unknown slot gives an empty result.
std::vector<std::string> SkeletonSprite_GetSlotAttachmentNames(const SkeletonSpriteData* data, const char* slotName) {
  const spSkeletonData* d = DataOf(data);
  if (d == nullptr || slotName == nullptr || d->slots == nullptr) return {};
  const spSlotData* slot = nullptr;
  for (int i = 0; i < d->slotCount && slot == nullptr; ++i)
    if (d->slots[i] != nullptr && d->slots[i]->name != nullptr && std::strcmp(d->slots[i]->name, slotName) == 0)
      slot = d->slots[i];
  if (slot == nullptr) return {};
  // The set drops repeats and sorts: if two skins both offer "head" for the slot, it is returned
  // once.
  std::set<std::string> names;
  for (int s = 0; s < d->skinCount; ++s) {
    const spSkin* skin = d->skins != nullptr ? d->skins[s] : nullptr;
    if (skin == nullptr) continue;
    for (int e = 0; e < skin->entryCount; ++e)
      if (skin->entries[e].slotIndex == slot->index && skin->entries[e].name != nullptr)
        names.insert(skin->entries[e].name);
  }
  return {names.begin(), names.end()};
}

// Red is the low byte: 0x0080FF gives r = 255 / 255 = 1, g = 128 / 255, about 0.5, and b = 0. The
// top byte is ignored, so alpha has to be set through SkeletonInstance_SetSlotAlpha.
void SkeletonInstance_SetSlotColour(SkeletonInstance* instance, const char* slot, uint32_t colour) {
  spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  if (s == nullptr) return;
  s->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
  s->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  s->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  // The three channels are in range already, being bytes divided by 255; the clamp can only change
  // an alpha that was out of range.
  ClampColour(&s->color);
}

void SkeletonInstance_SetSlotAlpha(SkeletonInstance* instance, const char* slot, float alpha) {
  spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  if (s == nullptr) return;
  s->color.a = alpha;
  // Limits the alpha just stored, so 1.5 becomes 1 and -0.2 becomes 0.
  ClampColour(&s->color);
}

// The top byte is always 0xFF and does not carry the slot's alpha. An unknown slot reads as opaque
// white.
uint32_t SkeletonInstance_GetSlotColour(const SkeletonInstance* instance, const char* slot) {
  const spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  if (s == nullptr) return 0xFFFFFFFFu;
  // Clamped first so a channel cannot spill into its neighbour's byte. The cast cuts the fraction
  // off: 0.5 * 255 = 127.5 becomes 127.
  const auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f); };
  return 0xFF000000u | byte(s->color.b) << 16 | byte(s->color.g) << 8 | byte(s->color.r);
}

float SkeletonInstance_GetSlotAlpha(const SkeletonInstance* instance, const char* slot) {
  const spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  // An unknown slot reads as fully opaque, in line with the white that
  // SkeletonInstance_GetSlotColour returns.
  return s != nullptr ? s->color.a : 1.0f;
}

void SkeletonInstance_GetSlotDataList(const SkeletonInstance* instance, CDsList* list) {
  const spSkeleton* skeleton = instance != nullptr ? instance->skeleton : nullptr;
  if (list == nullptr || skeleton == nullptr || skeleton->slots == nullptr) return;
  for (int i = 0; i < skeleton->slotCount; ++i) {
    const spSlot* s = skeleton->slots[i];
    if (s == nullptr || s->data == nullptr) continue;
    // Uses the attachment the slot holds now; an empty slot passes null and is shown as "(none)".
    AddSlotMap(list, s->data, s->attachment != nullptr ? s->attachment->name : nullptr);
  }
}
