// Distance-field text with the game's own shader records: the package's
// distance-field shader draws the text with its distance uniform, the shader
// the game had before is back afterwards, and a shader the script set wins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_SDF.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "support/BuiltinCall.h"
#include "support/FontTestKit.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderChunk.h"
#include "support/Values.h"

namespace {

// The fixture pixel block with its first uniform renamed to the distance
// pair the distance-field shaders read.
std::vector<uint8_t> DistancePixelBytes() {
  test::ShaderBlockDesc block = test::FixturePixelBlock();
  for (test::BlockVariable& v : block.variables)
    if (v.name == "tint") {
      // Two float columns of 4 bytes make the 8 bytes of size; the three fields must agree for the
      // value to be uploaded whole.
      v.name = "kv_SDF_Dist_UV";
      v.size = 8;
      v.columns = 2;
    }
  return test::WriteShaderBlock(block);
}

// Runs on the recording graphics fixture: gpu.draws lists each draw with its programs, and
// gpu.bufferBytes holds what was uploaded. The package has a game shader at index 0 and the
// distance-field shader at index 1, and the tests rely on that order. The selected font has
// distance fields on.
class SDFGameShaderTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    int32_t id;
    // The registry may already hold the shader builtins from an earlier test, so they are added
    // only when absent.
    if (!Function_Find("shader_set", &id)) Function_Shader_Register();
    ASSERT_TRUE(Open());
    test::PackageWriter writer;
    std::vector<test::ShaderRecordDesc> shaders(2);
    shaders[0] = {"sh_user", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
    shaders[1] = {"__qv_sdf_shader", 1, test::FixtureVertexBytes(), DistancePixelBytes(), {}};
    test::WriteShaderChunk(writer, shaders);
    package_ = writer.build();
    ASSERT_TRUE(Shader_LoadChunk(PackageView{package_.base(), package_.size()}, package_.chunkBodies.at("SHDR")));
    // Looks for the distance-field shaders among those loaded, so it has to follow
    // Shader_LoadChunk.
    Font_FindSDFShaders();
    ASSERT_TRUE(Graphics_FrameBegin());
    // The page size of 100 x 50 and the spread of 8 below are the inputs to the uniform checked in
    // the first test.
    const int32_t texture = GR_Texture_Create(100, 50, false, kTextureFormatRGBA8);
    CFont* font = test::MakeFont(test::PlainGlyphs(), 10, texture);
    font->sdfEnabled = true;
    font->sdfSpread = 8;
    Font_Select(test::AddToTable(font));
  }
  void TearDown() override {
    Graphics::FlushBatch();
    Font_FreeAll();
    Font_FreeDefault();
    // g_SDF points at shader records of this test's package, so it is reset before the next test
    // can use them.
    g_SDF = SDFState{};
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // The pixel program of the last draw.
  host::gpu::Handle LastPixelProgram() {
    // Vertices wait in the batch until it is flushed, so without this the last draw would not be
    // in the list yet. The answer is 0 when nothing was drawn.
    Graphics::FlushBatch();
    return gpu.draws.empty() ? 0 : gpu.draws.back().pixelShader;
  }
  static D3DShader* Device(int32_t id) { return Shader_DeviceShader(Shader_Get(id)); }

  test::Package package_;
  test::BuiltinCaller call_;
};

TEST_F(SDFGameShaderTest, ThePackageDistanceShaderDrawsTheTextThenTheGameShaderIsBack) {
  ASSERT_EQ(g_SDF.shaders[0].shader, Shader_Get(1));
  // A handle of 0 or more means the distance uniform was found in the shader by name.
  ASSERT_GE(g_SDF.shaders[0].distUV, 0);
  // Empties the list so that its first entry is the text's own draw.
  gpu.draws.clear();
  Text_Draw("ab", -1, -1, 10, 10);
  // No shader was set before the text, so none may be left over, neither as requested nor as
  // current.
  EXPECT_EQ(g_ShaderState.requested, nullptr);
  EXPECT_EQ(g_ShaderState.current, nullptr);
  ASSERT_FALSE(gpu.draws.empty());
  const D3DShader* sdf = Device(1);
  ASSERT_NE(sdf, nullptr);
  EXPECT_EQ(gpu.draws.front().pixelShader, sdf->pixelShader);
  // (W x 0.4 / s, H x 0.4 / s) of the 100 x 50 page and spread 8, uploaded.
  const auto bytes = gpu.bufferBytes.find(sdf->buffers[1].buffer);
  ASSERT_NE(bytes, gpu.bufferBytes.end());
  ASSERT_GE(bytes->second.size(), 8u);
  float uv[2];
  memcpy(uv, bytes->second.data(), 8);
  // 100 x 0.4 / 8 = 5 across and 50 x 0.4 / 8 = 2.5 down.
  EXPECT_FLOAT_EQ(uv[0], 5.0f);
  EXPECT_FLOAT_EQ(uv[1], 2.5f);

  // Drawn after the text: the built-in programs again.
  const host::gpu::Handle sdfProgram = sdf->pixelShader;
  // Six vertices of 24 bytes, two triangles without a texture, give the batch something to draw
  // after the text.
  Graphics::AllocVerts(kPrimTriangleList, nullptr, 24, 6);
  EXPECT_NE(LastPixelProgram(), sdfProgram);
}

TEST_F(SDFGameShaderTest, AShaderTheScriptSetWinsAndStaysSet) {
  call_.Call("shader_set", {test::Ref(RefKind::Shader, 0)});
  EXPECT_EQ(call_.TakeErrors(), "");
  Text_Draw("ab", -1, -1, 10, 10);
  // This flushes the batch, so the loop after it sees every draw of the text.
  EXPECT_EQ(LastPixelProgram(), Device(0)->pixelShader);
  // Checking the last draw alone would miss a glyph drawn earlier with the distance-field shader.
  for (const auto& d : gpu.draws) EXPECT_NE(d.pixelShader, Device(1)->pixelShader);
  EXPECT_EQ(g_ShaderState.requested, Shader_Get(0));
  EXPECT_EQ(g_ShaderState.current, Shader_Get(0));
  // Takes the script's shader off again, so it does not stay set once the test ends.
  call_.Call("shader_reset", {test::Real(0)});
}

TEST_F(SDFGameShaderTest, ALoadWithoutTheDistanceShaderForgetsTheOldOne) {
  test::PackageWriter writer;
  std::vector<test::ShaderRecordDesc> shaders(1);
  shaders[0] = {"sh_user", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
  test::WriteShaderChunk(writer, shaders);
  test::Package other = writer.build();
  ASSERT_TRUE(Shader_LoadChunk(PackageView{other.base(), other.size()}, other.chunkBodies.at("SHDR")));
  // The search has to run again after each load; slot 0 still points at the earlier package's
  // shader until it does.
  Font_FindSDFShaders();
  EXPECT_EQ(g_SDF.shaders[0].shader, nullptr);
  gpu.draws.clear();
  Text_Draw("ab", -1, -1, 10, 10);
  EXPECT_EQ(g_ShaderState.current, nullptr);
  Graphics::FlushBatch();
  // The text is still drawn, just without a distance-field shader.
  EXPECT_FALSE(gpu.draws.empty());
}

// On llvmpipe: the effects shader's core colour reaches the pixels of the
// glyph (the fixture program multiplies the texture by its first uniform,
// here the core colour), and the page around it keeps the clear colour.
class SDFTextPixelsTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    test::ShaderBlockDesc block = test::FixturePixelBlock();
    // Only the name changes. The size and columns stay as they were, so the core colour takes the
    // place of the tint in the program.
    for (test::BlockVariable& v : block.variables)
      if (v.name == "tint") v.name = "kv_SDF_Core_Col";
    test::PackageWriter writer;
    std::vector<test::ShaderRecordDesc> shaders(1);
    shaders[0] = {"__qv_sdf_effect_shader", 1, test::FixtureVertexBytes(), test::WriteShaderBlock(block), {}};
    test::WriteShaderChunk(writer, shaders);
    package_ = writer.build();
    ASSERT_TRUE(Shader_LoadChunk(PackageView{package_.base(), package_.size()}, package_.chunkBodies.at("SHDR")));
    // An error text here would mean that the shader did not build, and the pixel checks would then
    // fail for a less obvious reason.
    ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    Font_FindSDFShaders();
  }
  // GoogleTest calls this even when SetUp skipped the test, so it also has to work with no fonts
  // added.
  void TearDown() override {
    Font_FreeAll();
    Font_FreeDefault();
    g_SDF = SDFState{};
    GraphicsFixtureBase::TearDown();
  }
  test::Package package_;
};

