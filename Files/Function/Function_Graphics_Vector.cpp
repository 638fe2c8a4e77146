// Anti-aliasing of vector sprites and the size of their rendered-frame cache.
#include <algorithm>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Platform/FrameClock.h"

namespace {
// Keeps a level within 0 to 1: 1.5 is stored as 1.0 and -0.2 as 0.0. The clamp runs on the double,
// before the narrowing to float.
float Clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }
}  // namespace

void F_DrawEnableSwfAA(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteAA.swfEnabled = QVGB(args, 0);
}
void F_DrawSetSwfAALevel(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteAA.swfLevel = Clamp01(QVGR(args, 0));
}
// The level is held as a float, so a level set to 0.3 reads back as about 0.30000001; compare it
// with a tolerance.
void F_DrawGetSwfAALevel(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_VectorSpriteAA.swfLevel);
}
// The svg switch and level are fields of their own, so changing them leaves the swf pair as it
// was.
void F_DrawEnableSvgAA(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteAA.svgEnabled = QVGB(args, 0);
}
void F_DrawSetSvgAALevel(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteAA.svgLevel = Clamp01(QVGR(args, 0));
}
void F_DrawGetSvgAALevel(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_VectorSpriteAA.svgLevel);
}

// The limit goes through VectorSpriteCache_SetLimit, while the two prune settings are plain stores
// into g_VectorSpriteCache.
void F_VectorSpriteCacheLimit(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  VectorSpriteCache_SetLimit(QVGI32(args, 0));
}
// The getter can differ from what was passed: 2 is stored as 1.0 and -1 as 0.0.
void F_VectorSpriteCachePruneFraction(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteCache.pruneFraction = static_cast<float>(std::clamp(QVGR(args, 0), 0.0, 1.0));
}
// Any value: a negative age reads back as given.
void F_VectorSpriteCachePruneAge(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_VectorSpriteCache.pruneAge = QVGI32(args, 0);
}
void F_VectorSpriteCacheGetLimit(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueInt32(result, static_cast<int32_t>(g_VectorSpriteCache.limit));
}
void F_VectorSpriteCacheGetPruneFraction(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_VectorSpriteCache.pruneFraction);
}
void F_VectorSpriteCacheGetPruneAge(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueInt32(result, static_cast<int32_t>(g_VectorSpriteCache.pruneAge));
}
void F_VectorSpriteCacheGetUsed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueInt32(result, static_cast<int32_t>(g_VectorSpriteCache.usedBytes));
}
void F_VectorSpriteCacheGetMaxUsed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueInt32(result, static_cast<int32_t>(g_VectorSpriteCache.maxUsedBytes));
}
// The age is worked out by a call instead of being read from a field, and is answered as an int64
// without narrowing to 32 bits.
void F_VectorSpriteCacheGetOldestEntryAge(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueInt64(result, VectorSpriteCache_OldestAge());
}
