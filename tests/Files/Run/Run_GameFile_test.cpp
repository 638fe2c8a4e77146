// Finding the game file, the options file beside it and the debug companion.
#include "Files/Base/IniFile.h"
#include "Files/Run/Run_GameFile.h"

#include "Files/Code/VM_Decode.h"
#include "Files/Game/Game_Debug.h"
#include "Files/Run/Run_CommandLine.h"
#include "Host/Dialog/MessageBox.h"
#include "support/ExitTrap.h"
#include "support/GameFolders.h"
#include "support/PackageFixture.h"
#include "support/StateGuard.h"

namespace {

// Both names are cut from the path as text. The options name keeps what precedes the last
// separator and adds /options.ini, so even a backslash path gets a forward slash there, and a bare
// name gives an empty string. The companion name swaps the extension for qvdebug and is empty
// without one.
TEST(GameFileNames, OptionsFileAndCompanionFollowTheLastSeparatorAndDot) {
  struct Case {
    const char* game;
    const char* options;
    const char* companion;
  } cases[] = {
      {"C:\\games\\mygame\\data.win", "C:\\games\\mygame/options.ini", "C:\\games\\mygame\\data.qvdebug"},
      {"data", "", ""},
      {"save.win", "", "save.qvdebug"},
      // A dot in a folder name is no extension.
      {"C:\\my.games\\data", "C:\\my.games/options.ini", ""},
      {"/srv/game.v2/data", "/srv/game.v2/options.ini", ""},
      // The last separator of either kind.
      {"/games\\sub\\data.win", "/games\\sub/options.ini", "/games\\sub\\data.qvdebug"},
      {"C:\\games/mygame\\data.win", "C:\\games/mygame/options.ini", "C:\\games/mygame\\data.qvdebug"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Game_OptionsFileName(c.game), c.options) << c.game;
    EXPECT_EQ(Game_CompanionFileName(c.game), c.companion) << c.game;
  }
}

class GameFileTest : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    host::SetDialogsHeadless(true);
    DebugConsole = ReleaseConsole;  // the fixture's guard puts it back
  }
  void TearDown() override {
    Code_FreeTable();
    GameFile_Reset();
    Game_ForgetPackage();
    FreeCommandLineOptions();
    GameFoldersTest::TearDown();
  }
  // Returns the full path in the form GameFile.gameFileName takes. The string is built from an
  // iterator range because the image holds zero bytes, at which a C string would be cut short.
  std::string WritePackage(const test::PackageWriter& w, const std::string& name = "data.win") {
    const test::Package p = w.build();
    Put(game_ / name, std::string(p.image.begin(), p.image.end()));
    return (game_ / name).string();
  }
  test::ConsoleCapture console_;
  test::StateGuard guard_;
};

TEST_F(GameFileTest, ThePackageIsReadWithTheOptionsFileBesideIt) {
  GameFile.gameFileName = WritePackage(test::PackageWriter());
  Put(game_ / "options.ini",
      "[DEFAULT]\nDebug=1\nTrace=2\ndebugIP=10.0.0.7:6509\n"
      "[Windows]\nSleepMargin=-5\nAlternateSyncMethod=1\nVertexBufferMethod=2\n"
      "[B]\nPreGraphicsInitFile=no_such_library_b\n[A]\nPreGraphicsInitFile=no_such_library_a\nPreGraphicsInitArg=x\n");
  // The two libraries named under [A] and [B] do not exist. Their failure lines in the log show
  // that both sections were tried, and the load still returns 0.
  EXPECT_EQ(RunnerLoadGame(), 0);
  ASSERT_TRUE(PackageReader.image.Valid());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PackageReader.image.base), 4), "FORM");
  EXPECT_EQ(GameFile.firstGameFileName, GameFile.gameFileName);
  EXPECT_TRUE(g_DebugMode);
  EXPECT_EQ(g_DebugOverlayMask, 0x40000002u);
  EXPECT_TRUE(g_TraceScripts);
  EXPECT_STREQ(g_DebuggerHost, "10.0.0.7");
  EXPECT_EQ(g_DebuggerPort, 6509);
  // The file's -5 ends up as 0 instead of a negative margin.
  EXPECT_EQ(SleepMargin, 0);
  EXPECT_TRUE(g_ManualVsync);
  EXPECT_EQ(g_VertexBufferMethod, 2);
  const std::string log = console_.All();
  EXPECT_NE(log.find("debugIP=10.0.0.7 Port=6509\n"), std::string::npos) << log;
  // Each section's library, in the order the file object keeps its sections.
  const size_t a = log.find("Failed to initialized extension, tried files: no_such_library_a.\n");
  const size_t b = log.find("Failed to initialized extension, tried files: no_such_library_b.\n");
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  EXPECT_LT(a, b);
}