TEST_F(SDFTextPixelsTest, TheCoreColourFillsTheGlyph) {
  // A white page leaves the multiplied colour as it is, so the pixel shows the core colour itself.
  std::vector<uint32_t> white(16 * 16, 0xFFFFFFFF);
  const int32_t texture = GR_Texture_CreateFromBitmap(16, 16, white.data());
  ASSERT_GE(texture, 0);
  std::vector<test::GlyphDef> glyphs = {test::GlyphDef{'a', 5, 5, 6, 6, 7, 0, 0, {}}};
  CFont* font = test::MakeFont(glyphs, 6, texture);
  font->sdfEnabled = true;
  font->sdfSpread = 1;
  font->effects.enabled = true;
  // Red is in the low byte, so 0x0000FF is red; with full alpha the pixel reads 0xFF0000FF.
  font->effects.coreColour = 0x0000FF;
  font->effects.coreAlpha = 1.0f;
  Font_Select(test::AddToTable(font));
  g_DrawColour = 0xFFFFFFFF;
  g_DrawAlpha = 255;
  // Without blending the shader's output replaces the clear colour, and the pixels can be compared
  // exactly.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);

  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF203040, 0, 3, 1.0f);
  GR_View_Set2D(0, 0, 32, 32, 0);
  Text_Draw("a", -1, -1, 8, 8);
  // The glyph has to leave the batch before the pixels are read, or only the clear colour would be
  // there.
  Graphics::FlushBatch();
  uint32_t* pixels = Graphics::ReadPixels(nullptr, 0, 0, 32, 32);
  ASSERT_NE(pixels, nullptr);
  // The index is row x 32 + column. The 6 x 6 glyph drawn at 8, 8 covers 8 to 13 each way, so 11,
  // 11 is inside, while 28 is well clear of it.
  EXPECT_EQ(pixels[11 * 32 + 11], 0xFF0000FFu);  // inside the glyph: red
  EXPECT_EQ(pixels[11 * 32 + 28], 0xFF203040u);  // right of it
  EXPECT_EQ(pixels[28 * 32 + 11], 0xFF203040u);  // below it
  // The pixels are a block of their own that the caller has to free.
  MemoryManager::Free(pixels);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

}  // namespace
