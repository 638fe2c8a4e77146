/*
 * Implements the script builtins that select, measure, draw, add, replace, delete and inspect
 * fonts. A handler unpacks its arguments, turns a font index into a CFont through the helpers
 * where it needs one, calls the Text_ or Font_ functions or reads the font's fields, and writes
 * the result. Handlers that change how cached glyphs are rendered also clear the font's glyph
 * cache. The selected font lives in g_Text and the antialias switch in g_FreeType, so both carry
 * over from one call to the next.
 */
#include "Files/Font/Font_Functions.h"

#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

int32_t FontArg(RValue* args, int index) { return Resource_ExistsIndex(args, index, RefKind::Font); }
// A font index of the queries, replacements and deletion: one past the table
// is reported; an empty slot inside it is left to the builtin.
int32_t CheckedFontArg(RValue* args, int index) {
  return QVGRefChecked(args, index, RefKind::Font, g_Fonts.count, nullptr);
}
// The sprite of a sprite font, as a number; -1 (reported) when it names no sprite.
int32_t LiveSpriteArg(RValue* args, int index, const char* refusal) {
  const int32_t sprite = QVGI32(args, index);
  if (Sprite_Get(sprite) != nullptr) return sprite;
  QVError("%s", refusal);
  return -1;
}

// A text argument: strings as they are, any other value in its text form.
struct TextArg {
  // text may point into block, so it can be used only while the TextArg exists.
  TextBlock block{64};
  const char* text;
  TextArg(RValue* args, int index) {
    if (GetRValueKind(&args[index]) == VALUE_STRING) {
      text = RValueStringText(&args[index]);
    } else {
      block.Append(&args[index]);
      text = block.Text();
    }
    // Lets the handlers pass text on without a null check of their own.
    if (text == nullptr) text = "";
  }
};

// Runs get only on a font that exists and otherwise returns missing, which the callers set to 0
// for size, bold and italic and to -1 for the first and last character.
template <typename Get>
void FontField(RValue* result, RValue* args, double missing, Get get) {
  const CFont* f = Font_Get(CheckedFontArg(args, 0));
  SetRValueReal(result, f != nullptr ? get(f) : missing);
}

}  // namespace

BUILTIN_HANDLER(F_DrawSetFont) { Font_Select(FontArg(args, 0)); }

BUILTIN_HANDLER(F_DrawGetFont) {
  // A selected font is returned as a typed reference, no font as the plain number -1. FontResult
  // follows the same rule.
  if (g_Text.currentIndex >= 0) {
    SetRValueRef(result, RefKind::Font, g_Text.currentIndex);
  } else {
    SetRValueReal(result, -1);
  }
}

BUILTIN_HANDLER(F_StringWidth) {
  TextArg t(args, 0);
  // The two -1s stand where F_StringWidthExt passes its arguments 1 and 2.
  SetRValueReal(result, Text_StringWidth(t.text, -1, -1, 0));
}
BUILTIN_HANDLER(F_StringHeight) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringHeight(t.text, -1, -1));
}
BUILTIN_HANDLER(F_StringWidthExt) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringWidth(t.text, QVGI32(args, 1), QVGI32(args, 2), 0));
}
BUILTIN_HANDLER(F_StringHeightExt) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringHeight(t.text, QVGI32(args, 1), QVGI32(args, 2)));
}

