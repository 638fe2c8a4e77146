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
// Font queries, the glyph cache, distance fields and effects.
FONT_BUILTIN(F_FontGetInfo);
FONT_BUILTIN(F_FontCacheGlyph);
FONT_BUILTIN(F_FontEnableSdf);
FONT_BUILTIN(F_FontGetSdfEnabled);
FONT_BUILTIN(F_FontSdfSpread);
FONT_BUILTIN(F_FontGetSdfSpread);
FONT_BUILTIN(F_FontEnableEffects);
// The drawing font, the string measures and the draw_text family; the
// "Graphic.." group registers them.
FONT_BUILTIN(F_DrawSetFont);
FONT_BUILTIN(F_DrawGetFont);
FONT_BUILTIN(F_StringWidth);
FONT_BUILTIN(F_StringHeight);
FONT_BUILTIN(F_StringWidthExt);
FONT_BUILTIN(F_StringHeightExt);
FONT_BUILTIN(F_DrawText);
FONT_BUILTIN(F_DrawTextExt);
FONT_BUILTIN(F_DrawTextTransformed);
FONT_BUILTIN(F_DrawTextExtTransformed);
FONT_BUILTIN(F_DrawTextColour);
FONT_BUILTIN(F_DrawTextExtColour);
FONT_BUILTIN(F_DrawTextTransformedColour);
FONT_BUILTIN(F_DrawTextExtTransformedColour);
#undef FONT_BUILTIN
