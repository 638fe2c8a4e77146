#pragma once
// The font and text builtins.
#include <cstdint>

struct RValue;
class CInstance;

#define FONT_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
FONT_BUILTIN(F_FontExists);
FONT_BUILTIN(F_FontGetName);
FONT_BUILTIN(F_FontGetFontName);
FONT_BUILTIN(F_FontGetSize);
FONT_BUILTIN(F_FontGetBold);
FONT_BUILTIN(F_FontGetItalic);
FONT_BUILTIN(F_FontGetFirst);
FONT_BUILTIN(F_FontGetLast);
FONT_BUILTIN(F_FontAddEnableAA);
FONT_BUILTIN(F_FontAddGetEnableAA);
FONT_BUILTIN(F_FontAdd);
FONT_BUILTIN(F_FontAddSprite);
FONT_BUILTIN(F_FontAddSpriteExt);
FONT_BUILTIN(F_FontReplaceSprite);
FONT_BUILTIN(F_FontReplaceSpriteExt);
FONT_BUILTIN(F_FontDelete);
#undef FONT_BUILTIN

// draw_set_font, draw_get_font, the string measures and the draw_text family.
void Font_RegisterTextFunctions();
