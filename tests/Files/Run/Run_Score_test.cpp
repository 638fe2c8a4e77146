/*
 * Drives the high-score table through its builtins and checks ranking, the bytes of hiscore.dat,
 * loading of damaged files, failed saves and drawing. The tests share the global table
 * g_HighScores, so the fixture empties it around each one. The file is read on the first access
 * after HighScore_Free, so a test puts its file in place before asking for a value or name, and
 * calls HighScore_Free again to act as a new run.
 */
#include "Files/Run/Run_Score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "support/ConsoleCapture.h"
#include "support/GameFolders.h"
#include "support/Values.h"

namespace {

// Appends byte by byte, so zero bytes stay in the string, where a plain literal would end at the
// first one.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}
// Little-endian, low byte first: 300 becomes 2C 01 00 00.
std::string Word(uint32_t v) {
  return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

class HighScoreTest : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    test::GameFoldersTest::SetUp();
    HighScore_Free();
    // Resets the entries to "<nobody>" and 0 but, unlike F_HighscoreClear, does not stop a later
    // read of the file.
    HighScore_Clear();
  }
  void TearDown() override {
    HighScore_Free();
    test::GameFoldersTest::TearDown();
  }
  double Value(int position) {
    RValue r, arg = test::Real(position);
    SetRValueUndefined(&r);
    F_HighscoreValue(&r, nullptr, nullptr, 1, &arg);
    return r.val;
  }
  std::string Name(int position) {
    RValue r, arg = test::Real(position);
    SetRValueUndefined(&r);
    F_HighscoreName(&r, nullptr, nullptr, 1, &arg);
    std::string s = RValueStringText(&r);
    FreeRValue(&r);
    return s;
  }
  void Add(const char* name, int value) {
    RValue args[2];
    SetRValueString(&args[0], name);
    args[1] = test::Real(value);
    RValue r;
    SetRValueUndefined(&r);
    F_HighscoreAdd(&r, nullptr, nullptr, 2, args);
    // Names are read back after this, so the table must not lean on the argument's string.
    FreeRValue(&args[0]);
  }
  std::string File() { return Get(save_ / "hiscore.dat"); }
};

TEST_F(HighScoreTest, InsertKeepsRankAndRefusesAValueEqualToTheTenth) {
  for (int k = 10; k >= 1; --k) Add(("p" + std::to_string(k)).c_str(), k * 10);
  EXPECT_EQ(Value(1), 100);
  EXPECT_EQ(Value(10), 10);
  // The ten inserts set the flag; it is lowered so that the check sees only the next Add.
  g_HighScores.changed = false;
  Add("tie", 10);
  EXPECT_FALSE(g_HighScores.changed) << "equal to the tenth: not inserted";
  EXPECT_EQ(Name(10), "p1");
  Add("second", 90);
  EXPECT_EQ(Name(2), "p9") << "an equal value goes after";
  EXPECT_EQ(Name(3), "second");
  Add("best", 1000);
  EXPECT_EQ(Name(1), "best");
  EXPECT_EQ(Value(10), 30) << "the tenth dropped out";
  EXPECT_EQ(Value(0), 0);
  EXPECT_EQ(Name(11), "");
}

TEST_F(HighScoreTest, TheFileHasTheMagicItsSizeAndPaddedNames) {
  Add("abcde", 5);
  Add("abcd", 4);
  HighScore_SaveIfChanged();
  EXPECT_FALSE(g_HighScores.changed);
  const std::string f = File();
  ASSERT_GE(f.size(), 8u);
  EXPECT_EQ(f.substr(0, 4), "HISC");
  EXPECT_EQ(f.substr(4, 4), Word(static_cast<uint32_t>(f.size())));
  // Length, name filled up with 0xF0 to a multiple of four, then value: five letters take 8 bytes.
  // The four letters of "abcd" need no filling.
  EXPECT_EQ(f.substr(8, 16), Word(5) + "abcde" + Bytes({0xF0, 0xF0, 0xF0}) + Word(5));
  EXPECT_EQ(f.substr(24, 12), Word(4) + "abcd" + Word(4));
  // Eight "<nobody>" entries of 0.
  EXPECT_EQ(f.size(), 8u + 16 + 12 + 8 * (4 + 8 + 4));

  // A fresh run reads it back.
  HighScore_Free();
  EXPECT_EQ(Name(1), "abcde");
  EXPECT_EQ(Value(2), 4);
  EXPECT_EQ(Name(3), "<nobody>");
}

