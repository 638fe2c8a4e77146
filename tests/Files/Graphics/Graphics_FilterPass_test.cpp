// The filter pass: a filter host's "layer_begin" and "layer_end" acting only
// in draw event 0, the compositing states and kv_ uniforms of both modes on
// the recording GPU, and a whole-target filter on OpenGL whose read-back
// matches the shader's arithmetic done on the CPU.
#include "Files/Graphics/Graphics_FilterPass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/Graphics/Graphics_EffectSurfaces.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Object/Object_State.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/ConvertTestSupport.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderChunk.h"

namespace {

// Byte offset of the flag in the pixel constant buffer. The shader block declares the uniform here
// and PreMultiply() reads it back from here, so both have to use this one value.
constexpr uint32_t kPreMultiplyOffset = 44;

// The fixture pair, its pixel buffer also holding kv_pPreMultiplyAlpha.
std::vector<uint8_t> FilterPixelBytes() {
  test::ShaderBlockDesc ps = test::FixturePixelBlock();
  ps.variables.push_back({"kv_pPreMultiplyAlpha", 0, kPreMultiplyOffset, 4, 3, 1, 1, 0});
  return test::WriteShaderBlock(ps);
}

// Loads the filter's shader and makes a host for "_filter_tint" with the
// tint (1, 0.5, 1, 1): drawn through it, green halves.
template <class Base>
class FilterFixture : public Base {
 protected:
  // The recording GPU and OpenGL share this body. Open() has to come before HasDevice(), and the
  // current event is saved before the first early return, so TearDown() has a real value to
  // restore even after a skip.
  void SetUp() override {
    Base::SetUp();
    EffectDefinitions_Free();
    savedEvent_ = CurrentEvent;
    ASSERT_TRUE(this->Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    test::PackageWriter writer;
    std::vector<test::ShaderRecordDesc> shaders(1);
    // The lookup installed below finds the shader by this name, which is the filter's name with
    // "_shader" added. PixelBytes() is virtual and called from SetUp(), not from a constructor, so
    // a derived fixture's override is the one used.
    shaders[0] = {"_filter_tint_shader", 1, test::FixtureVertexBytes(), PixelBytes(), {}};
    test::WriteShaderChunk(writer, shaders);
    // Held in a member because the view passed to the loader refers to these bytes; a local
    // package would end with SetUp().
    package_ = writer.build();
    ASSERT_TRUE(Shader_LoadChunk(PackageView{package_.base(), package_.size()}, package_.chunkBodies.at("SHDR")));
    ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    g_FilterShaderLookup = [](const char* name) { return Shader_DeviceShader(Shader_Get(Shader_Find(name))); };
    FilterHost_ForgetPrototype();  // another suite may have reset the object layer
    FilterPass_Install();
    // The order matters: parameterHandles is indexed by it, so tint is 0, noise 1, grain 2 and
    // missing 3. No pixel shader in these tests declares a sampler called "missing", which gives
    // the case of a parameter without a stage.
    EffectsManager::AddDefinition("_filter_tint", R"({"name":"_filter_tint","type":"filter","parameters":[
        {"name":"tint","type":"float","elements":4,"defaults":[1,0.5,1,1]},
        {"name":"noise","type":"sampler","options":"repeat|filter"},
        {"name":"grain","type":"sampler"},
        {"name":"missing","type":"sampler"}]})");
    host_ = FilterHost_Create(EffectsManager::FindOrCreateDefinition("_filter_tint"));
    ASSERT_NE(host_, nullptr);
    RValue tint = test::NumberArray({1, 0.5, 1, 1});
    QVObjectBase::AddRValue(host_, "tint", &tint, 0);
    FreeRValue(&tint);
  }
  // This also runs after a skipped or failed SetUp(), when host_ can still be null. The host goes
  // first, while the definition it was created from still exists.
  void TearDown() override {
    // Through the table: a host freed behind its back stays listed there.
    if (host_ != nullptr) GC_FreeObjectSlot(host_, false);
    EffectsManager::FreeTempSurfaces();
    FilterPass_Uninstall();
    g_FilterShaderLookup = nullptr;
    EffectDefinitions_Free();
    CurrentEvent = savedEvent_;
    Base::TearDown();
  }

  virtual std::vector<uint8_t> PixelBytes() const { return FilterPixelBytes(); }

