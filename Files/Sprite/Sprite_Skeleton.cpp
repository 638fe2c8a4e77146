#include "Files/Sprite/Sprite_Skeleton.h"

#include <cstdio>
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
  skeleton->~SkeletonInstance();
  MemoryManager::Free(skeleton);
}

namespace {
char g_SkeletonLastError[1024] = "";
constexpr const char* kNoRuntime = "skeleton animation is not supported by this runner";
}  // namespace

void SkeletonSprite_LoadRecord(SkeletonSprite* skeleton, const uint8_t*, int32_t, int32_t, const uint32_t*) {
  if (skeleton != nullptr) SkeletonSprite_SetLastError(kNoRuntime);
}

void SkeletonSprite_LoadRecordV2(SkeletonSprite* skeleton, const uint8_t*, int32_t, int32_t, uint32_t, CSprite*) {
  if (skeleton != nullptr) SkeletonSprite_SetLastError(kNoRuntime);
}

bool SkeletonSprite_IsComplete(const SkeletonSprite* skeleton) {
  return skeleton != nullptr && skeleton->atlas != nullptr && skeleton->skeletonData != nullptr &&
         skeleton->animationStateData != nullptr;
}

const char* SkeletonSprite_LastError() { return g_SkeletonLastError; }

void SkeletonSprite_SetLastError(const char* text) {
  snprintf(g_SkeletonLastError, sizeof g_SkeletonLastError, "%s", text != nullptr ? text : "");
}

void SkeletonSprite_Free(SkeletonSprite* skeleton) { delete skeleton; }

void SkeletonSprite_Draw(const SkeletonSprite*, uint32_t, CSprite*, float, float, float, float, float, float, float) {}
