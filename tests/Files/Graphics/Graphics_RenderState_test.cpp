/*
 * Exercises the render-state cache, which keeps a requested and an applied copy of the render and
 * sampler states, with a dirty bit where the two differ. Setters change the requested side, Flush
 * carries the differences to the device-side values in g_D3DStates, and PushState and PopState
 * save and restore the requested values. All of this is global, so the fixture resets and flushes
 * before each test. The tests at the end cover matrix inversion and the view frustum planes, which
 * don't use the cache.
 */
#include "Files/Graphics/Graphics_RenderState.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "support/GraphicsFixture.h"

namespace {

class RenderStateTest : public test::GraphicsFixture {
 protected:
  // Reset alone leaves everything marked dirty. The Flush after it makes requested equal applied
  // and anyDirty zero, the starting point the dirty-bit tests compare against.
  void SetUp() override {
    GraphicsFixture::SetUp();
    RenderStateManager::Reset();
    RenderStateManager::Flush();
  }
  const RenderStateCache& S = g_RenderStateCache;
};

TEST_F(RenderStateTest, ResetGivesTheDefaultsAndKeepsThreeAppliedValues) {
  // These markers must come back at ids 0, 36 and 37 of the table below: Reset takes those three
  // from the applied copy and gives the other ids fixed defaults.
  g_RenderStateCache.applied[0] = 7;
  g_RenderStateCache.applied[36] = 2;
  g_RenderStateCache.applied[37] = 4;
  RenderStateManager::Reset();
  const uint32_t expected[RENDER_STATE_COUNT] = {7, 0, 3, 2, 1, 0,          5,          6, 0, 4, 0, 5,   1,
                                                 0, 0, 0, 1, 0, 0x3F800000, 0,          0, 0, 0, 3, 0xF, 0,
                                                 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 5, 6, 2, 4};
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) {
    EXPECT_EQ(RenderStateManager::GetRenderState(id), expected[id]) << id;
  }
  const uint32_t sampler[10] = {1, 1, 1, 1, 1, 0, 0x41800000, 0, 16, 2};
  for (int32_t stage = 0; stage < 8; ++stage) {
    for (int32_t s = 0; s < 10; ++s) EXPECT_EQ(RenderStateManager::GetSamplerState(stage, s), sampler[s]);
  }
  EXPECT_EQ(S.anyDirty, ~uint64_t{0});
  EXPECT_EQ(RenderStateManager::GetRenderState(38), 0u);
  EXPECT_EQ(RenderStateManager::GetSamplerState(8, 0), 0u);
  // Sampler states lie at stage * 10 + state, so (0, 10) would land on stage 1, state 0, whose
  // default is 1. Reading 0 proves the state index is checked by itself.
  EXPECT_EQ(RenderStateManager::GetSamplerState(0, 10), 0u);
}

TEST_F(RenderStateTest, DirtyMeansRequestedDiffersFromApplied) {
  EXPECT_EQ(S.anyDirty, 0u);
  RenderStateManager::SetRenderState(RS_CULLMODE, 2);
  EXPECT_EQ(S.renderDirty, uint64_t{1} << RS_CULLMODE);
  EXPECT_NE(S.anyDirty, 0u);
  RenderStateManager::SetRenderState(RS_CULLMODE, 0);  // the applied value again
  EXPECT_EQ(S.renderDirty, 0u);
  EXPECT_EQ(S.anyDirty, 0u);
  // Float states are stored as their bits, 10.0f being 0x41200000, and Flush turns them back into
  // floats. Equal start and end distances pass through unaltered.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(10.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(10.0f));
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_FOGEND), 0x41200000u);
  RenderStateManager::Flush();
  EXPECT_EQ(g_D3DStates.fogStart, 10.0f);
  EXPECT_EQ(g_D3DStates.fogEnd, 10.0f);
  EXPECT_EQ(S.anyDirty, 0u);
}

