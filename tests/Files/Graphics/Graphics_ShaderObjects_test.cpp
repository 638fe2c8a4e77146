/*
 * Checks how shader objects are built from compiled blocks and how uniform values travel to the
 * device. CreateShader merges the tables of the vertex and pixel blocks, the uniform setters write
 * into a CPU copy of a constant buffer and mark it dirty, and ApplyShaderConstantBuffers uploads
 * what changed and binds the buffers. Setters that take no shader act on g_CurrentShaderView, so
 * Make has to run before them. The fixture's gpu object records what reaches the device and can be
 * told to fail a kind of creation.
 */
#include "Files/Graphics/Graphics_ShaderObjects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderBlockWriter.h"

using namespace host::gpu;

namespace {

class ShaderObjectsTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
  }
  void TearDown() override {
    // Make leaves a raw shader pointer in this global, so it is cleared before the base class
    // tears down what it set up.
    g_CurrentShaderView = CurrentShaderView{};
    GraphicsFixture::TearDown();
  }
  // A shader whose vertex block has one 80-byte buffer at slot 0 holding
  // the given variables; the pixel block one 16-byte buffer at slot 1.
  D3DShader* Make(const std::vector<test::BlockVariable>& variables, int32_t language = 0) {
    test::ShaderBlockDesc vs;
    vs.buffers = {{"$Globals", 0, 80}};
    vs.variables = variables;
    // Semantic names are matched without regard to case, and an unknown one counts as a texture
    // coordinate: WEIRD gets the same usage as TEXCOORD.
    vs.inputs = {{"POSITION", 0}, {"color", 0}, {"TEXCOORD", 0}, {"WEIRD", 3}};
    test::ShaderBlockDesc ps;
    ps.buffers = {{"$Globals", 1, 16}};
    ps.variables = {{"ps_tint", 0, 0, 16, 3, 4, 1, 0}};
    ps.samplers = {{"sampler__kv_BaseTexture", 0}, {"overlay", 2}};
    const auto vb = test::WriteShaderBlock(vs), pb = test::WriteShaderBlock(ps);
    const int32_t id = Graphics::CreateShader(vb.data(), static_cast<uint32_t>(vb.size()), pb.data(),
                                              static_cast<uint32_t>(pb.size()));
    if (id < 0) return nullptr;
    g_CurrentShaderView = {g_Shaders[id], language};
    return g_Shaders[id];
  }
  // Reads the CPU copy, so written values show before anything is uploaded. count must stay within
  // the buffer: 20 floats for the 80-byte vertex buffer, 4 for the pixel one.
  std::vector<float> Floats(D3DShader* s, int32_t buffer, int32_t count) {
    std::vector<float> out(static_cast<size_t>(count));
    memcpy(out.data(), s->buffers[buffer].copy, static_cast<size_t>(count) * 4);
    return out;
  }
};

TEST_F(ShaderObjectsTest, TablesComeFromTheBlocks) {
  D3DShader* s = Make({{"offsets", 0, 0, 56, 3, 2, 1, 4}});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->bufferCount, 2);
  EXPECT_EQ(s->buffers[0].stage, 0u);
  EXPECT_EQ(s->buffers[1].stage, 1u);
  EXPECT_EQ(s->buffers[1].slot, 1);
  ASSERT_EQ(s->uniformCount, 2);
  EXPECT_EQ(s->uniforms[1].buffer, 1) << "pixel uniforms index past the vertex buffers";
  ASSERT_EQ(s->attributeCount, 4);
  const int32_t usages[4] = {1, 2, 4, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->attributes[i].usage, usages[i]);
  EXPECT_EQ(s->attributes[3].semanticIndex, 3);
}

