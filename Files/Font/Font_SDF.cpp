/*
 * Brackets a text pass with one of three distance-field shaders and moves effect parameters
 * between fonts and script structs. Font_FindSDFShaders fills g_SDF with shaders and uniform
 * handles; SDF_BeginDraw picks a variant, turns pixel distances into thresholds and changes two
 * sampler states, which SDF_EndDraw puts back. g_SDF.active is -1 outside a bracket, and brackets
 * do not nest. One member table drives both directions of the struct conversion.
 */
#include "Files/Font/Font_SDF.h"

#include <algorithm>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

SDFState g_SDF;

namespace {

// The position is the variant number used by SDF_BeginDraw and g_SDF.shaders: plain, effects,
// blur. Reordering the names would pair shaders with the wrong uniforms.
constexpr const char* kShaderNames[3] = {"__qv_sdf_shader", "__qv_sdf_effect_shader", "__qv_sdf_blur_shader"};

// Keeps thresholds strictly between 0 and 1: 1.2 becomes 0.9999 and -0.3 becomes 0.001.
float Clamp01(float v) { return v < 0.001f ? 0.001f : v > 0.9999f ? 0.9999f : v; }

// A uniform the shader lacks has handle -1 and is skipped silently, so callers need not test their
// handles. The upper test keeps the index within the shader's current uniform count.
void Set(const SDFShader& s, int32_t handle, const float* data, int32_t bytes) {
  const SDFShaderServices& sv = g_SDFShaderServices;
  if (handle < 0 || sv.setUniform == nullptr || sv.uniformCount == nullptr) return;
  if (handle >= sv.uniformCount(s.shader)) return;
  sv.setUniform(s.shader, handle, data, bytes);
}

void SetColour(const SDFShader& s, int32_t handle, uint32_t colour, float alpha) {
  // The lowest byte becomes the first component, so 0x0000FF gives 1, 0, 0. The top byte is
  // ignored, as alpha is passed separately.
  const float c[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                      static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
  Set(s, handle, c, 16);
}

void SetOne(const SDFShader& s, int32_t handle, float v) { Set(s, handle, &v, 4); }

void SetPair(const SDFShader& s, int32_t handle, float a, float b) {
  const float v[2] = {a, b};
  Set(s, handle, v, 8);
}

// Upper bound only; a result not above 0 is 0.
float Upper(float v, float upper) {
  // With an upper bound of 64, 70 gives 64 and -3 gives 0. A NaN also ends as 0, because it fails
  // the comparison below.
  v = std::min(v, upper);
  return v > 0.0f ? v : 0.0f;
}

// Ties a script member to a byte offset in SDFEffectParams. The kind must match the field's type,
// since values are read and written through a cast: bool for Flag, float for Real, uint32_t for
// Colour.
struct Member {
  const char* name;
  const char* alias;
  enum Kind { Flag, Real, Colour } kind;
  float upper;  // 0: no clamp
  size_t offset;
};
#define SDF_FIELD(field) offsetof(SDFEffectParams, field)
// The enabled field has no row, so applying a struct cannot switch the effects on or off. A row
// with bound 0 is stored unclamped, which lets the shadow offsets be negative.
const Member kMembers[] = {
    {"thickness", nullptr, Member::Real, 32, SDF_FIELD(thickness)},
    {"coreColour", "coreColor", Member::Colour, 0, SDF_FIELD(coreColour)},
    {"coreAlpha", nullptr, Member::Real, 1, SDF_FIELD(coreAlpha)},
    {"glowEnable", nullptr, Member::Flag, 0, SDF_FIELD(glowEnable)},
    {"glowStart", nullptr, Member::Real, 64, SDF_FIELD(glowStart)},
    {"glowEnd", nullptr, Member::Real, 64, SDF_FIELD(glowEnd)},
    {"glowColour", "glowColor", Member::Colour, 0, SDF_FIELD(glowColour)},
    {"glowAlpha", nullptr, Member::Real, 1, SDF_FIELD(glowAlpha)},
    {"outlineEnable", nullptr, Member::Flag, 0, SDF_FIELD(outlineEnable)},
    {"outlineDistance", nullptr, Member::Real, 64, SDF_FIELD(outlineDistance)},
    {"outlineColour", "outlineColor", Member::Colour, 0, SDF_FIELD(outlineColour)},
    {"outlineAlpha", nullptr, Member::Real, 1, SDF_FIELD(outlineAlpha)},
    {"dropShadowEnable", nullptr, Member::Flag, 0, SDF_FIELD(dropShadowEnable)},
    {"dropShadowSoftness", nullptr, Member::Real, 64, SDF_FIELD(dropShadowSoftness)},
    {"dropShadowOffsetX", nullptr, Member::Real, 0, SDF_FIELD(dropShadowOffsetX)},
    {"dropShadowOffsetY", nullptr, Member::Real, 0, SDF_FIELD(dropShadowOffsetY)},
    {"dropShadowColour", "dropShadowColor", Member::Colour, 0, SDF_FIELD(dropShadowColour)},
    {"dropShadowAlpha", nullptr, Member::Real, 1, SDF_FIELD(dropShadowAlpha)},
};
#undef SDF_FIELD

// Treats a missing member and an unset one alike. The null test serves rows without an alias.
const RValue* SetMember(QVObjectBase* obj, const char* name) {
  if (name == nullptr) return nullptr;
  const RValue* v = QVObjectBase::FindMember(obj, name);
  if (v == nullptr || GetRValueKind(v) == VALUE_UNSET) return nullptr;
  return v;
}

}  // namespace

void Font_FindSDFShaders() {
  const SDFShaderServices& sv = g_SDFShaderServices;
  if (sv.find == nullptr) return;
  for (int32_t i = 0; i < 3; ++i) {
    // Every load frees the previous records: a shader not found is gone.
    SDFShader& s = g_SDF.shaders[i];
    s = SDFShader{};
    void* shader = sv.find(kShaderNames[i]);
    if (shader == nullptr) continue;
    s.shader = shader;
    // Yields -1 when the lookup service is absent, which Set then ignores. The variants asked for
    // here must match the branches in SDF_BeginDraw that send the uniforms.
    auto u = [&](const char* name) { return sv.uniform != nullptr ? sv.uniform(shader, name) : -1; };
    if (i < 2) s.distUV = u("kv_SDF_Dist_UV");
    if (i == 1) {
      s.drawGlow = u("kv_SDF_DrawGlow");
      s.glowMinMax = u("kv_SDF_Glow_MinMax");
      s.glowCol = u("kv_SDF_Glow_Col");
      s.drawOutline = u("kv_SDF_DrawOutline");
      s.outlineThresh = u("kv_SDF_Outline_Thresh");
      s.outlineCol = u("kv_SDF_Outline_Col");
      s.coreThresh = u("kv_SDF_Core_Thresh");
      s.coreCol = u("kv_SDF_Core_Col");
    }
    if (i == 2) {
      s.blurMinMax = u("kv_SDF_Blur_MinMax");
      s.blurCol = u("kv_SDF_Blur_Col");
    }
  }
}

void SDF_BeginDraw(CFont* font, bool shadowPass, const SDFEffectParams* params) {
  if (font == nullptr) return;
  const CTexture* t = GR_Texture_GetForDraw(font->TextureId(), false, false, false, true);
  if (t == nullptr || t->width == 0 || t->height == 0) return;
  // The spread in g_FreeType is shared between fonts, so it is brought to this font's value before
  // drawing. This happens even when a user shader then ends the call.
  if (font->IsFreeType() && font->sdfSpread != g_FreeType.spread) FreeType_SetSpread(font->sdfSpread, font->fontname);
  const SDFShaderServices& sv = g_SDFShaderServices;
  // A user shader takes precedence. The test has to precede setRequested, because the game's
  // services answer it from the same requested shader that the call below sets.
  if (sv.userShaderCurrent != nullptr && sv.userShaderCurrent()) return;
  const SDFEffectParams& p = params != nullptr ? *params : font->effects;
  // Disabled effects give the plain shader even in a shadow pass; the blur shader needs both the
  // shadow pass and an enabled drop shadow.
  const int32_t variant = !p.enabled ? 0 : (shadowPass && p.dropShadowEnable) ? 2 : 1;
  const SDFShader& s = g_SDF.shaders[variant];
  if (s.shader == nullptr || g_SDF.active != -1 || sv.setRequested == nullptr) return;
  sv.setRequested(s.shader);
  if (sv.applyCurrent != nullptr) sv.applyCurrent();
  const float spread = static_cast<float>(font->sdfSpread);
  const float W = static_cast<float>(t->width), H = static_cast<float>(t->height);
  const float th = p.thickness;
  // Scales a pixel distance so that 1 - (distance * k + 0.5) is a threshold. With spread 8, k is
  // 0.0625: distance 0 gives 0.5, distance 4 gives 0.25 and distance 8 gives 0.
  const float k = 1.0f / (2.0f * spread);
  // A texture 512 wide with spread 8 gives 512 * 0.4 / 8 = 25.6.
  if (variant < 2) SetPair(s, s.distUV, W * 0.4f / spread, H * 0.4f / spread);
  if (variant == 1) {
    SetOne(s, s.drawGlow, p.glowEnable ? 1.0f : 0.0f);
    // A larger distance gives a smaller threshold, so the glow's end supplies the minimum and its
    // start the maximum.
    SetPair(s, s.glowMinMax, Clamp01(1 - ((p.glowEnd + th) * k + 0.5f)), Clamp01(1 - ((p.glowStart + th) * k + 0.5f)));
    SetColour(s, s.glowCol, p.glowColour, p.glowAlpha);
    SetOne(s, s.drawOutline, p.outlineEnable ? 1.0f : 0.0f);
    SetOne(s, s.outlineThresh, Clamp01(1 - ((p.outlineDistance + th) * k + 0.5f)));
    SetColour(s, s.outlineCol, p.outlineColour, p.outlineAlpha);
    SetOne(s, s.coreThresh, Clamp01(1 - (th * k + 0.5f)));
    SetColour(s, s.coreCol, p.coreColour, p.coreAlpha);
  }
  if (variant == 2) {
    // Half the softness goes to each side of the edge. Softness 4, thickness 0 and spread 8 give
    // the range 0.375 to 0.625.
    const float h = p.dropShadowSoftness / 2;
    SetPair(s, s.blurMinMax, Clamp01(1 - ((h + th) * k + 0.5f)), 1 - ((th - h) * k + 0.5f));
    SetColour(s, s.blurCol, p.dropShadowColour, p.dropShadowAlpha);
  }
  const int32_t stage = sv.baseStage != nullptr ? sv.baseStage(s.shader) : 0;
  g_SDF.stage = stage;
  if (stage >= 0 && stage <= 7) {
    // Both states are read before either is changed, so that SDF_EndDraw restores the caller's
    // values.
    g_SDF.savedMag = RenderStateManager::GetSamplerState(stage, 0);
    g_SDF.savedMin = RenderStateManager::GetSamplerState(stage, 1);
    RenderStateManager::SetSamplerState(stage, 0, 1);
    RenderStateManager::SetSamplerState(stage, 1, 1);
  } else {
    g_SDF.savedMag = g_SDF.savedMin = 0;
  }
  // Set last, so a return further up leaves the bracket closed and the matching SDF_EndDraw does
  // nothing.
  g_SDF.active = variant;
}

void SDF_EndDraw() {
  if (g_SDF.active == -1) return;
  const SDFShaderServices& sv = g_SDFShaderServices;
  if (g_SDF.stage >= 0 && g_SDF.stage <= 7) {
    RenderStateManager::SetSamplerState(g_SDF.stage, 0, g_SDF.savedMag);
    RenderStateManager::SetSamplerState(g_SDF.stage, 1, g_SDF.savedMin);
  }
  // Clearing the request and applying again brings back drawing without the distance-field shader,
  // which would otherwise stay current for whatever is drawn next.
  if (sv.requested != nullptr && sv.requested() && sv.setRequested != nullptr) sv.setRequested(nullptr);
  if (sv.applyCurrent != nullptr) sv.applyCurrent();
  g_SDF.active = -1;
}

void SDFEffectParams_FromStruct(SDFEffectParams* out, QVObjectBase* params) {
  if (out == nullptr || params == nullptr) return;
  auto* base = reinterpret_cast<uint8_t*>(out);
  for (const Member& m : kMembers) {
    const RValue* v = SetMember(params, m.name);
    // The alternative spelling counts when the first is missing or unset. With neither present the
    // field keeps its old value, so a partial struct changes just its own members.
    if (v == nullptr) v = SetMember(params, m.alias);
    if (v == nullptr) continue;
    void* field = base + m.offset;
    switch (m.kind) {
      case Member::Flag: *static_cast<bool*>(field) = RValueToBool(v); break;
      // Goes through a 64-bit integer so that a negative number wraps: -1 becomes 0xFFFFFFFF.
      case Member::Colour:
        *static_cast<uint32_t*>(field) = static_cast<uint32_t>(static_cast<int64_t>(RValueToReal(v)));
        break;
      case Member::Real: {
        auto value = static_cast<float>(RValueToReal(v));
        if (m.offset == offsetof(SDFEffectParams, thickness)) {
          // Thickness may be negative, so it is limited on both sides (-40 becomes -32), while the
          // other bounded values stop at 0.
          value = std::max(std::min(value, 32.0f), -32.0f);
        } else if (m.upper > 0) {
          value = Upper(value, m.upper);
        }
        *static_cast<float*>(field) = value;
        break;
      }
    }
  }
}

void Font_SetEffectParams(CFont* font, QVObjectBase* params) {
  if (font != nullptr) SDFEffectParams_FromStruct(&font->effects, params);
}

QVObjectBase* Font_GetEffectParams(const CFont* font) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return nullptr;
  RValue holder{};
  holder.pObj = obj;
  holder.kind = VALUE_OBJECT;
  JS_InitStructObject(&holder);
  // The struct is filled from a copy, so editing it leaves the font alone until
  // Font_SetEffectParams is called. A null font reports the defaults.
  const SDFEffectParams p = font != nullptr ? font->effects : SDFEffectParams{};
  const auto* base = reinterpret_cast<const uint8_t*>(&p);
  for (const Member& m : kMembers) {
    const void* field = base + m.offset;
    switch (m.kind) {
      case Member::Flag: QVObjectBase::AddBool(obj, m.name, *static_cast<const bool*>(field)); break;
      case Member::Colour: QVObjectBase::AddReal(obj, m.name, *static_cast<const uint32_t*>(field)); break;
      case Member::Real: QVObjectBase::AddReal(obj, m.name, *static_cast<const float*>(field)); break;
    }
  }
  return obj;
}
