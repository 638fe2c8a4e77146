// The texture builtins: texture values of sprite frames, tile sets and fonts, their
// texture coordinates and sizes, preloading and the global texture scale.
#include "Files/Function/Function_Graphics_Texture.h"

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
constexpr uint32_t kFontRef = REFGROUP_ASSET + ASSET_FONT;

bool IsTableId(int64_t id) { return id >= 0 && id < g_Textures.count(); }

// A sprite frame index: the sub-image truncated, wrapped into the frames.
int32_t FrameOf(float subimg, int32_t frames) {
  if (frames <= 0) return 0;
  const double t = std::trunc(static_cast<double>(subimg));
  int64_t f = std::isfinite(t) ? static_cast<int64_t>(std::fmod(t, frames)) : 0;
  if (f < 0) f += frames;
  return static_cast<int32_t>(f);
}

void DefaultUVs(RValue* result) { MakeRealArrayResult(result, {0, 0, 1, 1, 0, 0, 1, 1}); }

// The eight (or four) texture coordinates of an entry; the default ones for
// none or when its page cannot be made ready.
void EntryUVs(RValue* result, const TexturePageEntry* e, int32_t count) {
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
  const float uv[4] = {e->sourceX / w, e->sourceY / h, (e->sourceX + e->sourceWidth) / w,
                       (e->sourceY + e->sourceHeight) / h};
  if (count == 4) {
    MakeRealArrayResult(result, uv, 4);
    return;
  }
  const double cw = e->frameWidth != 0 ? static_cast<double>(e->targetWidth) / e->frameWidth : 1.0;
  const double ch = e->frameHeight != 0 ? static_cast<double>(e->targetHeight) / e->frameHeight : 1.0;
  MakeRealArrayResult(
      result, {uv[0], uv[1], uv[2], uv[3], static_cast<double>(e->targetX), static_cast<double>(e->targetY), cw, ch});
}

bool IsVector(const CSprite* s) { return s->m_type == kSpriteVector || s->m_type == kSpriteVector2; }

CSprite* SpriteArg(RValue* args) {
  const int32_t index =
      QVGRefChecked(args, 0, REFID_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) QVError("Trying to get texture from non-existing sprite.");
  return s;
}

const CFont* FontArg(RValue* args) {
  const CFont* f = Font_Get(QVGRefChecked(args, 0, kFontRef, g_Fonts.count, nullptr));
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
  const TextureArg t = Texture_ReadArg(args, 0);
  if (!t.known || t.id < 0) return 1.0;
  const CTexture* tex = GR_Texture_GetForDraw(t.id, false, false, false, true);
  if (tex == nullptr) return 1.0;
  return width ? tex->width * tex->reciprocalWidth : tex->height * tex->reciprocalHeight;
}
}  // namespace

namespace {

// Where a page entry handed to a script was held: its asset table, the
// asset's index and the frame. A texture value from a script is trusted when
// it was handed out and that place still holds it, which reads the tables
// only and takes constant time; an entry that moved is searched for once.
enum class Holder : uint8_t { kSprite, kFont, kTileset };
struct HeldAt {
  Holder holder;
  int32_t index, frame;
};
std::unordered_map<const TexturePageEntry*, HeldAt>& HandedOut() {
  static auto* handed = new std::unordered_map<const TexturePageEntry*, HeldAt>();
  return *handed;
}
size_t s_PruneAt = 1024;

bool StillHeld(const TexturePageEntry* e, const HeldAt& at) {
  switch (at.holder) {
    case Holder::kSprite: {
      if (at.index < 0 || at.index >= g_SpriteTable.count) return false;
      const CSprite* s = g_SpriteTable.sprites[at.index];
      return s != nullptr && s->m_entries != nullptr && at.frame >= 0 && at.frame < s->m_entryCount &&
             s->m_entries[at.frame] == e;
    }
    case Holder::kFont:
      return at.index >= 0 && at.index < g_Fonts.count && g_Fonts.fonts[at.index] != nullptr &&
             g_Fonts.fonts[at.index]->pageEntry == e;
    case Holder::kTileset:
      return at.index >= 0 && at.index < g_Backgrounds.count && g_Backgrounds.backgrounds[at.index] != nullptr &&
             g_Backgrounds.backgrounds[at.index]->pageEntry == e;
  }
  return false;
}

// Every asset searched: where the entry is held now.
bool FindHolder(const TexturePageEntry* e, HeldAt* at) {
  for (int32_t i = 0; i < g_SpriteTable.count; ++i) {
    const CSprite* s = g_SpriteTable.sprites[i];
    if (s == nullptr || s->m_entries == nullptr) continue;
    for (int32_t k = 0; k < s->m_entryCount; ++k)
      if (s->m_entries[k] == e) {
        *at = {Holder::kSprite, i, k};
        return true;
      }
  }
  for (int32_t i = 0; i < g_Fonts.count; ++i)
    if (g_Fonts.fonts[i] != nullptr && g_Fonts.fonts[i]->pageEntry == e) {
      *at = {Holder::kFont, i, 0};
      return true;
    }
  for (int32_t i = 0; i < g_Backgrounds.count; ++i)
    if (g_Backgrounds.backgrounds[i] != nullptr && g_Backgrounds.backgrounds[i]->pageEntry == e) {
      *at = {Holder::kTileset, i, 0};
      return true;
    }
  return false;
}

// Notes an entry handed to a script; places no longer holding theirs are
// dropped whenever the record has doubled.
void HandOut(const TexturePageEntry* e, Holder holder, int32_t index, int32_t frame) {
  if (e == nullptr) return;
  auto& handed = HandedOut();
  handed[e] = {holder, index, frame};
  if (handed.size() < s_PruneAt) return;
  for (auto it = handed.begin(); it != handed.end();)
    it = StillHeld(it->first, it->second) ? std::next(it) : handed.erase(it);
  s_PruneAt = std::max<size_t>(1024, 2 * handed.size());
}

}  // namespace