// In the draw builtins the text is argument 2, after the two position numbers, while the Text_
// functions take it first.
BUILTIN_HANDLER(F_DrawText) {
  TextArg t(args, 2);
  Text_Draw(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1));
}
BUILTIN_HANDLER(F_DrawTextExt) {
  TextArg t(args, 2);
  Text_Draw(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1));
}
BUILTIN_HANDLER(F_DrawTextTransformed) {
  TextArg t(args, 2);
  Text_DrawTransformed(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5));
}
// The Ext forms take two more integers at 3 and 4, so whatever follows moves up by two: the three
// transform numbers, at 3 to 5 in F_DrawTextTransformed, are at 5 to 7 here.
BUILTIN_HANDLER(F_DrawTextExtTransformed) {
  TextArg t(args, 2);
  Text_DrawTransformed(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1), QVGF(args, 5),
                       QVGF(args, 6), QVGF(args, 7));
}
BUILTIN_HANDLER(F_DrawTextColour) {
  TextArg t(args, 2);
  Text_DrawColour(t.text, -1, -1, QVGU32(args, 3), QVGU32(args, 4), QVGU32(args, 5), QVGU32(args, 6), QVGF(args, 0),
                  QVGF(args, 1), QVGF(args, 7));
}
// The same shift applies to colours: the four are at 3 to 6 in F_DrawTextColour and at 5 to 8
// here, with the closing float at 9 instead of 7.
BUILTIN_HANDLER(F_DrawTextExtColour) {
  TextArg t(args, 2);
  Text_DrawColour(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGU32(args, 5), QVGU32(args, 6), QVGU32(args, 7),
                  QVGU32(args, 8), QVGF(args, 0), QVGF(args, 1), QVGF(args, 9));
}
BUILTIN_HANDLER(F_DrawTextTransformedColour) {
  TextArg t(args, 2);
  Text_DrawTransformedColour(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5),
                             QVGU32(args, 6), QVGU32(args, 7), QVGU32(args, 8), QVGU32(args, 9), QVGF(args, 10));
}
// The longest form: transform numbers at 5 to 7, colours at 8 to 11 and the closing float at 12.
BUILTIN_HANDLER(F_DrawTextExtTransformedColour) {
  TextArg t(args, 2);
  Text_DrawTransformedColour(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1), QVGF(args, 5),
                             QVGF(args, 6), QVGF(args, 7), QVGU32(args, 8), QVGU32(args, 9), QVGU32(args, 10),
                             QVGU32(args, 11), QVGF(args, 12));
}

BUILTIN_HANDLER(F_FontExists) { SetRValueReal(result, Font_Exists(FontArg(args, 0)) ? 1 : 0); }
BUILTIN_HANDLER(F_FontGetName) { SetRValueString(result, Font_GetName(QVGRef(args, 0, RefKind::Font))); }
BUILTIN_HANDLER(F_FontGetFontName) {
  const CFont* f = Font_Get(CheckedFontArg(args, 0));
  SetRValueString(result, f != nullptr && f->fontname != nullptr ? f->fontname : "");
}
BUILTIN_HANDLER(F_FontGetSize) {
  FontField(result, args, 0, [](const CFont* f) { return static_cast<double>(f->size); });
}
BUILTIN_HANDLER(F_FontGetBold) {
  FontField(result, args, 0, [](const CFont* f) { return f->bold ? 1.0 : 0.0; });
}
BUILTIN_HANDLER(F_FontGetItalic) {
  FontField(result, args, 0, [](const CFont* f) { return f->italic ? 1.0 : 0.0; });
}
BUILTIN_HANDLER(F_FontGetFirst) {
  FontField(result, args, -1, [](const CFont* f) { return static_cast<double>(f->first); });
}
BUILTIN_HANDLER(F_FontGetLast) {
  FontField(result, args, -1, [](const CFont* f) { return static_cast<double>(f->last); });
}
// The CFont constructor reads this switch, so it affects fonts added from files afterwards; fonts
// already loaded keep their antialias value.
BUILTIN_HANDLER(F_FontAddEnableAA) { g_FreeType.antialias = QVGB(args, 0); }
BUILTIN_HANDLER(F_FontAddGetEnableAA) { SetRValueReal(result, g_FreeType.antialias ? 1 : 0); }

namespace {
void FontResult(RValue* result, int32_t index) {
  if (index >= 0) {
    SetRValueRef(result, RefKind::Font, index);
  } else {
    SetRValueReal(result, -1);
  }
}
}  // namespace

// The script gives the size as argument 1, right after the name, but Font_AddFreeType takes it
// last.
BUILTIN_HANDLER(F_FontAdd) {
  const char* name = QVGS(args, 0);
  FontResult(result,
             Font_AddFreeType(name, QVGB(args, 2), QVGB(args, 3), QVGI32(args, 4), QVGI32(args, 5), QVGF(args, 1)));
}
namespace {
constexpr const char* kCreateFromNoSprite = "Trying to create font from non-existing sprite.";
constexpr const char* kReplaceFromNoSprite = "Trying to replace font from non-existing sprite.";

// The font to replace: a slot that holds no font is reported and the
// replacement still goes on (it fills the slot).
int32_t ReplacedFontArg(RValue* args) {
  const int32_t font = CheckedFontArg(args, 0);
  if (!Font_Exists(font)) QVError("Trying to replace non-existing font.");
  return font;
}
}  // namespace

