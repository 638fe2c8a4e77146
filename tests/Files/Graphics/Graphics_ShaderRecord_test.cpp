// Game shaders from the package's shader chunk: the records, their error
// texts, the check that refuses a broken chunk, and the translation every
// compiled pair goes through when the chunk is loaded on the OpenGL device.
#include "Files/Graphics/Graphics_ShaderRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Game/Game_Assets.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "support/GraphicsFixture.h"
#include "support/PackageFixture.h"
#include "support/ShaderChunk.h"

namespace {

using test::ShaderRecordDesc;

// Five records, one for each way a record can come out: a compiled pair, an empty slot, a text
// block in the pixel stage only, no block at all, and a language 3 record with its text in the
// vertex stage. The tests below look them up by position, so a new kind belongs at the end.
std::vector<ShaderRecordDesc> MixedShaders() {
  std::vector<ShaderRecordDesc> s(5);
  s[0] = {"sh_pair", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {"a_position", "a_colour"}};
  s[1].empty = true;
  s[2] = {"sh_pixel_only", 1, {}, test::TextBlock("error X3004: undeclared identifier 'col' (%s)"), {}};
  s[3] = {"sh_none", 1, {}, {}, {}};
  s[4] = {"sh_extended", 3, {}, test::TextBlock("vertex: later"), {"a_normal"}, true, 0};
  // The initialiser above puts the text in the pixel member. Moving it to the vertex member is
  // what makes the failing stage come out as 0 for this record, where record 2 gives 1.
  s[4].vertex = s[4].pixel;
  s[4].pixel.clear();
  return s;
}

class ShaderChunkTest : public test::PackageFixture {};

// Without a device nothing can be translated, so even the sound pair of record 0 ends with an
// error text and a device shader of -1. A record that carries the tools' own text shows that text,
// and one with neither block gets the general "Invalid shader".
TEST_F(ShaderChunkTest, RecordsKeepTheirErrorTextsWithoutADevice) {
  test::PackageWriter writer;
  test::WriteShaderChunk(writer, MixedShaders());
  ASSERT_TRUE(Load(writer)) << Console();
  ASSERT_EQ(g_ShaderTable.count(), 5);

  const CShader* pair = Shader_Get(0);
  ASSERT_NE(pair, nullptr);
  EXPECT_STREQ(pair->errorText, "Vertex shader not compatible with this device");
  EXPECT_EQ(pair->d3dShader, -1);
  EXPECT_EQ(pair->attributeCount, 2);
  EXPECT_STREQ(pair->attributes[1], "a_colour");

  // An empty slot answers null but keeps its number, so the records after it are still found at 2,
  // 3 and 4.
  EXPECT_EQ(Shader_Get(1), nullptr);

  const CShader* pixelOnly = Shader_Get(2);
  ASSERT_NE(pixelOnly, nullptr);
  // The tools' text is kept as it is, never as a format.
  EXPECT_STREQ(pixelOnly->errorText, "error X3004: undeclared identifier 'col' (%s)");
  EXPECT_EQ(pixelOnly->failingStage, 1);
  EXPECT_EQ(Console().find("\"sh_pixel_only\""), std::string::npos);

  EXPECT_STREQ(Shader_Get(3)->errorText, "Invalid shader");
  EXPECT_NE(Console().find("Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n"),
            std::string::npos)
      << Console();

  const CShader* extended = Shader_Get(4);
  EXPECT_EQ(extended->language, 3u);
  EXPECT_STREQ(extended->errorText, "vertex: later");
  EXPECT_EQ(extended->failingStage, 0);
  EXPECT_STREQ(extended->attributes[0], "a_normal");

  EXPECT_EQ(Shader_Find("sh_none"), 3);
  EXPECT_EQ(Shader_Find("sh_missing"), -1);
  std::vector<int32_t> ids;
  Shader_GetAllIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3, 4}));
  // Starts at a value the lookup must overwrite, so that a kind left unwritten shows up in the
  // check.
  int32_t kind = -1;
  EXPECT_EQ(Asset_FindByName("sh_extended", &kind), 4);
  EXPECT_EQ(kind, ASSET_SHADER);
  EXPECT_STREQ(GetAssetName(2, ASSET_SHADER), "sh_pixel_only");

  Game_ForgetPackage();
  EXPECT_EQ(g_ShaderTable.count(), 0);
}

