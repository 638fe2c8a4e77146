// The current game shader on the OpenGL device: a fixture pair written as a
// package shader record is selected and given its uniforms through the
// shader builtins, draws a textured quad, and its constant buffers hold the
// engine's built-in values where the blocks declare them.
#include "Files/Graphics/Graphics_Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderChunk.h"
#include "support/Values.h"

namespace {

class GameShaderDrawTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    int32_t id;
    // The function table can already hold the shader builtins when this runs, so they are
    // registered only if shader_set is not found.
    if (!Function_Find("shader_set", &id)) Function_Shader_Register();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    test::PackageWriter writer;
    std::vector<test::ShaderRecordDesc> shaders(1);
    shaders[0] = {"sh_tint", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
    test::WriteShaderChunk(writer, shaders);
    package_ = writer.build();
    // Comes after Open because the pair is translated as the chunk is loaded. A null error text
    // then means that there is a device shader to select.
    ASSERT_TRUE(Shader_LoadChunk(PackageView{package_.base(), package_.size()}, package_.chunkBodies.at("SHDR")));
    ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
  }
  test::Package package_;
  test::BuiltinCaller call_;
};

TEST_F(GameShaderDrawTest, ThePackageShaderDrawsWithItsScriptUniforms) {
  uint32_t texels[16];
  test::FixtureTexels(texels);
  const int32_t texture = GR_Texture_CreateFromBitmap(4, 4, texels);
  ASSERT_GE(texture, 0);
  RenderStateManager::SetTextureFilterAll(false);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_FOGCOLOR, 0x00FF8040u);
  // Start and end are equal on purpose: one over the fog range would divide by zero, and the value
  // expected in the pixel buffer is 1.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(100.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(100.0f));

  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF203040, 0, 3, 1.0f);
  GR_View_Set2D(0, 0, 32, 32, 0);
  // The shader has to be selected before shader_set_uniform_f, which takes a uniform's number but
  // no shader.
  call_.Call("shader_set", {test::Ref(RefKind::Shader, 0)});
  RValue name = test::StringValue("tint");
  const double tint = call_.Number("shader_get_uniform", {test::Ref(RefKind::Shader, 0), name});
  FreeRValue(&name);
  ASSERT_GE(tint, 0);
  call_.Call("shader_set_uniform_f", {test::Real(tint), test::Real(1), test::Real(0.5), test::Real(1), test::Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "");
  // Four texels at scale 4 from 8, 8 cover pixels 8 to 24, the same square as the hand-made quad
  // in the translation tests, so the same comparison serves.
  ASSERT_TRUE(GR_Texture_DrawExt(texture, 0xFFFFFF, 0, 0, 8, 8, 4, 4, 0, 1));

  // The vertex buffer: five matrices, each written transposed (language 1).
  const D3DShader* d = Shader_DeviceShader(Shader_Get(0));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->bufferCount, 2);
  // The buffers are read after the draw, with the script's tint and the engine's own values both
  // in place.
  const float* vertex = reinterpret_cast<const float*>(d->buffers[0].copy);
  // Row and column change places: with r = 0 and c = 3, the engine's element 3 must be the
  // shader's element 12. Each matrix takes 16 floats, so matrix 1 starts at 16.
  for (int m = 0; m < 5; ++m)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(vertex[m * 16 + c * 4 + r], g_MatrixBlock.m[m][r * 4 + c]) << m << " " << r << " " << c;
  // The pixel buffer: tint, fog colour, fog start, alpha test, 1 / fog range.
  const uint8_t* pixel = d->buffers[1].copy;
  float f[4];
  // Offsets in bytes: tint 0, fog colour 16, fog start 32, one over the range 40. The alpha test
  // value at 36 is not checked.
  memcpy(f, pixel, 16);
  EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1, 0.5f, 1, 1}));
  memcpy(f, pixel + 16, 16);
  // Red is the lowest byte of the colour 0x00FF8040, and the factor is 1 / 255, so 0x40 becomes
  // about 0.251. The top byte is 0, hence the alpha of 0 below.
  EXPECT_FLOAT_EQ(f[0], 0x40 * 0.003921569f);
  EXPECT_FLOAT_EQ(f[1], 0x80 * 0.003921569f);
  EXPECT_FLOAT_EQ(f[2], 0xFF * 0.003921569f);
  EXPECT_FLOAT_EQ(f[3], 0.0f);
  memcpy(f, pixel + 32, 4);
  EXPECT_FLOAT_EQ(f[0], 100.0f);
  memcpy(f, pixel + 40, 4);
  EXPECT_FLOAT_EQ(f[0], 1.0f);  // fog start = fog end

  uint32_t* pixels = Graphics::ReadPixels(nullptr, 0, 0, 32, 32);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(test::CountWrongTintedQuad(pixels, texels), 0);
  MemoryManager::Free(pixels);

  // Back to the built-in programs: the untinted texture.
  call_.Call("shader_reset", {test::Real(0)});
  ASSERT_TRUE(GR_Texture_DrawExt(texture, 0xFFFFFF, 0, 0, 8, 8, 4, 4, 0, 1));
  pixels = Graphics::ReadPixels(nullptr, 8, 8, 1, 1);
  ASSERT_NE(pixels, nullptr);
  // Pixel 8, 8 is the quad's top left corner and so shows the first texel, unchanged now that the
  // tint is gone. The second draw covers the tinted one, with blending still off.
  EXPECT_EQ(pixels[0], texels[0]);
  MemoryManager::Free(pixels);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

}  // namespace
