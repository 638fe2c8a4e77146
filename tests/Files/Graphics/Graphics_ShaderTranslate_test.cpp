// Game shaders on the OpenGL back end: fixture shaders written as text,
// translated when created, drawn on llvmpipe and compared with the same
// drawing done on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Host/Gpu/ShaderContainer.h"
#include "Host/Gpu/ShaderTranslate.h"
#include "Platform/MemoryManager.h"
#include "support/DxbcWriter.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderBlockWriter.h"
#include "support/ShaderChunk.h"

using namespace host::gpu;

namespace {

// Position through a matrix from the first buffer, colour and texture
// coordinates passed on.
const char* const kVertexText = R"(vs_4_0
in POSITION 0 v0 xyz
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Position 0 o0 xyzw
out COLOR 0 o1 xyzw
out TEXCOORD 0 o2 xy
dcl_globalFlags
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0, cb0[0]
dp4 o0.y, r0, cb0[1]
dp4 o0.z, r0, cb0[2]
dp4 o0.w, r0, cb0[3]
mov o1, v1
mov o2.xy, v2.xy
ret
)";

// The texture times the colour times a tint from the pixel buffer.
const char* const kPixelText = R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[1]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps v1.xyzw
dcl_input_ps v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0, v2.xyxx, t0, s0
mul r0, r0, v1
mul o0, r0, cb0[0]
ret
)";

// Shows that the text fixtures assemble and translate on their own, so that a failure in the
// drawing tests points at the drawing. Constant buffers are named by stage, cb_vs0 and cb_ps0, and
// so stay apart in a linked program, while the varying has the same name v_TEXCOORD0 in both
// stages, because that name is what joins them.
TEST(DxbcFixtures, AssembleAndTranslate) {
  std::string error;
  const auto vs = test::AssembleDxbc(kVertexText, &error);
  ASSERT_FALSE(vs.empty()) << error;
  const auto ps = test::AssembleDxbc(kPixelText, &error);
  ASSERT_FALSE(ps.empty()) << error;
  TranslatedShader v, p;
  ASSERT_TRUE(TranslateShader(ShaderStage::Vertex, vs.data(), static_cast<uint32_t>(vs.size()), &v, &error)) << error;
  ASSERT_TRUE(TranslateShader(ShaderStage::Pixel, ps.data(), static_cast<uint32_t>(ps.size()), &p, &error)) << error;
  EXPECT_NE(v.glsl.find("#version 330"), std::string::npos) << v.glsl;
  EXPECT_NE(v.glsl.find("cb_vs0"), std::string::npos) << v.glsl;
  EXPECT_NE(v.glsl.find("v_TEXCOORD0"), std::string::npos) << v.glsl;
  EXPECT_NE(p.glsl.find("cb_ps0"), std::string::npos) << p.glsl;
  EXPECT_NE(p.glsl.find("tex0"), std::string::npos) << p.glsl;
  EXPECT_NE(p.glsl.find("v_TEXCOORD0"), std::string::npos) << p.glsl;
  ASSERT_EQ(v.inputs.size(), 3u);
  // Joins the semantic and its location in one string: "POSITION" at location 0 gives "POSITION0".
  EXPECT_EQ(v.inputs[0].semantic + std::to_string(v.inputs[0].location), "POSITION0");
}

TEST(DxbcFixtures, BrokenContainersAreRefused) {
  const auto good = test::AssembleDxbc(kPixelText);
  ASSERT_FALSE(good.empty());
  TranslatedShader out;
  std::string error;
  std::vector<uint8_t> bad = good;
  // Flips one bit past the 4-byte tag at the start, so the tag still matches and the refusal has
  // to come from the checksum.
  bad[4] ^= 0x40;  // the checksum no longer matches
  EXPECT_FALSE(TranslateShader(ShaderStage::Pixel, bad.data(), static_cast<uint32_t>(bad.size()), &out, &error));
  // The bytes are sound and go on past 16, so this passes only if the translator keeps to the
  // length it is given.
  EXPECT_FALSE(TranslateShader(ShaderStage::Pixel, good.data(), 16, &out, &error));
  EXPECT_FALSE(TranslateShader(ShaderStage::Pixel, nullptr, 0, &out, &error));
  const std::vector<uint8_t> junk(200, 0x11);
  EXPECT_FALSE(TranslateShader(ShaderStage::Pixel, junk.data(), static_cast<uint32_t>(junk.size()), &out, &error));
}