TEST_F(ShaderChunkTest, OffsetsOutsideTheImageRefuseThePackage) {
  // Each patch breaks one word of a sound package. The body is the offset of the chunk's contents,
  // where the count comes first and the first record's offset 4 bytes later; the record is that
  // offset, already read out.
  struct Case {
    const char* what;
    void (*patch)(test::Package& p, uint32_t body, uint32_t record);
  } cases[] = {
      {"record offset", [](test::Package& p, uint32_t body, uint32_t) { WriteLE32(p.base() + body + 4, 0xFFFFFF00u); }},
      {"count", [](test::Package& p, uint32_t body, uint32_t) { WriteLE32(p.base() + body, 1000); }},
      {"name", [](test::Package& p, uint32_t, uint32_t r) { WriteLE32(p.base() + r, p.size() + 10); }},
      {"block header", [](test::Package& p, uint32_t, uint32_t r) { WriteLE32(p.base() + r + 32, p.size() - 8); }},
      {"other target's text", [](test::Package& p, uint32_t, uint32_t r) { WriteLE32(p.base() + r + 12, p.size()); }},
      {"attribute count", [](test::Package& p, uint32_t, uint32_t r) { WriteLE32(p.base() + r + 40, 0x40000000u); }},
      {"extended pair",
       [](test::Package& p, uint32_t, uint32_t r) {
         // Record 0 made extended: its version word is where its pixel block
         // offset is, and its first pair runs off the image.
         WriteLE32(p.base() + r + 4, 0x80000001u);
         WriteLE32(p.base() + r + 40, 0);
         WriteLE32(p.base() + r + 44, 1);
         WriteLE32(p.base() + r + 48, 16);
         WriteLE32(p.base() + r + 52, 0x7FFFFFFFu);
       }},
  };
  for (const Case& c : cases) {
    // The package is built anew for each case because the patch writes into its bytes; a second
    // patch on top of the first would not show which of them was refused.
    test::PackageWriter writer;
    std::vector<ShaderRecordDesc> shaders(1);
    shaders[0] = {"sh_pair", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {"a_position"}};
    test::WriteShaderChunk(writer, shaders);
    package_ = writer.build();
    const uint32_t body = package_.chunkBodies.at("SHDR");
    c.patch(package_, body, package_.u32At(body + 4));
    // The message is the same for every case, so text left from the case before would satisfy the
    // check below.
    console_.Clear();
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size())) << c.what;
    EXPECT_NE(Console().find("Error loading game data: the SHDR chunk is malformed"), std::string::npos)
        << c.what << ": " << Console();
    EXPECT_EQ(g_ShaderTable.count(), 0) << c.what;
    Game_ForgetPackage();
  }
}

// The chunk loaded on the OpenGL device: a compiled pair is translated.
class ShaderChunkDeviceTest : public test::GraphicsFixtureBase {
 protected:
  // Translation needs a real context, so a machine without one skips the test. A skip in SetUp
  // keeps the test body from running.
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
  }
  // Checks and loads the chunk directly, without the rest of the package loading. The chunk's
  // length is the word just before its body. A failed assertion here only leaves this helper, and
  // the calling test goes on.
  void Load(const std::vector<ShaderRecordDesc>& shaders) {
    test::PackageWriter writer;
    test::WriteShaderChunk(writer, shaders);
    package_ = writer.build();
    const PackageView image{package_.base(), package_.size()};
    const uint32_t body = package_.chunkBodies.at("SHDR");
    ASSERT_TRUE(Shader_CheckChunk(image, body, image.U32(body - 4)));
    ASSERT_TRUE(Shader_LoadChunk(image, body));
  }
  test::Package package_;
};

TEST_F(ShaderChunkDeviceTest, EveryCompiledPairIsTranslatedAtLoad) {
  std::vector<ShaderRecordDesc> shaders(3);
  shaders[0] = {"sh_pair", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {}};
  test::ShaderBlockDesc junk = test::FixturePixelBlock();
  // Only the bytecode is replaced and the rest of the block stays sound, so the refusal comes from
  // the translation and not from reading the block.
  junk.bytecode = {0x44, 0x58, 0x42, 0x43, 1, 2, 3, 4};
  shaders[1] = {"sh_bad_pixel", 1, test::FixtureVertexBytes(), test::WriteShaderBlock(junk), {}};
  // A pixel program offered for the vertex stage does not translate.
  shaders[2] = {"sh_swapped", 1, test::FixturePixelBytes(), test::FixturePixelBytes(), {}};
  Load(shaders);

  const CShader* pair = Shader_Get(0);
  EXPECT_EQ(pair->errorText, nullptr);
  ASSERT_NE(Shader_DeviceShader(pair), nullptr);
  EXPECT_NE(Shader_DeviceShader(pair)->vertexShader, 0u);
  // The two zeros do not clash: the texture's number counts samplers and the matrices' number
  // counts uniforms. The uniforms run matrices 0, tint 1, fog colour 2, fog start 3. A built-in
  // the shader does not declare stays at -1.
  EXPECT_EQ(pair->builtins[SHADER_BASE_TEXTURE], 0);
  EXPECT_EQ(pair->builtins[SHADER_MATRICES], 0);
  EXPECT_EQ(pair->builtins[SHADER_FOG_COLOUR], 2);
  EXPECT_EQ(pair->builtins[SHADER_FOG_START], 3);
  EXPECT_EQ(pair->builtins[SHADER_LIGHTS_DIRECTION], -1);

  EXPECT_STREQ(Shader_Get(1)->errorText, "Pixel shader not compatible with this device");
  EXPECT_EQ(Shader_Get(1)->failingStage, 1);
  EXPECT_STREQ(Shader_Get(2)->errorText, "Vertex shader not compatible with this device");
  EXPECT_EQ(Shader_Get(2)->failingStage, 0);
  // The two refused records stay in the shader table with their texts, but take no device shader.
  EXPECT_EQ(g_ShaderCount, 1);

  // A second load replaces the first, device shaders included.
  Load({shaders[0]});
  EXPECT_EQ(g_ShaderTable.count(), 1);
  // Counts the slots in use and not g_ShaderCount, since a freed slot can be null and still lie
  // below the count. If the first load's shader were left behind, this would come to 2.
  int32_t live = 0;
  for (int32_t i = 0; i < g_ShaderCount; ++i) live += g_Shaders[i] != nullptr ? 1 : 0;
  EXPECT_EQ(live, 1);
}

}  // namespace
