// The options chunk: option bits, window colour and the named constants.
#include "Files/Option/Option_Main.h"

#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Run/Run_CommandLine.h"
#include "support/PackageFixture.h"

namespace {

// Loading a package writes to global settings. The fixture saves the options record and draw
// colour and puts them back, so that no test sees the options of another.
class OptionsChunk : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    saved_ = GameOptions;
    savedColour_ = g_DrawColour;
  }
  void TearDown() override {
    GameOptions = saved_;
    g_DrawColour = savedColour_;
    // These globals are not saved in SetUp but go back to fixed values. A test that changes a
    // further global has to add it here.
    SleepMargin = 10;
    LiveWallpaperMode = 0;
    g_FileSandboxDisabled = 0;
    g_ArrayCopyOnWrite = 0;
    g_StrictNumberParsing = 0;
    PackageFixture::TearDown();
  }
  // An options chunk of the current layout.
  static void Options(test::PackageWriter* w, uint64_t bits, uint32_t colour,
                      const std::vector<std::pair<std::string, std::string>>& constants, uint32_t version = 2) {
    test::ChunkBody& b = w->chunk("OPTN");
    // The first word has its top bit set, which marks the current layout. The fields before the
    // constant count take 4 + 4 + 8 + 4 + 4 + 9 * 4 = 60 bytes, so the count sits at body offset
    // 60 and the first name and value at 64 and 68.
    b.i32(static_cast<int32_t>(0x80000000u)).u32(version).u64(bits).u32(0).u32(colour);
    for (int i = 0; i < 9; ++i) b.u32(0);
    b.u32(static_cast<uint32_t>(constants.size()));
    for (const auto& [name, value] : constants) b.text(name).text(value);
  }
  GameOptionsRecord saved_;
  uint32_t savedColour_ = 0;
};

TEST_F(OptionsChunk, BitsFeedTheirSettingsSomeInverted) {
  // whenSet is the value the field takes when the bit is 1; false marks an inverted option.
  struct Case {
    int bit;
    bool GameOptionsRecord::*field;
    bool whenSet;
  } cases[] = {
      {4, &GameOptionsRecord::showCursor, true},
      {9, &GameOptionsRecord::altEnterFullscreen, true},
      {15, &GameOptionsRecord::pauseWhenInactive, true},
      {21, &GameOptionsRecord::errorsEndGame, true},
      {27, &GameOptionsRecord::boundingBoxCompatibility, true},
      {30, &GameOptionsRecord::strictJson, false},
      {32, &GameOptionsRecord::callTargetChecks, false},
      {33, &GameOptionsRecord::audioErrorsRaised, false},
      {34, &GameOptionsRecord::instanceChangeAllowed, true},
  };
  for (const Case& c : cases) {
    // Both states are loaded, since a field that merely kept its default would pass one of them.
    // For bit 30, set must give strictJson false and clear must give true.
    for (bool set : {true, false}) {
      test::PackageWriter w;
      Options(&w, set ? 1ull << c.bit : 0, 0x123456, {});
      ASSERT_TRUE(Load(w));
      EXPECT_EQ(GameOptions.*c.field, set == c.whenSet) << "bit " << c.bit << (set ? " set" : " clear");
    }
  }
  // The switches the value layer reads.
  test::PackageWriter w;
  Options(&w, (1ull << 28) | (1ull << 29) | (1ull << 31), 0x123456, {});
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(g_FileSandboxDisabled, 1);
  EXPECT_EQ(g_ArrayCopyOnWrite, 1);
  // All three bits are set, yet this switch reads 0, so it is one of the inverted ones.
  EXPECT_EQ(g_StrictNumberParsing, 0);
  // The chunk holds 0x123456 and loading fills the top byte with 0xFF.
  EXPECT_EQ(GameOptions.windowColour, 0xFF123456u);
  // A live wallpaper stays sandboxed.
  LiveWallpaperMode = 1;
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(g_FileSandboxDisabled, 0);
  // Bit 35 clear sets the primitive offsets to 0.
  EXPECT_EQ(GameOptions.primitiveOffsetX, 0.0f);
}