// A missing sprite leaves the result as it came.
BUILTIN_HANDLER(F_FontAddSprite) {
  const int32_t sprite = LiveSpriteArg(args, 0, kCreateFromNoSprite);
  if (sprite < 0) return;
  FontResult(result, Font_AddSprite(sprite, QVGI32(args, 1), QVGB(args, 2), QVGI32(args, 3)));
}
BUILTIN_HANDLER(F_FontAddSpriteExt) {
  const int32_t sprite = LiveSpriteArg(args, 0, kCreateFromNoSprite);
  if (sprite < 0) return;
  TextArg t(args, 1);
  FontResult(result, Font_AddSpriteExt(sprite, t.text, QVGB(args, 2), QVGI32(args, 3)));
}
BUILTIN_HANDLER(F_FontReplaceSprite) {
  // Failure is the starting result, so the early return leaves 0, and 1 is written only after the
  // replacement has succeeded.
  SetRValueReal(result, 0);
  const int32_t font = ReplacedFontArg(args);
  const int32_t sprite = LiveSpriteArg(args, 1, kReplaceFromNoSprite);
  if (sprite < 0) return;
  if (Font_ReplaceSprite(font, sprite, QVGI32(args, 2), QVGB(args, 3), QVGI32(args, 4))) SetRValueReal(result, 1);
}
BUILTIN_HANDLER(F_FontReplaceSpriteExt) {
  SetRValueReal(result, 0);
  const int32_t font = ReplacedFontArg(args);
  const int32_t sprite = LiveSpriteArg(args, 1, kReplaceFromNoSprite);
  if (sprite < 0) return;
  // One place later than in F_FontAddSpriteExt, because the font to replace comes first.
  TextArg t(args, 2);
  if (Font_ReplaceSpriteExt(font, sprite, t.text, QVGB(args, 3), QVGI32(args, 4))) SetRValueReal(result, 1);
}
BUILTIN_HANDLER(F_FontDelete) {
  SetRValueReal(result, 0);
  const int32_t font = CheckedFontArg(args, 0);
  // Unlike the replacements, which go on to fill an empty slot, deletion stops here with the
  // result 0.
  if (!Font_Exists(font)) {
    QVError("Trying to delete non-existing font.");
    return;
  }
  if (Font_Delete(font)) SetRValueReal(result, 1);
}

namespace {
// A new struct as the result; null when none could be made.
QVObjectBase* NewStruct(RValue* result) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return nullptr;
  // The value must be a complete object before JS_InitStructObject, which works on the RValue and
  // not on the object. When the allocation failed, result has not been touched.
  result->pObj = obj;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
  JS_InitStructObject(result);
  return obj;
}
// Makes a struct and attaches it to owner under name. holder only wraps the new object for
// NewStruct; on null nothing is attached, so callers must test the pointer before adding members.
QVObjectBase* NewMemberStruct(QVObjectBase* owner, const char* name) {
  RValue holder{};
  QVObjectBase* obj = NewStruct(&holder);
  if (obj != nullptr) QVObjectBase::AddObject(owner, name, obj, ERV_Default);
  return obj;
}

// The character's UTF-8 bytes: one below 0x80, two below 0x800, three otherwise.
void EncodeUTF8(uint32_t ch, char out[4]) {
  // 0xE9 becomes C3 A9 and 0x25AF becomes E2 96 AF. Three bytes and the terminator fill out
  // exactly, which is enough because the codes come from the 16-bit ch of a glyph record.
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch), out[1] = 0;
  } else if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | ch >> 6), out[1] = static_cast<char>(0x80 | (ch & 0x3F)), out[2] = 0;
  } else {
    out[0] = static_cast<char>(0xE0 | (ch >> 12 & 0x0F)), out[1] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (ch & 0x3F)), out[3] = 0;
  }
}

// Where the font's image lies on its page (0, 0 for a texture of its own).
void PageOrigin(const CFont* f, int32_t* x, int32_t* y) {
  *x = f->pageEntry != nullptr ? f->pageEntry->sourceX : 0;
  *y = f->pageEntry != nullptr ? f->pageEntry->sourceY : 0;
}

