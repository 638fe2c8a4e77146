/*
 * Keeps a software copy of the device's render and sampler states, so that drawing code can ask
 * for states freely and only the differences are sent on. The setters write the requested arrays
 * and keep the dirty bits in step, and RenderStateManager::Flush hands the marked entries to the
 * device state layer and copies them to the applied arrays. PushState and PopState save and bring
 * back the requested side, so a popped state too reaches the device only with a flush. Stage
 * textures are recorded beside the states but have no dirty bits; whoever records one also has to
 * set it on the device. The matrix, frustum and profiler helpers at the end do not use the cache.
 */
#include "Files/Graphics/Graphics_RenderState.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_StateObjects.h"

RenderStateCache g_RenderStateCache;
// Starts as opaque white; the top byte agrees with the 255 in g_DrawAlpha.
uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_DrawAlpha = 255;

namespace {
RenderStateCache& S = g_RenderStateCache;

// True for the ids that Reset leaves at their last applied value: 0, RS_BLENDOP (36) and
// RS_BLENDOPALPHA (37).
constexpr bool kKept[RENDER_STATE_COUNT] = {true,  false, false, false, false, false, false, false, false, false,
                                            false, false, false, false, false, false, false, false, false, false,
                                            false, false, false, false, false, false, false, false, false, false,
                                            false, false, false, false, false, false, true,  true};

// Indexed by render-state id, so the order of the entries matters. Fog start and end (17 and 18)
// are floats stored as their bit patterns, as in the cache itself. The entries for ids marked in
// kKept are not read by Reset.
const uint32_t kRenderDefaults[RENDER_STATE_COUNT] = {0,
                                                      0,
                                                      3,
                                                      2,
                                                      1,
                                                      0,
                                                      5,
                                                      6,
                                                      0,
                                                      4,  // 0-9
                                                      0,
                                                      5,
                                                      1,
                                                      0,
                                                      0,
                                                      0,
                                                      1,
                                                      FloatBits(0.0f),
                                                      FloatBits(1.0f),
                                                      0,  // 10-19
                                                      0,
                                                      0,
                                                      0,
                                                      3,
                                                      0xF,
                                                      0,
                                                      1,
                                                      1,
                                                      1,
                                                      8,  // 20-29
                                                      0,
                                                      0xFFFFFFFF,
                                                      0xFFFFFFFF,
                                                      0,
                                                      5,
                                                      6,
                                                      0,
                                                      0};  // 30-37

// One stage's worth of values in SamplerStateId order, used for each of the eight stages. Going by
// SetStageFilter and SetStageRepeat, the leading ones mean linear filtering and no repeat.
const uint32_t kSamplerDefaults[SAMPLER_STATE_COUNT] = {
    1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2};

// Only zero or not zero counts in anyDirty: the sampler side adds a plain 1, so its bits do not
// name states.
void UpdateAnyDirty() { S.anyDirty = S.renderDirty | (RenderStateManager::AnySamplerDirty() ? 1u : 0u); }

// Keeps the rule that a state's bit is set when its requested value differs from the applied one.
// With 5 applied, a request for 2 sets the bit and a following request for 5 clears it, so the
// round trip sends nothing. The id is used as an index and a shift count without a check here, so
// it must lie in 0 to 37.
void RequestRender(int32_t id, uint32_t value) {
  // Repeating the current request leaves the bit as it is, so a bit forced on by MarkAllDirty
  // survives until the flush.
  if (S.requested[id] == value) return;
  const uint64_t bit = uint64_t{1} << id;
  if (value != S.applied[id]) {
    S.renderDirty |= bit;
  } else {
    S.renderDirty &= ~bit;
  }
  S.requested[id] = value;
  UpdateAnyDirty();
}

// Works like RequestRender, but the 80 slots need two 64-bit words. Stage 6, state 4 is slot 64,
// which is bit 0 of the second word.
void RequestSampler(int32_t k, uint32_t value) {
  if (S.requestedSampler[k] == value) return;
  const uint64_t bit = uint64_t{1} << (k % 64);
  uint64_t& word = S.samplerDirty[k / 64];
  if (value != S.appliedSampler[k]) {
    word |= bit;
  } else {
    word &= ~bit;
  }
  S.requestedSampler[k] = value;
  UpdateAnyDirty();
}

bool ValidSampler(int32_t stage, int32_t state) {
  return stage >= 0 && stage < SAMPLER_STAGE_COUNT && state >= 0 && state < SAMPLER_STATE_COUNT;
}

// The settings fed by the sampler states 0 to 8 of a stage.
void SendSampler(int32_t stage, int32_t state, uint32_t value) {
  // This changes the settings only; RenderStateManager::Flush raises the dirty flag for the stage
  // afterwards.
  D3DStateSettings& d = g_D3DStates;
  switch (state) {
    case SS_MAGFILTER: d.magFilter[stage] = static_cast<int32_t>(value); break;
    case SS_MINFILTER: d.minFilter[stage] = static_cast<int32_t>(value); break;
    case SS_ADDRESSU: d.addressU[stage] = static_cast<int32_t>(value); break;
    case SS_ADDRESSV: d.addressV[stage] = static_cast<int32_t>(value); break;
    case SS_MIPFILTER: d.mipFilter[stage] = static_cast<int32_t>(value); break;
    // The mip limits and the bias travel through the cache as float bits and are turned back into
    // floats here.
    case SS_MINMIP: d.minMip[stage] = BitsFloat(value); break;
    case SS_MAXMIP: d.maxMip[stage] = BitsFloat(value); break;
    case SS_MIPBIAS: d.mipBias[stage] = BitsFloat(value); break;
    case SS_MAXANISO: d.maxAnisotropy[stage] = static_cast<int32_t>(value); break;
    default: break;
  }
}
}  // namespace

