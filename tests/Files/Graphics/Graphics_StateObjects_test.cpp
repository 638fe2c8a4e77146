/*
 * Checks how requested render and sampler state becomes device state objects and constant buffer
 * bytes, on a device that records what it is given. A test makes requests through
 * RenderStateManager or writes shared globals such as g_D3DDirty and g_Lights, then calls Draw,
 * which flushes and applies them. Results are read from the records in gpu, where back() is the
 * newest object. A Draw has to come between a change and its check, because the records show only
 * what has been applied.
 */
#include "Files/Graphics/Graphics_StateObjects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

class StateObjectsTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    // Applying with true leaves no dirty bit set, so a test starts from settled state and sees the
    // effect of its own requests.
    Graphics::ApplyDirtyStates(true);
  }
  // Requests, flushes and applies as a draw with the built-in shader does.
  void Draw(bool builtin = true) {
    RenderStateManager::Flush();
    Graphics::ApplyDirtyStates(builtin);
  }
  // The last upload of the buffer bound at a slot.
  std::vector<uint8_t> Bytes(ShaderStage stage, uint32_t slot) {
    // Searches from the newest bind, since a slot may have been bound several times. With no bind
    // there the result is empty, which the callers' size checks catch before they copy from it.
    for (auto it = gpu.constantBinds.rbegin(); it != gpu.constantBinds.rend(); ++it) {
      if (it->stage == stage && it->slot == slot) return gpu.bufferBytes[it->buffer];
    }
    return {};
  }
};

// Factor 1 is zero, and 0, 12, 13 and 99 all turn into it. The alpha mapping differs from the
// colour one at four inputs, 3 to 5, 4 to 6, 9 to 7 and 10 to 8, because Direct3D takes no colour
// factor for alpha.
TEST_F(StateObjectsTest, BlendFactorsOutsideTheNumberingBecomeZero) {
  const struct {
    int32_t in, colour, alpha;
  } cases[] = {{1, 1, 1},    {2, 2, 2},  {3, 3, 5},  {4, 4, 6},    {5, 5, 5},    {9, 9, 7}, {10, 10, 8},
               {11, 11, 11}, {12, 1, 1}, {13, 1, 1}, {14, 14, 14}, {15, 15, 15}, {0, 1, 1}, {99, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Graphics::MapBlendFactor(c.in), c.colour) << c.in;
    EXPECT_EQ(Graphics::MapAlphaBlendFactor(c.in), c.alpha) << c.in;
  }
  // One pair of factors feeds both halves: 12 gives 1 twice, while 3 stays 3 for colour and
  // becomes 5 for alpha.
  RenderStateManager::SetBlendFactors(12, 3);
  RenderStateManager::SetRenderState(RS_BLENDOP, 4);
  RenderStateManager::SetRenderState(RS_BLENDOPALPHA, 9);
  Draw();
  const BlendDesc& b = gpu.blends.back();
  EXPECT_EQ(b.src, 1);
  EXPECT_EQ(b.dest, 3);
  EXPECT_EQ(b.srcAlpha, 1);
  EXPECT_EQ(b.destAlpha, 5);
  EXPECT_EQ(b.op, 5);  // maximum
  EXPECT_EQ(b.opAlpha, 1);  // unknown: add
}

