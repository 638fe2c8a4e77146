#include "Files/Font/Font_Functions.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Game/Game_Assets.h"

namespace {

constexpr uint32_t kFontRef = REFGROUP_ASSET + ASSET_FONT;

int32_t FontArg(RValue* args, int index) { return Resource_ExistsIndex(args, index, kFontRef); }
int32_t SpriteArg(RValue* args, int index) {
  return Resource_ExistsIndex(args, index, REFGROUP_ASSET + ASSET_SPRITE);
}

// A text argument: strings as they are, any other value in its text form.
struct TextArg {
  TextBlock block{64};
  const char* text;
  TextArg(RValue* args, int index) {
    if (GetRValueKind(&args[index]) == VALUE_STRING) {
      text = RValueStringText(&args[index]);
    } else {
      block.Append(&args[index]);
      text = block.Text();
    }
    if (text == nullptr) text = "";
  }
};

template <typename Get>
void FontField(RValue* result, RValue* args, double missing, Get get) {
  const CFont* f = Font_Get(FontArg(args, 0));
  SetRValueReal(result, f != nullptr ? get(f) : missing);
}

}  // namespace

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)

BUILTIN(F_DrawSetFont) {
  (void)result;
  Font_Select(FontArg(args, 0));
}

BUILTIN(F_DrawGetFont) {
  (void)args;
  if (g_Text.currentIndex >= 0) {
    SetRValueRef(result, kFontRef, g_Text.currentIndex);
  } else {
    SetRValueReal(result, -1);
  }
}

BUILTIN(F_StringWidth) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringWidth(t.text, -1, -1, 0));
}
BUILTIN(F_StringHeight) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringHeight(t.text, -1, -1));
}
BUILTIN(F_StringWidthExt) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringWidth(t.text, QVGI32(args, 1), QVGI32(args, 2), 0));
}
BUILTIN(F_StringHeightExt) {
  TextArg t(args, 0);
  SetRValueReal(result, Text_StringHeight(t.text, QVGI32(args, 1), QVGI32(args, 2)));
}

BUILTIN(F_DrawText) {
  (void)result;
  TextArg t(args, 2);
  Text_Draw(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1));
}
BUILTIN(F_DrawTextExt) {
  (void)result;
  TextArg t(args, 2);
  Text_Draw(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1));
}
BUILTIN(F_DrawTextTransformed) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawTransformed(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5));
}
BUILTIN(F_DrawTextExtTransformed) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawTransformed(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1), QVGF(args, 5),
                       QVGF(args, 6), QVGF(args, 7));
}
BUILTIN(F_DrawTextColour) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawColour(t.text, -1, -1, QVGU32(args, 3), QVGU32(args, 4), QVGU32(args, 5), QVGU32(args, 6), QVGF(args, 0),
                  QVGF(args, 1), QVGF(args, 7));
}
BUILTIN(F_DrawTextExtColour) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawColour(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGU32(args, 5), QVGU32(args, 6), QVGU32(args, 7),
                  QVGU32(args, 8), QVGF(args, 0), QVGF(args, 1), QVGF(args, 9));
}
BUILTIN(F_DrawTextTransformedColour) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawTransformedColour(t.text, -1, -1, QVGF(args, 0), QVGF(args, 1), QVGF(args, 3), QVGF(args, 4),
                             QVGF(args, 5), QVGU32(args, 6), QVGU32(args, 7), QVGU32(args, 8), QVGU32(args, 9),
                             QVGF(args, 10));
}
BUILTIN(F_DrawTextExtTransformedColour) {
  (void)result;
  TextArg t(args, 2);
  Text_DrawTransformedColour(t.text, QVGI32(args, 3), QVGI32(args, 4), QVGF(args, 0), QVGF(args, 1), QVGF(args, 5),
                             QVGF(args, 6), QVGF(args, 7), QVGU32(args, 8), QVGU32(args, 9), QVGU32(args, 10),
                             QVGU32(args, 11), QVGF(args, 12));
}

BUILTIN(F_FontExists) { SetRValueBool(result, Font_Exists(FontArg(args, 0))); }
BUILTIN(F_FontGetName) { SetRValueString(result, Font_GetName(FontArg(args, 0))); }
BUILTIN(F_FontGetFontName) {
  const CFont* f = Font_Get(FontArg(args, 0));
  SetRValueString(result, f != nullptr && f->fontname != nullptr ? f->fontname : "<undefined>");
}
BUILTIN(F_FontGetSize) {
  FontField(result, args, -1, [](const CFont* f) { return static_cast<double>(f->size); });
}
BUILTIN(F_FontGetBold) { SetRValueBool(result, Font_Exists(FontArg(args, 0)) && Font_Get(FontArg(args, 0))->bold); }
BUILTIN(F_FontGetItalic) {
  SetRValueBool(result, Font_Exists(FontArg(args, 0)) && Font_Get(FontArg(args, 0))->italic);
}
BUILTIN(F_FontGetFirst) {
  FontField(result, args, -1, [](const CFont* f) { return static_cast<double>(f->first); });
}
BUILTIN(F_FontGetLast) {
  FontField(result, args, -1, [](const CFont* f) { return static_cast<double>(f->last); });
}
BUILTIN(F_FontAddEnableAA) {
  (void)result;
  g_FreeType.antialias = QVGB(args, 0);
}
BUILTIN(F_FontAddGetEnableAA) {
  (void)args;
  SetRValueBool(result, g_FreeType.antialias);
}

namespace {
void FontResult(RValue* result, int32_t index) {
  if (index >= 0) {
    SetRValueRef(result, kFontRef, index);
  } else {
    SetRValueReal(result, -1);
  }
}
}  // namespace

BUILTIN(F_FontAdd) {
  const char* name = QVGS(args, 0);
  FontResult(result, Font_AddFreeType(name, QVGB(args, 2), QVGB(args, 3), QVGI32(args, 4), QVGI32(args, 5),
                                      QVGF(args, 1)));
}
BUILTIN(F_FontAddSprite) {
  FontResult(result, Font_AddSprite(SpriteArg(args, 0), QVGI32(args, 1), QVGB(args, 2), QVGI32(args, 3)));
}
BUILTIN(F_FontAddSpriteExt) {
  TextArg t(args, 1);
  FontResult(result, Font_AddSpriteExt(SpriteArg(args, 0), t.text, QVGB(args, 2), QVGI32(args, 3)));
}
BUILTIN(F_FontReplaceSprite) {
  SetRValueBool(result, Font_ReplaceSprite(FontArg(args, 0), SpriteArg(args, 1), QVGI32(args, 2), QVGB(args, 3),
                                           QVGI32(args, 4)));
}
BUILTIN(F_FontReplaceSpriteExt) {
  TextArg t(args, 2);
  SetRValueBool(result,
                Font_ReplaceSpriteExt(FontArg(args, 0), SpriteArg(args, 1), t.text, QVGB(args, 3), QVGI32(args, 4)));
}
BUILTIN(F_FontDelete) { SetRValueBool(result, Font_Delete(FontArg(args, 0))); }