TEST_F(RenderStateTest, SamplerBitsLiveInTheirOwnWord) {
  // (stage, state) pairs at bits 0, 31, 32, 45, 63 of word 0 and 0, 15 of word 1.
  const struct { int32_t stage, state; } cases[] = {{0, 0}, {3, 1}, {3, 2}, {4, 5}, {6, 3}, {6, 4}, {7, 9}};
  for (const auto& c : cases) {
    // The 80 sampler states need two 64-bit words. Stage 6, state 3 gives k = 63, the top bit of
    // word 0, and stage 6, state 4 gives k = 64, bit 0 of word 1.
    const int32_t k = c.stage * 10 + c.state;
    RenderStateManager::SetSamplerState(c.stage, c.state, 12345);
    EXPECT_EQ(S.samplerDirty[k / 64], uint64_t{1} << (k % 64)) << k;
    EXPECT_EQ(S.samplerDirty[1 - k / 64], 0u) << k;
    EXPECT_EQ(S.anyDirty, 1u);
    RenderStateManager::SetSamplerState(c.stage, c.state, S.appliedSampler[k]);
    EXPECT_EQ(S.samplerDirty[0] | S.samplerDirty[1], 0u) << k;
  }
  // With all of them dirty, clearing one leaves the others.
  for (const auto& c : cases) RenderStateManager::SetSamplerState(c.stage, c.state, 12345);
  RenderStateManager::SetSamplerState(3, 2, S.appliedSampler[32]);
  EXPECT_EQ(S.samplerDirty[0], (uint64_t{1} << 0) | (uint64_t{1} << 31) | (uint64_t{1} << 45) | (uint64_t{1} << 63));
  EXPECT_EQ(S.samplerDirty[1], (uint64_t{1} << 0) | (uint64_t{1} << 15));
  for (const auto& c : cases) {
    RenderStateManager::SetSamplerState(c.stage, c.state, S.appliedSampler[c.stage * 10 + c.state]);
  }
  EXPECT_EQ(S.anyDirty, 0u);
  // Stage 8 would give k = 80, past the last state, and state 10 on stage 0 would give k = 10,
  // which belongs to stage 1. Both calls are ignored.
  RenderStateManager::SetSamplerState(8, 0, 5);
  RenderStateManager::SetSamplerState(0, 10, 5);
  EXPECT_EQ(S.anyDirty, 0u);
}

TEST_F(RenderStateTest, BulkSettersTouchEveryStage) {
  RenderStateManager::SetTextureFilterAll(false);
  RenderStateManager::SetTextureRepeatAll(true);
  RenderStateManager::SetStageFilter(9, true);
  for (int32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MAGFILTER), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MINFILTER), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_ADDRESSU), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_ADDRESSV), 0u);
  }
  RenderStateManager::SetAdditiveBlend();
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), 2u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), 2u);
}

TEST_F(RenderStateTest, StackHolds31EntriesAndRestoresThemInReverse) {
  for (uint32_t i = 0; i < 31; ++i) {
    RenderStateManager::SetRenderState(RS_ALPHAREF, i);
    RenderStateManager::PushState();
  }
  EXPECT_FALSE(console.Contains("GPU state stack has run out of space\n"));
  RenderStateManager::SetRenderState(RS_ALPHAREF, 99);
  // The 32nd push is refused with a message and depth stays 31, so the value 99 is not saved and
  // the top entry still holds 30.
  RenderStateManager::PushState();
  EXPECT_TRUE(console.Contains("GPU state stack has run out of space\n"));
  EXPECT_EQ(S.depth, 31);
  EXPECT_EQ(RenderStateManager::PeekPrevState(RS_ALPHAREF), 30u);
  for (int32_t i = 30; i >= 0; --i) {
    RenderStateManager::PopState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHAREF), static_cast<uint32_t>(i));
  }
  EXPECT_FALSE(console.Contains("Attempting to drop below bottom of GPU state stack\n"));
  RenderStateManager::SetRenderState(RS_ALPHAREF, 77);
  // Popping an empty stack logs a message and also loads entry 0 once more, which turns 77 back
  // into 0.
  RenderStateManager::PopState(false);
  EXPECT_TRUE(console.Contains("Attempting to drop below bottom of GPU state stack\n"));
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_ALPHAREF), 0u) << "entry 0 restored again";
  EXPECT_EQ(RenderStateManager::PeekPrevState(RS_ALPHAREF), 0u);
  EXPECT_TRUE(console.Contains("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"));
  EXPECT_EQ(RenderStateManager::PeekPrevSamplerState(0, 0), 0u);
  EXPECT_TRUE(
      console.Contains("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n"));
}

