// Filter hosts: the native struct behind a filter effect, its methods, the
// shader handles it looks up once, and the uniforms the filter pass writes.
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/EventNumbers.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Object/Object_State.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"

// While this is null FilterHost_Create finds no shader and makes no host. The hooks below may be
// null as well, and each method tests its own before calling it.
D3DShader* (*g_FilterShaderLookup)(const char* name) = nullptr;
FilterPassHooks g_FilterPass;

namespace {

// Shared by all filter hosts. InitNativeStruct receives its address, so it can be filled for the
// first host and reused for later ones.
QVObjectBase* s_FilterHostPrototype = nullptr;
constexpr const char* kBuiltinNames[FilterHost::kBuiltinUniforms] = {
    "kv_vTime", "kv_pTime", "kv_pSurfaceDimensions", "kv_pSurfaceTexelSize", "kv_pCamOffset", "kv_pPreMultiplyAlpha"};
// These index both kBuiltinNames and builtinUniforms, so the order here and in the name list must
// stay the same: kVTime is 0 and kPreMultiply is 5.
enum { kVTime, kPTime, kDimensions, kTexelSize, kCamOffset, kPreMultiply };

// Method routines take self as a CInstance, but for these methods it is the host struct that
// CallHostMethod passed. The cast holds only when self really is a FilterHost.
FilterHost* HostOf(CInstance* self) { return reinterpret_cast<FilterHost*>(self); }

// Forgets the id without freeing the surface; freeing is left to MethodRoomEnd. It also serves as
// "@@Dispose@@".
void MethodCleanup(RValue*, CInstance* self, CInstance*, int32_t, RValue*) { HostOf(self)->surface = -1; }
void MethodStep(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  FilterHost* h = HostOf(self);
  const int64_t now = Timing_GetTime();
  // A negative startTime means the clock hasn't started, so the first step only records the time
  // and elapsed stays 0. With a start at 5000000 and a step at 6500000, elapsed becomes 1500000,
  // which WriteUniforms turns into 1.5 seconds.
  if (h->startTime < 0) h->startTime = now;
  else h->elapsed = now - h->startTime;
}
void MethodNothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void MethodRoomEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  FilterHost* h = HostOf(self);
  // The application surface is not the filter's own, so it is left alone and only the id is
  // dropped.
  if (h->surface != -1 && h->surface != ApplicationSurfaceId && g_FilterPass.freeSurface != nullptr)
    g_FilterPass.freeSurface(h->surface);
  h->surface = -1;
}

// A filter acts only while a view's room layers are drawn (draw event 0).
bool InViewLayerPass() { return CurrentEvent.type == EVENT_DRAW && CurrentEvent.number == 0; }
void MethodLayerBegin(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  if (InViewLayerPass() && g_FilterPass.layerBegin != nullptr) g_FilterPass.layerBegin(HostOf(self));
}
void MethodLayerEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  if (InViewLayerPass() && g_FilterPass.layerEnd != nullptr) g_FilterPass.layerEnd(HostOf(self));
}

void AddMethod(QVObjectBase* object, const char* name, TRoutine handler) {
  auto* function = new FunctionObject();
  if (function == nullptr) return;
  function->m_builtin = reinterpret_cast<void*>(handler);
  QVObjectBase::AddObject(object, name, function, ERV_Default);
}

// Asks for at least one element, so a definition without parameters doesn't request zero bytes.
// Each entry starts at -1, which the uniform writers take as "not there" and skip.
int32_t* Handles(int32_t n) {
  auto* h = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 1), __FILE__, __LINE__, false));
  for (int32_t i = 0; i < n; ++i) h[i] = -1;
  return h;
}

// Here n counts floats while SetUniformData takes bytes, so a pair is passed as 8. The range test
// lets callers hand over the handle of a uniform the shader lacks without checking it themselves.
void WriteFloats(D3DShader* s, int32_t index, const float* v, int32_t n) {
  if (s != nullptr && index >= 0 && index < s->uniformCount) Graphics::SetUniformData(s, index, v, 4 * n);
}