void RenderStateManager::SetRenderState(int32_t id, uint32_t value) { RequestRender(id, value); }

void RenderStateManager::SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
  if (!ValidSampler(stage, state)) return;
  RequestSampler(stage * SAMPLER_STATE_COUNT + state, value);
}

// Answers with the requested value, which the device may not have received yet. An id out of range
// gives 0, the same as a state that is 0.
uint32_t RenderStateManager::GetRenderState(int32_t id) {
  return id >= 0 && id < RENDER_STATE_COUNT ? S.requested[id] : 0;
}

uint32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t state) {
  return ValidSampler(stage, state) ? S.requestedSampler[stage * SAMPLER_STATE_COUNT + state] : 0;
}

// Reads the applied side, unlike GetSamplerState, so a new request shows here only after a flush.
// Reset also writes this value directly.
uint32_t RenderStateManager::GetAppliedMipEnable(int32_t stage) {
  return stage >= 0 && stage < SAMPLER_STAGE_COUNT ? S.appliedSampler[stage * SAMPLER_STATE_COUNT + SS_MIPENABLE] : 0;
}

bool RenderStateManager::AnySamplerDirty() { return (S.samplerDirty[0] | S.samplerDirty[1]) != 0; }

// Sets the alpha factors to the same pair as the colour factors, so an earlier separate alpha
// blend does not linger.
void RenderStateManager::SetBlendFactors(uint32_t source, uint32_t destination) {
  RequestRender(RS_SRCBLEND, source);
  RequestRender(RS_DESTBLEND, destination);
  RequestRender(RS_SRCBLENDALPHA, source);
  RequestRender(RS_DESTBLENDALPHA, destination);
}

void RenderStateManager::SetAdditiveBlend() { SetBlendFactors(5, 2); }

void RenderStateManager::SetTextureFilterAll(bool linear) {
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) SetStageFilter(stage, linear);
}

