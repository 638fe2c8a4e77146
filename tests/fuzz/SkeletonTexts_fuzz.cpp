// The two texts of a stored skeleton block, given plain: the skeleton JSON,
// a NUL, then the atlas text. They are scrambled into a block of exactly
// their size and loaded as a one-page package block would be; skeleton
// data that reads is then posed in each skin, played through each
// animation (mixed into the next) and measured. A record the loader calls
// complete has every atlas page on the descriptor's size, and each bone's
// parent comes before it.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonScramble.h"
#include "skel/AnimationState.h"
#include "skel/Atlas.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonData.h"

namespace {

void Play(spSkeletonData* data) {
  spSkeleton* skeleton = spSkeleton_create(data);
  spAnimationStateData* mixes = spAnimationStateData_create(data);
  mixes->defaultMix = 0.1f;
  spAnimationState* state = spAnimationState_create(mixes);
  spSkeletonBounds* bounds = spSkeletonBounds_create();
  for (int s = -1; s < data->skinCount; s++) {
    spSkeleton_setSkin(skeleton, s < 0 ? nullptr : data->skins[s]);
    spSkeleton_setSlotsToSetupPose(skeleton);
    for (int a = 0; a < data->animationCount && a < 8; a++) {
      spAnimationState_setAnimation(state, a % 2, data->animations[a], a % 3 != 0);
      for (int step = 0; step < 4; step++) {
        spAnimationState_update(state, 0.07f * float(step + 1));
        spAnimationState_apply(state, skeleton);
        spSkeleton_updateWorldTransform(skeleton);
        spSkeletonBounds_update(bounds, skeleton, true);
      }
    }
    spAnimationState_setEmptyAnimation(state, 0, 0.05f);
  }
  spSkeletonBounds_dispose(bounds);
  spAnimationState_dispose(state);
  spAnimationStateData_dispose(mixes);
  spSkeleton_dispose(skeleton);
}

}  // namespace

KOVRA_FUZZ_TARGET(skeletontexts) {
  if (size > (1u << 18)) return;
  const uint8_t* split = size > 0 ? static_cast<const uint8_t*>(memchr(data, 0, size)) : nullptr;
  const size_t jsonLength = split != nullptr ? static_cast<size_t>(split - data) : size;
  const size_t atlasLength = split != nullptr ? size - jsonLength - 1 : 0;
  std::vector<uint8_t> block(jsonLength + atlasLength);
  if (jsonLength > 0) memcpy(block.data(), data, jsonLength);
  if (atlasLength > 0) memcpy(block.data() + jsonLength, split + 1, atlasLength);
  SkeletonText_Scramble(block.data(), jsonLength);
  SkeletonText_Scramble(block.data() + jsonLength, atlasLength);
  fuzz::Guarded([&] {
    SkeletonSpriteData record = {};
    SkeletonSprite_LoadFromPackage(&record, block.data(), static_cast<int32_t>(jsonLength),
                                   static_cast<int32_t>(atlasLength), 0, 64, 32, nullptr);
    if (SkeletonSprite_IsComplete(&record)) {
      for (const spAtlasPage* page = record.atlas->pages; page != nullptr; page = page->next)
        FUZZ_CHECK(page->rendererObject != nullptr && page->width == 64 && page->height == 32);
      const spSkeletonData* d = record.skeletonData;
      for (int i = 0; i < d->boneCount; i++)
        FUZZ_CHECK(d->bones[i]->index == i && (!d->bones[i]->parent || d->bones[i]->parent->index < i));
      Play(record.skeletonData);
    }
    SkeletonSprite_Free(&record);
  });
  SkeletonAnimation_Reset();
}