// Adds one member per glyph record, named by its character. The origin turns image coordinates
// into page coordinates: x 5 in an image at 100 on its page is reported as 105. A font added from
// a file has no page entry, so its glyphs that are not cached show -1 for x and y.
void AddGlyphs(QVObjectBase* glyphs, const CFont* f) {
  int32_t px = 0, py = 0;
  PageOrigin(f, &px, &py);
  for (int32_t i = 0; i < f->glyphCount; ++i) {
    const FontGlyph* g = f->glyphs != nullptr ? f->glyphs[i] : nullptr;
    if (g == nullptr) continue;
    char name[4];
    EncodeUTF8(g->ch, name);
    QVObjectBase* o = NewMemberStruct(glyphs, name);
    if (o == nullptr) continue;
    // Sprite fonts get this one member only; the position and size members below are left out.
    if (f->IsSprite()) {
      QVObjectBase::AddReal(o, "char", g->SpriteFrame());  // a sprite font keeps the frame number there
      continue;
    }
    QVObjectBase::AddReal(o, "char", g->ch);
    QVObjectBase::AddReal(o, "x", g->x + px);
    QVObjectBase::AddReal(o, "y", g->y + py);
    QVObjectBase::AddReal(o, "w", g->w);
    QVObjectBase::AddReal(o, "h", g->h);
    QVObjectBase::AddReal(o, "shift", g->shift);
    QVObjectBase::AddReal(o, "offset", g->offset);
    QVObjectBase::AddReal(o, "yoffset", g->yoffset);
    // A glyph without pairs gets no kerning member at all, rather than an empty array.
    if (g->kerningCount <= 0) continue;
    RValue kerning{};
    const int16_t* pairs = g->Pairs();
    // The pairs are flattened to character, amount, character, amount, so 3 pairs give 6 numbers.
    // They are widened to float because that is what the array helper is given.
    std::vector<float> numbers(pairs, pairs + 2 * static_cast<size_t>(g->kerningCount));
    MakeRealArrayResult(&kerning, numbers.data(), static_cast<int32_t>(numbers.size()));
    QVObjectBase::AddRValue(o, "kerning", &kerning, ERV_Default);
    FreeRValue(&kerning);
  }
}

// The font of a builtin that says "<name>() - font not found" without one.
CFont* FoundFont(RValue* args, const char* name) {
  CFont* f = Font_Get(CheckedFontArg(args, 0));
  if (f == nullptr) QVError("%s() - font not found", name);
  return f;
}
}  // namespace

BUILTIN_HANDLER(F_FontGetInfo) {
  const CFont* f = Font_Get(CheckedFontArg(args, 0));
  // From here and from a failed allocation the handler returns with the result as it came.
  if (f == nullptr) return;
  QVObjectBase* o = NewStruct(result);
  if (o == nullptr) return;
  QVObjectBase::AddReal(o, "ascenderOffset", f->ascenderOffset);
  QVObjectBase::AddReal(o, "ascender", f->ascender);
  QVObjectBase::AddReal(o, "size", f->size);
  // The reference holds the kind in its upper 32 bits and the index in the lower. The uint32_t
  // cast keeps the -1 of a font without a sprite from spreading its sign bits over the kind.
  QVObjectBase::AddReference(
      o, "spriteIndex",
      static_cast<int64_t>((static_cast<uint64_t>(RefKind::Sprite) << 32) | static_cast<uint32_t>(f->spriteIndex)));
  QVObjectBase::AddReal(o, "texture", f->TextureId());
  QVObjectBase::AddString(o, "name", f->fontname != nullptr ? f->fontname : "");
  QVObjectBase::AddBool(o, "bold", f->bold);
  QVObjectBase::AddBool(o, "italic", f->italic);
  QVObjectBase::AddBool(o, "freetype", f->IsFreeType());
  QVObjectBase::AddReal(o, "sdfSpread", f->sdfSpread);
  QVObjectBase::AddBool(o, "sdfEnabled", f->sdfEnabled);
  QVObjectBase::AddBool(o, "effectsEnabled", f->effects.enabled);
  // This member and glyphs are added only when their structs could be made, so either may be
  // absent from the result.
  if (QVObjectBase* params = Font_GetEffectParams(f)) QVObjectBase::AddObject(o, "effectParams", params, ERV_Default);
  if (QVObjectBase* glyphs = NewMemberStruct(o, "glyphs")) AddGlyphs(glyphs, f);
}

