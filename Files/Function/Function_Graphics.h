#pragma once
// The "Graphic.." builtin group: display and window, drawing state, colours,
// clears, shapes, text, sprites, textures, surfaces, skeletons and the debug
// overlay. Names whose handlers are not built yet are registered on the
// not-implemented handler, so every name keeps its place and its id.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

// Registers the group's names in their fixed order; the text and surface
// handlers come from the font and surface areas.
void InitGraphicFunctions();

// Colours and the drawing colour.
BUILTIN_HANDLER(F_DrawSetColour);
BUILTIN_HANDLER(F_DrawGetColour);
BUILTIN_HANDLER(F_DrawSetAlpha);
BUILTIN_HANDLER(F_DrawGetAlpha);
BUILTIN_HANDLER(F_MakeColourRGB);
BUILTIN_HANDLER(F_MakeColourHSV);
BUILTIN_HANDLER(F_ColourGetRed);
BUILTIN_HANDLER(F_ColourGetGreen);
BUILTIN_HANDLER(F_ColourGetBlue);
BUILTIN_HANDLER(F_ColourGetHue);
BUILTIN_HANDLER(F_ColourGetSaturation);
BUILTIN_HANDLER(F_ColourGetValue);
BUILTIN_HANDLER(F_MergeColour);
// Clears of the current render target.
BUILTIN_HANDLER(F_DrawClear);
BUILTIN_HANDLER(F_DrawClearAlpha);
BUILTIN_HANDLER(F_DrawClearDepth);
BUILTIN_HANDLER(F_DrawClearStencil);
BUILTIN_HANDLER(F_DrawClearExt);
// Pixels of what the window shows.
BUILTIN_HANDLER(F_DrawGetpixel);
BUILTIN_HANDLER(F_DrawGetpixelExt);
BUILTIN_HANDLER(F_ScreenSave);
BUILTIN_HANDLER(F_ScreenSavePart);
// Shapes.
BUILTIN_HANDLER(F_DrawRectangle);
BUILTIN_HANDLER(F_DrawRectangleColour);
BUILTIN_HANDLER(F_DrawPoint);
BUILTIN_HANDLER(F_DrawPointColour);
BUILTIN_HANDLER(F_DrawLine);
BUILTIN_HANDLER(F_DrawLineColour);
BUILTIN_HANDLER(F_DrawLineWidth);
BUILTIN_HANDLER(F_DrawLineWidthColour);
BUILTIN_HANDLER(F_DrawRoundrect);
BUILTIN_HANDLER(F_DrawRoundrectExt);
BUILTIN_HANDLER(F_DrawRoundrectColour);
BUILTIN_HANDLER(F_DrawRoundrectColourExt);
BUILTIN_HANDLER(F_DrawTriangle);
BUILTIN_HANDLER(F_DrawTriangleColour);
BUILTIN_HANDLER(F_DrawCircle);
BUILTIN_HANDLER(F_DrawCircleColour);
BUILTIN_HANDLER(F_DrawEllipse);
BUILTIN_HANDLER(F_DrawEllipseColour);
BUILTIN_HANDLER(F_DrawArrow);
BUILTIN_HANDLER(F_DrawButton);
BUILTIN_HANDLER(F_DrawHealthbar);
BUILTIN_HANDLER(F_DrawPath);
BUILTIN_HANDLER(F_DrawSetCirclePrecision);
BUILTIN_HANDLER(F_DrawGetCirclePrecision);
// Primitives built vertex by vertex.
BUILTIN_HANDLER(F_DrawPrimitiveBegin);
BUILTIN_HANDLER(F_DrawPrimitiveBeginTexture);
BUILTIN_HANDLER(F_DrawPrimitiveEnd);
BUILTIN_HANDLER(F_DrawVertex);
BUILTIN_HANDLER(F_DrawVertexColour);
BUILTIN_HANDLER(F_DrawVertexTexture);
BUILTIN_HANDLER(F_DrawVertexTextureColour);
// Texture values, their coordinates and sizes.
BUILTIN_HANDLER(F_SpriteGetTexture);
BUILTIN_HANDLER(F_SpriteGetUVs);
BUILTIN_HANDLER(F_TilesetGetTexture);
BUILTIN_HANDLER(F_TilesetGetUVs);
BUILTIN_HANDLER(F_FontGetTexture);
BUILTIN_HANDLER(F_FontGetUVs);
BUILTIN_HANDLER(F_TextureGetUVs);
BUILTIN_HANDLER(F_TextureGetWidth);
BUILTIN_HANDLER(F_TextureGetHeight);
BUILTIN_HANDLER(F_TexturePreload);
BUILTIN_HANDLER(F_TextureSetPriority);
BUILTIN_HANDLER(F_TextureGlobalScale);
// Sprites.
BUILTIN_HANDLER(F_DrawSelf);
BUILTIN_HANDLER(F_DrawSprite);
BUILTIN_HANDLER(F_DrawSpriteExt);
BUILTIN_HANDLER(F_DrawSpritePos);
BUILTIN_HANDLER(F_DrawSpritePart);
BUILTIN_HANDLER(F_DrawSpritePartExt);
BUILTIN_HANDLER(F_DrawSpriteGeneral);
// The Game group's frustum test (registered there).
BUILTIN_HANDLER(F_SphereIsVisible);
BUILTIN_HANDLER(F_DrawSpriteStretched);
BUILTIN_HANDLER(F_DrawSpriteStretchedExt);
BUILTIN_HANDLER(F_DrawSpriteTiled);
BUILTIN_HANDLER(F_DrawSpriteTiledExt);
// Text alignment.
BUILTIN_HANDLER(F_DrawSetHAlign);
BUILTIN_HANDLER(F_DrawGetHAlign);
BUILTIN_HANDLER(F_DrawSetVAlign);
BUILTIN_HANDLER(F_DrawGetVAlign);
// What a sprite is made of.
BUILTIN_HANDLER(F_SpriteGetInfo);
// Texture groups made while the game runs.
BUILTIN_HANDLER(F_TextureGroupAdd);
BUILTIN_HANDLER(F_TextureGroupDelete);
BUILTIN_HANDLER(F_SpriteGetConvexHull);
// Vector-sprite anti-aliasing and the rendered-frame cache.
BUILTIN_HANDLER(F_DrawEnableSwfAA);
BUILTIN_HANDLER(F_DrawSetSwfAALevel);
BUILTIN_HANDLER(F_DrawGetSwfAALevel);
BUILTIN_HANDLER(F_DrawEnableSvgAA);
BUILTIN_HANDLER(F_DrawSetSvgAALevel);
BUILTIN_HANDLER(F_DrawGetSvgAALevel);
BUILTIN_HANDLER(F_VectorSpriteCacheLimit);
BUILTIN_HANDLER(F_VectorSpriteCachePruneFraction);
BUILTIN_HANDLER(F_VectorSpriteCachePruneAge);
BUILTIN_HANDLER(F_VectorSpriteCacheGetLimit);
BUILTIN_HANDLER(F_VectorSpriteCacheGetPruneFraction);
BUILTIN_HANDLER(F_VectorSpriteCacheGetPruneAge);
BUILTIN_HANDLER(F_VectorSpriteCacheGetUsed);
BUILTIN_HANDLER(F_VectorSpriteCacheGetMaxUsed);
BUILTIN_HANDLER(F_VectorSpriteCacheGetOldestEntryAge);
// Debug references, views, sections and controls.
BUILTIN_HANDLER(F_RefCreate);
BUILTIN_HANDLER(F_DbgView);
BUILTIN_HANDLER(F_DbgSection);
BUILTIN_HANDLER(F_DbgSlider);
BUILTIN_HANDLER(F_DbgDropDown);
BUILTIN_HANDLER(F_DbgWatch);
BUILTIN_HANDLER(F_DbgSameLine);
BUILTIN_HANDLER(F_DbgButton);
BUILTIN_HANDLER(F_DbgTextInput);
BUILTIN_HANDLER(F_DbgCheckbox);
BUILTIN_HANDLER(F_DbgColour);
BUILTIN_HANDLER(F_DbgText);
BUILTIN_HANDLER(F_DbgTextSeparator);
BUILTIN_HANDLER(F_DbgSprite);
BUILTIN_HANDLER(F_DbgViewDelete);
BUILTIN_HANDLER(F_DbgViewExists);
BUILTIN_HANDLER(F_DbgSectionDelete);
BUILTIN_HANDLER(F_DbgSectionExists);
BUILTIN_HANDLER(F_DbgSliderInt);
BUILTIN_HANDLER(F_DbgSpriteButton);
BUILTIN_HANDLER(F_DbgSetView);
BUILTIN_HANDLER(F_DbgSetSection);
BUILTIN_HANDLER(F_DbgControlDelete);
BUILTIN_HANDLER(F_DbgControlExists);
BUILTIN_HANDLER(F_DbgGetGamepadInput);
BUILTIN_HANDLER(F_DbgAddFontGlyphs);
// Skeleton animation of the calling instance: tracks, frames, mixes, skins.
BUILTIN_HANDLER(F_SkeletonAnimationSet);
BUILTIN_HANDLER(F_SkeletonAnimationSetExt);
BUILTIN_HANDLER(F_SkeletonAnimationGet);  // also the _ext form
BUILTIN_HANDLER(F_SkeletonAnimationGetDuration);
BUILTIN_HANDLER(F_SkeletonAnimationGetFrames);
BUILTIN_HANDLER(F_SkeletonAnimationClear);
BUILTIN_HANDLER(F_SkeletonAnimationMix);
BUILTIN_HANDLER(F_SkeletonAnimationGetFrame);
BUILTIN_HANDLER(F_SkeletonAnimationSetFrame);
BUILTIN_HANDLER(F_SkeletonAnimationIsLooping);
BUILTIN_HANDLER(F_SkeletonAnimationIsFinished);
BUILTIN_HANDLER(F_SkeletonAnimationGetPosition);
BUILTIN_HANDLER(F_SkeletonAnimationSetPosition);
BUILTIN_HANDLER(F_SkeletonAnimationGetEventFrames);
BUILTIN_HANDLER(F_SkeletonSkinSet);
BUILTIN_HANDLER(F_SkeletonSkinGet);
BUILTIN_HANDLER(F_SkeletonSkinCreate);
BUILTIN_HANDLER(F_SkeletonGetMinMax);
BUILTIN_HANDLER(F_SkeletonGetNumBounds);
BUILTIN_HANDLER(F_SkeletonGetBounds);
BUILTIN_HANDLER(F_SkeletonFindSlot);
BUILTIN_HANDLER(F_SkeletonCollisionDrawSet);
// Slots and bones of the calling instance's skeleton.
BUILTIN_HANDLER(F_SkeletonAttachmentSet);
BUILTIN_HANDLER(F_SkeletonAttachmentGet);
BUILTIN_HANDLER(F_SkeletonAttachmentCreate);
BUILTIN_HANDLER(F_SkeletonAttachmentCreateColour);
BUILTIN_HANDLER(F_SkeletonAttachmentReplace);
BUILTIN_HANDLER(F_SkeletonAttachmentReplaceColour);
BUILTIN_HANDLER(F_SkeletonAttachmentDestroy);
BUILTIN_HANDLER(F_SkeletonAttachmentExists);
BUILTIN_HANDLER(F_SkeletonSlotColourSet);
BUILTIN_HANDLER(F_SkeletonSlotColourGet);
BUILTIN_HANDLER(F_SkeletonSlotAlphaGet);
BUILTIN_HANDLER(F_SkeletonBoneDataGet);
BUILTIN_HANDLER(F_SkeletonBoneDataSet);
BUILTIN_HANDLER(F_SkeletonBoneStateGet);
BUILTIN_HANDLER(F_SkeletonBoneStateSet);
// Skeleton sprites drawn by name, the slot blend switches, and name lists.
BUILTIN_HANDLER(F_DrawSkeleton);
BUILTIN_HANDLER(F_DrawSkeletonTime);
BUILTIN_HANDLER(F_DrawSkeletonInstance);
BUILTIN_HANDLER(F_DrawSkeletonCollision);
BUILTIN_HANDLER(F_DrawEnableSkeletonBlendmodes);
BUILTIN_HANDLER(F_DrawGetEnableSkeletonBlendmodes);
BUILTIN_HANDLER(F_DrawEnableSkeletonBlendOverride);
BUILTIN_HANDLER(F_DrawGetEnableSkeletonBlendOverride);
BUILTIN_HANDLER(F_SkeletonAnimationList);
BUILTIN_HANDLER(F_SkeletonSkinList);
BUILTIN_HANDLER(F_SkeletonBoneList);
BUILTIN_HANDLER(F_SkeletonSlotList);
BUILTIN_HANDLER(F_SkeletonSlotData);
BUILTIN_HANDLER(F_SkeletonSlotDataInstance);