TEST_F(ShaderObjectsTest, ShortVectorArraysTakeARegisterEach) {
  D3DShader* s = Make({{"offsets", 0, 0, 56, 3, 2, 1, 4}});
  ASSERT_NE(s, nullptr);
  const float data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Each two-float element starts its own 16-byte register, so four elements span 3 * 16 + 8 = 56
  // bytes, though the caller passes them packed in 32.
  Graphics::SetUniformData(s, 0, data, 32);
  EXPECT_EQ(Floats(s, 0, 14), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8}));
  memset(s->buffers[0].copy, 0, 80);
  Graphics::SetUniformData(s, 0, data, 24);
  EXPECT_EQ(Floats(s, 0, 14), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 0, 0}));
  memset(s->buffers[0].copy, 0, 80);
  s->buffers[0].dirty = 0;
  // The four elements take at most 32 packed bytes, so 40 is refused outright rather than cut. 7
  // is refused too, being less than one 8-byte element.
  Graphics::SetUniformData(s, 0, data, 40);
  EXPECT_TRUE(console.Contains("Trying to set too much data for shader uniform offsets...\n"));
  Graphics::SetUniformData(s, 0, data, 7);
  EXPECT_TRUE(console.Contains("Trying to set too little data for shader uniform offsets...\n"));
  EXPECT_EQ(Floats(s, 0, 14), std::vector<float>(14, 0.0f));
  EXPECT_EQ(s->buffers[0].dirty, 0) << "a refused write marks nothing";
  // A partial element after whole ones.
  Graphics::SetUniformData(s, 0, data, 12);
  // 12 bytes are one element and a half: 3 lands at the start of the second register and its
  // partner keeps the 0 it had.
  EXPECT_EQ(Floats(s, 0, 6), (std::vector<float>{1, 2, 0, 0, 3, 0}));
  EXPECT_EQ(s->buffers[0].dirty, 1);
}

TEST_F(ShaderObjectsTest, MatricesAreTransposedOnlyUnderLanguageOne) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  for (int32_t language : {0, 1, 2}) {
    D3DShader* s = Make({{"mat", 0, 0, 64, 5, 4, 4, 0}}, language);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(Graphics::SetUniformMatrix(0, 1, m));
    const std::vector<float> got = Floats(s, 0, 16);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(got[r * 4 + c], language == 1 ? m[c * 4 + r] : m[r * 4 + c]) << language;
      }
    }
  }
  // A 3x3 matrix becomes three registers with a zero fourth float.
  D3DShader* s = Make({{"m3", 0, 0, 48, 5, 3, 3, 0}}, 1);
  const float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The input is nine packed floats, 36 bytes, while the target takes three registers, 48 bytes.
  // The first register gets the first column, 1, 4, 7, and a zero.
  Graphics::SetUniformData(s, 0, m3, 36);
  EXPECT_EQ(Floats(s, 0, 12), (std::vector<float>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}));
  // Two 4x4 matrices into room for one: only the first is written.
  D3DShader* one = Make({{"mat", 0, 0, 64, 5, 4, 4, 0}, {"after", 0, 64, 16, 3, 4, 1, 0}}, 1);
  float two[32] = {};
  for (float& f : two) f = 7.0f;
  Graphics::SetUniformData(one, 0, two, 128);
  // Float 16 is byte 64, where the variable after begins. A 7 there would mean the second matrix
  // ran past its own uniform.
  EXPECT_EQ(Floats(one, 0, 20)[16], 0.0f);
}

TEST_F(ShaderObjectsTest, TypedSettersConvertAndCheck) {
  D3DShader* s = Make({{"v", 0, 0, 16, 3, 4, 1, 0}, {"arr", 0, 16, 16, 2, 1, 1, 4}});
  ASSERT_NE(s, nullptr);
  const double values[4] = {1.9, -2.9, 3.5, 4};
  // Conversion to integer drops the fraction, so 1.9 gives 1 and -2.9 gives -2. Only the two
  // components asked for are written; the third stays 0.
  ASSERT_TRUE(Graphics::SetUniformI(0, 2, values));
  int32_t ints[4];
  memcpy(ints, s->buffers[0].copy, 16);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], -2);
  EXPECT_EQ(ints[2], 0);
  ASSERT_TRUE(Graphics::SetUniformF(0, 3, values));
  EXPECT_EQ(Floats(s, 0, 4), (std::vector<float>{1.9f, -2.9f, 3.5f, 0.0f}));
  EXPECT_FALSE(Graphics::SetUniformF(-1, 1, values));
  EXPECT_FALSE(Graphics::SetUniformF(3, 1, values));
  {
    ErrorSuppressScope quiet;
    const int32_t five[5] = {1, 2, 3, 4, 5};
    // The return value doesn't tell of the overflow: five values for an array of four still give
    // true, and the error shows in g_ErrorFlag.
    EXPECT_TRUE(Graphics::SetUniformIArray(1, 5, five));
    EXPECT_TRUE(g_ErrorFlag) << "shader_set_uniform_i_array: Array too large for shader";
  }
  g_CurrentShaderView.shader = nullptr;
  EXPECT_FALSE(Graphics::SetUniformInt(0, 1));
}