TEST_F(StateObjectsTest, RasterizerAndDepthStencilDescriptions) {
  // Fill 1 and 2 both give wireframe and fill 0 falls back to solid; cull 3 falls back to none, as
  // 0 does.
  const struct {
    uint32_t fill, cull;
    Fill wantFill;
    Cull wantCull;
  } cases[] = {{1, 0, Fill::Wireframe, Cull::None},
               {2, 1, Fill::Wireframe, Cull::Front},
               {3, 2, Fill::Solid, Cull::Back},
               {0, 3, Fill::Solid, Cull::None}};
  for (const auto& c : cases) {
    RenderStateManager::SetRenderState(RS_FILLMODE, c.fill);
    RenderStateManager::SetRenderState(RS_CULLMODE, c.cull);
    Draw();
    EXPECT_EQ(gpu.rasterizers.back().fill, c.wantFill) << c.fill;
    EXPECT_EQ(gpu.rasterizers.back().cull, c.wantCull) << c.cull;
    EXPECT_FALSE(gpu.rasterizers.back().frontCounterClockwise);
    EXPECT_TRUE(gpu.rasterizers.back().scissor);
  }
  RenderStateManager::SetRenderState(RS_ZENABLE, 1);
  // Depth function 0 ends as 8 and stencil operation 9 below ends as 1, while operation 2 goes
  // through unchanged.
  RenderStateManager::SetRenderState(RS_ZFUNC, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  RenderStateManager::SetRenderState(RS_STENCILPASS, 9);
  RenderStateManager::SetRenderState(RS_STENCILFAIL, 2);
  // The mask is one byte wide, so 0x1234 is cut to 0x34.
  RenderStateManager::SetRenderState(RS_STENCILMASK, 0x1234);
  Draw();
  const DepthStencilDesc& d = gpu.depthStencils.back();
  EXPECT_TRUE(d.depthEnable);
  EXPECT_EQ(d.depthFunc, 8);
  EXPECT_FALSE(d.depthWriteAll);
  EXPECT_TRUE(d.stencilEnable);
  EXPECT_EQ(d.front.passOp, 1);
  EXPECT_EQ(d.back.failOp, 2);
  EXPECT_EQ(d.stencilReadMask, 0x34);
}

TEST_F(StateObjectsTest, DirtySamplersAreRebuiltAndBoundInOneCall) {
  DeviceTexture* t = Graphics::CreateTexture(1, 1, nullptr);
  for (int32_t stage = 0; stage < 8; ++stage) Graphics::SetTexture(stage, t);
  Draw();
  // Drops the records of the first draw, so the counts below belong to the second alone.
  gpu.samplers.clear();
  gpu.samplerSets.clear();
  RenderStateManager::SetSamplerState(2, SS_ADDRESSU, 0);
  RenderStateManager::SetSamplerState(5, SS_MIPFILTER, 2);
  Draw();
  ASSERT_EQ(gpu.samplers.size(), 2u);
  // New samplers arrive in stage order: the first is stage 2's, the second stage 5's.
  EXPECT_EQ(gpu.samplers[0].u, Address::Wrap);
  EXPECT_TRUE(gpu.samplers[1].anisotropic);
  ASSERT_EQ(gpu.samplerSets.size(), 1u);
  // One range of six stages from stage 0 takes in both changed ones, 2 and 5.
  EXPECT_EQ(gpu.samplerSets[0], std::make_pair(0u, 6u));
  EXPECT_EQ(g_D3DDirty & DIRTY_SAMPLERS, 0u);
  Graphics::FreeTexture(t);
}

// A whole clear marks every state dirty: what came back as it was keeps its
// object, and only a state that changed gets a new one, of its new value.
TEST_F(StateObjectsTest, OnlyAChangedStateGetsANewObject) {
  DeviceTexture* t = Graphics::CreateTexture(1, 1, nullptr);
  Graphics::SetTexture(0, t);
  Draw();
  // Each change flips the value now in g_D3DStates, so it is a real change whatever the defaults
  // or earlier cases left. The numbers are the new objects of each kind the draw may make.
  const struct {
    const char* what;
    void (*change)();
    size_t blends, depths, rasters, samplers;
  } cases[] = {
      {"nothing", [] {}, 0, 0, 0, 0},
      {"blend", [] { RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, g_D3DStates.blendEnable ^ 1); }, 1, 0,
       0, 0},
      {"depth", [] { RenderStateManager::SetRenderState(RS_ZENABLE, g_D3DStates.depthEnable ^ 1); }, 0, 1, 0, 0},
      {"raster", [] { RenderStateManager::SetRenderState(RS_CULLMODE, g_D3DStates.cullMode == 2 ? 1 : 2); }, 0, 0, 1,
       0},
      {"sampler", [] { RenderStateManager::SetSamplerState(0, SS_MAGFILTER, g_D3DStates.magFilter[0] ^ 1); }, 0, 0, 0,
       1},
      {"blend and sampler", [] {
         RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, g_D3DStates.blendEnable ^ 1);
         RenderStateManager::SetSamplerState(0, SS_MAGFILTER, g_D3DStates.magFilter[0] ^ 1);
       }, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    const size_t blends = gpu.blends.size(), depths = gpu.depthStencils.size();
    const size_t rasters = gpu.rasterizers.size(), samplers = gpu.samplers.size();
    c.change();
    // With every bit raised, the dirty bits cannot tell the changed state from the rest; only its
    // value can.
    g_D3DDirty = 0xFFFFFFFF;
    Draw();
    EXPECT_EQ(gpu.blends.size() - blends, c.blends) << c.what;
    EXPECT_EQ(gpu.depthStencils.size() - depths, c.depths) << c.what;
    EXPECT_EQ(gpu.rasterizers.size() - rasters, c.rasters) << c.what;
    EXPECT_EQ(gpu.samplers.size() - samplers, c.samplers) << c.what;
    EXPECT_EQ(g_D3DDirty & (DIRTY_SAMPLERS | DIRTY_BLEND | DIRTY_DEPTHSTENCIL | DIRTY_RASTERIZER), 0u) << c.what;
  }
  EXPECT_EQ(gpu.blends.back().enable, g_D3DStates.blendEnable != 0);
  EXPECT_EQ(gpu.samplers.back().magLinear, g_D3DStates.magFilter[0] == 1);
  Graphics::FreeTexture(t);
}

