#pragma once
// The skeleton animation an instance owns when its sprite (or its mask) is
// skeleton-animated: the skeleton data it animates and where it stands in
// the animation. Each instance has its own; copies share only the data.
#include <cstdint>

struct SkeletonInstance {
  const void* data = nullptr;  // the sprite's skeleton data, not owned
  float frame = 0.0f;  // position in the running animation, in frames
};

// Builds in `block` a copy of source's state (the data shared).
void SkeletonInstance_SetupCopy(SkeletonInstance* block, const SkeletonInstance* source);
// A new copy from the engine allocator; null for a null source or when
// memory ran out.
SkeletonInstance* SkeletonInstance_Copy(const SkeletonInstance* source);
// Destroys and frees; nothing for null.
void SkeletonInstance_Destroy(SkeletonInstance* skeleton);