// Covers magnification and minification; the mip filter keeps its own value.
void RenderStateManager::SetStageFilter(int32_t stage, bool linear) {
  if (stage < 0 || stage >= SAMPLER_STAGE_COUNT) return;
  SetSamplerState(stage, SS_MAGFILTER, linear ? 1 : 0);
  SetSamplerState(stage, SS_MINFILTER, linear ? 1 : 0);
}

void RenderStateManager::SetTextureRepeatAll(bool repeat) {
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) SetStageRepeat(stage, repeat);
}

void RenderStateManager::SetStageRepeat(int32_t stage, bool repeat) {
  if (stage < 0 || stage >= SAMPLER_STAGE_COUNT) return;
  SetSamplerState(stage, SS_ADDRESSU, repeat ? 0 : 1);
  SetSamplerState(stage, SS_ADDRESSV, repeat ? 0 : 1);
}

// Only records the pointer. PopState and ResetDeviceStates pair this record with a
// Graphics::SetTexture call of their own.
void RenderStateManager::SetStageTexture(int32_t stage, DeviceTexture* texture) {
  if (stage >= 0 && stage < SAMPLER_STAGE_COUNT) S.stageTextures[stage] = texture;
}

DeviceTexture* RenderStateManager::GetStageTexture(int32_t stage) {
  return stage >= 0 && stage < SAMPLER_STAGE_COUNT ? S.stageTextures[stage] : nullptr;
}

// Removes the pointer from the stage records and from the saved levels below depth, so that a
// later PopState does not hand a forgotten texture back to the device.
void RenderStateManager::ForgetTexture(DeviceTexture* texture) {
  if (texture == nullptr) return;
  for (auto& t : S.stageTextures) {
    if (t == texture) t = nullptr;
  }
  for (int32_t level = 0; level < S.depth; ++level) {
    for (auto& t : S.stack[level].textures) {
      if (t == texture) t = nullptr;
    }
  }
}

// Saves the requested values, not the applied ones, so states still waiting for a flush are part
// of the snapshot.
void RenderStateManager::PushState() {
  RenderStateStackEntry& entry = S.stack[S.depth];
  memcpy(entry.render, S.requested, sizeof(entry.render));
  memcpy(entry.sampler, S.requestedSampler, sizeof(entry.sampler));
  memcpy(entry.textures, S.stageTextures, sizeof(entry.textures));
  if (S.depth >= GPU_STATE_STACK_SIZE - 1) {
    ErrorConsole->Output("GPU state stack has run out of space\n");
  } else {
    ++S.depth;
  }
}

void RenderStateManager::PopState(bool restoreTextures) {
  if (S.depth > 0) {
    --S.depth;
  } else {
    ErrorConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    S.depth = 0;
  }
  const RenderStateStackEntry& entry = S.stack[S.depth];
  // Restoring through the request functions keeps the dirty bits right: a saved value that equals
  // the applied one clears its bit and costs no device call.
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) RequestRender(id, entry.render[id]);
  for (int32_t k = 0; k < SAMPLER_SLOT_COUNT; ++k) RequestSampler(k, entry.sampler[k]);
  if (restoreTextures) {
    // Flushed before the first texture changes, so that work already queued does not pick up the
    // restored textures.
    Graphics::Flush();
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
      S.stageTextures[stage] = entry.textures[stage];
      Graphics::SetTexture(stage, entry.textures[stage]);
    }
  }
}

// Reads the newest saved level without removing it. Both an empty stack and a bad id return 0, but
// only the empty stack is reported.
uint32_t RenderStateManager::PeekPrevState(int32_t id) {
  if (S.depth <= 0) {
    ErrorConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    return 0;
  }
  if (id < 0 || id >= RENDER_STATE_COUNT) return 0;
  return S.stack[S.depth - 1].render[id];
}

