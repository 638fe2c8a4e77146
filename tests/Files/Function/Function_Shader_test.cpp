// The shader builtins over a recording device: selection, the errors of
// their arguments, what the uniform writes leave in the constant buffers,
// and the texture stages.
#include "Files/Function/Function_Shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderChunk.h"
#include "support/Values.h"

namespace {

using test::Real;

// Drives the shader builtins on the fixture's device and checks the selected shader, the error
// texts, the bound textures and the copies of the constant buffers. SetUp loads a chunk of three
// shaders, of which the first two compile and the third carries an error text. A test selects a
// shader, looks up a uniform's index by name and writes through that index. The write builtins
// take no shader, so the right one must be selected before them. PixelFloats then shows what the
// write left behind.
class ShaderBuiltinsTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    int32_t id;
    // The builtins are registered only if the lookup fails, so a function table that already has
    // them is not filled twice.
    if (!Function_Find("shader_set", &id)) Function_Shader_Register();
    ASSERT_TRUE(Open());
    test::PackageWriter writer;
    std::vector<test::ShaderRecordDesc> shaders(3);
    shaders[0] = {"sh_a", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
    shaders[1] = {"sh_b", 0, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
    // No vertex bytes, and a message where the pixel bytes would be: this is how the chunk
    // describes a shader that did not compile.
    shaders[2] = {"sh_broken", 1, {}, test::TextBlock("line 3: 'col' undeclared"), {}};
    test::WriteShaderChunk(writer, shaders);
    // Kept in a member because the view passed to the loader refers to these bytes, which thus
    // last as long as the test.
    package_ = writer.build();
    ASSERT_TRUE(Shader_LoadChunk(PackageView{package_.base(), package_.size()}, package_.chunkBodies.at("SHDR")));
  }
  void TearDown() override {
    // Frees the buffers that tests create and leave behind, before the base class tears down the
    // rest.
    Buffer_FreeAll();
    GraphicsFixture::TearDown();
  }
  void Set(int32_t id) { call_.Call("shader_set", {test::Ref(RefKind::Shader, id)}); }
  double Uniform(int32_t shader, const char* name) {
    RValue n = test::StringValue(name);
    const double index = call_.Number("shader_get_uniform", {test::Ref(RefKind::Shader, shader), n});
    FreeRValue(&n);
    return index;
  }
  // The pixel constant buffer of a shader, as floats.
  std::vector<float> PixelFloats(int32_t shader) {
    const D3DShader* d = Shader_DeviceShader(Shader_Get(shader));
    std::vector<float> out(12);
    // 48 bytes are the 12 floats of the block. The tests find tint in floats 0 to 3, the fog start
    // in 8, the alpha test in 9 and the fog scale in 10. Entry 1 of buffers is the pixel block,
    // entry 0 the vertex block.
    memcpy(out.data(), d->buffers[1].copy, 48);
    return out;
  }
  // Something queued in the batch, so that a flush shows.
  void QueueQuad() { Graphics::AllocVerts(kPrimTriangleList, nullptr, 24, 6); }

  test::Package package_;
  test::BuiltinCaller call_;
};

TEST_F(ShaderBuiltinsTest, SelectingTheCurrentShaderAgainDoesNothing) {
  ASSERT_TRUE(Graphics_FrameBegin());
  Set(0);
  EXPECT_EQ(g_ShaderState.current, Shader_Get(0));
  // The selection is kept in two places, the shader record and the device shader, and both have to
  // move together.
  EXPECT_EQ(g_CurrentShaderView.shader, Shader_DeviceShader(Shader_Get(0)));
  QueueQuad();
  Set(0);
  EXPECT_EQ(g_Batch.type, kPrimTriangleList) << "the batch was drawn";
  Set(1);
  // A type of -1 marks an empty batch. The queued quad belongs to shader 0, so it has to be drawn
  // before shader 1 takes over.
  EXPECT_EQ(g_Batch.type, -1) << "a switch draws the batch with the old shader first";
  EXPECT_EQ(g_ShaderState.current, Shader_Get(1));
  RValue current = call_.Call("shader_current", {});
  EXPECT_EQ(GetRValueKind(&current), static_cast<uint32_t>(VALUE_REF));
  EXPECT_EQ(RefIndexOf(&current), 1);

  call_.Call("shader_reset", {Real(0)});
  EXPECT_EQ(g_ShaderState.current, nullptr);
  EXPECT_EQ(g_CurrentShaderView.shader, nullptr);
  EXPECT_EQ(call_.Number("shader_current", {}), -1);
  QueueQuad();
  // -1 means no shader, which is already the state after the reset, so this counts as no change
  // and the batch stays queued.
  call_.Call("shader_set", {Real(-1)});
  EXPECT_EQ(g_Batch.type, kPrimTriangleList) << "nothing was pending";
  EXPECT_EQ(call_.TakeErrors(), "");
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(ShaderBuiltinsTest, ArgumentErrors) {
  // The chunk holds shaders 0 to 2, so 3 is the first number that is too high.
  call_.Call("shader_set", {Real(3)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal shader handle");
  EXPECT_EQ(call_.Number("shader_is_compiled", {test::Ref(RefKind::Shader, 7)}), 0);
  EXPECT_EQ(call_.TakeErrors(), "shader_is_compiled argument 1 invalid reference to (shader) - requested 7 max is 3");
  // Shader 2 exists but is broken. The answer is 0 without a report, or the next exact comparison
  // of the errors would fail.
  EXPECT_EQ(call_.Number("shader_is_compiled", {test::Ref(RefKind::Shader, 2)}), 0);
  EXPECT_EQ(call_.Number("shader_is_compiled", {test::Ref(RefKind::Shader, 0)}), 1);

  Set(0);
  // Index 0 is taken by the vertex block, so the pixel block's tint gets 1.
  const double tint = Uniform(0, "tint");
  ASSERT_EQ(tint, 1) << "the vertex block's uniforms come first";
  RValue empty = test::NumberArray({});
  call_.Call("shader_set_uniform_f_array", {Real(tint), empty});
  FreeRValue(&empty);
  EXPECT_EQ(call_.TakeErrors(), "Illegal array count");
  call_.Call("shader_set_uniform_i_array", {Real(tint), Real(4)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal argument type");
  // One number short of the 16 that a 4 by 4 matrix needs.
  RValue fifteen = test::NumberArray(std::vector<double>(15, 1.0));
  call_.Call("shader_set_uniform_matrix_array", {Real(0), fifteen});
  FreeRValue(&fifteen);
  EXPECT_EQ(call_.TakeErrors(), "Illegal array count");

  const int32_t buffer = Buffer_Create(24, 0, 1);
  ASSERT_GE(buffer, 0);
  // Four floats from byte 12 would end at 28.
  call_.Call("shader_set_uniform_f_buffer", {Real(tint), test::Ref(RefKind::Buffer, buffer), Real(12), Real(4)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal Buffer Count 4. Trying to read outside of the buffer.");
  // A count of 0 is refused with the same text as one that is too large, even though the offset
  // lies inside the buffer.
  call_.Call("shader_set_uniform_f_buffer", {Real(tint), test::Ref(RefKind::Buffer, buffer), Real(8), Real(0)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal Buffer Count 0. Trying to read outside of the buffer.");
  // A negative offset has its own message, so it is told apart from a bad count.
  call_.Call("shader_set_uniform_f_buffer", {Real(tint), test::Ref(RefKind::Buffer, buffer), Real(-4), Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal Buffer Offset -4");
  call_.Call("shader_set_uniform_f_buffer", {Real(tint), test::Ref(RefKind::Buffer, 31), Real(0), Real(1)});
  EXPECT_NE(call_.TakeErrors().find("Illegal Buffer Index 31"), std::string::npos);
  // Shader 0 was selected all along, so a refused call that wrote anyway would show in tint's
  // first float.
  EXPECT_EQ(PixelFloats(0)[0], 0.0f) << "nothing was written";
}

TEST_F(ShaderBuiltinsTest, UniformWritesLandWhereTheBlocksSay) {
  Set(0);
  const double tint = Uniform(0, "tint");
  call_.Call("shader_set_uniform_f", {Real(tint), Real(1), Real(2), Real(3)});
  EXPECT_EQ(PixelFloats(0)[2], 3.0f);
  EXPECT_EQ(PixelFloats(0)[3], 0.0f) << "three values write 12 bytes";
  // tint has room for four floats. The 9 and 10 must be dropped, or 9 would land in float 4, which
  // belongs to the next value in the block.
  call_.Call("shader_set_uniform_f", {Real(tint), Real(5), Real(6), Real(7), Real(8), Real(9), Real(10)});
  EXPECT_EQ(PixelFloats(0)[3], 8.0f);
  EXPECT_EQ(PixelFloats(0)[4], 0x00 / 255.0f) << "only four of six values";

  const int32_t buffer = Buffer_Create(24, 0, 1);
  for (int i = 0; i < 6; ++i) {
    // Stores 10 to 15 at bytes 0, 4 and so on to 20. The read from byte 8 therefore starts at 12
    // and ends with 15, and 8 + 4 x 4 = 24 is exactly the buffer's size.
    RValue v = Real(10.0 + i);
    Buffer_GetByIndex(buffer)->Poke(4 * i, BUFFER_F32, &v);
  }
  // Reading up to the buffer's last byte is inside it.
  call_.Call("shader_set_uniform_f_buffer", {Real(tint), test::Ref(RefKind::Buffer, buffer), Real(8), Real(4)});
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(PixelFloats(0)[0], 12.0f);
  EXPECT_EQ(PixelFloats(0)[3], 15.0f);

  // The alpha test and fog values are the engine's, written at the switch.
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
  // Render states are 32-bit words, so the fog distances are passed as the bits of a float.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(10.0f));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(30.0f));
  // The states were set while shader 0 was selected; this switch is what brings them into shader
  // 1's block.
  Set(1);
  const std::vector<float> b = PixelFloats(1);
  uint32_t alphaTest;
  // The alpha test flag is an integer in the middle of floats, so its bits are copied out and not
  // converted.
  memcpy(&alphaTest, &b[9], 4);
  EXPECT_EQ(alphaTest, 1u);
  EXPECT_FLOAT_EQ(b[8], 10.0f);
  // The block holds the inverse of the fog's length: 30 - 10 = 20, so 1/20.
  EXPECT_FLOAT_EQ(b[10], 1.0f / 20.0f);

  // Under language 0 a matrix array is copied as it is.
  RValue matrix = test::NumberArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  call_.Call("shader_set_uniform_matrix_array", {Real(Uniform(1, "kv_Matrices")), matrix});
  FreeRValue(&matrix);
  const float* m = reinterpret_cast<const float*>(Shader_DeviceShader(Shader_Get(1))->buffers[0].copy);
  // Had the matrix been transposed, the fifth number, 5, would stand here. Shader 1 is the one
  // loaded with language 0.
  EXPECT_EQ(m[1], 2.0f);
  EXPECT_EQ(m[15], 16.0f);
  // The numbers 17 to 20 do not fill a second matrix and are dropped, so the next 64 bytes still
  // hold the engine's own matrix.
  EXPECT_EQ(memcmp(m + 16, g_MatrixBlock.m[1], 64), 0) << "20 numbers are one matrix";
}

TEST_F(ShaderBuiltinsTest, ABrokenShaderReportsItsTextWhenSelected) {
  Set(2);
  const std::string errors = call_.TakeErrors();
  EXPECT_NE(errors.find("line 3: 'col' undeclared"), std::string::npos) << errors;
  // A broken shader still becomes the current one, but without a device shader. Code that draws
  // cannot take a current shader as proof that there is one on the device.
  EXPECT_EQ(g_ShaderState.current, Shader_Get(2));
  EXPECT_EQ(g_CurrentShaderView.shader, nullptr);
  RValue name = call_.Call("shader_get_name", {test::Ref(RefKind::Shader, 2)});
  ASSERT_EQ(GetRValueKind(&name), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(name.pRefString->Text(), "sh_broken");
  FreeRValue(&name);
}

TEST_F(ShaderBuiltinsTest, TextureStages) {
  uint32_t pixels[4] = {0xFFFFFFFF, 0xFF000000, 0xFF00FF00, 0xFFFF0000};
  const int32_t id = GR_Texture_CreateFromBitmap(2, 2, pixels);
  call_.Call("texture_set_stage", {Real(3), Real(id)});
  // Kept for the pointer checks further down, which compare stage 4 with this same device texture.
  DeviceTexture* bound = RenderStateManager::GetStageTexture(3);
  EXPECT_NE(bound, nullptr);
  call_.Call("texture_set_stage", {Real(3), Real(-1)});
  EXPECT_EQ(RenderStateManager::GetStageTexture(3), nullptr);
  // A reference of another kind is refused with a report, while the unknown number below passes
  // silently.
  call_.Call("texture_set_stage", {Real(3), test::Ref(RefKind::Shader, 0)});
  EXPECT_EQ(call_.TakeErrors(), "texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
  // A number outside the texture table names no page entry.
  call_.Call("texture_set_stage", {Real(3), Real(123456)});
  EXPECT_EQ(call_.TakeErrors(), "");
  // The texture is two pixels wide, so one texel is 1/2. With no texture, as for -1, the size
  // falls back to 1.
  EXPECT_FLOAT_EQ(call_.Number("texture_get_texel_width", {Real(id)}), 0.5f);
  EXPECT_FLOAT_EQ(call_.Number("texture_get_texel_height", {Real(-1)}), 1.0f);
  // Pointer values as the texture queries give them: a texture id in a
  // pointer is that texture; an address no asset's page entry has is nothing.
  RValue pointer;
  pointer.kind = VALUE_PTR;
  pointer.flags = 0;
  pointer.v64 = id;
  call_.Call("texture_set_stage", {Real(4), pointer});
  EXPECT_EQ(RenderStateManager::GetStageTexture(4), bound);
  EXPECT_FLOAT_EQ(call_.Number("texture_get_texel_width", {pointer}), 0.5f);
  pointer.v64 = 0x12345678;
  // The number -1 emptied stage 3 above, but an unknown address changes nothing, so stage 4 keeps
  // the texture bound through the valid pointer.
  call_.Call("texture_set_stage", {Real(4), pointer});
  EXPECT_EQ(RenderStateManager::GetStageTexture(4), bound) << "left as it was";
  EXPECT_FLOAT_EQ(call_.Number("texture_get_texel_width", {pointer}), 1.0f);
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(call_.Number("shaders_are_supported", {}), 1);
}

}  // namespace