TEST_F(RenderStateTest, PoppedStateNeverRebindsAFreedTexture) {
  ASSERT_TRUE(Open());
  DeviceTexture* a = Graphics::CreateTexture(1, 1, nullptr);
  DeviceTexture* b = Graphics::CreateTexture(1, 1, nullptr);
  RenderStateManager::SetStageTexture(0, a);
  RenderStateManager::SetStageTexture(1, b);
  RenderStateManager::PushState();
  // The pushed entry was taken while a was on stage 0. After the free, PopState has to give null
  // for that stage yet still bring back b on stage 1.
  Graphics::FreeTexture(a);
  RenderStateManager::PopState(true);
  EXPECT_EQ(RenderStateManager::GetStageTexture(0), nullptr);
  EXPECT_EQ(RenderStateManager::GetStageTexture(1), b);
  EXPECT_TRUE(g_StageBound[1]);
  EXPECT_FALSE(g_StageBound[0]);
  Graphics::FreeTexture(b);
}

TEST_F(RenderStateTest, SamplerFlushMarksOnlyStagesWithATexture) {
  ASSERT_TRUE(Open());
  RenderStateManager::Flush();
  Graphics::SetTexture(2, nullptr);
  // Cleared after SetTexture so that a bit seen later comes from the Flush. The values reach
  // g_D3DStates even without a texture; only the sampler dirty bit depends on one.
  g_D3DDirty = 0;
  RenderStateManager::SetSamplerState(2, SS_MAXANISO, 4);
  RenderStateManager::SetSamplerState(2, SS_MIPENABLE, 0);
  RenderStateManager::Flush();
  EXPECT_EQ(g_D3DStates.maxAnisotropy[2], 4);
  EXPECT_EQ(RenderStateManager::GetAppliedMipEnable(2), 0u);
  EXPECT_EQ(g_D3DDirty, 0u) << "no texture on the stage, no sampler to rebuild";
  DeviceTexture* t = Graphics::CreateTexture(1, 1, nullptr);
  Graphics::SetTexture(3, t);
  g_D3DDirty = 0;
  RenderStateManager::SetSamplerState(3, SS_MIPBIAS, FloatBits(0.5f));
  RenderStateManager::Flush();
  EXPECT_EQ(g_D3DStates.mipBias[3], 0.5f);
  EXPECT_EQ(g_D3DDirty, DIRTY_SAMPLER0 << 3);
  Graphics::FreeTexture(t);
}

TEST_F(RenderStateTest, WriteStatesAppendsIds1To37) {
  IBuffer buffer(4, BUFFER_GROW, 1);
  // Id 0 is left out, so words[i] holds id i + 1 and 37 words make 148 bytes.
  EXPECT_EQ(RenderStateManager::WriteStates(&buffer), 37);
  ASSERT_EQ(buffer.position, 37 * 4);
  uint32_t words[37];
  memcpy(words, buffer.data, sizeof(words));
  EXPECT_EQ(words[0], 0u);  // id 1
  EXPECT_EQ(words[1], 3u);  // id 2
  EXPECT_EQ(words[23], 0xFu);  // id 24
}

TEST_F(RenderStateTest, MatrixInverseLeavesASingularMatrixAlone) {
  float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  const float copy0 = singular[0];
  EXPECT_FALSE(MatrixInverse(singular));
  EXPECT_EQ(singular[0], copy0);
  // Scales by 2 and 4, with the translation 10, 20 in the last row. The inverse takes x to (x -
  // 10) / 2, so 10 gives 0, and a null point, treated as the origin, gives -5.
  float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
  ASSERT_TRUE(MatrixInverse(m));
  const float p[3] = {10, 20, 0};
  float out[3];
  MatrixTransformPoint(m, p, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  MatrixTransformPoint(m, nullptr, out);
  EXPECT_FLOAT_EQ(out[0], -5.0f);
}

}  // namespace

namespace {

TEST(FrustumTest, PlanesOfAnOrthographicProjection) {
  // x and y scaled by a half, z kept: the box -2..2 by -2..2, near 0, far 1.
  const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Frustum_SetFromMatrix(m);
  // Each plane has a unit normal pointing into the box. The first comes from 0.5x + 1 >= 0, scaled
  // by 2 to x + 2 >= 0, which is zero at x = -2. Near is simply z >= 0 because depth runs from 0
  // to 1.
  const float expected[6][4] = {{1, 0, 0, 2}, {-1, 0, 0, 2}, {0, -1, 0, 2}, {0, 1, 0, 2}, {0, 0, 1, 0}, {0, 0, -1, 1}};
  for (int p = 0; p < 6; ++p) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(g_ViewFrustum.planes[p][k], expected[p][k]) << p << "," << k;
  }
}

}  // namespace