// The sprite's first frame on the parameter's sampler stage, its size in
// the Dimensions and TexelSize uniforms, and the stage's address and filter.
void BindSampler(D3DShader* s, RValue* v, const EffectParameter& p, int32_t stage, int32_t dimsHandle,
                 int32_t texelHandle) {
  const int32_t index = QVGRefChecked(v, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites), false, false);
  const CSprite* sprite = Sprite_Get(index);
  // Without a bitmap sprite the stage and the size uniforms keep what they had.
  if (sprite == nullptr || sprite->m_type != kSpriteBitmap) return;
  const int32_t id = sprite->FrameTextureId(0);
  // When loading fails this stays null and is bound all the same, so the stage doesn't go on
  // showing an earlier texture.
  DeviceTexture* texture = nullptr;
  if (id >= 0 && GR_Texture_EnsureLoaded(id, false, false, false, true)) {
    CTexture* t = GR_Texture_GetForDraw(id, false, false, false, true);
    texture = t != nullptr ? t->gpuObject : nullptr;
  }
  // Quads still waiting in the batch were queued for the old texture and must be drawn before the
  // stage changes.
  Graphics::FlushBatch();
  if (stage >= 0 && stage < 8) RenderStateManager::SetStageTexture(stage, texture);
  if (stage >= 0) Graphics::SetTexture(stage, texture);
  const int32_t w = sprite->m_width, h = sprite->m_height;
  const float dims[2] = {static_cast<float>(w), static_cast<float>(h)};
  // The tests avoid a division by zero. A sprite 64 wide and 0 high gives 0.015625 and 0.
  const float texel[2] = {w >= 1 ? 1.0f / static_cast<float>(w) : 0.0f, h >= 1 ? 1.0f / static_cast<float>(h) : 0.0f};
  WriteFloats(s, dimsHandle, dims, 2);
  WriteFloats(s, texelHandle, texel, 2);
  // The state manager calls are limited to stages 0 to 7, here and above, while SetTexture takes
  // any stage that isn't negative.
  if (stage < 0 || stage > 7) return;
  const uint32_t address = p.repeat != 0 ? 0 : 1, filter = p.filter != 0 ? 1 : 0;
  RenderStateManager::SetSamplerState(stage, 2, address);
  RenderStateManager::SetSamplerState(stage, 3, address);
  RenderStateManager::SetSamplerState(stage, 0, filter);
  RenderStateManager::SetSamplerState(stage, 1, filter);
}

}  // namespace

FilterHost::FilterHost(D3DShader* s, EffectDefinition* d)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_FILTER_HOST), shader(s), definition(d) {
  // This array has no initial value in the class, unlike the handle pointers, which stay null
  // until FilterHost_Create fills them in.
  for (int32_t& i : builtinUniforms) i = -1;
}

// Only the three arrays made by Handles belong to the host. The shader and the definition are
// borrowed and outlive this call.
FilterHost::~FilterHost() {
  MemoryManager::Free(parameterHandles);
  MemoryManager::Free(dimensionHandles);
  MemoryManager::Free(texelSizeHandles);
}

// The period shortens as v grows, and the result is the phase within it, so its size stays below 1
// whatever v is. For v = 2 and c = 4 the period is 2, and at t = 3 the phase is 0.5; for v = -2 it
// is -0.5. Without a modulation, or with v = 0, v comes back unchanged, which also avoids dividing
// by zero. Writing the tests with ! lets NaN take that way out too.
double FilterHost_TimeModulate(double v, double c, double t) {
  if (!(c > 0) || !(std::fabs(v) > 0)) return v;
  const double period = c / std::fabs(v);
  const double phase = std::fmod(t, period) / period;
  return v < 0 ? -phase : phase;
}

void FilterHost_ForgetPrototype() { s_FilterHostPrototype = nullptr; }