bool Texture_IsLiveEntry(const TexturePageEntry* entry) {
  if (entry == nullptr) return false;
  auto& handed = HandedOut();
  const auto it = handed.find(entry);
  if (it != handed.end() && StillHeld(entry, it->second)) return true;
  // Not handed out, or moved since: searched once, then known where it is.
  HeldAt now;
  if (!FindHolder(entry, &now)) {
    if (it != handed.end()) handed.erase(it);
    return false;
  }
  HandOut(entry, now.holder, now.index, now.frame);
  return true;
}

TextureArg Texture_ReadArg(RValue* args, int index) {
  TextureArg t;
  const bool pointer = GetRValueKind(&args[index]) == VALUE_PTR;
  const int64_t raw = QVGPtrOrInt(args, index);
  if (pointer && raw != -1 && !IsTableId(raw)) {
    auto* e = reinterpret_cast<TexturePageEntry*>(static_cast<intptr_t>(raw));
    if (Texture_IsLiveEntry(e)) {
      t.entry = e;
      t.id = e->texturePage;
      t.known = true;
    }
    return t;
  }
  t.known = raw == -1 || IsTableId(raw);
  t.id = t.known ? static_cast<int32_t>(raw) : -1;
  return t;
}

void Texture_SetEntryResult(RValue* result, TexturePageEntry* entry) {
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->ptr = entry;
}
void Texture_SetIdResult(RValue* result, int64_t id) {
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->v64 = id;
}

namespace {
// An asset's texture value: its page entry, else its own texture id.
void EntryOrIdResult(RValue* result, TexturePageEntry* entry, int64_t id) {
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
    SetRValueReal(result, -1);
    QVError(IsVector(s) ? "sprite_get_texture: not supported for vector sprites"
                        : "sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  if (s->m_frameCount <= 0) {
    Texture_SetIdResult(result, -1);
    return;
  }
  const int32_t frame = FrameOf(subimg, s->m_frameCount);
  if (s->m_entries != nullptr) {
    TexturePageEntry* e = frame < s->m_entryCount ? s->m_entries[frame] : nullptr;
    HandOut(e, Holder::kSprite, s->m_index, frame);
    Texture_SetEntryResult(result, e);
    return;
  }
  Texture_SetIdResult(result, s->m_textures != nullptr && frame < s->m_textureCount ? s->m_textures[frame] : -1);
}

void F_SpriteGetUVs(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  CSprite* s = SpriteArg(args);
  if (s == nullptr) return;
  float subimg = QVGF(args, 1);
  if (subimg < 0.0f) {
    subimg = self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? std::floor(self->GetImageIndex()) : 0.0f;
  }
  if (s->m_type != kSpriteBitmap) {
    QVError("sprite_get_uvs: not supported for non-bitmap sprites");
    return;
  }
  const int32_t frame = FrameOf(subimg, s->m_frameCount);
  if (s->m_entries == nullptr || frame >= s->m_entryCount || s->m_entries[frame] == nullptr) {
    DefaultUVs(result);
    return;
  }
  EntryUVs(result, s->m_entries[frame], 8);
}

void F_TilesetGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* b = TilesetArg(args);
  if (b == nullptr) return;
  HandOut(b->pageEntry, Holder::kTileset, QVGI32(args, 0), 0);
  EntryOrIdResult(result, b->pageEntry, b->texture);
}

void F_TilesetGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* b = TilesetArg(args);
  if (b != nullptr) EntryUVs(result, b->pageEntry, 8);
}

void F_FontGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFont* f = FontArg(args);
  if (f == nullptr) return;
  HandOut(f->pageEntry, Holder::kFont, QVGRefChecked(args, 0, kFontRef, g_Fonts.count, nullptr), 0);
  EntryOrIdResult(result, f->pageEntry, f->ownTexture);
}

void F_FontGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CFont* f = FontArg(args);
  if (f != nullptr) EntryUVs(result, f->pageEntry, 4);
}

void F_TextureGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const TextureArg t = Texture_ReadArg(args, 0);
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
  if (GR_Texture_EnsureLoaded(id, false, true, true, true)) GR_Texture_GetForDraw(id, false, true, true, true);
}
void F_TextureSetPriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGI32(args, 0);
  QVGI32(args, 1);  // read, as every priority is the same to this engine
  GR_Texture_GetForDraw(id, false, false, false, true);
}

void F_TextureGlobalScale(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t scale = QVGI32(args, 0);
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    QVError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  Image_SetTextureGlobalScale(scale);
}
