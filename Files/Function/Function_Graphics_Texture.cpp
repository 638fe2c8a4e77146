// The texture builtins: texture values of sprite frames, tile sets and fonts, their
// texture coordinates and sizes, preloading and the global texture scale.
#include "Files/Graphics/Graphics_TextureArg.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// A sprite frame index: the sub-image truncated, wrapped into the frames.
int32_t FrameOf(float subimg, int32_t frames) {
  // A sprite without frames gives 0, which also keeps the fmod below from dividing by zero.
  if (frames <= 0) return 0;
  const double t = std::trunc(static_cast<double>(subimg));
  // An infinite or NaN sub-image becomes frame 0. The fmod runs on the double before the cast, so
  // a huge sub-image is brought into range first and the conversion to an integer cannot overflow.
  int64_t f = std::isfinite(t) ? static_cast<int64_t>(std::fmod(t, frames)) : 0;
  // fmod keeps the sign of its left side. With 4 frames, -1.5 truncates to -1 and becomes 3, the
  // last frame, while 9.7 truncates to 9 and becomes 1.
  if (f < 0) f += frames;
  return static_cast<int32_t>(f);
}

// The whole texture: left and top 0, right and bottom 1, no trim offset, and the full share of
// width and height. The order must match the eight values EntryUVs builds.
void DefaultUVs(RValue* result) { MakeRealArrayResult(result, {0, 0, 1, 1, 0, 0, 1, 1}); }

// The eight (or four) texture coordinates of an entry; the default ones for
// none or when its page cannot be made ready.
void EntryUVs(RValue* result, const TexturePageEntry* e, int32_t count) {
  // The entry holds positions in texels, so the page's size is needed to turn them into shares;
  // that is why the texture is fetched before any arithmetic.
  const CTexture* t = e != nullptr ? GR_Texture_GetForDraw(e->texturePage, false, false, false, true) : nullptr;
  if (t == nullptr) {
    if (count == 4) {
      MakeRealArrayResult(result, {0, 0, 1, 1});
    } else {
      DefaultUVs(result);
    }
    return;
  }
  const float w = t->textureWidth, h = t->textureHeight;
  // Left, top, right, bottom. An entry at sourceX 64 with sourceWidth 32 on a page 256 wide runs
  // from 0.25 to 0.375.
  const float uv[4] = {e->sourceX / w, e->sourceY / h, (e->sourceX + e->sourceWidth) / w,
                       (e->sourceY + e->sourceHeight) / h};
  if (count == 4) {
    MakeRealArrayResult(result, uv, 4);
    return;
  }
  // The part of the full frame that the stored image covers: a targetWidth of 24 in a frameWidth
  // of 32 gives 0.75. A zero frame size counts as untrimmed, 1.0, instead of dividing by zero.
  const double cw = e->frameWidth != 0 ? static_cast<double>(e->targetWidth) / e->frameWidth : 1.0;
  const double ch = e->frameHeight != 0 ? static_cast<double>(e->targetHeight) / e->frameHeight : 1.0;
  MakeRealArrayResult(
      result, {uv[0], uv[1], uv[2], uv[3], static_cast<double>(e->targetX), static_cast<double>(e->targetY), cw, ch});
}

bool IsVector(const CSprite* s) { return s->m_type == kSpriteVector || s->m_type == kSpriteVector2; }

// Reports an index that names no sprite and returns null; the callers then leave without writing a
// result.
CSprite* SpriteArg(RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) QVError("Trying to get texture from non-existing sprite.");
  return s;
}

const CFont* FontArg(RValue* args) {
  const CFont* f = Font_Get(QVGRefChecked(args, 0, RefKind::Font, g_Fonts.count, nullptr));
  if (f == nullptr) QVError("trying to get texture from non-existing font");
  return f;
}

const CBackground* TilesetArg(RValue* args) {
  const CBackground* b = Background_GetByIndex(QVGI32(args, 0));
  if (b == nullptr) QVError("Trying to get texture from non-existing tileset.");
  return b;
}

// The size share of the image on its texture (width or height).
double Extent(RValue* args, bool width) {
  // An unknown or negative texture, or one that cannot be fetched, answers 1.0, as if the image
  // filled its texture. Otherwise an image 96 wide with a reciprocalWidth of 1/128 answers 0.75.
  const TextureArg t = Texture_ReadArg(args, 0);
  if (!t.known || t.id < 0) return 1.0;
  const CTexture* tex = GR_Texture_GetForDraw(t.id, false, false, false, true);
  if (tex == nullptr) return 1.0;
  return width ? tex->width * tex->reciprocalWidth : tex->height * tex->reciprocalHeight;
}
}  // namespace

