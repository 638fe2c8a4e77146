#pragma once
// The font and text builtins.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

BUILTIN_HANDLER(F_FontExists);
BUILTIN_HANDLER(F_FontGetName);
BUILTIN_HANDLER(F_FontGetFontName);
BUILTIN_HANDLER(F_FontGetSize);
BUILTIN_HANDLER(F_FontGetBold);
BUILTIN_HANDLER(F_FontGetItalic);
BUILTIN_HANDLER(F_FontGetFirst);
BUILTIN_HANDLER(F_FontGetLast);
BUILTIN_HANDLER(F_FontAddEnableAA);
BUILTIN_HANDLER(F_FontAddGetEnableAA);
BUILTIN_HANDLER(F_FontAdd);
BUILTIN_HANDLER(F_FontAddSprite);
BUILTIN_HANDLER(F_FontAddSpriteExt);
BUILTIN_HANDLER(F_FontReplaceSprite);
BUILTIN_HANDLER(F_FontReplaceSpriteExt);
BUILTIN_HANDLER(F_FontDelete);
// Font queries, the glyph cache, distance fields and effects.
BUILTIN_HANDLER(F_FontGetInfo);
BUILTIN_HANDLER(F_FontCacheGlyph);
BUILTIN_HANDLER(F_FontEnableSdf);
BUILTIN_HANDLER(F_FontGetSdfEnabled);
BUILTIN_HANDLER(F_FontSdfSpread);
BUILTIN_HANDLER(F_FontGetSdfSpread);
BUILTIN_HANDLER(F_FontEnableEffects);
// The drawing font, the string measures and the draw_text family; the
// "Graphic.." group registers them.
BUILTIN_HANDLER(F_DrawSetFont);
BUILTIN_HANDLER(F_DrawGetFont);
BUILTIN_HANDLER(F_StringWidth);
BUILTIN_HANDLER(F_StringHeight);
BUILTIN_HANDLER(F_StringWidthExt);
BUILTIN_HANDLER(F_StringHeightExt);
BUILTIN_HANDLER(F_DrawText);
BUILTIN_HANDLER(F_DrawTextExt);
BUILTIN_HANDLER(F_DrawTextTransformed);
BUILTIN_HANDLER(F_DrawTextExtTransformed);
BUILTIN_HANDLER(F_DrawTextColour);
BUILTIN_HANDLER(F_DrawTextExtColour);
BUILTIN_HANDLER(F_DrawTextTransformedColour);
BUILTIN_HANDLER(F_DrawTextExtTransformedColour);
