#pragma once
// The render-state cache: the states drawing code requests by number, the
// states last handed to the device state layer, one dirty bit for each that
// differs, the GPU state stack and the texture recorded for each stage.
// Main thread only.
#include <cstdint>

class IBuffer;
struct DeviceTexture;

constexpr int32_t RENDER_STATE_COUNT = 38;
constexpr int32_t RENDER_STATE_WORD_COUNT = 37;  // ids 1 to 37, as written out
constexpr int32_t SAMPLER_STAGE_COUNT = 8;
constexpr int32_t SAMPLER_STATE_COUNT = 10;
constexpr int32_t SAMPLER_SLOT_COUNT = SAMPLER_STAGE_COUNT * SAMPLER_STATE_COUNT;
constexpr int32_t GPU_STATE_STACK_SIZE = 32;

// Render-state ids.
enum RenderStateId : int32_t {
  RS_ZENABLE = 1,
  RS_FILLMODE = 2,
  RS_ZWRITEENABLE = 4,
  RS_ALPHATESTENABLE = 5,
  RS_SRCBLEND = 6,
  RS_DESTBLEND = 7,
  RS_CULLMODE = 8,
  RS_ZFUNC = 9,
  RS_ALPHAREF = 10,
  RS_ALPHAFUNC = 11,
  RS_ALPHABLENDENABLE = 12,
  RS_FOGENABLE = 13,
  RS_FOGCOLOR = 15,
  RS_FOGSTART = 17,
  RS_FOGEND = 18,
  RS_LIGHTING = 21,
  RS_COLORWRITEENABLE = 24,
  RS_STENCILENABLE = 25,
  RS_STENCILFAIL = 26,
  RS_STENCILZFAIL = 27,
  RS_STENCILPASS = 28,
  RS_STENCILFUNC = 29,
  RS_STENCILREF = 30,
  RS_STENCILMASK = 31,
  RS_STENCILWRITEMASK = 32,
  RS_SEPARATEALPHABLENDENABLE = 33,
  RS_SRCBLENDALPHA = 34,
  RS_DESTBLENDALPHA = 35,
  RS_BLENDOP = 36,
  RS_BLENDOPALPHA = 37,
};

// Sampler-state numbers, the same for every stage.
enum SamplerStateId : int32_t {
  SS_MAGFILTER = 0,
  SS_MINFILTER = 1,
  SS_ADDRESSU = 2,
  SS_ADDRESSV = 3,
  SS_MIPFILTER = 4,
  SS_MINMIP = 5,
  SS_MAXMIP = 6,
  SS_MIPBIAS = 7,
  SS_MAXANISO = 8,
  SS_MIPENABLE = 9,
};

struct RenderStateStackEntry {
  uint32_t render[RENDER_STATE_COUNT];
  uint32_t sampler[SAMPLER_SLOT_COUNT];
  DeviceTexture* textures[SAMPLER_STAGE_COUNT];
};

struct RenderStateCache {
  uint64_t renderDirty = 0;
  uint64_t samplerDirty[2] = {0, 0};  // bit k = stage x 10 + state
  uint32_t applied[RENDER_STATE_COUNT] = {};
  uint32_t appliedSampler[SAMPLER_SLOT_COUNT] = {};
  DeviceTexture* stageTextures[SAMPLER_STAGE_COUNT] = {};
  uint32_t requested[RENDER_STATE_COUNT] = {};
  uint32_t requestedSampler[SAMPLER_SLOT_COUNT] = {};
  uint64_t anyDirty = 0;  // zero: nothing waits for a flush
  RenderStateStackEntry stack[GPU_STATE_STACK_SIZE] = {};
  int32_t depth = 0;
};
extern RenderStateCache g_RenderStateCache;

struct RenderStateManager {
  static void SetRenderState(int32_t id, uint32_t value);
  static void SetSamplerState(int32_t stage, int32_t state, uint32_t value);
  static uint32_t GetRenderState(int32_t id);
  static uint32_t GetSamplerState(int32_t stage, int32_t state);
  static uint32_t GetAppliedMipEnable(int32_t stage);
  static bool AnySamplerDirty();
  static void SetBlendFactors(uint32_t source, uint32_t destination);
  static void SetAdditiveBlend();
  static void SetTextureFilterAll(bool linear);
  static void SetStageFilter(int32_t stage, bool linear);
  static void SetTextureRepeatAll(bool repeat);
  static void SetStageRepeat(int32_t stage, bool repeat);
  static void SetStageTexture(int32_t stage, DeviceTexture* texture);
  static DeviceTexture* GetStageTexture(int32_t stage);
  static void ForgetTexture(DeviceTexture* texture);
  static void PushState();
  static void PopState(bool restoreTextures);
  static uint32_t PeekPrevState(int32_t id);
  static uint32_t PeekPrevSamplerState(int32_t stage, int32_t state);
  static void Flush();
  static void Reset();
  static int32_t WriteStates(IBuffer* buffer);
  // Every dirty word all ones, so the next flush applies everything again.
  static void MarkAllDirty();
};

inline uint32_t FloatBits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, 4);
  return f;
}

// The debugger's state update and the option reader share the draw colour.
extern uint32_t g_DrawColour;  // alpha 0 to 255 in the top byte
extern uint32_t g_DrawAlpha;  // 0 to 255

namespace Graphics {
// Start-up configuration of the device state settings and the cache.
void ResetDeviceStates();
}  // namespace Graphics
void Graphics_ResetDeviceStates();

bool MatrixInverse(float* matrix);
float* MatrixTransformPoint(const float* matrix, const float* point, float* out);

// The six planes (a, b, c, d) of the view frustum: left, right, top,
// bottom, near, far.
struct ViewFrustum {
  float planes[6][4];
};
extern ViewFrustum g_ViewFrustum;
void Frustum_SetFromMatrix(const float* matrix);

// Engine profiler sections of the graphics layer, only while profiling is on.
void Profiler_PushIfEnabled(uint32_t id);
void Profiler_PopIfEnabled();