FilterHost* FilterHost_Create(EffectDefinition* d) {
  D3DShader* s = g_FilterShaderLookup != nullptr && d->shaderOrScript != nullptr
                     ? g_FilterShaderLookup(d->shaderOrScript)
                     : nullptr;
  // The shader is looked up before anything is allocated, so a missing one leaves nothing to undo.
  if (s == nullptr) return nullptr;
  auto* host = new FilterHost(s, d);
  if (host == nullptr) return nullptr;
  QVObjectBase::InitNativeStruct(host, &s_FilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
  AddMethod(host, "cleanup", MethodCleanup);
  AddMethod(host, "step", MethodStep);
  AddMethod(host, "layer_begin", MethodLayerBegin);
  AddMethod(host, "layer_end", MethodLayerEnd);
  AddMethod(host, "room_start", MethodNothing);
  AddMethod(host, "room_end", MethodRoomEnd);
  AddMethod(host, "@@Dispose@@", MethodCleanup);
  // Names are looked up once here so that drawing only has to use indexes. They belong to this
  // shader and would be wrong for another.
  for (int32_t i = 0; i < FilterHost::kBuiltinUniforms; ++i)
    host->builtinUniforms[i] = Graphics::GetShaderUniformIndex(s, kBuiltinNames[i]);
  const int32_t n = d->parameterCount;
  host->parameterHandles = Handles(n);
  host->dimensionHandles = Handles(n);
  host->texelSizeHandles = Handles(n);
  for (int32_t i = 0; i < n; ++i) {
    const EffectParameter& p = d->parameters[i];
    // The three handle arrays run parallel to the definition's parameters, so an unnamed one keeps
    // its place and its -1 entries.
    if (p.name == nullptr) continue;
    // For a sampler the first handle is a texture stage, not a uniform index. A sampler named
    // "noise" also looks for the uniforms "noiseDimensions" and "noiseTexelSize", which
    // BindSampler fills with the sprite's size.
    if (p.type == kEffectParamSampler) {
      host->parameterHandles[i] = Graphics::GetShaderSamplerIndex(s, p.name);
      host->dimensionHandles[i] = Graphics::GetShaderUniformIndex(s, (std::string(p.name) + "Dimensions").c_str());
      host->texelSizeHandles[i] = Graphics::GetShaderUniformIndex(s, (std::string(p.name) + "TexelSize").c_str());
    } else {
      host->parameterHandles[i] = Graphics::GetShaderUniformIndex(s, p.name);
    }
  }
  return host;
}

void FilterHost::WriteUniforms(int32_t width, int32_t height, float camX, float camY, bool singleLayer) {
  // Writes go to the shader that is current, not to the host's own field, so the caller must have
  // applied the filter's shader already. FilterPass_LayerEnd does this just before the call.
  D3DShader* s = g_CurrentShaderView.shader;
  if (s == nullptr) return;
  // The elapsed time is in microseconds. The double t is kept for the modulation, and only the
  // uniforms get the narrowed float.
  const double t = static_cast<double>(elapsed) / 1000000.0;
  const float seconds = static_cast<float>(t);
  const float dims[2] = {static_cast<float>(width), static_cast<float>(height)};
  const float texel[2] = {width >= 1 ? 1.0f / static_cast<float>(width) : 0.0f,
                          height >= 1 ? 1.0f / static_cast<float>(height) : 0.0f};
  const float cam[2] = {camX, camY};
  const float premultiply = singleLayer ? 1.0f : 0.0f;
  WriteFloats(s, builtinUniforms[kVTime], &seconds, 1);
  WriteFloats(s, builtinUniforms[kPTime], &seconds, 1);
  WriteFloats(s, builtinUniforms[kDimensions], dims, 2);
  WriteFloats(s, builtinUniforms[kTexelSize], texel, 2);
  WriteFloats(s, builtinUniforms[kCamOffset], cam, 2);
  WriteFloats(s, builtinUniforms[kPreMultiply], &premultiply, 1);
  for (int32_t i = 0; definition != nullptr && i < definition->parameterCount; ++i) {
    const EffectParameter& p = definition->parameters[i];
    // Values are read from the host's members at every call, so a script's change shows the next
    // time the filter runs. A member that isn't set leaves its uniform as it was.
    RValue* v = GetStructMemberIfSet(this, p.name);
    const int32_t handle = parameterHandles[i];
    if (v == nullptr) continue;
    if (p.type == kEffectParamSampler) {
      // An array can't name a sprite, so it is ignored and the stage keeps its texture.
      if (GetRValueKind(v) != VALUE_ARRAY) BindSampler(s, v, p, handle, dimensionHandles[i], texelSizeHandles[i]);
      continue;
    }
    if (GetRValueKind(v) == VALUE_ARRAY) {
      ScriptArray* a = v->pArray;
      const int32_t n = a != nullptr ? a->length : 0;
      // Empty arrays and types that have no array form here are dropped before a buffer is
      // allocated.
      if (n <= 0 || (p.type != kEffectParamFloat && p.type != kEffectParamInt && p.type != kEffectParamBool)) continue;
      if (p.type == kEffectParamFloat) {
        auto* floats = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * n, __FILE__, __LINE__, false));
        // Each element gets its own period. With a modulation of 4, the values 1 and 2 have
        // periods of 4 and 2 seconds, so at t = 1 they give 0.25 and 0.5.
        for (int32_t k = 0; k < n; ++k)
          floats[k] = static_cast<float>(FilterHost_TimeModulate(QVGR(a->items, k), p.timeModulation, t));
        Graphics::SetUniformFArray(handle, n, floats);
        MemoryManager::Free(floats);
      } else {
        auto* ints = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * n, __FILE__, __LINE__, false));
        for (int32_t k = 0; k < n; ++k) ints[k] = QVGI32(a->items, k);
        Graphics::SetUniformIArray(handle, n, ints);
        MemoryManager::Free(ints);
      }
    } else if (p.type == kEffectParamFloat) {
      const float f = static_cast<float>(FilterHost_TimeModulate(QVGR(v, 0), p.timeModulation, t));
      WriteFloats(s, handle, &f, 1);
    } else if (p.type == kEffectParamInt || p.type == kEffectParamBool) {
      // Ints and bools are sent as 4-byte integers and take no part in the time modulation.
      const int32_t i32 = QVGI32(v, 0);
      if (handle >= 0 && handle < s->uniformCount) Graphics::SetUniformData(s, handle, &i32, 4);
    }
  }
}