  // Runs the host's method as a script call would.
  void Method(const char* name) {
    // The method is looked up on the host as a member whose value is a function object, and its
    // builtin is called with the host as self, no other instance and no arguments. A failed
    // assertion leaves only this helper, not the test that called it.
    RValue* m = QVObjectBase::FindMember(host_, name);
    ASSERT_NE(m, nullptr);
    auto* f = reinterpret_cast<FunctionObject*>(m->ptr);
    RValue result{};
    reinterpret_cast<TRoutine>(f->m_builtin)(&result, reinterpret_cast<CInstance*>(host_), nullptr, 0, nullptr);
  }
  // Reads the shader's CPU-side copy of its constants, so the value can be checked on the
  // recording GPU, which runs no shader. Index 1 is the buffer that holds the uniforms of the
  // pixel block.
  float PreMultiply() const {
    const D3DShader* d = Shader_DeviceShader(Shader_Get(0));
    float f;
    memcpy(&f, d->buffers[1].copy + kPreMultiplyOffset, 4);
    return f;
  }

  test::Package package_;
  FilterHost* host_ = nullptr;
  CurrentEventRecord savedEvent_;
};

using RecordedFilterTest = FilterFixture<test::GraphicsFixture>;

// Sampler parameters "noise" (stage 1) and "grain" (stage 2), each with
// Dimensions and TexelSize uniforms after the fixture's own.
class SamplerFilterTest : public RecordedFilterTest {
 protected:
  // Starts again from the fixture's block and does not add kv_pPreMultiplyAlpha, so PreMultiply()
  // must not be used in these tests.
  std::vector<uint8_t> PixelBytes() const override {
    test::ShaderBlockDesc ps = test::FixturePixelBlock();
    // Four uniforms of 8 bytes each at 48, 56, 64 and 72 end at byte 80, so the buffer has to be
    // declared at least that large.
    ps.buffers[0].size = 80;
    ps.variables.push_back({"noiseDimensions", 0, 48, 8, 3, 2, 1, 0});
    ps.variables.push_back({"noiseTexelSize", 0, 56, 8, 3, 2, 1, 0});
    ps.variables.push_back({"grainDimensions", 0, 64, 8, 3, 2, 1, 0});
    ps.variables.push_back({"grainTexelSize", 0, 72, 8, 3, 2, 1, 0});
    // The second value is the texture stage. It is what the host's parameterHandles must hold for
    // the parameter of the same name.
    ps.samplers.push_back({"noise", 1});
    ps.samplers.push_back({"grain", 2});
    return test::WriteShaderBlock(ps);
  }
  // The offset is in bytes but n counts floats: Floats(48, 4) copies bytes 48 to 63, which are
  // noiseDimensions followed by noiseTexelSize.
  std::vector<float> Floats(uint32_t offset, int n) const {
    const D3DShader* d = Shader_DeviceShader(Shader_Get(0));
    std::vector<float> out(n);
    memcpy(out.data(), d->buffers[1].copy + offset, 4 * n);
    return out;
  }
  // The bitmap is 4 x 4 whatever size the sprite claims. A 16 x 8 sprite must therefore give the
  // uniforms 16 and 8, which shows that the sizes come from the sprite and not from its texture.
  static void MakeSprite(CSprite& sprite, int32_t w, int32_t h) {
    static const uint32_t kPixels[16] = {};
    sprite.m_type = kSpriteBitmap;
    sprite.m_width = w;
    sprite.m_height = h;
    sprite.m_frameCount = 1;
    sprite.m_textureCount = 1;
    sprite.m_textures = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t), __FILE__, __LINE__, false));
    sprite.m_textures[0] = GR_Texture_CreateFromBitmap(4, 4, kPixels);
  }
  // Sets a host variable as a script would. For a sampler parameter the integer is an index into
  // the sprite table.
  void SetInt(const char* name, int32_t value) {
    RValue v{};
    v.kind = VALUE_INT32;
    v.v32 = value;
    QVObjectBase::AddRValue(host_, name, &v, 0);
  }
};
using GlFilterTest = FilterFixture<test::GraphicsFixtureBase>;

// Searches the whole recording and not just its last entry, because one method can set several
// blend states. With enable false, src and dest are ignored, since factors mean nothing while
// blending is off.
bool HasBlend(const std::vector<host::gpu::BlendDesc>& blends, bool enable, int32_t src, int32_t dest) {
  for (const host::gpu::BlendDesc& b : blends)
    if (b.enable == enable && (!enable || (b.src == src && b.dest == dest))) return true;
  return false;
}