TEST_F(OptionsChunk, OlderLayoutsAndOtherVersionsChangeNothing) {
  // Both values are planted before the load to tell apart what the defaults reset and what they
  // leave alone: the flag is reset, the window colour is not.
  GameOptions.pauseWhenInactive = true;
  GameOptions.windowColour = 0xFF000001u;
  test::PackageWriter old;
  // A first word of 0 lacks the marker bit. All option bits are set, so any that were read would
  // show as pauseWhenInactive being true.
  old.chunk("OPTN").u32(0).u32(2).u64(~0ull);
  ASSERT_TRUE(Load(old));
  EXPECT_FALSE(GameOptions.pauseWhenInactive);  // the defaults ran before the pass
  EXPECT_EQ(GameOptions.windowColour, 0xFF000001u);
  EXPECT_TRUE(GameOptions.constants.empty());

  test::PackageWriter three;
  // Right marker but version 3: the colour 0x10 and the constant must both be ignored.
  Options(&three, ~0ull, 0x10, {{"a", "b"}}, 3);
  ASSERT_TRUE(Load(three));
  EXPECT_TRUE(GameOptions.showCursor);
  EXPECT_EQ(GameOptions.windowColour, 0xFF000001u);
  EXPECT_TRUE(GameOptions.constants.empty());
  const uint8_t* body = package_.base() + package_.chunkBodies.at("OPTN");
  // The chunk loader itself reports false here, while the package as a whole still loads.
  EXPECT_FALSE(Options_LoadChunk(body, package_.base()));
}

TEST_F(OptionsChunk, ConstantsTheRunnerReadsAndTheOnesItKeeps) {
  test::PackageWriter w;
  Options(&w, 0, 0,
          {{"@@SleepMargin", "7ms"},
           {"@@VersionMajor", "2"},
           {"keep", "this"},
           {"@@VersionMinor", "3"},
           {"@@DrawColour", "0x00FF00"},
           {"@@VersionBuild", "44"},
           {"also", ""}});
  ASSERT_TRUE(Load(w));
  // Parsing stops at the first character that is not a digit, so "7ms" gives 7.
  EXPECT_EQ(SleepMargin, 7);
  EXPECT_EQ(g_DrawColour, 0x00FF00u);
  EXPECT_EQ(GameOptions.defaultDrawColour, 0x00FF00u);
  EXPECT_EQ(GameOptions.versionMajor, 2);
  EXPECT_EQ(GameOptions.versionMinor, 3);
  EXPECT_EQ(GameOptions.versionBuild, 44);
  // Seven constants less the two interpreted ones: room for five, two kept.
  EXPECT_EQ(GameOptions.constantCount, 5);
  // The three version constants are included in the 5 but not stored, so constantCount must not be
  // used as the length of this list.
  ASSERT_EQ(GameOptions.constants.size(), 2u);
  EXPECT_EQ(GameOptions.constants[0], (std::pair<std::string, std::string>{"keep", "this"}));
  EXPECT_EQ(GameOptions.constants[1].first, "also");
  EXPECT_GE(GameOptions.constants.capacity(), 5u);

  // Decimal and hexadecimal give the same colour; octal with a leading 0.
  for (const char* text : {"65280", "0xFF00", "0177400"}) {
    test::PackageWriter c;
    Options(&c, 0, 0, {{"@@DrawColour", text}});
    ASSERT_TRUE(Load(c));
    EXPECT_EQ(g_DrawColour, 0xFF00u) << text;
  }
}

TEST_F(OptionsChunk, ConstantsOutsideTheImageAreRefused) {
  test::PackageWriter w;
  Options(&w, 0, 0, {{"a", "b"}});
  test::Package good = w.build();
  const uint32_t body = good.chunkBodies.at("OPTN");
  // The constant count, then the offsets of the first name and the first value.
  for (uint32_t at : {body + 60, body + 64, body + 68}) {
    // A fresh copy for each round keeps the other two fields intact.
    std::vector<uint8_t> image = good.image;
    // A count of 50 runs past the end of the image, and so does an offset 3 bytes beyond its size.
    const uint32_t bad = at == body + 60 ? 50 : good.size() + 3;
    memcpy(image.data() + at, &bad, 4);
    console_.Clear();
    EXPECT_FALSE(LoadGameData(image.data(), static_cast<uint32_t>(image.size())));
    EXPECT_NE(Console().find("the OPTN chunk is malformed"), std::string::npos);
  }
}

}  // namespace