TEST_F(HighScoreTest, ClearFirstMeansTheFileIsNeverRead) {
  Put(save_ / "hiscore.dat", "HISC" + Word(16) + Word(0) + Word(77));
  F_HighscoreClear(nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Value(1), 0);
  HighScore_SaveIfChanged();
  EXPECT_EQ(File(), "HISC" + Word(16) + Word(0) + Word(77)) << "a cleared table is not written";
  HighScore_Free();
  EXPECT_EQ(Value(1), 77) << "without the clear the file is read";
  EXPECT_EQ(Name(1), "");
}

TEST_F(HighScoreTest, BadFilesLeaveTheTableOrEndTheLoadCleanly) {
  auto sized = [](const std::string& body) { return "HISC" + Word(static_cast<uint32_t>(8 + body.size())) + body; };
  // A sound first entry with an empty name and value 5. Where the second entry is broken, value 5
  // shows that the first was kept.
  const std::string first = Word(0) + Word(5);
  struct Case {
    const char* what;
    std::string file;
    int value1;
    const char* name2;
  } cases[] = {
      {"wrong magic", "HISX" + Word(16) + first, 0, "<nobody>"},
      {"size past the data", "HISC" + Word(400) + first, 0, "<nobody>"},
      {"negative name length", sized(first + Word(0xFFFFFFFF) + Word(1)), 5, ""},
      {"name longer than 256", sized(first + Word(300) + Word(1)), 5, ""},
      {"name past the data", sized(first + Word(12) + "ab"), 5, ""},
      {"value past the data", sized(first + Word(2) + "ab"), 5, ""},
  };
  for (const Case& c : cases) {
    HighScore_Free();
    HighScore_Clear();
    Put(save_ / "hiscore.dat", c.file);
    EXPECT_EQ(Value(1), c.value1) << c.what;
    EXPECT_EQ(Name(2), c.name2) << c.what;
    EXPECT_EQ(Name(3), "<nobody>") << c.what << ": later entries keep what they held";
  }
}

TEST_F(HighScoreTest, AFailedSaveIsReportedAndKeepsTheChangedFlag) {
  Add("x", 1);
  // A folder where the file should be: it cannot be written.
  std::filesystem::create_directories(save_ / "hiscore.dat");
  test::ConsoleCapture console;
  HighScore_SaveIfChanged();
  EXPECT_TRUE(g_HighScores.changed);
  EXPECT_TRUE(console.Contains("hiscore.dat")) << console.All();
}

TEST_F(HighScoreTest, DrawingPlacesNamesLeftAndValuesRightAligned) {
  // Static, so the lambda can reach it without a capture; it outlives the test and is therefore
  // cleared first.
  static std::vector<std::string> drawn;
  drawn.clear();
  const HighScoreTextSink runners = g_HighScoreText;
  g_HighScoreText.draw = [](float x, float y, const char* text) {
    drawn.push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ":" + text);
  };
  g_HighScoreText.width = [](const char* text) { return 6.0f * static_cast<float>(strlen(text)); };
  F_HighscoreClear(nullptr, nullptr, nullptr, 0, nullptr);
  Add("ann", 150);
  HighScore_Draw(0, 0, 200, 95);
  // Put back before the assertions, since a failing ASSERT leaves the test at once.
  g_HighScoreText = runners;
  ASSERT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn[0], "0,0:ann");
  // Three characters of width 6 make 18, and 200 - 18 = 182.
  EXPECT_EQ(drawn[1], "182,0:150");
  EXPECT_EQ(drawn[2], "0,9:<nobody>");
  // Ten rows in a height of 95 are 9 apart, the fraction dropped, so the last starts at 9 * 9 =
  // 81.
  EXPECT_EQ(drawn[19], "194,81:0");
}

}  // namespace