TEST_F(ShaderObjectsTest, LookupsAcceptThePrefixes) {
  D3DShader* s = Make({{"_kv_FogStart", 0, 0, 4, 3, 1, 1, 0}, {"plain", 0, 16, 4, 3, 1, 1, 0}});
  ASSERT_NE(s, nullptr);
  // The stored name has a leading underscore which the caller may leave out. Apart from that the
  // match is exact, including case.
  EXPECT_EQ(Graphics::GetShaderUniformIndex(s, "kv_FogStart"), 0);
  EXPECT_EQ(Graphics::GetShaderUniformIndex(s, "_kv_FogStart"), 0);
  EXPECT_EQ(Graphics::GetShaderUniformIndex(s, "plain"), 1);
  EXPECT_EQ(Graphics::GetShaderUniformIndex(s, "Plain"), -1);
  EXPECT_EQ(Graphics::GetShaderUniformIndex(s, "ps_tint"), 2);
  EXPECT_EQ(Graphics::GetShaderUniformIndex(nullptr, "plain"), -1);
  EXPECT_EQ(Graphics::GetShaderSamplerIndex(s, "kv_BaseTexture"), 0);
  // The result is the sampler's slot, not its place in the table: overlay is the second entry but
  // sits at slot 2. A prefix may be absent from the asked name but isn't removed from it, so
  // sampler_overlay finds nothing.
  EXPECT_EQ(Graphics::GetShaderSamplerIndex(s, "overlay"), 2);
  EXPECT_EQ(Graphics::GetShaderSamplerIndex(s, "sampler_overlay"), -1);
  EXPECT_EQ(Graphics::GetShaderSamplerIndex(s, nullptr), -1);
}

TEST_F(ShaderObjectsTest, ChangedBuffersUploadOnce) {
  D3DShader* s = Make({{"v", 0, 0, 16, 3, 4, 1, 0}});
  const double values[4] = {1, 2, 3, 4};
  Graphics::SetUniformF(0, 4, values);
  Graphics::ApplyShaderConstantBuffers(s);
  const auto& bytes = gpu.bufferBytes[s->buffers[0].buffer];
  ASSERT_EQ(bytes.size(), 80u);
  float first[4];
  memcpy(first, bytes.data(), 16);
  EXPECT_EQ(first[3], 4.0f);
  gpu.bufferBytes.clear();
  gpu.constantBinds.clear();
  // The second call skips the upload, as no buffer is dirty, yet binds both buffers again.
  Graphics::ApplyShaderConstantBuffers(s);
  EXPECT_TRUE(gpu.bufferBytes.empty()) << "nothing changed, nothing uploaded";
  ASSERT_EQ(gpu.constantBinds.size(), 2u);
  EXPECT_EQ(gpu.constantBinds[1].stage, ShaderStage::Pixel);
  EXPECT_EQ(gpu.constantBinds[1].slot, 1u);
}

TEST_F(ShaderObjectsTest, InputLayoutsAreCachedPerFormatAndAFailureReportedOnce) {
  D3DShader* s = Make({});
  ASSERT_NE(s, nullptr);
  const Handle l24 = Graphics::GetInputLayout(24, &s->lastLayout, &s->layouts, &s->layoutCount, s->attributes,
                                              s->attributeCount, s->vertexShader);
  EXPECT_NE(l24, 0u);
  // The built-in formats feed an attribute by its usage alone.
  EXPECT_EQ(gpu.layoutSemantics.back(), "POSITION0,COLOR0,TEXCOORD0,TEXCOORD3");
  EXPECT_EQ(gpu.layouts.back()[0].offset, 12u);
  const size_t made = gpu.layouts.size();
  // The cache (last index, table and count) lives in the shader, so the same format number gives
  // the same handle and makes no new layout.
  EXPECT_EQ(Graphics::GetInputLayout(24, &s->lastLayout, &s->layouts, &s->layoutCount, s->attributes, s->attributeCount,
                                     s->vertexShader),
            l24);
  EXPECT_EQ(gpu.layouts.size(), made);

  gpu.faults.failCreates.insert("layout");
  // The failed layout is stored as an entry too, which brings layoutCount to 2. Later requests for
  // format 16 return 0 without repeating the message.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Graphics::GetInputLayout(16, &s->lastLayout, &s->layouts, &s->layoutCount, s->attributes,
                                       s->attributeCount, s->vertexShader),
              0u);
  }
  const std::string text = console.Text();
  const std::string message =
      "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n";
  ASSERT_NE(text.find(message), std::string::npos);
  EXPECT_EQ(text.find(message), text.rfind(message));
  EXPECT_EQ(s->layoutCount, 2);
  // The first layout is found again after the miss.
  EXPECT_EQ(Graphics::GetInputLayout(24, &s->lastLayout, &s->layouts, &s->layoutCount, s->attributes, s->attributeCount,
                                     s->vertexShader),
            l24);
  EXPECT_EQ(s->lastLayout, 0);
}

