/*
 * Builds the engine's own GLSL programs and vertex layouts and picks the set that fits a vertex
 * format. Make compiles everything into s_Set once a device exists, BuiltinProgramFor answers from
 * that set, and FreeVertexBuilder releases it and resets it to empty. The three built-in formats
 * have fixed layouts, while user formats get theirs on demand from a cache for each shader.
 * DrawBuiltinStrip sends a few vertices through the batch and flushes at once. Until Make has run,
 * lookups return zero handles and strips are not drawn.
 */
#include "Files/Graphics/Graphics_BuiltinDraw.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_VertexFormat.h"

using namespace host::gpu;

namespace {
// Buffers are std140 arrays of vec4 so the byte images upload unchanged;
// matrices are row-major and points multiply from the left. Each vertex
// program ends by turning the platform's clip space into the back end's;
// its y flip is the device's kv_rows, which turns it over in the window.
// With FOG the programs carry the fog and the alpha test, each switched by
// its constant; without, they are the plain programs drawn while both are off:
// no discard, no branches and one output fewer, which a software rasteriser
// pays for on every vertex and pixel of every sprite.
constexpr const char* kVersion = "#version 330 core\n";
constexpr const char* kWithFog = "#define FOG\n";
// The twelve rows of cb_vs0 are three matrices: rows 0 to 3 place lit vertices in the world, rows
// 4 to 7 give the depth used for fog, and rows 8 to 11 give the final position. Finish maps depth
// from 0..w to -w..w through 2z - w: z = 0 gives -w and z = w gives w. Flags sit in float slots as
// raw integer bits, so they are read with floatBitsToInt and not compared as floats.
constexpr const char* kVertexHead = R"(layout(std140) uniform cb_vs0 { vec4 kv_m[12]; };
layout(std140) uniform cb_vs1 { vec4 kv_material; };
layout(std140) uniform kv_target { vec4 kv_rows; };
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
out vec4 v_colour;
out vec2 v_uv;
#ifdef FOG
out float v_fog;
#endif
vec4 Transform(vec4 p, int first) {
  return p.x * kv_m[first] + p.y * kv_m[first + 1] + p.z * kv_m[first + 2] + p.w * kv_m[first + 3];
}
void Finish(vec4 p, vec4 colour, vec2 uv) {
  vec4 o = Transform(p, 8);
#ifdef FOG
  float vz = Transform(p, 4).z;
  v_fog = floatBitsToInt(kv_material.y) != 0 ? (vz - kv_material.z) * kv_material.w : 0.0;
#endif
  v_colour = colour;
  v_uv = uv;
  gl_Position = vec4(o.x, o.y * kv_rows.x, 2.0 * o.z - o.w, o.w);
}
)";

constexpr const char* kVertexColour = R"(void main() { Finish(vec4(in_POSITION0, 1.0), in_COLOR0, vec2(0.0)); }
)";
constexpr const char* kVertexTextured = R"(layout(location = 2) in vec2 in_TEXCOORD0;
void main() { Finish(vec4(in_POSITION0, 1.0), in_COLOR0, in_TEXCOORD0); }
)";
constexpr const char* kVertexModel = R"(layout(location = 3) in vec3 in_NORMAL0;
layout(location = 2) in vec2 in_TEXCOORD0;
void main() { Finish(vec4(in_POSITION0, 1.0), in_COLOR0, in_TEXCOORD0); }
)";
// Directional lights then point lights, each {vector, colour}.
constexpr const char* kVertexLit = R"(layout(location = 3) in vec3 in_NORMAL0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(std140) uniform cb_vs2 { vec4 kv_l[33]; };
void main() {
  vec4 p = vec4(in_POSITION0, 1.0);
  vec4 colour = in_COLOR0;
  if (floatBitsToInt(kv_material.x) != 0) {
    vec3 n = normalize(in_NORMAL0.x * kv_m[0].xyz + in_NORMAL0.y * kv_m[1].xyz + in_NORMAL0.z * kv_m[2].xyz);
    vec3 wp = Transform(p, 0).xyz;
    vec4 light = vec4(0.0);
    for (int i = 0; i < 8; ++i) {
      light += max(dot(-n, kv_l[1 + 2 * i].xyz), 0.0) * kv_l[2 + 2 * i];
      vec4 pl = kv_l[17 + 2 * i];
      float d = distance(wp, pl.xyz);
      light += (d < pl.w ? max(dot(-n, normalize(wp - pl.xyz)), 0.0) : 0.0) * kv_l[18 + 2 * i];
    }
    colour.rgb = min(light.rgb * colour.rgb + kv_l[0].rgb, vec3(1.0));
  }
  Finish(p, colour, in_TEXCOORD0);
}
)";

