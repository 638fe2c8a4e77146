#pragma once
// The device side of the render state: the plain settings the cache's flush
// fills in, the dirty-group word, and the blend, depth-stencil, rasterizer
// and sampler objects and built-in constant buffers made from them at the
// next draw. Main thread only.
#include <cstdint>

#include "Host/Gpu/Gpu.h"

struct D3DStateSettings {
  int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
  int32_t blendOp, blendOpAlpha;
  int32_t colourWriteMask;
  uint8_t blendEnable;
  uint8_t depthEnable;
  int32_t depthFunc;
  uint8_t depthWriteEnable;
  uint8_t lightingEnable;
  int32_t cullMode;
  int32_t fillMode;
  int32_t magFilter[8], minFilter[8], mipFilter[8];
  int32_t addressU[8], addressV[8];
  float minMip[8], maxMip[8], mipBias[8];
  int32_t maxAnisotropy[8];
  uint8_t alphaTestEnable;
  int32_t alphaRef;
  uint8_t fogEnable;
  uint32_t fogColour;
  float fogStart, fogEnd;
  uint8_t stencilEnable;
  int32_t stencilRef, stencilReadMask, stencilWriteMask;
  int32_t stencilFunc, stencilFail, stencilDepthFail, stencilPass;
};
extern D3DStateSettings g_D3DStates;

// Dirty groups.
constexpr uint32_t DIRTY_MATRICES = 0x1;
constexpr uint32_t DIRTY_BLEND = 0x2;
constexpr uint32_t DIRTY_DEPTHSTENCIL = 0x4;
constexpr uint32_t DIRTY_RASTERIZER = 0x8;
constexpr uint32_t DIRTY_SAMPLER0 = 0x10;  // stage t: 0x10 << t
constexpr uint32_t DIRTY_SAMPLERS = 0xFF0;
constexpr uint32_t DIRTY_PIXEL_MATERIAL = 0x1000;
constexpr uint32_t DIRTY_VERTEX_MATERIAL = 0x2000;
constexpr uint32_t DIRTY_LIGHTING = 0x4000;
extern uint32_t g_D3DDirty;
// Set with lighting enable; picks the lit built-in shader.
extern bool g_LightingOn;

struct LightRecord {
  uint8_t enabled;
  int32_t kind;  // 0 directional, 1 point
  float pos[3];
  float range;
  float colour[4];
};
struct LightTable {
  float ambient[4];
  LightRecord lights[8];
};
extern LightTable g_Lights;

// The three matrices the built-in matrix buffer is made of (row-major 4x4).
struct BuiltinMatrices {
  float world[16], view[16], projection[16];
};
extern BuiltinMatrices g_BuiltinMatrices;

// Whether a texture is bound to a stage of the device (the texture binding
// keeps this).
extern bool g_StageBound[8];

namespace Graphics {
void ApplyRenderState(int32_t id, uint32_t value);
void ApplyDirtyStates(bool builtinConstants);
void CreateBlendState();
void CreateDepthStencilState();
void CreateRasterizerState();
int32_t UpdateSamplerStates();
void UpdateMatrixConstants();
void UpdateFogConstants();
void UpdateLightConstants();
void UpdatePixelConstants();
int32_t MapBlendFactor(int32_t value);
int32_t MapAlphaBlendFactor(int32_t value);
void ReleaseStateObjects();
void ReleaseAllStateObjects();

// The descriptions the objects are made from.
host::gpu::BlendDesc BlendDescFromSettings();
host::gpu::DepthStencilDesc DepthStencilDescFromSettings();
host::gpu::RasterizerDesc RasterizerDescFromSettings();
host::gpu::SamplerDesc SamplerDescFromSettings(int32_t stage, bool lowFeatureLevel);
}  // namespace Graphics