uint32_t RenderStateManager::PeekPrevSamplerState(int32_t stage, int32_t state) {
  if (S.depth <= 0) {
    ErrorConsole->Output("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
    return 0;
  }
  if (!ValidSampler(stage, state)) return 0;
  return S.stack[S.depth - 1].sampler[stage * SAMPLER_STATE_COUNT + state];
}

void RenderStateManager::Flush() {
  if (S.renderDirty != 0) {
    // Each round handles the lowest set bit, and bits &= bits - 1 then clears it: 1100 becomes
    // 1000, then 0.
    for (uint64_t bits = S.renderDirty; bits != 0; bits &= bits - 1) {
      const int32_t id = __builtin_ctzll(bits);
      // MarkAllDirty also sets bits that have no state. Bits come in rising order, so the first id
      // past the end means that only such bits are left.
      if (id >= RENDER_STATE_COUNT) break;
      Graphics::ApplyRenderState(id, S.requested[id]);
      S.applied[id] = S.requested[id];
    }
    S.renderDirty = 0;
  }
  if (!AnySamplerDirty()) {
    S.anyDirty = 0;
    return;
  }
  // Read after the render states have been applied, so that flags raised during that loop are kept
  // when the local copy is written back at the end.
  uint32_t dirty = g_D3DDirty;
  for (int32_t w = 0; w < 2; ++w) {
    for (uint64_t bits = S.samplerDirty[w]; bits != 0; bits &= bits - 1) {
      // Turns word and bit back into a slot: bit 3 of word 1 is slot 67, which is stage 6, state
      // 7.
      const int32_t k = w * 64 + __builtin_ctzll(bits);
      if (k >= SAMPLER_SLOT_COUNT) break;
      const int32_t stage = k / SAMPLER_STATE_COUNT;
      const int32_t state = k % SAMPLER_STATE_COUNT;
      // The mip-enable state has no field in the device settings. It is only copied to the applied
      // array, where GetAppliedMipEnable finds it.
      if (state != SS_MIPENABLE) {
        SendSampler(stage, state, S.requestedSampler[k]);
        // A stage with nothing bound gets its new settings but raises no flag for them.
        if (g_StageBound[stage]) dirty |= DIRTY_SAMPLER0 << stage;
      }
      S.appliedSampler[k] = S.requestedSampler[k];
    }
  }
  S.samplerDirty[0] = S.samplerDirty[1] = 0;
  S.anyDirty = 0;
  g_D3DDirty = dirty;
}

// Leaves the requested and applied values alone; only the bits change, so the next flush sends
// even states whose two values agree.
void RenderStateManager::MarkAllDirty() {
  S.renderDirty = ~uint64_t{0};
  S.samplerDirty[0] = S.samplerDirty[1] = ~uint64_t{0};
  S.anyDirty = ~uint64_t{0};
}

// Puts both sides of the cache at the defaults without calling the device. As the two sides then
// agree, the bits set by MarkAllDirty are what makes the next flush send the values. The saved
// stack and its depth are not touched.
void RenderStateManager::Reset() {
  MarkAllDirty();
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) {
    if (!kKept[id]) S.applied[id] = kRenderDefaults[id];
    S.requested[id] = S.applied[id];
  }
  for (int32_t k = 0; k < SAMPLER_SLOT_COUNT; ++k) {
    S.appliedSampler[k] = S.requestedSampler[k] = kSamplerDefaults[k % SAMPLER_STATE_COUNT];
  }
  for (auto& t : S.stageTextures) t = nullptr;
}