constexpr const char* kPixelHead = R"(uniform sampler2D tex0;
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;
#ifdef FOG
layout(std140) uniform cb_ps0 { vec4 kv_p[2]; };
in float v_fog;
#endif
)";
// COLOUR must be defined ahead of this text, which PixelSource does. The alpha test drops a pixel
// whose alpha equals the reference as well as those below it. Fog blends only rgb, so alpha passes
// unchanged.
constexpr const char* kPixelBody = R"(void main() {
  vec4 c = COLOUR;
#ifdef FOG
  if (floatBitsToInt(kv_p[1].x) != 0 && kv_p[1].y >= c.a) discard;
  if (floatBitsToInt(kv_p[0].x) != 0) c.rgb = mix(c.rgb, kv_p[0].yzw, clamp(v_fog, 0.0, 1.0));
#endif
  o_colour = c;
}
)";

std::string VertexSource(const char* body, bool fog) {
  // The version line has to come first in GLSL, and the FOG define must stand before the head that
  // tests it.
  return std::string(kVersion) + (fog ? kWithFog : "") + kVertexHead + body;
}

std::string PixelSource(bool textured, bool fog) {
  return std::string(kVersion) + (fog ? kWithFog : "") + kPixelHead +
         (textured ? "#define COLOUR (texture(tex0, v_uv) * v_colour)\n" : "#define COLOUR v_colour\n") + kPixelBody;
}

// VS1 model, VS2 lit model, VS3 colour, VS4 textured; PS3 untextured, the
// others sample.
struct BuiltinSet {
  // Index i means the same shader in both arrays, in userLayouts and its counters, and in the
  // tables of UserProgram.
  Handle vs[4] = {}, ps[4] = {};
  // The plain pairs: VS3 and VS4 without fog, the untextured and the
  // textured pixel program without fog or alpha test.
  Handle plainVs[2] = {}, plainPs[2] = {};
  // The names give the vertex size in bytes of the format each layout reads.
  Handle layout16 = 0, layout24 = 0, layout36 = 0;
  // Layouts made on demand for user formats, one cache per vertex shader.
  InputLayoutCacheEntry** userLayouts[4] = {};
  int32_t userLayoutCount[4] = {};
  // The last cache hit for each shader, with -1 for none.
  int32_t lastUserLayout[4] = {-1, -1, -1, -1};
  // Set at the end of Make and cleared by the reset in FreeVertexBuilder; lookups and strip draws
  // test it.
  bool made = false;
};
BuiltinSet s_Set;

// The inputs of each built-in vertex shader, as usage and semantic index.
constexpr ShaderAttribute kModelInputs[] = {{1, 0}, {2, 0}, {4, 0}, {3, 0}};
constexpr ShaderAttribute kColourInputs[] = {{1, 0}, {2, 0}};
constexpr ShaderAttribute kTexturedInputs[] = {{1, 0}, {2, 0}, {4, 0}};

