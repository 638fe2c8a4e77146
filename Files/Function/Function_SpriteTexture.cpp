// Prefetching and flushing the frame textures of sprites.
#include "Files/Function/Function_SpriteTexture.h"

#include <cstdio>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_TextureGroup.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Callers treat only kRefused as a failure, giving -1. A missing sprite is logged but still counts
// as handled and gives 0.
enum class Outcome { kDone, kNotFound, kRefused };

// One sprite's frame textures prefetched or flushed; messages start with `name`.
Outcome HandleSprite(const char* name, int32_t index, bool flush) {
  const CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) {
    ErrorConsolePrintf("%s: Sprite id %d not found\n", name, index);
    return Outcome::kNotFound;
  }
  if (sprite->m_type == kSpriteVector || sprite->m_type == kSpriteVector2) {
    ErrorConsolePrintf("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return Outcome::kRefused;
  }
  if (sprite->m_type == kSpriteSkeleton) {
    // The atlas pages' textures; the builtin still answers -1.
    if (sprite->m_skeleton == nullptr) {
      ErrorConsolePrintf("%s: spine sprite does not have skeleton (sprite id %d)\n", name, index);
      return Outcome::kRefused;
    }
    const int32_t pages = SkeletonSprite_GetAtlasPageCount(sprite->m_skeleton);
    for (int32_t p = 0; p < pages; ++p) {
      const int32_t id = SkeletonSprite_GetAtlasPageTexture(sprite->m_skeleton, p);
      // An invalid page is logged and passed over; the remaining pages are still handled.
      if (id == -1) {
        ErrorConsolePrintf("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, index);
      } else if (flush) {
        Texture_Flush(id);
      } else {
        // Each page has its own group variable, and its group is updated at once, since the pages
        // need not share one.
        int32_t group = -1;
        Texture_Prefetch(id, &group);
        TextureGroup_UpdateState(group);
      }
    }
    // In a list this also ends the run: Multi stops at the first skeleton sprite, after its pages
    // have been handled.
    return Outcome::kRefused;
  }
  // Stays -1 if the sprite has no frames. The group state is updated once after the loop instead
  // of once per frame.
  int32_t group = -1;
  for (int32_t f = 0; f < sprite->m_frameCount; ++f) {
    const int32_t id = sprite->FrameTextureId(f);
    if (flush) {
      Texture_Flush(id);
    } else {
      Texture_Prefetch(id, &group);
    }
  }
  if (!flush) TextureGroup_UpdateState(group);
  return Outcome::kDone;
}

void Single(RValue* result, RValue* args, const char* name, bool flush) {
  SetRValueReal(result, -1.0);
  // A missing sprite's line comes before the range report, which may leave
  // the builtin as a script error.
  const int32_t asked = QVGRef(args, 0, RefKind::Sprite, true);
  if (Sprite_Get(asked) == nullptr) {
    ErrorConsolePrintf("%s: Sprite id %d not found\n", name, asked);
    // Set before the checked lookup, which may not return here.
    SetRValueReal(result, 0.0);
    QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.sprites));
    return;
  }
  const int32_t index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  // Pending draws may still use these textures, so they are sent before any texture is flushed.
  // Prefetching takes nothing away and needs no such step.
  if (flush && Sprite_Get(index) != nullptr) Graphics::Flush();
  if (HandleSprite(name, index, flush) != Outcome::kRefused) SetRValueReal(result, 0.0);
}

void Multi(RValue* result, RValue* args, const char* name, bool flush) {
  SetRValueReal(result, -1.0);
  // The kind is checked before pArray is read, as the pointer is meaningful only for an array
  // value.
  if (GetRValueKind(&args[0]) != VALUE_ARRAY) {
    ErrorConsolePrintf("%s: parameter should be array of sprite indices\n", name);
    return;
  }
  ScriptArray* array = args[0].pArray;
  if (array == nullptr || array->items == nullptr) {
    ErrorConsolePrintf("%s: array parameter invalid\n", name);
    return;
  }
  // One flush of the pending draws covers the whole list, as nothing is drawn between the sprites.
  if (flush) Graphics::Flush();
  // For [3, 9, 5, 7], where 9 is missing and 5 is a vector sprite, 3 is handled, 9 is logged and
  // skipped, and 5 ends the call with -1. Sprite 7 is not reached, while the work done on 3
  // stands.
  for (int32_t i = 0; i < array->length; ++i)
    if (HandleSprite(name, QVGRef(array->items, i, RefKind::Sprite), flush) == Outcome::kRefused) return;
  // Reached when no sprite was refused, even if some were missing.
  SetRValueReal(result, 0.0);
}

}  // namespace

void F_SpritePrefetch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Single(result, args, "sprite_prefetch", false);
}
void F_SpriteFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Single(result, args, "sprite_flush", true);
}
void F_SpritePrefetchMulti(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Multi(result, args, "sprite_prefetch_multi", false);
}
void F_SpriteFlushMulti(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Multi(result, args, "sprite_flush_multi", true);
}
