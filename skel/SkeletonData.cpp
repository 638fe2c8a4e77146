/*
 * Manages skins and the setup data that owns them: building skins, joining them, finding records
 * by name and freeing the lot. Attachments are shared by reference count, and a skin entry holds
 * one reference. Bones and constraints listed in a skin are borrowed from the spSkeletonData,
 * which frees the records themselves. spSkeletonData_dispose walks the arrays by their counts, so
 * a record must be counted as soon as it is stored if a half-built data is to be freed in full.
 */
#include "skel/SkeletonData.h"

#include "skel/Animation.h"
#include "skel/SkelMemory.h"

spSkin* spSkin_create(const char* name) {
  auto* skin = SkelNew<spSkin>();
  skin->name = SkelCopy(name);
  return skin;
}

// Gives back one reference per entry. The bone and constraint lists are freed as arrays of
// pointers; what they point at belongs to the data.
void spSkin_dispose(spSkin* skin) {
  if (!skin) return;
  for (int i = 0; i < skin->entryCount; i++) {
    MemoryManager::Free(skin->entries[i].name);
    spAttachment_release(skin->entries[i].attachment);
  }
  MemoryManager::Free(skin->entries);
  MemoryManager::Free(skin->bones);
  MemoryManager::Free(skin->constraints);
  MemoryManager::Free(skin->name);
  MemoryManager::Free(skin);
}

namespace {
// An entry is known by slot index and name together, so the same name may stand under several
// slots. `name` must not be null here.
spSkinSlotEntry* FindEntry(const spSkin* skin, int slotIndex, const char* name) {
  for (int i = 0; i < skin->entryCount; i++) {
    spSkinSlotEntry& e = skin->entries[i];
    if (e.slotIndex == slotIndex && strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}
}  // namespace

void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment) {
  if (spSkinSlotEntry* e = FindEntry(skin, slotIndex, name)) {
    // With the same attachment set again, the entry's reference and the caller's are two for one
    // holder, so the count drops from 2 to 1 rather than being released.
    if (e->attachment != attachment) spAttachment_release(e->attachment);
    else attachment->refCount--;  // the entry already held one
    e->attachment = attachment;
    return;
  }
  if (skin->entryCount == skin->entryCapacity) {
    // Capacity runs 8, 16, 32. The array may move, so a pointer from FindEntry does not outlast an
    // insertion.
    skin->entryCapacity = skin->entryCapacity ? skin->entryCapacity * 2 : 8;
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(skin->entries), sizeof(spSkinSlotEntry) * skin->entryCapacity,
                              __FILE__, __LINE__);
  }
  skin->entries[skin->entryCount++] = {slotIndex, SkelCopy(name), attachment};
}

// The result is borrowed: no reference is added for the caller.
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name) {
  if (!skin || !name) return nullptr;
  spSkinSlotEntry* e = FindEntry(skin, slotIndex, name);
  return e ? e->attachment : nullptr;
}

void spSkin_addSkin(spSkin* skin, const spSkin* other) {
  if (!other || other == skin) return;
  for (int i = 0; i < other->entryCount; i++) {
    const spSkinSlotEntry& e = other->entries[i];
    // spSkin_setAttachment takes over a reference, so one is made for it first. If `skin` already
    // holds this attachment there, the count ends where it began.
    e.attachment->refCount++;
    spSkin_setAttachment(skin, e.slotIndex, e.name, e.attachment);
  }
  for (int i = 0; i < other->boneCount; i++) spSkin_addBone(skin, other->bones[i]);
  for (int i = 0; i < other->constraintCount; i++) spSkin_addConstraint(skin, other->constraints[i]);
}

bool spSkin_hasConstraint(const spSkin* skin, const spConstraintData* constraint) {
  if (!skin) return false;
  for (int i = 0; i < skin->constraintCount; i++)
    if (skin->constraints[i] == constraint) return true;
  return false;
}

void spSkin_addConstraint(spSkin* skin, spConstraintData* constraint) {
  if (spSkin_hasConstraint(skin, constraint)) return;
  MemoryManager::ReallocPtr(reinterpret_cast<void*&>(skin->constraints),
                            sizeof(spConstraintData*) * size_t(skin->constraintCount + 1), __FILE__, __LINE__);
  skin->constraints[skin->constraintCount++] = constraint;
}

// Serves the three kinds alike: each has this header as its first member, so the header's address
// is that of the whole block. Targets belong to the data and are not freed.
void spConstraintData_dispose(spConstraintData* data) {
  if (!data) return;
  MemoryManager::Free(data->name);
  MemoryManager::Free(data->bones);
  MemoryManager::Free(data);
}

void spSkin_addBone(spSkin* skin, spBoneData* bone) {
  for (int i = 0; i < skin->boneCount; i++)
    if (skin->bones[i] == bone) return;
  MemoryManager::ReallocPtr(reinterpret_cast<void*&>(skin->bones), sizeof(spBoneData*) * size_t(skin->boneCount + 1),
                            __FILE__, __LINE__);
  skin->bones[skin->boneCount++] = bone;
}

void spSkeletonData_dispose(spSkeletonData* data) {
  if (!data) return;
  for (int i = 0; i < data->boneCount; i++) {
    MemoryManager::Free(data->bones[i]->name);
    MemoryManager::Free(data->bones[i]);
  }
  for (int i = 0; i < data->slotCount; i++) {
    spSlotData* slot = data->slots[i];
    MemoryManager::Free(slot->name);
    MemoryManager::Free(slot->attachmentName);
    MemoryManager::Free(slot->darkColor);
    MemoryManager::Free(slot);
  }
  // Bones and slots are already gone here; spSkin_dispose frees its list of bone pointers without
  // following them. `defaultSkin` gets no call of its own, being one of these skins when the
  // reader sets it.
  for (int i = 0; i < data->skinCount; i++) spSkin_dispose(data->skins[i]);
  for (int i = 0; i < data->eventCount; i++) {
    spEventData* event = data->events[i];
    MemoryManager::Free(event->name);
    MemoryManager::Free(event->stringValue);
    MemoryManager::Free(event->audioPath);
    MemoryManager::Free(event);
  }
  MemoryManager::Free(data->bones);
  MemoryManager::Free(data->slots);
  MemoryManager::Free(data->skins);
  MemoryManager::Free(data->events);
  for (int i = 0; i < data->animationCount; i++) spAnimation_dispose(data->animations[i]);
  MemoryManager::Free(data->animations);
  for (int i = 0; i < data->constraintCount; i++) spConstraintData_dispose(data->constraints[i]);
  MemoryManager::Free(data->constraints);
  MemoryManager::Free(data->version);
  MemoryManager::Free(data->hash);
  MemoryManager::Free(data);
}

namespace {
// A linear search where the first match wins and a null name finds nothing. It sees just the
// records counted so far, which the JSON reader uses to refuse a parent bone listed after its
// child.
template <typename T>
T* FindNamed(T* const* items, int count, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < count; i++)
    if (strcmp(items[i]->name, name) == 0) return items[i];
  return nullptr;
}
}  // namespace

spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name) {
  return FindNamed(data->bones, data->boneCount, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name) {
  return FindNamed(data->slots, data->slotCount, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name) {
  return FindNamed(data->skins, data->skinCount, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name) {
  return FindNamed(data->events, data->eventCount, name);
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name) {
  return FindNamed(data->animations, data->animationCount, name);
}
spConstraintData* spSkeletonData_findConstraint(const spSkeletonData* data, const char* name) {
  return FindNamed(data->constraints, data->constraintCount, name);
}