// Programs the translating library takes for granted are sound: it aborts on
// the first two and builds output without end for the third. Each is
// refused with its reason before the library sees it.
TEST(DxbcFixtures, ProgramsTheTranslatorCannotTakeAreRefused) {
  // Both heads declare just the inputs and outputs. Temporaries, buffers, samplers and resources
  // are left to each body, so a body decides by itself what is missing or out of range.
  const std::string pixelHead =
      "ps_4_0\nin SV_Position 0 v0 xyzw\nin TEXCOORD 0 v1 xy\nout SV_Target 0 o0 xyzw\n"
      "dcl_input_ps v1.xy\ndcl_output o0.xyzw\n";
  const std::string vertexHead =
      "vs_4_0\nin POSITION 0 v0 xyzw\nout SV_Position 0 o0 xyzw\ndcl_input v0.xyzw\ndcl_output_siv o0.xyzw position\n";
  // Each body breaks one rule. With "dcl_temps 1" only r0 exists, so r3 is past the end; with
  // "cb0[1]" the only register is cb0[0], so cb0[5] is out of range. A new check needs a case here
  // with its exact reason.
  struct Case {
    const char* what;
    ShaderStage stage;
    std::string body;
    const char* reason;
  } cases[] = {
      {"a resource never declared", ShaderStage::Pixel,
       "dcl_sampler s0\ndcl_temps 1\nsample r0, v1.xyxx, t0, s0\nmov o0, r0\nret\n",
       "resource used without declaration"},
      {"a sampler never declared", ShaderStage::Pixel,
       "dcl_resource_texture2d t0\ndcl_temps 1\nsample r0, v1.xyxx, t0, s1\nmov o0, r0\nret\n",
       "sampler used without declaration"},
      {"a temporary past dcl_temps", ShaderStage::Vertex, "dcl_temps 1\nmov r3, v0\nmov o0, r3\nret\n",
       "temporary register past its declaration"},
      {"temporaries with no declaration", ShaderStage::Vertex, "mov r0, v0\nmov o0, r0\nret\n",
       "temporary register past its declaration"},
      {"a hundred million temporaries", ShaderStage::Vertex, "dcl_temps 100000000\nmov r0, v0\nmov o0, r0\nret\n",
       "too many temporary registers"},
      {"a constant buffer never declared", ShaderStage::Pixel, "dcl_constantbuffer cb0[1]\nmov o0, cb1[0]\nret\n",
       "constant buffer used without declaration"},
      {"a read past a constant buffer", ShaderStage::Pixel, "dcl_constantbuffer cb0[1]\nmov o0, cb0[5]\nret\n",
       "constant buffer read out of range"},
      {"a resource read as a value", ShaderStage::Pixel, "dcl_resource_texture2d t0\nmov o0, t0\nret\n",
       "resource or sampler used as a value"},
      {"an input written", ShaderStage::Vertex, "mov v0, v0\nmov o0, v0\nret\n",
       "a register that cannot be written is written"},
      {"an output register far out", ShaderStage::Vertex, "mov o40, v0\nret\n",
       "input or output register out of range"},
      {"an endif with no if", ShaderStage::Vertex, "mov o0, v0\nendif\nret\n", "endif outside an if"},
      {"a loop left open", ShaderStage::Vertex, "loop\nmov o0, v0\nbreak\nret\n", "flow control left open"},
      {"a break outside a loop", ShaderStage::Vertex, "mov o0, v0\nbreak\nret\n", "break outside a loop or switch"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto bytes = test::AssembleDxbc((c.stage == ShaderStage::Pixel ? pixelHead : vertexHead) + c.body, &error);
    // The fixture assembler has to accept these broken programs. If it refused one, the translator
    // would get no bytes and would refuse them for a reason that has nothing to do with the case.
    ASSERT_FALSE(bytes.empty()) << c.what << ": " << error;
    TranslatedShader out;
    EXPECT_FALSE(TranslateShader(c.stage, bytes.data(), static_cast<uint32_t>(bytes.size()), &out, &error)) << c.what;
    // The reason is compared whole, since a program refused by some other check would otherwise
    // count as a pass.
    EXPECT_EQ(error, c.reason) << c.what;
  }
  // A loop closed and left by a break passes the checks.
  std::string error;
  // This is the body of the open loop case with an endloop added, which shows that the missing
  // endloop is what that case is refused for. CheckProgram is called by itself, so the program is
  // checked but not translated.
  const auto loop = test::AssembleDxbc(vertexHead + "loop\nmov o0, v0\nbreak\nendloop\nret\n", &error);
  EXPECT_TRUE(CheckProgram(ShaderStage::Vertex, loop.data(), static_cast<uint32_t>(loop.size()), &error)) << error;
}

// Makes shader pairs from text and draws with them straight on the device. A test sets
// g_CurrentShaderView first, then the uniforms, since the setters take no shader and work on the
// current one, and only then calls DrawWith.
class TexturedQuadTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) {
      GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    }
  }
  void TearDown() override {
    // The view points at a device shader, so it is cleared before the base class takes the device
    // down. The vertex buffer is released here too, while there is still a device to release it
    // on. TearDown also runs after a skip, hence the test for a device.
    g_CurrentShaderView = CurrentShaderView{};
    if (Graphics::HasDevice() && vertices_ != 0) Graphics::Dev()->Release(vertices_);
    GraphicsFixtureBase::TearDown();
  }
  // An empty pixel argument stands for kPixelText. The answer is null when creation is refused;
  // the negative code that tells the stages apart is kept in made_, -1 for the vertex stage and -2
  // for the pixel stage.
  D3DShader* MakeShader(const char* vertexText = kVertexText, const std::vector<uint8_t>& pixel = {}) {
    std::string error;
    test::ShaderBlockDesc vs;
    vs.bytecode = test::AssembleDxbc(vertexText, &error);
    // The sizes must agree with the program texts: 64 bytes are the four 16-byte registers of
    // cb0[4], and the pixel stage's 16 bytes below are the single register of cb0[1].
    vs.buffers = {{"$Globals", 0, 64}};
    vs.variables = {{"kv_transform", 0, 0, 64, 3, 4, 1, 4}};
    // Listed in the order of the program's input lines, position, colour, texture coordinates.
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    test::ShaderBlockDesc ps;
    ps.bytecode = pixel.empty() ? test::AssembleDxbc(kPixelText, &error) : pixel;
    ps.buffers = {{"$Globals", 0, 16}};
    ps.variables = {{"tint", 0, 0, 16, 3, 4, 1, 0}};
    ps.samplers = {{"kv_BaseTexture", 0}};
    const auto vb = test::WriteShaderBlock(vs), pb = test::WriteShaderBlock(ps);
    const int32_t id = Graphics::CreateShader(vb.data(), static_cast<uint32_t>(vb.size()), pb.data(),
                                              static_cast<uint32_t>(pb.size()));
    made_ = id;
    return id >= 0 ? g_Shaders[id] : nullptr;
  }
  // Draws the vertices as one strip with the game shader, as the batch draw does.
  void DrawWith(D3DShader* s, const VertexTextured* v, uint32_t count, DeviceTexture* texture) {
    Device* dev = Graphics::Dev();
    // Made on the first draw and kept for later ones; TearDown releases it. The vertices of one
    // call must fit in its 1024 bytes.
    if (vertices_ == 0) {
      BufferDesc desc;
      desc.byteWidth = 1024;
      desc.usage = Usage::Dynamic;
      desc.bind = kBindVertexBuffer;
      desc.cpuWrite = true;
      ASSERT_FALSE(Failed(dev->CreateBuffer(desc, nullptr, &vertices_)));
    }
    Graphics::SetTexture(0, texture);
    RenderStateManager::Flush();
    Graphics::ApplyDirtyStates(false);
    Graphics::ApplyShaderConstantBuffers(s);
    // The shader keeps the layouts already made for it, so its own list, count and last layout are
    // passed by address. A layout of 0 means none could be made.
    const Handle layout = Graphics::GetInputLayout(24, &s->lastLayout, &s->layouts, &s->layoutCount, s->attributes,
                                                   s->attributeCount, s->vertexShader);
    ASSERT_NE(layout, 0u);
    void* data = nullptr;
    // Discarding gives the buffer new contents, so vertices an earlier draw in the frame still
    // needs are not overwritten.
    ASSERT_FALSE(Failed(dev->Map(vertices_, MapMode::WriteDiscard, &data)));
    memcpy(data, v, count * sizeof(VertexTextured));
    dev->Unmap(vertices_);
    dev->SetShaders(s->vertexShader, s->pixelShader);
    dev->SetInputLayout(layout);
    dev->SetVertexBuffer(vertices_, sizeof(VertexTextured), 0);
    dev->SetTopology(Topology::TriangleStrip);
    dev->Draw(count, 0);
  }
  Handle vertices_ = 0;
  int32_t made_ = 0;  // what the last MakeShader's creation answered
};