TEST_F(GameFileTest, TheCommandLineWinsOverTheOptionsFile) {
  const std::string game = WritePackage(test::PackageWriter());
  Put(game_ / "options.ini",
      "[Windows]\nSleepMargin=30\nAlternateSyncMethod=0\nVertexBufferMethod=2\n[DEFAULT]\ndebugIP=localhost\n");
  const char* argv[] = {"kovra", "-sleepmargin", "4", "-manualvsync", "-novb"};
  // The options file disagrees with each switch: 30 against 4, 0 against manual sync, 2 against 0.
  // The parse has to come before RunnerLoadGame, which must leave the values given here in place.
  ParseCommandLineOptions(5, argv);
  g_DebuggerPort = 7000;
  GameFile.gameFileName = game;
  RunnerLoadGame();
  EXPECT_EQ(SleepMargin, 4);
  EXPECT_TRUE(g_ManualVsync);
  EXPECT_EQ(g_VertexBufferMethod, 0);
  // Without a colon the whole text is the host and the port stays.
  EXPECT_STREQ(g_DebuggerHost, "localhost");
  EXPECT_EQ(g_DebuggerPort, 7000);
}

// Traced: ide:12:34 splits into ide and 12:34, and reading the number stops at the second colon,
// which gives 12. With :88 the host is empty and the port still 88. Plain ide leaves the port
// untouched, so its 0 is the value reset below.
TEST_F(GameFileTest, TheIDEAddressIsSplitAtItsFirstColon) {
  struct Case {
    const char* value;
    const char* host;
    int32_t port;
  };
  // optionsFile is pointed at an object local to the loop body. The old pointer must be back
  // before TearDown calls GameFile_Reset, or GameFile would keep the address of a destroyed
  // object.
  IniFile* kept = GameFile.optionsFile;
  for (const Case c : {Case{"127.0.0.1:7777", "127.0.0.1", 7777}, Case{"ide:12:34", "ide", 12},
                       Case{"ide", "ide", 0}, Case{":88", "", 88}}) {
    const auto file = game_ / "options.ini";
    Put(file, std::string("[DEFAULT]\ndebugIP=") + c.value + "\n");
    IniFile options(file.c_str(), true, false);
    GameFile.optionsFile = &options;
    // Two neighbouring cases both expect the host ide, so without this reset a leftover from one
    // could pass the other's check.
    SetDebuggerHost(nullptr);
    g_DebuggerPort = 0;
    LoadRunnerOptions();
    EXPECT_STREQ(g_DebuggerHost, c.host) << c.value;
    EXPECT_EQ(g_DebuggerPort, c.port) << c.value;
  }
  GameFile.optionsFile = kept;
}