namespace {
// An asset's texture value: its page entry, else its own texture id.
void EntryOrIdResult(RValue* result, TexturePageEntry* entry, int64_t id) {
  // The entry wins when the asset has one; the plain id is used only for a null entry.
  if (entry != nullptr) {
    Texture_SetEntryResult(result, entry);
  } else {
    Texture_SetIdResult(result, id);
  }
}
}  // namespace

void F_SpriteGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* s = SpriteArg(args);
  if (s == nullptr) return;
  const float subimg = QVGF(args, 1);
  if (IsVector(s) || s->m_type == kSpriteSkeleton) {
    // The -1 is stored before the error is raised, so the result already holds it whatever the
    // error does to the flow of control.
    SetRValueReal(result, -1);
    QVError(IsVector(s) ? "sprite_get_texture: not supported for vector sprites"
                        : "sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  // Without frames there is nothing to index, so the answer is texture id -1 and no error is
  // raised.
  if (s->m_frameCount <= 0) {
    Texture_SetIdResult(result, -1);
    return;
  }
  const int32_t frame = FrameOf(subimg, s->m_frameCount);
  // A sprite with page entries is answered from them alone. A frame past m_entryCount gives a null
  // entry here and does not fall back to m_textures.
  if (s->m_entries != nullptr) {
    TexturePageEntry* e = frame < s->m_entryCount ? s->m_entries[frame] : nullptr;
    Texture_HandOut(e, TextureHolder::kSprite, s->m_index, frame);
    Texture_SetEntryResult(result, e);
    return;
  }
  Texture_SetIdResult(result, s->m_textures != nullptr && frame < s->m_textureCount ? s->m_textures[frame] : -1);
}

void F_SpriteGetUVs(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  CSprite* s = SpriteArg(args);
  if (s == nullptr) return;
  float subimg = QVGF(args, 1);
  // A negative sub-image stands for the calling instance's current frame, so an image index of 2.7
  // reads frame 2. In sprite_get_texture the same -1 wraps to the last frame instead. A caller
  // that is no instance gets frame 0.
  if (subimg < 0.0f) {
    subimg = self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? std::floor(self->GetImageIndex()) : 0.0f;
  }
  if (s->m_type != kSpriteBitmap) {
    QVError("sprite_get_uvs: not supported for non-bitmap sprites");
    return;
  }
  const int32_t frame = FrameOf(subimg, s->m_frameCount);
  // Bitmap sprites without a page entry for this frame answer the coordinates of a whole texture.
  if (s->m_entries == nullptr || frame >= s->m_entryCount || s->m_entries[frame] == nullptr) {
    DefaultUVs(result);
    return;
  }
  EntryUVs(result, s->m_entries[frame], 8);
}

void F_TilesetGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* b = TilesetArg(args);
  if (b == nullptr) return;
  Texture_HandOut(b->pageEntry, TextureHolder::kTileset, QVGI32(args, 0), 0);
  EntryOrIdResult(result, b->pageEntry, b->texture);
}

void F_TilesetGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* b = TilesetArg(args);
  if (b != nullptr) EntryUVs(result, b->pageEntry, 8);
}

void F_FontGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFont* f = FontArg(args);
  if (f == nullptr) return;
  Texture_HandOut(f->pageEntry, TextureHolder::kFont, QVGRefChecked(args, 0, RefKind::Font, g_Fonts.count, nullptr), 0);
  EntryOrIdResult(result, f->pageEntry, f->ownTexture);
}

// Fonts answer four coordinates, without the trim offsets and shares that sprites and tile sets
// add.
void F_FontGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFont* f = FontArg(args);
  if (f != nullptr) EntryUVs(result, f->pageEntry, 4);
}

void F_TextureGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const TextureArg t = Texture_ReadArg(args, 0);
  // A texture value without a page entry has no sub-rectangle, so it covers its whole texture.
  if (t.entry == nullptr) {
    DefaultUVs(result);
    return;
  }
  EntryUVs(result, t.entry, 8);
}

void F_TextureGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Extent(args, true));
}
void F_TextureGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Extent(args, false));
}

void F_TexturePreload(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGI32(args, 0);
  // The texture is fetched for drawing only once loading has succeeded; a failed load ends the
  // preload without an error.
  if (GR_Texture_EnsureLoaded(id, false, true, true, true)) GR_Texture_GetForDraw(id, false, true, true, true);
}
void F_TextureSetPriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGI32(args, 0);
  QVGI32(args, 1);  // read, as every priority is the same to this engine
  // The texture is still fetched, whatever priority was passed.
  GR_Texture_GetForDraw(id, false, false, false, true);
}

void F_TextureGlobalScale(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t scale = QVGI32(args, 0);
  // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4. The sign test is needed as
  // well, since 0 & -1 is also 0 and would let a scale of 0 through.
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    QVError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  Image_SetTextureGlobalScale(scale);
}