// The texture coordinates written whole, read as two components.
const char* const kWideVertexText = R"(vs_4_0
in POSITION 0 v0 xyz
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Position 0 o0 xyzw
out COLOR 0 o1 xyzw
out TEXCOORD 0 o2 xyzw
dcl_constantbuffer cb0[4]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_output o2.xyzw
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0, cb0[0]
dp4 o0.y, r0, cb0[1]
dp4 o0.z, r0, cb0[2]
dp4 o0.w, r0, cb0[3]
mov o1, v1
mov o2, v2.xyxy
ret
)";

// The parameter is the vertex program's text; the pixel program is the same in both runs. GLSL
// joins varyings by name and type, so a four-component output read as two components does not link
// unless the translation makes the widths agree.
class ShaderPairTest : public TexturedQuadTest, public testing::WithParamInterface<const char*> {};

// The same pair drawn with varyings whose widths agree and whose widths differ between the stages.
TEST_P(ShaderPairTest, TranslatedShaderPairMatchesTheCpuReference) {
  D3DShader* s = MakeShader(GetParam());
  ASSERT_NE(s, nullptr);
  // Must come before the uniforms are set, because SetUniformFArray and SetUniformF are given only
  // an index and a value.
  g_CurrentShaderView = {s, 0};
  // Pixel coordinates to clip space, one row of the matrix a register.
  const float transform[16] = {2.0f / 32, 0, 0, -1, 0, -2.0f / 32, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(Graphics::SetUniformFArray(Graphics::GetShaderUniformIndex(s, "kv_transform"), 16, transform));
  // Only green is halved, so a tint that never reaches the shader shows in the pixels.
  const double tint[4] = {1.0, 0.5, 1.0, 1.0};
  ASSERT_TRUE(Graphics::SetUniformF(Graphics::GetShaderUniformIndex(s, "tint"), 4, tint));
  EXPECT_EQ(Graphics::GetShaderSamplerIndex(s, "kv_BaseTexture"), 0);

  uint32_t texels[16];
  test::FixtureTexels(texels);
  DeviceTexture* texture = Graphics::CreateTexture(4, 4, texels);
  ASSERT_NE(texture, nullptr);
  // Without filtering every pixel takes the colour of exactly one texel, and without blending the
  // cleared background does not mix in. The comparison with the CPU's result needs both.
  RenderStateManager::SetTextureFilterAll(false);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);

  ASSERT_TRUE(Graphics_FrameBegin());
  Graphics::Clear(0xFF203040, 0, 3, 1.0f);
  // Strip order: bottom left, top left, bottom right, top right. The quad covers pixels 8 to 24
  // each way, so each of the 4 by 4 texels fills a square of 4 by 4 pixels.
  const VertexTextured quad[4] = {{0, 1, 0xFFFFFFFF, 8, 24, 0.5f},
                                  {0, 0, 0xFFFFFFFF, 8, 8, 0.5f},
                                  {1, 1, 0xFFFFFFFF, 24, 24, 0.5f},
                                  {1, 0, 0xFFFFFFFF, 24, 8, 0.5f}};
  DrawWith(s, quad, 4, texture);
  uint32_t* pixels = Graphics::ReadPixels(nullptr, 0, 0, 32, 32);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(test::CountWrongTintedQuad(pixels, texels), 0);
  // ReadPixels hands over a block that the caller has to free with MemoryManager.
  MemoryManager::Free(pixels);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  Graphics::FreeTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(Varyings, ShaderPairTest, testing::Values(kVertexText, kWideVertexText));

TEST_F(TexturedQuadTest, APairThatCannotLinkIsRefusedAsAPixelStage) {
  // The pixel stage takes the texture coordinates as whole numbers the vertex stage writes as floats.
  const std::vector<uint8_t> pixel = test::AssembleDxbc(R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy uint
out SV_Target 0 o0 xyzw
dcl_input_ps_constant v2.xy
dcl_output o0.xyzw
mov o0, v2.xyxy
ret
)");
  ASSERT_FALSE(pixel.empty());
  // The pixel program here is assembled without trouble; what is wrong is its input's type against
  // the vertex stage's output, uint against float, which shows when the two are joined. Null alone
  // does not tell the stages apart, so the code is checked as well.
  EXPECT_EQ(MakeShader(kVertexText, pixel), nullptr);
  EXPECT_EQ(made_, -2);
  EXPECT_EQ(g_ShaderCount, 0);
}

// The second shader may be given what the deleted one used. If a linked program of the first were
// still remembered for it, the second draw would show the texture and not plain green.
TEST_F(TexturedQuadTest, ADeletedShaderLeavesNoProgramBehind) {
  D3DShader* first = MakeShader();
  ASSERT_NE(first, nullptr);
  g_CurrentShaderView = {first, 0};
  // With the identity matrix the vertices are already in clip space, and the quad from -1 to 1
  // covers the whole target, so the pixel read at 16, 16 is certain to lie inside it.
  const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Graphics::SetUniformFArray(0, 16, transform);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  const VertexTextured quad[4] = {{0, 1, 0xFFFFFFFF, -1, -1, 0.5f},
                                  {0, 0, 0xFFFFFFFF, -1, 1, 0.5f},
                                  {1, 1, 0xFFFFFFFF, 1, -1, 0.5f},
                                  {1, 0, 0xFFFFFFFF, 1, 1, 0.5f}};
  ASSERT_TRUE(Graphics_FrameBegin());
  DrawWith(first, quad, 4, g_Display.fallbackTexture);
  // The view still points at the shader about to be deleted, so it is cleared first.
  g_CurrentShaderView = CurrentShaderView{};
  Graphics::DeleteShader(first);

  // The same vertex program with one that writes green.
  std::string error;
  test::ShaderBlockDesc vs, ps;
  vs.bytecode = test::AssembleDxbc(kVertexText, &error);
  vs.buffers = {{"$Globals", 0, 64}};
  vs.variables = {{"kv_transform", 0, 0, 64, 3, 4, 1, 4}};
  vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  // This program reads no buffer, texture or sampler, so the block declares none and kv_transform
  // is the pair's only uniform, at index 0.
  ps.bytecode = test::AssembleDxbc(R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Target 0 o0 xyzw
dcl_output o0.xyzw
mov o0, l(0.0, 1.0, 0.0, 1.0)
ret
)",
                                   &error);
  ASSERT_FALSE(ps.bytecode.empty()) << error;
  const auto vb = test::WriteShaderBlock(vs), pb = test::WriteShaderBlock(ps);
  const int32_t id =
      Graphics::CreateShader(vb.data(), static_cast<uint32_t>(vb.size()), pb.data(), static_cast<uint32_t>(pb.size()));
  ASSERT_GE(id, 0);
  D3DShader* second = g_Shaders[id];
  // The transform was stored with the first shader and went with it, so the view and the uniform
  // are set again for the second.
  g_CurrentShaderView = {second, 0};
  Graphics::SetUniformFArray(0, 16, transform);
  DrawWith(second, quad, 4, g_Display.fallbackTexture);
  uint32_t* pixels = Graphics::ReadPixels(nullptr, 16, 16, 1, 1);
  ASSERT_NE(pixels, nullptr);
  // Pure green reads the same whichever way round red and blue are stored, so the check does not
  // depend on their order.
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  MemoryManager::Free(pixels);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(TexturedQuadTest, UntranslatableBytecodeIsRefusedAtCreation) {
  test::ShaderBlockDesc bad;
  bad.bytecode = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string error;
  test::ShaderBlockDesc ps, vs;
  ps.bytecode = test::AssembleDxbc(kPixelText, &error);
  vs.bytecode = test::AssembleDxbc(kVertexText, &error);
  // The junk bytes are wrapped in a well-formed block, so the block can be read and only the
  // bytecode inside it is refused. The same block is tried in each stage, with a sound partner in
  // the other, to see the code follow the stage.
  const auto junk = test::WriteShaderBlock(bad), pb = test::WriteShaderBlock(ps), vb = test::WriteShaderBlock(vs);
  const auto size = [](const std::vector<uint8_t>& b) { return static_cast<uint32_t>(b.size()); };
  EXPECT_EQ(Graphics::CreateShader(junk.data(), size(junk), pb.data(), size(pb)), -1);
  EXPECT_EQ(Graphics::CreateShader(vb.data(), size(vb), junk.data(), size(junk)), -2);
  // A pixel program offered as the vertex stage.
  EXPECT_EQ(Graphics::CreateShader(pb.data(), size(pb), pb.data(), size(pb)), -1);
  // A refused pair must leave nothing registered, including the vertex stage that had already been
  // accepted when the pixel stage failed.
  EXPECT_EQ(g_ShaderCount, 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
