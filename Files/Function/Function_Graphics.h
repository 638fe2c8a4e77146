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
// Shapes.
GRAPHIC_BUILTIN(F_DrawRectangle);
GRAPHIC_BUILTIN(F_DrawRectangleColour);
GRAPHIC_BUILTIN(F_DrawPoint);
GRAPHIC_BUILTIN(F_DrawPointColour);
GRAPHIC_BUILTIN(F_DrawLine);
GRAPHIC_BUILTIN(F_DrawLineColour);
GRAPHIC_BUILTIN(F_DrawLineWidth);
GRAPHIC_BUILTIN(F_DrawLineWidthColour);
GRAPHIC_BUILTIN(F_DrawRoundrect);
GRAPHIC_BUILTIN(F_DrawRoundrectExt);
GRAPHIC_BUILTIN(F_DrawRoundrectColour);
GRAPHIC_BUILTIN(F_DrawRoundrectColourExt);
GRAPHIC_BUILTIN(F_DrawTriangle);
GRAPHIC_BUILTIN(F_DrawTriangleColour);
GRAPHIC_BUILTIN(F_DrawCircle);
GRAPHIC_BUILTIN(F_DrawCircleColour);
GRAPHIC_BUILTIN(F_DrawEllipse);
GRAPHIC_BUILTIN(F_DrawEllipseColour);
GRAPHIC_BUILTIN(F_DrawArrow);
GRAPHIC_BUILTIN(F_DrawButton);
GRAPHIC_BUILTIN(F_DrawHealthbar);
GRAPHIC_BUILTIN(F_DrawPath);
GRAPHIC_BUILTIN(F_DrawSetCirclePrecision);
GRAPHIC_BUILTIN(F_DrawGetCirclePrecision);
// Primitives built vertex by vertex.
GRAPHIC_BUILTIN(F_DrawPrimitiveBegin);
GRAPHIC_BUILTIN(F_DrawPrimitiveBeginTexture);
GRAPHIC_BUILTIN(F_DrawPrimitiveEnd);
GRAPHIC_BUILTIN(F_DrawVertex);
GRAPHIC_BUILTIN(F_DrawVertexColour);
GRAPHIC_BUILTIN(F_DrawVertexTexture);
GRAPHIC_BUILTIN(F_DrawVertexTextureColour);
// Texture values, their coordinates and sizes.
GRAPHIC_BUILTIN(F_SpriteGetTexture);
GRAPHIC_BUILTIN(F_SpriteGetUVs);
GRAPHIC_BUILTIN(F_TilesetGetTexture);
GRAPHIC_BUILTIN(F_TilesetGetUVs);
GRAPHIC_BUILTIN(F_FontGetTexture);
GRAPHIC_BUILTIN(F_FontGetUVs);
GRAPHIC_BUILTIN(F_TextureGetUVs);
GRAPHIC_BUILTIN(F_TextureGetWidth);
GRAPHIC_BUILTIN(F_TextureGetHeight);
GRAPHIC_BUILTIN(F_TexturePreload);
GRAPHIC_BUILTIN(F_TextureSetPriority);
GRAPHIC_BUILTIN(F_TextureGlobalScale);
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