TEST_F(RecordedFilterTest, OnlyDrawEventZeroRunsTheFilter) {
  // Single-layer mode is needed here: whole-target mode leaves the surface at -1 in layer_begin
  // anyway, so it could not show that the event check stopped the pass.
  QVObjectBase::AddBool(host_, "kvAffectsSingleLayerOnly", true);
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t target = GR_Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // The type stays 8 in both halves of the test and only the number goes from 76 to 0, so the
  // number alone decides whether the filter acts.
  CurrentEvent.type = 8;
  CurrentEvent.number = 76;
  Method("layer_begin");
  EXPECT_EQ(host_->surface, -1) << "the GUI pass draws no layers";
  const size_t draws = gpu.draws.size();
  Method("layer_end");
  // A wrongly issued quad could still be waiting in the batch; flushing makes it show up in the
  // draw count.
  Graphics::FlushBatch();
  EXPECT_EQ(gpu.draws.size(), draws);
  EXPECT_EQ(g_TempSurfaces.count, 0);
  CurrentEvent.number = 0;
  Method("layer_begin");
  EXPECT_NE(host_->surface, -1);
  EXPECT_EQ(g_Surfaces.slots[0], host_->surface) << "the layer draws into the temporary surface";
  Method("layer_end");
  EXPECT_EQ(host_->surface, -1);
  EXPECT_EQ(g_Surfaces.slots[0], target);
  EXPECT_GT(gpu.draws.size(), draws);
  // The count is of pooled entries, not of borrowed ones. After layer_end the surface stays in the
  // pool with inUse back at 0, ready for the next pass of the same size.
  EXPECT_EQ(g_TempSurfaces.count, 1);
  EXPECT_EQ(g_TempSurfaces.entries[0]->inUse, 0);
  GR_Surface_ResetTarget();
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(RecordedFilterTest, SingleLayerCompositesPremultipliedAndWholeTargetDoesNotBlend) {
  CurrentEvent.type = 8;
  CurrentEvent.number = 0;
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t target = GR_Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // A known starting point for the restore check. The source factor 5 differs from the 2 used for
  // compositing, so reading 5 after layer_end proves a restore; the destination factor is 6 in
  // both and would prove nothing.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderStateManager::SetRenderState(RS_SRCBLEND, 5);
  RenderStateManager::SetRenderState(RS_DESTBLEND, 6);

  QVObjectBase::AddBool(host_, "kvAffectsSingleLayerOnly", true);
  Method("layer_begin");
  // The layer itself keeps straight alpha in colour and builds coverage in alpha.
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPARATEALPHABLENDENABLE), 1u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), 8u);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), 2u);
  // Drops what layer_begin and the setup recorded, so that a match below can only come from
  // layer_end.
  gpu.blends.clear();
  Method("layer_end");
  EXPECT_TRUE(HasBlend(gpu.blends, true, 2, 6)) << "ONE, INV_SRC_ALPHA";
  EXPECT_FLOAT_EQ(PreMultiply(), 1.0f);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), 5u) << "states restored";
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPARATEALPHABLENDENABLE), 0u);

  // The same host switches mode between passes, so nothing from the single-layer pass may linger:
  // the flag uniform has to go from 1 back to 0.
  QVObjectBase::AddBool(host_, "kvAffectsSingleLayerOnly", false);
  Method("layer_begin");
  EXPECT_EQ(host_->surface, -1) << "whole-target mode does nothing at begin";
  gpu.blends.clear();
  const size_t draws = gpu.draws.size();
  Method("layer_end");
  EXPECT_FLOAT_EQ(PreMultiply(), 0.0f);
  // There is no FlushBatch() before this check, so both draws must already have reached the GPU
  // when layer_end returns.
  ASSERT_EQ(gpu.draws.size(), draws + 2) << "through the shader into temp, then copied back";
  EXPECT_FALSE(HasBlend(gpu.blends, true, 2, 6));
  EXPECT_EQ(g_Surfaces.slots[0], target);
  EXPECT_EQ(g_TempSurfaces.count, 1) << "both modes used the one 32 x 32 entry";
  GR_Surface_ResetTarget();
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(RecordedFilterTest, WithoutATemporarySurfaceTheLayerStaysUnfiltered) {
  CurrentEvent.type = 8;
  CurrentEvent.number = 0;
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t target = GR_Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // Creation fails with -1 while the other two operations stay real. The table is static because
  // TempSurfaces_SetOps() is handed its address, which must stay valid for as long as it is in
  // use.
  static const TempSurfaceOps kNoRoom = {[](int32_t, int32_t) { return -1; }, &GR_Surface_Exists,
                                         [](int32_t id) { GR_Surface_Free(id, false); }};
  TempSurfaces_SetOps(&kNoRoom);
  const size_t draws = gpu.draws.size();
  // The modes ask for their surface at different times, single-layer in layer_begin and
  // whole-target in layer_end, so each has its own failure path to cover.
  for (bool single : {true, false}) {
    QVObjectBase::AddBool(host_, "kvAffectsSingleLayerOnly", single);
    // The saved level holds 5 and the current one 4. If either method left a push behind, the
    // single PopState() below would take off that level and give 4 instead of 5.
    RenderStateManager::SetRenderState(RS_SRCBLEND, 5);
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_SRCBLEND, 4);
    Method("layer_begin");
    EXPECT_EQ(host_->surface, -1);
    Method("layer_end");
    Graphics::FlushBatch();
    EXPECT_EQ(gpu.draws.size(), draws) << "nothing read from the target it draws into";
    EXPECT_EQ(g_Surfaces.slots[0], target);
    RenderStateManager::PopState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), 5u) << "no state left pushed";
  }
  FilterPass_Install();
  GR_Surface_ResetTarget();
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(GlFilterTest, AWholeTargetFilterMatchesItsCpuReference) {
  uint32_t texels[16];
  test::FixtureTexels(texels);
  const int32_t texture = GR_Texture_CreateFromBitmap(4, 4, texels);
  ASSERT_GE(texture, 0);
  RenderStateManager::SetTextureFilterAll(false);
  // With blending off the quad's texels replace the clear colour, alpha included, so the target
  // holds varied alpha as well as varied colour.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  CurrentEvent.type = 8;
  CurrentEvent.number = 0;
  ASSERT_TRUE(Graphics_FrameBegin());
  const int32_t target = GR_Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // Translucent: blending left on would change what the copy writes back.
  Graphics::Clear(0x80C08040, 0, 3, 1.0f);
  ASSERT_TRUE(GR_Texture_DrawExt(texture, 0xFFFFFF, 0, 0, 8, 8, 4, 4, 0, 1));
  // The quad must be in the texture before the read, or "before" would show only the clear.
  Graphics::FlushBatch();
  DeviceTexture* device = GR_Texture_GetDeviceTexture(GR_Surface_GetTexture(target));
  ASSERT_NE(device, nullptr);
  // The caller owns the returned buffer and hands it back to MemoryManager at the end of the test.
  uint32_t* before = Graphics::ReadPixels(device, 0, 0, 32, 32);
  ASSERT_NE(before, nullptr);

  // The host never gets kvAffectsSingleLayerOnly here, so this runs the whole-target path, in
  // which layer_begin has nothing to do.
  Method("layer_end");
  uint32_t* after = Graphics::ReadPixels(device, 0, 0, 32, 32);
  ASSERT_NE(after, nullptr);
  int wrong = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    // The shader: texture x white x tint (1, 0.5, 1, 1).
    const uint32_t p = before[i];
    const uint32_t g = (p >> 8) & 0xFF;
    // For the clear colour green is 0x80, so 128 becomes 64. An odd value such as 255 gives 127
    // here but 127.5 in the shader, hence the tolerance of one step; the other three channels are
    // multiplied by 1 and must match exactly.
    const int32_t expectedG = static_cast<int32_t>(g) / 2;
    const uint32_t q = after[i];
    const bool same = (q & 0xFF00FFu) == (p & 0xFF00FFu) && (q >> 24) == (p >> 24) &&
                      std::abs(static_cast<int32_t>((q >> 8) & 0xFF) - expectedG) <= 1;
    // The counter goes up for each wrong pixel, but only the first four are printed, so a complete
    // failure does not produce 1024 messages.
    if (!same && ++wrong <= 4) ADD_FAILURE() << "pixel " << i << ": " << std::hex << q << " from " << p;
  }
  EXPECT_EQ(wrong, 0);
  // Index 8 * 32 + 8 is column 8 of row 8, inside the quad. Without this check a target of one
  // flat colour could pass the comparison.
  EXPECT_NE(before[0], before[8 * 32 + 8]) << "the quad and the clear differ";
  MemoryManager::Free(before);
  MemoryManager::Free(after);
  GR_Surface_ResetTarget();
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

}  // namespace

