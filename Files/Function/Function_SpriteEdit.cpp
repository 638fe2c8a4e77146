/*
 * Copies, merges and captures sprite frames and saves them as PNG files. Builtins that take an
 * existing sprite look it up in g_SpriteTable and refuse the types they can't handle before they
 * change anything. The pixel work is then left to the sprite or table functions, except for the
 * two save builtins, which read the sprite's m_bitmaps here. Images captured from a surface belong
 * to the builtin that asked for them and are deleted once the sprite has used them.
 */
#include "Files/Function/Function_SpriteEdit.h"

#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_SpriteLoad.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Platform/MemoryManager.h"

namespace {

// A bad index is reported by QVGRefChecked; an empty slot comes back as null, which each caller
// has to handle.
CSprite* SpriteArg(RValue* args, int index) {
  return Sprite_Get(QVGRefChecked(args, index, RefKind::Sprite, g_SpriteTable.count,
                                  reinterpret_cast<void* const*>(g_SpriteTable.sprites)));
}

// Two type values stand for vector sprites, and both have to be tested.
bool IsVector(const CSprite* s) { return s->m_type == kSpriteVector || s->m_type == kSpriteVector2; }

// The kind checks shared by sprite_assign and sprite_merge; false after the message.
bool BothBitmaps(const char* name, const CSprite* to, const CSprite* from) {
  // Only the first refusal is reported, and the vector checks come before the skeleton ones: with
  // a skeleton destination and a vector source, the message names the source.
  const char* refusal = nullptr;
  if (IsVector(to)) {
    refusal = "not supported for vector sprites - destination sprite is a vector sprite";
  } else if (IsVector(from)) {
    refusal = "not supported for vector sprites - source sprite is a vector sprite";
  } else if (to->m_type == kSpriteSkeleton) {
    refusal = "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
  } else if (from->m_type == kSpriteSkeleton) {
    refusal = "not supported for skeleton based sprites - source sprite is a skeleton sprite";
  }
  if (refusal != nullptr) QVError("%s: %s", name, refusal);
  return refusal == nullptr;
}

// Writes 0xAARRGGBB pixels as the PNG's R, G, B, A bytes.
bool SavePng(const char* name, const uint32_t* pixels, int32_t w, int32_t h) {
  // Works on a copy so that the sprite's own pixels keep their channel order. The input is read as
  // w * h consecutive pixels, with no gap between rows.
  std::vector<uint32_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t p = pixels[i];
    // Alpha and green stay where they are while red and blue trade places: 0x80112233 becomes
    // 0x80332211, which lies in little-endian memory as 11 22 33 80, the R, G, B, A order.
    rgba[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
  return write_png_file(name, rgba.data(), w, h);
}

}  // namespace

void F_SpriteDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  const CSprite* source = Sprite_Get(index);
  if (source == nullptr) {
    SetRValueRef(result, RefKind::Sprite, -1);
    return;
  }
  // The type checks come before Sprite_Duplicate, so a refused sprite leaves no copy behind.
  if (IsVector(source)) {
    QVError("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (source->m_type == kSpriteSkeleton) {
    QVError("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  const int32_t n = Sprite_Duplicate(index);
  if (n < 0) return;
  SetRValueRef(result, RefKind::Sprite, n);
}

void F_SpriteCreateFromSurface(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, RefKind::Sprite, -1);
  const int32_t w = QVGI32(args, 3), h = QVGI32(args, 4);
  // The size is checked before a slot is taken, so an empty area adds nothing to the table.
  if (w < 1 || h < 1) return;
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return;
  SetRValueRef(result, RefKind::Sprite, n);
  TBitmap* image =
      GR_Surface_Screenshot_Part(QVGRef(args, 0, RefKind::Surface), QVGI32(args, 1), QVGI32(args, 2), w, h);
  if (image == nullptr) return;
  // The slot is read from the table only after Sprite_AddEmpty, because adding a sprite may grow
  // the table. A pointer to the slots taken earlier could be stale.
  g_SpriteTable.sprites[n]->CreateFromBitmap(image, QVGI32(args, 5) > 0, QVGI32(args, 6) > 0, QVGI32(args, 7),
                                             QVGI32(args, 8), true);
  delete image;
}

void F_SpriteAddFromSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* sprite = SpriteArg(args, 0);
  if (sprite == nullptr) return;
  if (sprite->m_type != kSpriteBitmap) {
    QVError("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  // Frames can be appended only to a sprite that holds bitmaps of its own, which duplicating
  // provides.
  if (sprite->m_bitmapCount == 0) {
    QVError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  TBitmap* image = GR_Surface_Screenshot_Part(QVGRef(args, 1, RefKind::Surface), QVGI32(args, 2), QVGI32(args, 3),
                                              QVGI32(args, 4), QVGI32(args, 5));
  if (image == nullptr) return;
  // Exactly one of the two flags passed below is true: the third argument is the opposite of
  // background removal.
  const bool removeBackground = QVGI32(args, 6) > 0;
  sprite->AddFrameFromBitmap(image, removeBackground, !removeBackground);
  delete image;
}

void F_SpriteAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // One reading of the slots serves both arguments, as nothing is added to the table in between.
  void* const* slots = reinterpret_cast<void* const*>(g_SpriteTable.sprites);
  const int32_t toIndex = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count, slots);
  const int32_t fromIndex = QVGRefChecked(args, 1, RefKind::Sprite, g_SpriteTable.count, slots);
  const CSprite* to = Sprite_Get(toIndex);
  const CSprite* from = Sprite_Get(fromIndex);
  if (to == nullptr || from == nullptr) {
    QVError("Cannot assign to or from non-existing sprite");
    return;
  }
  // The message starts with the builtin's name, which is why it is passed in.
  if (!BothBitmaps("sprite_assign", to, from)) return;
  Sprite_Assign(toIndex, fromIndex);
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* to = SpriteArg(args, 0);
  const CSprite* from = SpriteArg(args, 1);
  if (to == nullptr || from == nullptr) {
    QVError("Cannot merge to or from non-existing sprite");
    return;
  }
  // Only the destination changes; the source is taken as const.
  if (BothBitmaps("sprite_merge", to, from)) to->AddFromSprite(from);
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* to = SpriteArg(args, 0);
  const CSprite* from = SpriteArg(args, 1);
  if (to == nullptr || from == nullptr) return;
  if (to->m_type != kSpriteBitmap) {
    QVError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (from->m_type != kSpriteBitmap) {
    QVError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite");
    return;
  }
  // Both sprites are known to be bitmap sprites at this point.
  to->SetAlphaFromSprite(from);
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const CSprite* sprite = SpriteArg(args, 0);
  const int32_t frame = QVGI32(args, 1);
  const char* name = QVGS(args, 2);
  if (sprite == nullptr) return;
  if (sprite->m_type != kSpriteBitmap) {
    QVError("sprite_save: not supported for vector sprites");
    return;
  }
  // Both limits are needed, since a sprite can have more frames than bitmaps: with 8 frames and no
  // bitmaps, frame 0 is in range but has no pixels to save.
  const CBitmap32* bitmap =
      frame >= 0 && frame < sprite->m_frameCount && frame < sprite->m_bitmapCount ? sprite->m_bitmaps[frame] : nullptr;
  if (bitmap == nullptr || bitmap->pixels == nullptr || name == nullptr ||
      bitmap->width * bitmap->height < sprite->m_width * sprite->m_height) {
    ErrorConsolePrintf("sprite_save() failed - no bitmap data available\n");
    return;
  }
  SavePng(name, bitmap->pixels, sprite->m_width, sprite->m_height);
}

void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const CSprite* sprite = SpriteArg(args, 0);
  const char* name = QVGS(args, 1);
  if (sprite == nullptr || name == nullptr) return;
  if (sprite->m_type != kSpriteBitmap) {
    QVError("sprite_save_strip: not supported for vector sprites");
    return;
  }
  const int32_t n = sprite->m_frameCount, w = sprite->m_width, h = sprite->m_height;
  if (n <= 0 || w <= 0 || h <= 0) return;
  CBitmap32 strip;
  // The frames stand side by side in one row: 3 frames of 16x16 give a strip of 48x16. The opaque
  // black fill is overwritten by the copy below.
  strip.InitFilled(n * w, h, 0xFF000000u);
  for (int32_t i = 0; i < n; ++i) {
    const CBitmap32* frame = i < sprite->m_bitmapCount ? sprite->m_bitmaps[i] : nullptr;
    // One frame without usable pixels ends the whole call. The file is written only after the
    // loop, so no partial strip is saved.
    if (frame == nullptr || frame->pixels == nullptr || frame->width < w || frame->height < h) {
      ErrorConsolePrintf("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // With n = 4 and w = 16, pixel (3, 1) of frame 2 goes to 1 * 64 + 2 * 16 + 3 = 99. The source
    // row uses frame->width, as a bitmap may be wider than the sprite.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) strip.pixels[y * n * w + i * w + x] = frame->pixels[y * frame->width + x];
  }
  SavePng(name, strip.pixels, n * w, h);
}
