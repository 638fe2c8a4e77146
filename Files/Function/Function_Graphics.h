#pragma once
// The "Graphic.." builtin group: display and window, drawing state, colours,
// clears, shapes, text, sprites, textures, surfaces, skeletons and the debug
// overlay. Names whose handlers are not built yet are registered on the
// not-implemented handler, so every name keeps its place and its id.
#include <cstdint>

struct RValue;
class CInstance;

// Registers the group's names in their fixed order; the text and surface
// handlers come from the font and surface areas.
void InitGraphicFunctions();

#define GRAPHIC_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
// Colours and the drawing colour.
GRAPHIC_BUILTIN(F_DrawSetColour);
GRAPHIC_BUILTIN(F_DrawGetColour);
GRAPHIC_BUILTIN(F_DrawSetAlpha);
GRAPHIC_BUILTIN(F_DrawGetAlpha);
GRAPHIC_BUILTIN(F_MakeColourRGB);
GRAPHIC_BUILTIN(F_MakeColourHSV);
GRAPHIC_BUILTIN(F_ColourGetRed);
GRAPHIC_BUILTIN(F_ColourGetGreen);
GRAPHIC_BUILTIN(F_ColourGetBlue);
GRAPHIC_BUILTIN(F_ColourGetHue);
GRAPHIC_BUILTIN(F_ColourGetSaturation);
GRAPHIC_BUILTIN(F_ColourGetValue);
GRAPHIC_BUILTIN(F_MergeColour);
// Clears of the current render target.
GRAPHIC_BUILTIN(F_DrawClear);
GRAPHIC_BUILTIN(F_DrawClearAlpha);
GRAPHIC_BUILTIN(F_DrawClearDepth);
GRAPHIC_BUILTIN(F_DrawClearStencil);
GRAPHIC_BUILTIN(F_DrawClearExt);
// Pixels of what the window shows.
GRAPHIC_BUILTIN(F_DrawGetpixel);
GRAPHIC_BUILTIN(F_DrawGetpixelExt);
GRAPHIC_BUILTIN(F_ScreenSave);
GRAPHIC_BUILTIN(F_ScreenSavePart);
// Rectangles.
GRAPHIC_BUILTIN(F_DrawRectangle);
GRAPHIC_BUILTIN(F_DrawRectangleColour);
// Sprites.
GRAPHIC_BUILTIN(F_DrawSelf);
GRAPHIC_BUILTIN(F_DrawSprite);
GRAPHIC_BUILTIN(F_DrawSpriteExt);
GRAPHIC_BUILTIN(F_DrawSpritePos);
GRAPHIC_BUILTIN(F_DrawSpritePart);
GRAPHIC_BUILTIN(F_DrawSpritePartExt);
GRAPHIC_BUILTIN(F_DrawSpriteGeneral);
// The Game group's frustum test (registered there).
GRAPHIC_BUILTIN(F_SphereIsVisible);
GRAPHIC_BUILTIN(F_DrawSpriteStretched);
GRAPHIC_BUILTIN(F_DrawSpriteStretchedExt);
GRAPHIC_BUILTIN(F_DrawSpriteTiled);
GRAPHIC_BUILTIN(F_DrawSpriteTiledExt);
// Text alignment.
GRAPHIC_BUILTIN(F_DrawSetHAlign);
GRAPHIC_BUILTIN(F_DrawGetHAlign);
GRAPHIC_BUILTIN(F_DrawSetVAlign);
GRAPHIC_BUILTIN(F_DrawGetVAlign);
// What a sprite is made of.
GRAPHIC_BUILTIN(F_SpriteGetInfo);
// Texture groups made while the game runs.
GRAPHIC_BUILTIN(F_TextureGroupAdd);
GRAPHIC_BUILTIN(F_TextureGroupDelete);
GRAPHIC_BUILTIN(F_SpriteGetConvexHull);
// Vector-sprite anti-aliasing and the rendered-frame cache.
GRAPHIC_BUILTIN(F_DrawEnableSwfAA);
GRAPHIC_BUILTIN(F_DrawSetSwfAALevel);
GRAPHIC_BUILTIN(F_DrawGetSwfAALevel);
GRAPHIC_BUILTIN(F_DrawEnableSvgAA);
GRAPHIC_BUILTIN(F_DrawSetSvgAALevel);
GRAPHIC_BUILTIN(F_DrawGetSvgAALevel);
GRAPHIC_BUILTIN(F_VectorSpriteCacheLimit);
GRAPHIC_BUILTIN(F_VectorSpriteCachePruneFraction);
GRAPHIC_BUILTIN(F_VectorSpriteCachePruneAge);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetLimit);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetPruneFraction);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetPruneAge);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetUsed);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetMaxUsed);
GRAPHIC_BUILTIN(F_VectorSpriteCacheGetOldestEntryAge);
#undef GRAPHIC_BUILTIN
