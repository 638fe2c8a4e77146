/*
 * Render-state changes are recorded first and reach the device later. ApplyRenderState stores a
 * value in g_D3DStates and marks its group in g_D3DDirty; ApplyDirtyStates then walks the marked
 * groups, turns the settings into descriptions or constant blocks, binds the results and clears
 * the bits it has dealt with. Matrices and lights come from their own globals and depend on
 * whoever changes them to mark the matching group. The device objects live in s_Objects, where a
 * zero handle means there is none and one is made on the next use.
 */
#include "Files/Graphics/Graphics_StateObjects.h"

#include <cfloat>
#include <cstring>

#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Platform/Matrix.h"

using namespace host::gpu;

D3DStateSettings g_D3DStates;
// With the bits set from the start, the first ApplyDirtyStates binds the objects itself instead of
// relying on what the device starts with.
uint32_t g_D3DDirty = 0xFFFFFFFF;
bool g_LightingOn = false;
LightTable g_Lights;
// Identity matrices, so a matrix upload before any have been set leaves positions unchanged.
BuiltinMatrices g_BuiltinMatrices = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};
bool g_StageBound[8] = {};

namespace {
struct StateObjects {
  Handle blend = 0, depthStencil = 0, rasterizer = 0;
  Handle samplers[8] = {};
  Handle matrixBuffer = 0, vertexMaterial = 0, lighting = 0, pixelMaterial = 0;
  // What each state object was made from: a whole clear or a pass marks
  // every state dirty once a frame, and a state that came back as it was
  // keeps its object, sparing the device a new one and its re-binding.
  BlendDesc blendDesc;
  DepthStencilDesc depthStencilDesc;
  RasterizerDesc rasterizerDesc;
  SamplerDesc samplerDescs[8];
};
StateObjects s_Objects;

// The handle is zeroed even without a device, so a later call cannot mistake it for a live object.
void ReleaseOne(Handle& h) {
  if (h != 0 && Graphics::HasDevice()) Graphics::Dev()->Release(h);
  h = 0;
}

// Makes the state object from desc unless the one there was made from the same.
template <typename Desc, typename Create>
void Remake(Handle& object, Desc& madeFrom, const Desc& desc, Create create) {
  // The handle is tested first because a release leaves madeFrom as it was: an equal description
  // says nothing once the object is gone.
  if (object != 0 && desc == madeFrom) return;
  ReleaseOne(object);
  create(desc, &object);
  madeFrom = desc;
}

// Creates a built-in constant buffer when missing, then uploads it.
void Upload(Handle& buffer, const void* data, uint32_t size) {
  // The buffer is sized by the first call and then kept, so a given handle must be passed the same
  // size each time. The four callers do so with fixed-size blocks.
  Device* dev = Graphics::Dev();
  if (buffer == 0) {
    BufferDesc desc;
    desc.byteWidth = size;
    desc.bind = kBindConstantBuffer;
    GR_CHECK(dev->CreateBuffer(desc, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
  }
  // If creation left the handle at 0, the upload is skipped; the next call tries to create the
  // buffer again.
  if (buffer != 0) dev->UpdateSubresource(buffer, data, size);
}

// The two numberings differ: setting 1 becomes device operation 3, while 2 stays 2. Zero and
// unknown values fall to add.
int32_t BlendOp(int32_t equation) {
  switch (equation) {
    case 1: return 3;  // reverse subtract
    case 2: return 2;  // subtract
    case 3: return 4;  // minimum
    case 4: return 5;  // maximum
    default: return 1;  // add
  }
}

// Comparison functions and stencil operations both run from 1 to 8, so one check serves them; the
// caller picks the fallback.
int32_t InRange(int32_t v, int32_t otherwise) { return v >= 1 && v <= 8 ? v : otherwise; }

// An entry is eight floats: position (12 bytes), range, then colour (16 bytes).
void WriteLightEntry(float* out, const LightRecord& light, bool use) {
  if (use) {
    memcpy(out, light.pos, 12);
    out[3] = light.range;
    memcpy(out + 4, light.colour, 16);
  } else {
    // An unused entry still has to be written in full, since the caller's block is an
    // uninitialised local array. Its colour is zero and its range is 1.
    const float none[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    memcpy(out, none, sizeof(none));
  }
}
}  // namespace

namespace Graphics {

// Stores one setting from its raw 32 bits, read as an integer, a flag or a float depending on the
// id, and marks the groups built from it. No device call is made here.
void ApplyRenderState(int32_t id, uint32_t v) {
  D3DStateSettings& d = g_D3DStates;
  const auto i = static_cast<int32_t>(v);
  // Flags are brought to exactly 0 or 1 because some of them are copied unchanged into the
  // constant blocks.
  const uint8_t b = v != 0 ? 1 : 0;
  uint32_t group = 0;
  switch (id) {
    case RS_ZENABLE:
      d.depthEnable = b;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_FILLMODE:
      d.fillMode = i;
      group = DIRTY_RASTERIZER;
      break;
    case RS_ZWRITEENABLE:
      d.depthWriteEnable = b;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_ALPHATESTENABLE:
      d.alphaTestEnable = b;
      group = DIRTY_PIXEL_MATERIAL;
      break;
    case RS_SRCBLEND:
      d.srcBlend = i;
      group = DIRTY_BLEND;
      break;
    case RS_DESTBLEND:
      d.destBlend = i;
      group = DIRTY_BLEND;
      break;
    case RS_CULLMODE:
      d.cullMode = i;
      group = DIRTY_RASTERIZER;
      break;
    case RS_ZFUNC:
      d.depthFunc = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_ALPHAREF:
      d.alphaRef = i;
      group = DIRTY_PIXEL_MATERIAL;
      break;
    case RS_ALPHABLENDENABLE:
      d.blendEnable = b;
      group = DIRTY_BLEND;
      break;
    case RS_FOGENABLE:
      d.fogEnable = b;
      // The fog switch is held in both the vertex and the pixel block, so both must be uploaded
      // again.
      group = DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL;
      break;
    case RS_FOGCOLOR:
      d.fogColour = v;
      group = DIRTY_PIXEL_MATERIAL;
      break;
    case RS_FOGSTART:
      // The float travels as its bit pattern: 0x42C80000 arrives as 100.0.
      d.fogStart = BitsFloat(v);
      group = DIRTY_VERTEX_MATERIAL;
      break;
    case RS_FOGEND:
      d.fogEnd = BitsFloat(v);
      group = DIRTY_VERTEX_MATERIAL;
      break;
    case RS_LIGHTING:
      d.lightingEnable = b;
      g_LightingOn = b != 0;
      group = DIRTY_VERTEX_MATERIAL;
      break;
    case RS_COLORWRITEENABLE:
      d.colourWriteMask = i;
      group = DIRTY_BLEND;
      break;
    case RS_STENCILENABLE:
      d.stencilEnable = b;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILFAIL:
      d.stencilFail = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILZFAIL:
      d.stencilDepthFail = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILPASS:
      d.stencilPass = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILFUNC:
      d.stencilFunc = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILREF:
      // The reference value is not part of the description. Marking the group makes
      // ApplyDirtyStates bind again with the new value while Remake keeps the existing object.
      d.stencilRef = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILMASK:
      d.stencilReadMask = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_STENCILWRITEMASK:
      d.stencilWriteMask = i;
      group = DIRTY_DEPTHSTENCIL;
      break;
    case RS_SRCBLENDALPHA:
      d.srcBlendAlpha = i;
      group = DIRTY_BLEND;
      break;
    case RS_DESTBLENDALPHA:
      d.destBlendAlpha = i;
      group = DIRTY_BLEND;
      break;
    case RS_BLENDOP:
      d.blendOp = i;
      group = DIRTY_BLEND;
      break;
    case RS_BLENDOPALPHA:
      d.blendOpAlpha = i;
      group = DIRTY_BLEND;
      break;
    // An id without a case changes no setting and marks nothing.
    default: return;
  }
  g_D3DDirty |= group;
}

// Values 12, 13 and those outside 1 to 15 become 1.
int32_t MapBlendFactor(int32_t v) { return (v >= 1 && v <= 11) || v == 14 || v == 15 ? v : 1; }

// Colour factors are replaced by their alpha counterparts (3 to 5, 4 to 6, 9 to 7, 10 to 8),
// because Direct3D does not accept colour factors in the alpha half of a blend state.
int32_t MapAlphaBlendFactor(int32_t v) {
  switch (v) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 14:
    case 15: return v;
    case 3: return 5;
    case 4: return 6;
    case 9: return 7;
    case 10: return 8;
    default: return 1;
  }
}

BlendDesc BlendDescFromSettings() {
  const D3DStateSettings& d = g_D3DStates;
  BlendDesc desc;
  desc.enable = d.blendEnable != 0;
  desc.src = MapBlendFactor(d.srcBlend);
  desc.dest = MapBlendFactor(d.destBlend);
  desc.op = BlendOp(d.blendOp);
  desc.srcAlpha = MapAlphaBlendFactor(d.srcBlendAlpha);
  desc.destAlpha = MapAlphaBlendFactor(d.destBlendAlpha);
  desc.opAlpha = BlendOp(d.blendOpAlpha);
  desc.writeMask = static_cast<uint8_t>(d.colourWriteMask & 0xF);
  return desc;
}

DepthStencilDesc DepthStencilDescFromSettings() {
  const D3DStateSettings& d = g_D3DStates;
  DepthStencilDesc desc;
  desc.depthEnable = d.depthEnable != 0;
  desc.depthWriteAll = d.depthWriteEnable != 0;
  // An out-of-range comparison becomes 8, which in Direct3D passes every test; an out-of-range
  // stencil operation below becomes 1, which keeps the stored value.
  desc.depthFunc = InRange(d.depthFunc, 8);
  desc.stencilEnable = d.stencilEnable != 0;
  desc.stencilReadMask = static_cast<uint8_t>(d.stencilReadMask & 0xFF);
  desc.stencilWriteMask = static_cast<uint8_t>(d.stencilWriteMask & 0xFF);
  StencilFace face;
  face.failOp = InRange(d.stencilFail, 1);
  face.depthFailOp = InRange(d.stencilDepthFail, 1);
  face.passOp = InRange(d.stencilPass, 1);
  face.func = InRange(d.stencilFunc, 8);
  // There is one set of stencil settings, so front and back faces behave alike.
  desc.front = desc.back = face;
  return desc;
}

RasterizerDesc RasterizerDescFromSettings() {
  const D3DStateSettings& d = g_D3DStates;
  RasterizerDesc desc;
  // Fill modes 1 and 2 both give wireframe; other values are solid. Cull modes other than 1 and 2
  // turn culling off.
  desc.fill = d.fillMode == 1 || d.fillMode == 2 ? Fill::Wireframe : Fill::Solid;
  desc.cull = d.cullMode == 1 ? Cull::Front : d.cullMode == 2 ? Cull::Back : Cull::None;
  desc.frontCounterClockwise = false;
  desc.depthClip = true;
  // Scissoring does not follow a setting: it is on in each rasterizer object, so draws are limited
  // by the scissor rectangle the device holds.
  desc.scissor = true;
  return desc;
}

SamplerDesc SamplerDescFromSettings(int32_t t, bool lowFeatureLevel) {
  const D3DStateSettings& d = g_D3DStates;
  SamplerDesc desc;
  // A mip filter of 2 selects anisotropic filtering and 1 linear mip blending, so the two flags
  // are never set together.
  desc.anisotropic = d.mipFilter[t] == 2;
  desc.magLinear = d.magFilter[t] == 1;
  desc.minLinear = d.minFilter[t] == 1;
  desc.mipLinear = d.mipFilter[t] == 1;
  desc.u = d.addressU[t] == 0 ? Address::Wrap : Address::Clamp;
  desc.v = d.addressV[t] == 0 ? Address::Wrap : Address::Clamp;
  desc.w = Address::Clamp;
  desc.mipLodBias = d.mipBias[t];
  desc.maxAnisotropy = static_cast<uint32_t>(d.maxAnisotropy[t]);
  desc.comparison = 1;
  desc.minLod = d.minMip[t];
  // On a low feature level the maxMip setting has no effect.
  desc.maxLod = lowFeatureLevel ? FLT_MAX : d.maxMip[t];
  return desc;
}

void CreateBlendState() {
  Remake(s_Objects.blend, s_Objects.blendDesc, BlendDescFromSettings(), [](const BlendDesc& d, Handle* out) {
    GR_CHECK(Dev()->CreateBlendState(d, out), "GR_D3D_Device->CreateBlendState");
  });
}

void CreateDepthStencilState() {
  Remake(s_Objects.depthStencil, s_Objects.depthStencilDesc, DepthStencilDescFromSettings(),
         [](const DepthStencilDesc& d, Handle* out) {
           GR_CHECK(Dev()->CreateDepthStencilState(d, out), "GR_D3D_Device->CreateDepthStencilState");
         });
}

void CreateRasterizerState() {
  Remake(s_Objects.rasterizer, s_Objects.rasterizerDesc, RasterizerDescFromSettings(),
         [](const RasterizerDesc& d, Handle* out) {
           GR_CHECK(Dev()->CreateRasterizerState(d, out), "GR_D3D_Device->CreateRasterizerState");
         });
}

// Returns the highest remade stage plus one, not how many were dirty. With stages 0 and 3 dirty it
// returns 4, and the caller binds slots 0 to 3 in one call, the unchanged 1 and 2 included.
int32_t UpdateSamplerStates() {
  int32_t count = 0;
  const bool low = g_Display.featureLevel <= kLevel9_3;
  for (int32_t t = 0; t < 8; ++t) {
    const uint32_t bit = DIRTY_SAMPLER0 << t;
    if ((g_D3DDirty & bit) == 0) continue;
    Remake(s_Objects.samplers[t], s_Objects.samplerDescs[t], SamplerDescFromSettings(t, low),
           [](const SamplerDesc& d, Handle* out) { CheckHResult(Dev()->CreateSamplerState(d, out), "", "", 0); });
    // Sampler bits are cleared here one by one; the mask at the end of ApplyDirtyStates may leave
    // them alone for that reason.
    g_D3DDirty &= ~bit;
    count = t + 1;
  }
  return count;
}

void UpdateMatrixConstants() {
  float block[48];
  memcpy(block, g_BuiltinMatrices.world, 64);
  // The block holds world, world-view and world-view-projection, 16 floats apiece. The last
  // product reuses the second, so the order of these two calls matters.
  MatrixMultiply(block + 16, g_BuiltinMatrices.world, g_BuiltinMatrices.view);
  MatrixMultiply(block + 32, block + 16, g_BuiltinMatrices.projection);
  Upload(s_Objects.matrixBuffer, block, sizeof(block));
}

void UpdateFogConstants() {
  const D3DStateSettings& d = g_D3DStates;
  uint32_t block[4];
  block[0] = d.lightingEnable;
  block[1] = d.fogEnable;
  block[2] = FloatBits(d.fogStart);
  const float range = d.fogEnd - d.fogStart;
  // The reciprocal is worked out once here: start 100 and end 300 give 1 / 200 = 0.005. When the
  // end is not past the start, 1.0 is used, which avoids dividing by zero.
  block[3] = FloatBits(range > 0.0f ? 1.0f / range : 1.0f);
  Upload(s_Objects.vertexMaterial, block, sizeof(block));
}

void UpdateLightConstants() {
  // 132 floats: 4 for the ambient colour, then 8 directional entries from float 4 and 8 point
  // entries from float 68.
  float block[132];
  memcpy(block, g_Lights.ambient, 16);
  for (int32_t i = 0; i < 8; ++i) {
    const LightRecord& l = g_Lights.lights[i];
    // A light keeps its index in both tables and is blank in the one that is not its kind. An
    // enabled point light 2 fills floats 84 to 91, while 20 to 27 get the empty entry.
    WriteLightEntry(block + 4 + 8 * i, l, l.enabled != 0 && l.kind == 0);
    WriteLightEntry(block + 68 + 8 * i, l, l.enabled != 0 && l.kind == 1);
  }
  Upload(s_Objects.lighting, block, sizeof(block));
}

void UpdatePixelConstants() {
  const D3DStateSettings& d = g_D3DStates;
  uint32_t block[8];
  block[0] = d.fogEnable;
  // The lowest byte comes first and is scaled by about 1/255: 0x000080FF gives 1.0, about 0.502
  // and 0.
  block[1] = FloatBits(static_cast<float>(d.fogColour & 0xFF) * 0.003921569f);
  block[2] = FloatBits(static_cast<float>((d.fogColour >> 8) & 0xFF) * 0.003921569f);
  block[3] = FloatBits(static_cast<float>((d.fogColour >> 16) & 0xFF) * 0.003921569f);
  block[4] = d.alphaTestEnable;
  block[5] = FloatBits(static_cast<float>(d.alphaRef) / 255.0f);
  // Padding to 32 bytes, as Direct3D wants constant buffers in multiples of 16.
  block[6] = block[7] = 0;
  Upload(s_Objects.pixelMaterial, block, sizeof(block));
}

void ApplyDirtyStates(bool builtinConstants) {
  // Without a device the dirty bits stay set, so changes made meanwhile are applied once there is
  // one.
  if (g_D3DDirty == 0 || !HasDevice()) return;
  Device* dev = Dev();
  // The tests below use this copy because UpdateSamplerStates clears bits in the global while this
  // function runs.
  const uint32_t dirty = g_D3DDirty;
  if (builtinConstants) {
    if ((dirty & DIRTY_MATRICES) != 0) {
      UpdateMatrixConstants();
      dev->SetConstantBuffer(ShaderStage::Vertex, 0, s_Objects.matrixBuffer);
    }
    if ((dirty & DIRTY_VERTEX_MATERIAL) != 0) {
      UpdateFogConstants();
      dev->SetConstantBuffer(ShaderStage::Vertex, 1, s_Objects.vertexMaterial);
    }
    if ((dirty & DIRTY_LIGHTING) != 0) {
      UpdateLightConstants();
      dev->SetConstantBuffer(ShaderStage::Vertex, 2, s_Objects.lighting);
    }
    if ((dirty & DIRTY_PIXEL_MATERIAL) != 0) {
      UpdatePixelConstants();
      dev->SetConstantBuffer(ShaderStage::Pixel, 0, s_Objects.pixelMaterial);
    }
  }
  if ((dirty & DIRTY_BLEND) != 0) {
    CreateBlendState();
    const float factor[4] = {0, 0, 0, 0};
    dev->SetBlendState(s_Objects.blend, factor, 0xFFFFFFFF);
  }
  if ((dirty & DIRTY_DEPTHSTENCIL) != 0) {
    CreateDepthStencilState();
    dev->SetDepthStencilState(s_Objects.depthStencil, static_cast<uint32_t>(g_D3DStates.stencilRef));
  }
  if ((dirty & DIRTY_RASTERIZER) != 0) {
    CreateRasterizerState();
    dev->SetRasterizerState(s_Objects.rasterizer);
  }
  if ((dirty & DIRTY_SAMPLERS) != 0) {
    const int32_t n = UpdateSamplerStates();
    if (n > 0) dev->SetSamplers(0, static_cast<uint32_t>(n), s_Objects.samplers);
  }
  // What stays dirty: with built-in constants, just the sampler bits, already cleared above if
  // handled. Without them, the matrix, material and lighting bits (0x7001) are kept for a later
  // draw that uses the built-in buffers. From 0x2002, a call with false leaves 0x2000 and one with
  // true leaves 0.
  g_D3DDirty &= builtinConstants ? 0xFF0u : 0x7001u;
}

// Neither the descriptions nor the dirty word are touched, so an object comes back when its group
// is next dirty at a draw.
void ReleaseStateObjects() {
  ReleaseOne(s_Objects.blend);
  ReleaseOne(s_Objects.depthStencil);
  ReleaseOne(s_Objects.rasterizer);
  for (Handle& h : s_Objects.samplers) ReleaseOne(h);
}

// Also drops the constant buffers, which Upload creates again when their group is next applied.
void ReleaseAllStateObjects() {
  ReleaseOne(s_Objects.matrixBuffer);
  ReleaseStateObjects();
  ReleaseOne(s_Objects.pixelMaterial);
  ReleaseOne(s_Objects.vertexMaterial);
  ReleaseOne(s_Objects.lighting);
}

}  // namespace Graphics