TEST_F(StateObjectsTest, UserShaderDrawsLeaveTheBuiltinConstantsDirty) {
  RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  Draw(false);
  // An exact match: the blend bit is gone, and just the two material buffers still wait for a draw
  // with the built-in shader.
  EXPECT_EQ(g_D3DDirty, DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL);
  EXPECT_FALSE(gpu.blends.back().enable) << "the blend state is made for a user shader too";
  // Two more bits are raised by hand: the call with false keeps all four, and the one with true
  // clears them.
  g_D3DDirty |= DIRTY_MATRICES | DIRTY_LIGHTING;
  Graphics::ApplyDirtyStates(false);
  EXPECT_EQ(g_D3DDirty, DIRTY_MATRICES | DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL | DIRTY_LIGHTING);
  Graphics::ApplyDirtyStates(true);
  EXPECT_EQ(g_D3DDirty, 0u);
}

TEST_F(StateObjectsTest, BuiltinConstantBufferBytes) {
  RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  // Equal start and end make a range of 10 - 10 = 0, the case that has no reciprocal.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(10.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(10.0f));
  RenderStateManager::SetRenderState(RS_FOGCOLOR, 0x00FF8000);
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
  RenderStateManager::SetRenderState(RS_ALPHAREF, 51);
  g_Lights.ambient[0] = 0.5f;
  g_Lights.lights[1] = {1, 0, {1, 2, 3}, 4, {5, 6, 7, 8}};
  g_Lights.lights[2] = {1, 1, {9, 9, 9}, 100, {1, 1, 1, 1}};
  // g_Lights was written directly, so the bit that gets it uploaded is raised by hand.
  g_D3DDirty |= DIRTY_LIGHTING;
  Draw();
  float vm[4];
  auto bytes = Bytes(ShaderStage::Vertex, 1);
  ASSERT_EQ(bytes.size(), 16u);
  memcpy(vm, bytes.data(), 16);
  // The flag is an integer among floats, so its bits are copied out instead of being read as a
  // float.
  uint32_t fog;
  memcpy(&fog, &vm[1], 4);
  EXPECT_EQ(fog, 1u);
  EXPECT_EQ(vm[2], 10.0f);
  EXPECT_EQ(vm[3], 1.0f) << "no fog range gives a reciprocal of 1";

  float pm[8];
  bytes = Bytes(ShaderStage::Pixel, 0);
  ASSERT_EQ(bytes.size(), 32u);
  memcpy(pm, bytes.data(), 32);
  // The fog colour is unpacked from the low byte up: 0x00, 0x80 = 128, then 0xFF, each scaled by 1
  // / 255.
  EXPECT_FLOAT_EQ(pm[1], 0.0f);
  EXPECT_FLOAT_EQ(pm[2], 128 * 0.003921569f);
  EXPECT_FLOAT_EQ(pm[3], 1.0f);
  EXPECT_FLOAT_EQ(pm[5], 0.2f);

  // Four floats of ambient, then eight directional and eight point entries of 8 floats each: 4 +
  // 64 + 64 = 132 floats, or 528 bytes. A light keeps its own index in either array, so light 2 as
  // a point light starts at 68 + 16 = 84.
  float lights[132];
  bytes = Bytes(ShaderStage::Vertex, 2);
  ASSERT_EQ(bytes.size(), 528u);
  memcpy(lights, bytes.data(), 528);
  EXPECT_EQ(lights[0], 0.5f);
  // An entry with no light is not all zeros: its floats 1 and 3 are 1.
  const float none[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  const float directional[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(lights[4 + k], none[k]);  // directional 0: disabled
    EXPECT_EQ(lights[4 + 8 + k], directional[k]);  // directional 1
    EXPECT_EQ(lights[68 + 8 + k], none[k]);  // light 1 is not a point light
  }
  EXPECT_EQ(lights[68 + 16 + 3], 100.0f);  // point light 2's range

  float m[48];
  bytes = Bytes(ShaderStage::Vertex, 0);
  ASSERT_EQ(bytes.size(), 192u);
  memcpy(m, bytes.data(), 192);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[47], 1.0f);
}

}  // namespace