// Writes ids 1 to 37 as 148 bytes, the low byte of each word first whatever the machine's byte
// order. Id 0 is left out, hence the i + 1. The result counts words, not bytes.
int32_t RenderStateManager::WriteStates(IBuffer* buffer) {
  uint8_t bytes[RENDER_STATE_WORD_COUNT * 4];
  for (int32_t i = 0; i < RENDER_STATE_WORD_COUNT; ++i) {
    const uint32_t w = S.requested[i + 1];
    for (int32_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(w >> (8 * b));
  }
  buffer->WriteArray(BUFFER_U8, bytes, sizeof(bytes));
  return RENDER_STATE_WORD_COUNT;
}

namespace Graphics {
// Does nothing without a device. The settings are first written directly, past the cache, and the
// cached states are then sent over them.
void ResetDeviceStates() {
  if (!Graphics::HasDevice()) return;
  Graphics::SetBaseTextureStage(0);
  D3DStateSettings& d = g_D3DStates;
  d.srcBlend = 2;
  d.destBlend = 1;
  d.cullMode = 0;
  d.fillMode = 3;
  d.blendEnable = 0;
  d.depthEnable = 1;
  d.lightingEnable = 1;
  // Raises flag bits 1 to 13, since direct writes to the settings do not mark anything themselves.
  g_D3DDirty |= 0x3FFE;
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  S.stageTextures[0] = nullptr;
  Graphics::SetTexture(0, nullptr);
  RenderStateManager::SetTextureFilterAll(g_Display.textureInterpolation);
  Graphics::Flush();
  // The direct writes above leave the applied array out of step with the settings, so comparing
  // values is not enough here; everything is marked and sent again.
  RenderStateManager::MarkAllDirty();
  RenderStateManager::Flush();
}
}  // namespace Graphics

void Graphics_ResetDeviceStates() { Graphics::ResetDeviceStates(); }

// Inverts a 4 by 4 matrix in place by its cofactors divided by the determinant. The cofactors go
// to a local array because each needs the original elements. Scaling by 2 on three axes gives
// inv[0] = 4 and det = 2 * 4 = 8, so m[0] becomes 0.5.
bool MatrixInverse(float* m) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero is turned down, and the caller's matrix is then unchanged.
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}

// Treats the point as a row vector with w = 1, so elements 12 to 14 are the translation. A null
// point counts as the origin and yields just that translation. There is no division by w. The
// coordinates are copied first, so out may be the same array as p.
float* MatrixTransformPoint(const float* m, const float* p, float* out) {
  const float x = p != nullptr ? p[0] : 0.0f, y = p != nullptr ? p[1] : 0.0f, z = p != nullptr ? p[2] : 0.0f;
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
  return out;
}

ViewFrustum g_ViewFrustum;

// Takes the planes from a combined matrix for row vectors, with normals pointing inwards: a point
// inside gives a x + b y + c z + d of at least 0. With the identity matrix the left plane is (1,
// 0, 0, 1), which is zero at x = -1.
void Frustum_SetFromMatrix(const float* m) {
  // Column 3 plus or minus column k; column j is (m[j], m[4 + j], m[8 + j], m[12 + j]).
  auto combine = [m](float sign, int k, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = m[4 * i + 3] + sign * m[4 * i + k];
  };
  float* p = &g_ViewFrustum.planes[0][0];
  combine(1.0f, 0, p);
  combine(-1.0f, 0, p + 4);
  combine(-1.0f, 1, p + 8);
  combine(1.0f, 1, p + 12);
  // The near plane is column 2 alone because depth here runs from 0 to w, not from -w to w.
  for (int i = 0; i < 4; ++i) p[16 + i] = m[4 * i + 2];
  combine(-1.0f, 2, p + 20);
  for (auto& plane : g_ViewFrustum.planes) {
    // Dividing all four numbers by the normal's length makes the plane equation give a true
    // distance, which tests against a radius need.
    const float r = 1.0f / std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    for (float& f : plane) f *= r;
  }
}

// Opens a section in the engine group; Profiler_PopIfEnabled closes the latest one, so the calls
// belong in pairs.
void Profiler_PushIfEnabled(uint32_t id) {
  if (Profile_Enabled()) Profile_Begin(PROFILE_ENGINE, id);
}

void Profiler_PopIfEnabled() {
  if (Profile_Enabled()) Profile_End();
}
