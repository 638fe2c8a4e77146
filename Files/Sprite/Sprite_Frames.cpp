#include "Files/Sprite/Sprite_Frames.h"

#include "Files/Sprite/Sprite_Main.h"

namespace {
constexpr int32_t kSkeletonSprite = 2;
}

int32_t Sprite_GetFrameCount(int32_t index) {
  const CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return 0;
  // Sprites carry no skeleton data in this runner, so a skeleton sprite has
  // the one frame of a sprite without data.
  if (sprite->m_type == kSkeletonSprite) return 1;
  return sprite->m_frameCount;
}