TEST_F(ShaderObjectsTest, FailuresGiveTheirCodesAndKeepNothing) {
  gpu.faults.failCreates.insert("vs");
  EXPECT_EQ(Make({}), nullptr);
  gpu.faults.failCreates = {"ps"};
  test::ShaderBlockDesc desc;
  const auto block = test::WriteShaderBlock(desc);
  EXPECT_EQ(Graphics::CreateShader(block.data(), static_cast<uint32_t>(block.size()), block.data(),
                                   static_cast<uint32_t>(block.size())),
            -2);
  // Both programs made, but the device cannot join them: the pixel stage is refused.
  gpu.faults.failCreates = {"link"};
  const int alive = gpu.liveObjects();
  EXPECT_EQ(Graphics::CreateShader(block.data(), static_cast<uint32_t>(block.size()), block.data(),
                                   static_cast<uint32_t>(block.size())),
            -2);
  EXPECT_EQ(gpu.liveObjects(), alive) << "both programs released";
  gpu.faults.failCreates.clear();
  // Blocks whose tables leave the block, truncated ones and missing ones.
  std::vector<uint8_t> broken = block;
  const uint32_t far = 100000;
  memcpy(broken.data() + 7 * 4, &far, 4);
  const uint32_t one = 1;
  memcpy(broken.data() + 1 * 4, &one, 4);
  EXPECT_EQ(Graphics::CreateShader(broken.data(), static_cast<uint32_t>(broken.size()), block.data(),
                                   static_cast<uint32_t>(block.size())),
            -1);
  // Cut to 20 bytes, the vertex block fails with -1. A missing pixel block gives -2, the code
  // shared by pixel and link failures.
  EXPECT_EQ(Graphics::CreateShader(block.data(), 20, block.data(), static_cast<uint32_t>(block.size())), -1);
  EXPECT_EQ(Graphics::CreateShader(block.data(), static_cast<uint32_t>(block.size()), nullptr, 0), -2);
  EXPECT_EQ(g_ShaderCount, 0);
}

TEST_F(ShaderObjectsTest, DeviceLossRebuildsObjectsAndKeepsUniformValues) {
  D3DShader* s = Make({{"v", 0, 0, 16, 3, 4, 1, 0}});
  const double values[4] = {5, 6, 7, 8};
  Graphics::SetUniformF(0, 4, values);
  Graphics::ApplyShaderConstantBuffers(s);
  const Handle before = s->vertexShader;
  // The D3DShader itself survives, so s stays usable, but its device handles are replaced.
  Graphics::RecreateDevice();
  ASSERT_NE(s->vertexShader, 0u);
  EXPECT_NE(s->vertexShader, before);
  EXPECT_EQ(s->uniformCount, 2);
  // The apply above had already uploaded this buffer, but to the old device. It must be dirty
  // again, or the next apply would skip the upload and the new buffer would lack the values.
  EXPECT_EQ(s->buffers[0].dirty, 1);
  Graphics::ApplyShaderConstantBuffers(s);
  float got[4];
  memcpy(got, gpu.bufferBytes[s->buffers[0].buffer].data(), 16);
  EXPECT_EQ(got[2], 7.0f);
}

}  // namespace

namespace {

// A block claiming a constant buffer larger than any the device takes is
// refused before its copy is sized by the claim.
TEST_F(ShaderObjectsTest, ConstantBuffersLargerThanTheDeviceTakesAreRefused) {
  // 65536 bytes, 4096 registers of 16, is the Direct3D limit and is still accepted. One byte more
  // fails with -1, the vertex block's code.
  for (uint32_t size : {65536u, 65537u, 0xFFFFFF00u}) {
    test::ShaderBlockDesc vs, ps;
    vs.buffers = {{"$Globals", 0, size}};
    const auto vb = test::WriteShaderBlock(vs), pb = test::WriteShaderBlock(ps);
    const int32_t id = Graphics::CreateShader(vb.data(), static_cast<uint32_t>(vb.size()), pb.data(),
                                              static_cast<uint32_t>(pb.size()));
    if (size == 65536u) EXPECT_GE(id, 0);
    else EXPECT_EQ(id, -1) << size;
  }
}

}  // namespace
