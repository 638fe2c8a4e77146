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

class CSprite;

// The skeleton data of a skeleton sprite: atlas, skeleton data and
// animation-state data, each null until a loader built it. This runner has
// no skeleton runtime, so the loaders build nothing and say why in the last
// error text.
struct SkeletonSprite {
  void* atlas = nullptr;
  void* skeletonData = nullptr;
  void* animationStateData = nullptr;
};

// The skeleton blocks of "SPRT" records: versions 0-1 and 2-3.
void SkeletonSprite_LoadRecord(SkeletonSprite* skeleton, const uint8_t* data, int32_t jsonLength, int32_t atlasLength,
                               const uint32_t* words);
void SkeletonSprite_LoadRecordV2(SkeletonSprite* skeleton, const uint8_t* data, int32_t jsonLength, int32_t atlasLength,
                                 uint32_t word, CSprite* sprite);
bool SkeletonSprite_IsComplete(const SkeletonSprite* skeleton);
// The module's last error text ("" when none).
const char* SkeletonSprite_LastError();
void SkeletonSprite_SetLastError(const char* text);
// Frees the parts and the object; nothing for null.
void SkeletonSprite_Free(SkeletonSprite* skeleton);
// Draws a frame of a skeleton sprite: nothing without a skeleton runtime.
void SkeletonSprite_Draw(const SkeletonSprite* skeleton, uint32_t colour, CSprite* sprite, float imageIndex, float x,
                         float y, float xscale, float yscale, float angle, float alpha);