// ExitTrap turns the exit into an ExitCalled exception, so the test can read the code and go on.
// ADD_FAILURE is reached when RunnerLoadGame returns normally.
TEST_F(GameFileTest, WithoutAPackageTheProcessEndsWithExitCodeOne) {
  test::ExitTrap trap;
  g_Headless = true;
  try {
    RunnerLoadGame();
    ADD_FAILURE() << "no game and headless: the runner went on";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(console_.All().find("Unable to find game"), std::string::npos);

  GameFile.gameFileName = (game_ / "missing.win").string();
  try {
    RunnerLoadGame();
    ADD_FAILURE() << "an unreadable package: the runner went on";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The file asked for lies under game_, yet the logged path is the one under save_.
  const std::string log = console_.All();
  // (The message box itself is shown by the runner test.)
  EXPECT_NE(log.find("FAILED to load File " + (save_ / "missing.win").string() + "\n"), std::string::npos) << log;
}

// A companion: the source of code 0, debug words for code 0, a record of
// offset 0 for code 1, and code 2 beyond the map.
test::PackageWriter Companion() {
  test::PackageWriter c;
  c.omitHeader();
  c.omitCodeChunk();
  // In order: a map length of 2, the map entries 0 and 1, a record count of 3, three record
  // offsets, then rec0 itself as a word count of 2 followed by 7 and 8. An offset of 0 stands for
  // no record.
  c.chunk("DBGI").u32(2).u32(0).u32(1).u32(3).ref("rec0").u32(0).ref("outside").label("rec0").u32(2).u32(7).u32(8);
  c.chunk("SCPT")
      .u32(2)
      .ref("src0")
      .ref("src1")
      .label("src0")
      .ref("text0")
      .label("src1")
      .u32(0x7FFFFFF0u)
      .label("text0")
      .cstring("x = 1")
      .align4();
  c.chunk("INST").u32(1).ref("inst0").label("inst0").ref("name0").label("name0").cstring("obj_player").align4();
  c.chunk("ZZZZ").u32(0);
  // A record label past the end of the file: its offset points outside.
  c.chunk("PADS").label("outside").u32(0xFFFFFFFFu);
  return c;
}

TEST_F(GameFileTest, TheCompanionGivesCodeRecordsTheirSourceAndDebugWords) {
  test::PackageWriter w;
  w.addCode("krl_Script_a", {0x9D0F0000});
  w.addCode("krl_Script_b", {0x9D0F0000});
  w.addCode("krl_Script_c", {0x9D0F0000});
  GameFile.gameFileName = WritePackage(w);
  test::PackageWriter companion = Companion();
  test::Package cp = companion.build();
  // The record past the file: make its offset point beyond the end.
  const uint32_t dbgi = cp.chunkBodies.at("DBGI");
  const uint32_t beyond = cp.size() + 64;
  // The target is 24 bytes into the chunk body: 4 for the map length, 8 for its two entries, 4 for
  // the record count and 8 for the first two offsets. That is the third offset, which the label
  // had left inside the file.
  memcpy(cp.image.data() + dbgi + 4 + 8 + 4 + 8, &beyond, 4);
  Put(game_ / "data.qvdebug", std::string(cp.image.begin(), cp.image.end()));
  RunnerLoadGame();
  ASSERT_TRUE(Code_Load());
  ASSERT_TRUE(LoadGameData());
  EXPECT_NE(console_.All().find("Process Chunk: DBGI   "), std::string::npos);

  CCode a(0), b(1), c(2);
  EXPECT_STREQ(a.text, "x = 1");
  ASSERT_NE(a.lineTable, nullptr);
  // The length counts bytes: two words of four bytes each.
  EXPECT_EQ(a.lineTable->length, 8);
  EXPECT_EQ(a.lineTable->words[0], 7u);
  EXPECT_STREQ(b.text, "");  // its source record points outside
  EXPECT_EQ(b.lineTable, nullptr);  // record offset 0
  EXPECT_EQ(c.lineTable, nullptr);  // beyond the map
  EXPECT_EQ(DebugCompanion.instanceCount, 1);
  EXPECT_EQ(DebugCompanion.recordOffsets[2], 0u);  // the record outside the file is dropped

  // Released: later records get nothing, and nothing is reported.
  Game_ReleaseData();
  CCode later(0);
  EXPECT_STREQ(later.text, "");
  EXPECT_EQ(later.lineTable, nullptr);
}

TEST_F(GameFileTest, ACompanionOfTheWrongSizeGivesNoTables) {
  test::Package cp = Companion().build();
  const uint32_t wrong = cp.size();
  // The length after the FORM tag leaves out the eight bytes of tag and length, so the full file
  // size is eight too large.
  memcpy(cp.image.data() + 4, &wrong, 4);
  // DebugCompanion keeps this very pointer instead of a copy, even when it takes no tables from
  // the image. The buffer therefore comes from MemoryManager and is left to
  // DebugCompanion_Release.
  uint8_t* image = static_cast<uint8_t*>(MemoryManager::Alloc(cp.size(), __FILE__, __LINE__, false));
  memcpy(image, cp.image.data(), cp.size());
  EXPECT_TRUE(DebugCompanion_Load(image, cp.size()));
  EXPECT_EQ(DebugCompanion.image, image);
  EXPECT_EQ(DebugCompanion.textCount, 0);
  EXPECT_EQ(g_DebugLineIndex, nullptr);
  DebugCompanion_Release();
}

}  // namespace
