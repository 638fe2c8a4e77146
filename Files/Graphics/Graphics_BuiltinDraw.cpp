#include "Files/Graphics/Graphics_BuiltinDraw.h"

#include <cstring>
#include <string>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_StateObjects.h"

using namespace host::gpu;

namespace {
// Buffers are std140 arrays of vec4 so the byte images upload unchanged;
// matrices are row-major and points multiply from the left. Each vertex
// program ends by turning the platform's clip space into the back end's.
constexpr const char* kVertexHead = R"(#version 330 core
layout(std140) uniform cb_vs0 { vec4 kv_m[12]; };
layout(std140) uniform cb_vs1 { vec4 kv_material; };
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
)";
constexpr const char* kVertexCoordinates = "layout(location = 2) in vec2 in_TEXCOORD0;\n";
constexpr const char* kVertexBody = R"(out vec4 v_colour;
out vec2 v_uv;
out float v_fog;
void main() {
  vec4 p = vec4(in_POSITION0, 1.0);
  vec4 o = p.x * kv_m[8] + p.y * kv_m[9] + p.z * kv_m[10] + p.w * kv_m[11];
  float vz = dot(p, vec4(kv_m[4].z, kv_m[5].z, kv_m[6].z, kv_m[7].z));
  v_fog = floatBitsToInt(kv_material.y) != 0 ? clamp((vz - kv_material.z) * kv_material.w, 0.0, 1.0) : 0.0;
  v_colour = in_COLOR0;
  v_uv = UV;
  gl_Position = vec4(o.x, -o.y, 2.0 * o.z - o.w, o.w);
}
)";

constexpr const char* kPixelHead = R"(#version 330 core
layout(std140) uniform cb_ps0 { vec4 kv_p[2]; };
uniform sampler2D tex0;
in vec4 v_colour;
in vec2 v_uv;
in float v_fog;
out vec4 o_colour;
)";
constexpr const char* kPixelBody = R"(void main() {
  vec4 c = COLOUR;
  if (floatBitsToInt(kv_p[1].x) != 0 && c.a <= kv_p[1].y) discard;
  if (floatBitsToInt(kv_p[0].x) != 0) c.rgb = mix(c.rgb, kv_p[0].yzw, v_fog);
  o_colour = c;
}
)";

std::string VertexSource(bool textured) {
  return std::string(kVertexHead) + (textured ? kVertexCoordinates : "") +
         (textured ? "#define UV in_TEXCOORD0\n" : "#define UV vec2(0.0)\n") + kVertexBody;
}
std::string PixelSource(bool textured) {
  return std::string(kPixelHead) + (textured ? "#define COLOUR (v_colour * texture(tex0, v_uv))\n" : "#define COLOUR v_colour\n") +
         kPixelBody;
}

constexpr uint32_t kVertexBufferBytes = 4096;

struct BuiltinSet {
  Handle colourVS = 0, colourPS = 0, texturedVS = 0, texturedPS = 0;
  Handle colourLayout = 0, texturedLayout = 0;
  Handle vertices = 0;
  bool made = false;
};
BuiltinSet s_Set;

void Make() {
  Device* dev = Graphics::Dev();
  GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Vertex, VertexSource(false).c_str(), &s_Set.colourVS),
           "CreateVertexShader");
  GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Pixel, PixelSource(false).c_str(), &s_Set.colourPS), "CreatePixelShader");
  GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Vertex, VertexSource(true).c_str(), &s_Set.texturedVS),
           "CreateVertexShader");
  GR_CHECK(dev->CreateBuiltinShader(ShaderStage::Pixel, PixelSource(true).c_str(), &s_Set.texturedPS), "CreatePixelShader");
  const InputElement colour[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                                 {"COLOR", 0, Format::RGBA8Unorm, 0, 12}};
  const InputElement textured[] = {{"TEXCOORD", 0, Format::R32G32Float, 0, 0},
                                   {"COLOR", 0, Format::RGBA8Unorm, 0, 8},
                                   {"POSITION", 0, Format::R32G32B32Float, 0, 12}};
  GR_CHECK(dev->CreateInputLayout(colour, 2, s_Set.colourVS, &s_Set.colourLayout), "GR_D3D_Device->CreateInputLayout");
  GR_CHECK(dev->CreateInputLayout(textured, 3, s_Set.texturedVS, &s_Set.texturedLayout),
           "GR_D3D_Device->CreateInputLayout");
  BufferDesc desc;
  desc.byteWidth = kVertexBufferBytes;
  desc.usage = Usage::Dynamic;
  desc.bind = kBindVertexBuffer;
  desc.cpuWrite = true;
  GR_CHECK(dev->CreateBuffer(desc, nullptr, &s_Set.vertices), "GR_D3D_Device->CreateBuffer");
  s_Set.made = true;
}
}  // namespace

namespace Graphics {

void StartVertexBuilder() {
  if (!HasDevice()) return;
  if (!s_Set.made) Make();
  RecreateAllShaderObjects();
  RecreateScreenTextures();
  g_D3DDirty = 0xFFFFFFFF;
}

void FreeVertexBuilder() {
  if (HasDevice()) {
    for (Handle h : {s_Set.colourVS, s_Set.colourPS, s_Set.texturedVS, s_Set.texturedPS, s_Set.colourLayout,
                     s_Set.texturedLayout, s_Set.vertices}) {
      if (h != 0) Dev()->Release(h);
    }
  }
  s_Set = BuiltinSet{};
}

void FlushBatch() { RenderStateManager::Flush(); }

void DrawBuiltinStrip(int32_t format, const void* vertices, int32_t count, DeviceTexture* texture) {
  if (!HasDevice() || !s_Set.made || count <= 0) return;
  Device* dev = Dev();
  const bool textured = format == kVertexFormatTextured;
  const uint32_t stride = textured ? sizeof(VertexTextured) : sizeof(VertexColour);
  const uint32_t bytes = stride * static_cast<uint32_t>(count);
  if (bytes > kVertexBufferBytes) return;
  if (textured) SetTexture(0, texture);
  ApplyDirtyStates(true);
  void* data = nullptr;
  if (Failed(dev->Map(s_Set.vertices, MapMode::WriteDiscard, &data)) || data == nullptr) {
    GR_CHECK(kFail, "GR_D3D_Context->Map");
    return;
  }
  memcpy(data, vertices, bytes);
  dev->Unmap(s_Set.vertices);
  dev->SetShaders(textured ? s_Set.texturedVS : s_Set.colourVS, textured ? s_Set.texturedPS : s_Set.colourPS);
  dev->SetInputLayout(textured ? s_Set.texturedLayout : s_Set.colourLayout);
  dev->SetVertexBuffer(s_Set.vertices, stride, 0);
  dev->SetTopology(Topology::TriangleStrip);
  dev->Draw(static_cast<uint32_t>(count), 0);
  ++g_Frame.batchesThisFrame;
}

}  // namespace Graphics