TEST_F(SamplerFilterTest, SamplerParametersBindTheSpriteTextureSizesAndStatesThenGiveThemBack) {
  CurrentEvent.type = 8;
  CurrentEvent.number = 0;
  ASSERT_TRUE(Graphics_FrameBegin());
  CSprite noise, grain;
  MakeSprite(noise, 16, 8);
  // The zero width tests the texel size division: 1 / 0 must not reach the shader.
  MakeSprite(grain, 0, 2);
  CSprite* slots[2] = {&noise, &grain};
  // The global table points at local sprites from here on, so it has to be put back before they go
  // out of scope.
  const SpriteTableRecord saved = g_SpriteTable;
  g_SpriteTable.count = 2;
  g_SpriteTable.sprites = slots;
  SetInt("noise", 0);
  SetInt("grain", 1);
  // Index 0 names a real sprite, so it is the missing stage, handle -1, that must make
  // WriteUniforms skip this parameter.
  SetInt("missing", 0);
  ASSERT_EQ(host_->parameterHandles[1], 1);
  ASSERT_EQ(host_->parameterHandles[2], 2);
  ASSERT_EQ(host_->parameterHandles[3], -1);

  // Uniforms are written to the shader in use, so it is applied first. Calling WriteUniforms
  // directly, without layer_end, leaves the textures and sampler states in place to be examined;
  // the pushed level lets them be undone afterwards.
  Shader_SetRequested(Shader_Get(0));
  Shader_ApplyCurrent();
  RenderStateManager::PushState();
  host_->WriteUniforms(32, 32, 0, 0, false);
  DeviceTexture* noiseTexture = GR_Texture_GetForDraw(noise.m_textures[0], false, false, false, true)->gpuObject;
  EXPECT_NE(noiseTexture, nullptr);
  EXPECT_EQ(RenderStateManager::GetStageTexture(1), noiseTexture);
  EXPECT_EQ(RenderStateManager::GetStageTexture(2),
            GR_Texture_GetForDraw(grain.m_textures[0], false, false, false, true)->gpuObject);
  EXPECT_EQ(Floats(48, 4), (std::vector<float>{16, 8, 1.0f / 16, 1.0f / 8}));
  EXPECT_EQ(Floats(64, 4), (std::vector<float>{0, 2, 0, 0.5f})) << "a size below 1 has texel size 0";
  struct Expect {
    int32_t stage;
    uint32_t address, filter;
  };
  // Noise has the options "repeat|filter" and expects address 0 and filter 1; grain has none and
  // expects 1 and 0. Sampler states 2 and 3 carry the address mode for the two axes, 0 and 1 the
  // filter.
  for (const Expect& e : {Expect{1, 0, 1}, Expect{2, 1, 0}}) {
    EXPECT_EQ(RenderStateManager::GetSamplerState(e.stage, 2), e.address) << e.stage;
    EXPECT_EQ(RenderStateManager::GetSamplerState(e.stage, 3), e.address) << e.stage;
    EXPECT_EQ(RenderStateManager::GetSamplerState(e.stage, 0), e.filter) << e.stage;
    EXPECT_EQ(RenderStateManager::GetSamplerState(e.stage, 1), e.filter) << e.stage;
  }
  RenderStateManager::PopState(true);
  Shader_SetRequested(nullptr);
  Shader_ApplyCurrent();

  // A whole pass gives back the stages and sampler states it took.
  const int32_t target = GR_Surface_Create(32, 32, -1, 6);
  ASSERT_TRUE(GR_Surface_SetTarget(0, target, -1));
  // Neither value is one the filter would set for noise, which uses 0 for state 2 and 1 for state
  // 0, so finding 3 and 2 afterwards can only mean they were restored.
  RenderStateManager::SetSamplerState(1, 2, 3);
  RenderStateManager::SetSamplerState(1, 0, 2);
  DeviceTexture* before = RenderStateManager::GetStageTexture(1);
  QVObjectBase::AddBool(host_, "kvAffectsSingleLayerOnly", false);
  Method("layer_end");
  EXPECT_EQ(RenderStateManager::GetStageTexture(1), before);
  EXPECT_EQ(RenderStateManager::GetSamplerState(1, 2), 3u);
  EXPECT_EQ(RenderStateManager::GetSamplerState(1, 0), 2u);

  // An index naming no sprite binds nothing.
  SetInt("noise", 5);
  Shader_SetRequested(Shader_Get(0));
  Shader_ApplyCurrent();
  {
    test::ErrorCapture errors;
    host_->WriteUniforms(32, 32, 0, 0, false);
    EXPECT_EQ(errors.Take(), "Unknown Function argument 1 invalid reference to (sprite) - requested 5 max is 2");
  }
  EXPECT_EQ(RenderStateManager::GetStageTexture(1), before);
  Shader_SetRequested(nullptr);
  Shader_ApplyCurrent();
  GR_Surface_ResetTarget();
  g_SpriteTable = saved;
  ASSERT_TRUE(Graphics_FrameEnd(true));
}