// A user format drawn with built-in shader i.
BuiltinProgram UserProgram(int32_t i, int32_t format) {
  // Both tables are indexed by shader, so the model and lit programs share one input list. The
  // inputs must agree with the attributes that the shader source declares.
  static const ShaderAttribute* const kInputs[4] = {kModelInputs, kModelInputs, kColourInputs, kTexturedInputs};
  static const int32_t kInputCount[4] = {4, 4, 2, 3};
  const Handle layout =
      Graphics::GetInputLayout(static_cast<uint32_t>(format), &s_Set.lastUserLayout[i], &s_Set.userLayouts[i],
                               &s_Set.userLayoutCount[i], kInputs[i], kInputCount[i], s_Set.vs[i]);
  return {s_Set.vs[i], s_Set.ps[i], layout};
}

void FreeUserLayouts() {
  for (int i = 0; i < 4; ++i) {
    for (int32_t k = 0; k < s_Set.userLayoutCount[i]; ++k) {
      // The device handle can be released only while there is a device, but the entry's memory is
      // freed either way.
      if (s_Set.userLayouts[i][k]->layout != 0 && Graphics::HasDevice())
        Graphics::Dev()->Release(s_Set.userLayouts[i][k]->layout);
      delete s_Set.userLayouts[i][k];
    }
    // The counts and pointers are left as they are, so the caller must reset s_Set afterwards, as
    // FreeVertexBuilder does.
    free(static_cast<void*>(s_Set.userLayouts[i]));
  }
}

// Needs a device and an empty s_Set: it writes over the handles without releasing them, which is
// why InitVertexBuilder frees first.
void Make() {
  Device* dev = Graphics::Dev();
  const char* vertex[4] = {kVertexModel, kVertexLit, kVertexColour, kVertexTextured};
  for (int i = 0; i < 4; ++i) {
    GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Vertex, VertexSource(vertex[i], true).c_str(), &s_Set.vs[i]), "");
    // Only program 2, the colour one, is compiled without the texture read.
    GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Pixel, PixelSource(i != 2, true).c_str(), &s_Set.ps[i]), "");
  }
  // Plain pair 0 comes from vertex source 2 without a texture, pair 1 from source 3 with one.
  for (int i = 0; i < 2; ++i) {
    GR_CHECK(
        dev->CreateBuiltinShader(ShaderStage::Vertex, VertexSource(vertex[2 + i], false).c_str(), &s_Set.plainVs[i]),
        "");
    GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Pixel, PixelSource(i == 1, false).c_str(), &s_Set.plainPs[i]), "");
  }
  // The offsets follow VertexModel: 12 bytes of position, 12 of normal and 4 of colour put the
  // texture coordinates at 28.
  const InputElement model[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                {"NORMAL", 0, Format::R32G32B32Float, 0, 12},
                                {"COLOR", 0, Format::RGBA8Unorm, 0, 24},
                                {"TEXCOORD", 0, Format::R32G32Float, 0, 28}};
  const InputElement colour[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                 {"COLOR", 0, Format::RGBA8Unorm, 0, 12}};
  // This format starts with the texture coordinates, so the position stands at 12 and not at 0.
  const InputElement textured[] = {{"TEXCOORD", 0, Format::R32G32Float, 0, 0},
                                   {"COLOR", 0, Format::RGBA8Unorm, 0, 8},
                                   {"POSITION", 0, Format::R32G32B32Float, 0, 12}};
  // Each layout is made against one vertex shader but also serves others: layout36 is used with
  // the lit program and layouts 16 and 24 with the plain ones. Their input declarations must
  // therefore stay the same.
  GR_CHECK(dev->CreateInputLayout(model, 4, s_Set.vs[0], &s_Set.layout36), "GR_D3D_Device->CreateInputLayout");
  GR_CHECK(dev->CreateInputLayout(colour, 2, s_Set.vs[2], &s_Set.layout16), "GR_D3D_Device->CreateInputLayout");
  GR_CHECK(dev->CreateInputLayout(textured, 3, s_Set.vs[3], &s_Set.layout24), "GR_D3D_Device->CreateInputLayout");
  s_Set.made = true;
}
}  // namespace

