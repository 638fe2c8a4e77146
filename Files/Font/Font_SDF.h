#pragma once
// Distance-field text: the effect parameters every font carries, the three
// built-in distance-field shaders and the bracket around each text pass that
// selects one and feeds it the font's parameters. Main thread only.
#include <cstdint>

class CFont;
struct QVObjectBase;

struct SDFEffectParams {
  bool enabled = false;
  float thickness = 0.0f;
  uint32_t coreColour = 0xFFFFFFFF;
  float coreAlpha = 1.0f;
  bool glowEnable = false;
  float glowStart = 0.0f;
  float glowEnd = 32.0f;
  uint32_t glowColour = 0xFFFFFFFF;
  float glowAlpha = 1.0f;
  bool outlineEnable = false;
  float outlineDistance = 1.0f;
  uint32_t outlineColour = 0xFFFFFFFF;
  float outlineAlpha = 1.0f;
  bool dropShadowEnable = false;
  float dropShadowSoftness = 0.0f;
  float dropShadowOffsetX = 0.0f;
  float dropShadowOffsetY = 0.0f;
  uint32_t dropShadowColour = 0xFF000000;
  float dropShadowAlpha = 1.0f;
};

// What the text code needs of the game's shader records: lookups by exact
// name, whether a user shader is current, and requesting and applying one.
// It starts filled from the game's shader records (Font_SDFShaders.cpp);
// tests put stand-ins in. Without a distance-field shader in the game,
// distance-field text is drawn with the current shader.
struct SDFShaderServices {
  // The shader of that name in the game's table (first match), or null.
  void* (*find)(const char* name) = nullptr;
  // Its uniform handle (-1 when it has none), its uniform count and the
  // sampler stage of its base texture.
  int32_t (*uniform)(void* shader, const char* name) = nullptr;
  int32_t (*uniformCount)(void* shader) = nullptr;
  int32_t (*baseStage)(void* shader) = nullptr;
  void (*setUniform)(void* shader, int32_t index, const void* data, int32_t size) = nullptr;
  bool (*userShaderCurrent)() = nullptr;
  // Null clears the request (the change-pending flag set to whether a shader is current).
  void (*setRequested)(void* shader) = nullptr;
  bool (*requested)() = nullptr;
  void (*applyCurrent)() = nullptr;
};
extern SDFShaderServices g_SDFShaderServices;

struct SDFShader {
  void* shader = nullptr;
  int32_t distUV = -1;
  int32_t drawGlow = -1, glowMinMax = -1, glowCol = -1;
  int32_t drawOutline = -1, outlineThresh = -1, outlineCol = -1;
  int32_t coreThresh = -1, coreCol = -1;
  int32_t blurMinMax = -1, blurCol = -1;
};
struct SDFState {
  SDFShader shaders[3];  // plain, effects, blur
  int32_t active = -1;
  int32_t stage = 0;
  uint32_t savedMag = 0, savedMin = 0;
};
extern SDFState g_SDF;

void Font_FindSDFShaders();
void SDF_BeginDraw(CFont* font, bool shadowPass, const SDFEffectParams* params);
void SDF_EndDraw();

// Members of a script struct that are set (clamped); and a new struct of all 18.
void Font_SetEffectParams(CFont* font, QVObjectBase* params);
QVObjectBase* Font_GetEffectParams(const CFont* font);
void SDFEffectParams_FromStruct(SDFEffectParams* out, QVObjectBase* params);