BUILTIN_HANDLER(F_FontCacheGlyph) {
  CFont* f = Font_Get(CheckedFontArg(args, 0));
  if (f == nullptr) {
    QVError("trying to get texture from non-existing font");
    return;
  }
  // Asking with the cache on lets a font added from a file place the glyph before x and y are read
  // below; the cell used may be one taken from another glyph. A negative argument becomes a code
  // above 0xFFFF and so ends at the fallback glyph.
  const FontGlyph* g = f->GetGlyph(static_cast<uint32_t>(QVGI32(args, 1)), true);
  if (g == nullptr) return;
  int32_t px = 0, py = 0;
  PageOrigin(f, &px, &py);
  QVObjectBase* o = NewStruct(result);
  if (o == nullptr) return;
  QVObjectBase::AddReal(o, "x", g->x + px);
  QVObjectBase::AddReal(o, "y", g->y + py);
}

BUILTIN_HANDLER(F_FontEnableSdf) {
  CFont* f = FoundFont(args, "font_enable_sdf");
  if (f == nullptr) return;
  // True only for fonts with cacheNodes; the others have no cached glyphs that could be rendered
  // again.
  if (!f->IsFreeType()) {
    QVError(
        "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
        "added using font_add()");
    return;
  }
  const bool enable = QVGB(args, 1);
  f->sdfEnabled = enable;
  // Asking for the mode already in force keeps the cached glyphs.
  if (enable == f->cache.sdf) return;
  // Set before the clear, so that the new grid starts in the new mode.
  f->cache.sdf = enable;
  GlyphCache_Clear(&f->cache);  // the cached glyphs were rendered in the other mode
}
BUILTIN_HANDLER(F_FontGetSdfEnabled) {
  const CFont* f = FoundFont(args, "font_get_sdf_enabled");
  if (f != nullptr) SetRValueReal(result, f->sdfEnabled ? 1 : 0);
}

BUILTIN_HANDLER(F_FontSdfSpread) {
  CFont* f = FoundFont(args, "font_sdf_spread");
  if (f == nullptr) return;
  if (!f->IsFreeType()) {
    QVError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
    return;
  }
  const int32_t spread = QVGI32(args, 1);
  constexpr int32_t kLow = 2, kHigh = 32;
  // Both ends are accepted, so 2 and 32 pass. Any other value outside them leaves the font's
  // spread and the cache's as they were.
  if (spread < kLow || spread > kHigh) {
    ErrorConsolePrintf("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                       spread, kLow, kHigh);
    return;
  }
  f->sdfSpread = spread;
  // The font and its cache each hold a spread. The font's is what F_FontGetSdfSpread reports; the
  // cache's decides whether anything has to be rendered again.
  if (spread == f->cache.spread) return;
  f->cache.spread = spread;
  // With distance fields off, the cached glyphs can stay and only the number changes. Going from 8
  // to 16 in that state clears nothing; F_FontEnableSdf clears the cache when the mode is turned
  // on later.
  if (f->cache.sdf) GlyphCache_Clear(&f->cache);
}
BUILTIN_HANDLER(F_FontGetSdfSpread) {
  const CFont* f = FoundFont(args, "font_get_sdf_spread");
  if (f != nullptr) SetRValueReal(result, f->sdfSpread);
}

// Works on any font that exists, with no IsFreeType test as in the distance-field builtins.
void F_FontEnableEffects(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CFont* f = Font_Get(QVGI32(args, 0));
  if (f == nullptr) {
    QVError("font_enable_effects() - font not found");
    return;
  }
  // The switch changes even when no parameters are given, and the font's current parameters then
  // stay.
  f->effects.enabled = QVGB(args, 1);
  // The order of the tests matters: argc before args[2] is read, and the value's kind before pObj,
  // which has meaning only for an object. A third argument that is not a struct is ignored.
  if (argc >= 3 && GetRValueKind(&args[2]) == VALUE_OBJECT && args[2].pObj != nullptr &&
      args[2].pObj->m_kind == OBJECT_KIND_STRUCT)
    Font_SetEffectParams(f, args[2].pObj);
}
