/*
 * Copies and destroys skeleton instances in memory from the engine allocator, so construction is a
 * placement new and destruction an explicit destructor call.
 */
#include "Files/Sprite/Sprite_Skeleton.h"

#include <new>

#include "Platform/MemoryManager.h"

void SkeletonInstance_SetupCopy(SkeletonInstance* block, const SkeletonInstance* source) {
  new (block) SkeletonInstance(*source);
}

SkeletonInstance* SkeletonInstance_Copy(const SkeletonInstance* source) {
  if (source == nullptr) return nullptr;
  void* block = MemoryManager::CheckedAlloc(sizeof(SkeletonInstance), __FILE__, __LINE__, true);
  if (block == nullptr) return nullptr;
  auto* copy = static_cast<SkeletonInstance*>(block);
  SkeletonInstance_SetupCopy(copy, source);
  return copy;
}

void SkeletonInstance_Destroy(SkeletonInstance* skeleton) {
  if (skeleton == nullptr) return;
  // The block came from CheckedAlloc, so a plain delete would not match it.
  skeleton->~SkeletonInstance();
  MemoryManager::Free(skeleton);
}