namespace Graphics {

void InitVertexBuilder() {
  // Freeing first makes a repeated call release the former set and not leak it.
  FreeVertexBuilder();
  if (HasDevice()) Make();
}

void StartVertexBuilder() {
  if (!HasDevice()) return;
  RecreateScreenTextures();
  InitVertexBuilder();
  RecreateAllShaderObjects();
  // With all dirty bits set, no state set before the rebuild counts as already sent.
  g_D3DDirty = 0xFFFFFFFF;
}

void FreeVertexBuilder() {
  // The batch pool goes first, then the shaders and layouts.
  FreeBatchPool();
  if (HasDevice()) {
    for (int i = 0; i < 4; ++i) {
      for (Handle h : {s_Set.vs[i], s_Set.ps[i]}) {
        if (h != 0) Dev()->Release(h);
      }
    }
    for (int i = 0; i < 2; ++i) {
      for (Handle h : {s_Set.plainVs[i], s_Set.plainPs[i]}) {
        if (h != 0) Dev()->Release(h);
      }
    }
    for (Handle h : {s_Set.layout16, s_Set.layout24, s_Set.layout36}) {
      if (h != 0) Dev()->Release(h);
    }
  }
  FreeUserLayouts();
  // Clears the handles as well as the made flag, so a second call finds nothing to release.
  s_Set = BuiltinSet{};
}

BuiltinProgram BuiltinProgramFor(int32_t format, bool lighting, bool plain) {
  if (!s_Set.made) return {0, 0, 0};
  switch (format) {
    case kVertexFormatColour:
      return plain ? BuiltinProgram{s_Set.plainVs[0], s_Set.plainPs[0], s_Set.layout16}
                   : BuiltinProgram{s_Set.vs[2], s_Set.ps[2], s_Set.layout16};
    case kVertexFormatTextured:
      return plain ? BuiltinProgram{s_Set.plainVs[1], s_Set.plainPs[1], s_Set.layout24}
                   : BuiltinProgram{s_Set.vs[3], s_Set.ps[3], s_Set.layout24};
    // The plain request is ignored for models; only lighting chooses between the two programs.
    case kVertexFormatModel: {
      const int i = lighting ? 1 : 0;
      return {s_Set.vs[i], s_Set.ps[i], s_Set.layout36};
    }
    default: break;
  }
  if ((static_cast<uint32_t>(format) & kVertexFormatUserBit) != 0) {
    const VertexFormat* f = VertexFormat_Get(format);
    // The mask has one bit for each usage number in the input lists above: position 1 and colour 2
    // give 2 + 4 = 6, texture coordinates 4 add 16 for 22, and normals 3 add 8 for 30. An unknown
    // format counts as 0 and falls through.
    switch (f != nullptr ? f->usageMask : 0) {
      case 6: return UserProgram(2, format);
      case 22: return UserProgram(3, format);
      case 30: return UserProgram(lighting ? 1 : 0, format);
      default: break;
    }
  }
  // Any other format is drawn untextured, with position at byte 0 and colour at byte 24 as in the
  // model layout.
  return {s_Set.vs[2], s_Set.ps[2], s_Set.layout36};
}

void DrawBuiltinStrip(int32_t format, const void* vertices, int32_t count, DeviceTexture* texture) {
  if (!HasDevice() || !s_Set.made || count <= 0) return;
  void* to = AllocVerts(kPrimTriangleStrip, texture, format, count);
  // When the batch gives no room, the strip is dropped without an error.
  if (to == nullptr) return;
  memcpy(to, vertices, static_cast<size_t>(GetVertexStride(format)) * static_cast<size_t>(count));
  // The flush makes the strip draw now, before the caller goes on to change state.
  FlushBatch();
}

}  // namespace Graphics
