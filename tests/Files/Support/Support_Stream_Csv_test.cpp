/*
 * Checks how LoadCsv turns a file's bytes into a grid and where it looks for the file. The fixture
 * builds a game folder and a save folder inside a scratch folder and makes the game folder
 * current. Load writes the bytes there, loads them by relative name and turns each grid cell into
 * text through Cell, so a case is just bytes and expected rows. Grids live in a shared table,
 * which TearDown empties.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Stream.h"
#include "support/ScratchFolder.h"

namespace {

// Binary mode keeps CR and LF bytes as given. The temporary stream closes at the end of the
// statement, so the file is complete before anyone reads it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A cell as text: strings as they are, "#0" for the grid's initial real 0.
std::string Cell(const CDsGrid* grid, int32_t x, int32_t y) {
  const RValue* v = grid->Get(x, y);
  if (v == nullptr) return "<outside>";
  if (GetRValueKind(v) == VALUE_STRING) return v->pRefString != nullptr ? v->pRefString->Text() : "";
  if (GetRValueKind(v) == VALUE_REAL && v->val == 0.0) return "#0";
  return "<other>";
}

class LoadCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = scratch_.Path("game");
    mkdir(game_.c_str(), 0700);
    ASSERT_EQ(chdir(game_.c_str()), 0);
    SetGameFilePath((game_ + "/data.win").c_str());
    SetGameProjectName("CsvGame");
    mkdir(scratch_.Path("data/CsvGame").c_str(), 0700);
  }
  void TearDown() override {
    DsGrids_FreeAll();
    LoadSave_FreeAllowedPaths();
    FreeRunnerFolders();
    SetGameFilePath(nullptr);
  }

  // Loads the bytes as a CSV file of the game folder and gives the grid's
  // rows of cells.
  std::vector<std::vector<std::string>> Load(const std::string& bytes) {
    WriteBytes(game_ + "/in.csv", bytes);
    const int32_t index = LoadCsv("in.csv");
    std::vector<std::vector<std::string>> rows;
    const CDsGrid* grid = DsGrid_Get(index);
    // An EXPECT with an early return, because ASSERT macros need a function that returns void.
    EXPECT_NE(grid, nullptr);
    if (grid == nullptr) return rows;
    for (int32_t y = 0; y < grid->m_Height; ++y) {
      rows.emplace_back();
      for (int32_t x = 0; x < grid->m_Width; ++x) rows.back().push_back(Cell(grid, x, y));
    }
    return rows;
  }

  test::ScratchFolder scratch_;
  // Declared after scratch_ and so destroyed before it, while the scratch folder still exists.
  test::CurrentDirectoryGuard cwd_;
  std::string game_;
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(LoadCsvTest, GridsFromTableOfFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    Rows expected;
  };
  // The first row sets the width. In the first case that is 2, so the third row's single field
  // leaves "#0" in its second cell, while an empty field in the file gives "". The zero byte case
  // passes its length, 8, because the string constructor would otherwise stop at that byte.
  const Case cases[] = {
      {"quotes, commas and doubled quotes", "a,b\nc,\"d,e\"\n\"x\"\"y\"\n",
       {{"a", "b"}, {"c", "d,e"}, {"x\"y", "#0"}}},
      {"no line end after the last row", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"blank lines are no rows", "a\n\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}},
      {"CR LF and lone CR", "a,b\r\nc,d\re,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"line ends inside quotes belong to the field", "\"l1\nl2\",z\r\nq,\"r\r\ns\"",
       {{"l1\nl2", "z"}, {"q", "r\r\ns"}}},
      {"fields past the first row's width are dropped", "a\nb,c,d\n", {{"a"}, {"b"}}},
      {"empty fields", "a,,\n,\n", {{"a", "", ""}, {"", "", "#0"}}},
      {"quotes inside a field", "ab\"c,d\"e\n", {{"abc,de"}}},
      {"a zero byte ends the data", std::string("a\nb\0c\nd\n", 8), {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), c.expected) << c.what;
}

TEST_F(LoadCsvTest, EmptyFileGivesAnEmptyGrid) {
  // Load also expects a grid to exist, so an empty file must give a grid with no rows rather than
  // a failed load.
  EXPECT_EQ(Load(""), Rows{});
  EXPECT_EQ(Load("\r\n\n"), Rows{});
}

TEST_F(LoadCsvTest, SaveAreaIsLookedAtFirst) {
  WriteBytes(game_ + "/both.csv", "from,game\n");
  // The same name with different content in both folders: the second cell tells which file was
  // read.
  WriteBytes(scratch_.Path("data/CsvGame/both.csv"), "from,save\n");
  const CDsGrid* grid = DsGrid_Get(LoadCsv("both.csv"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Cell(grid, 1, 0), "save");

  WriteBytes(game_ + "/only.csv", "game\n");
  grid = DsGrid_Get(LoadCsv("only.csv"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Cell(grid, 0, 0), "game");

  EXPECT_EQ(LoadCsv("missing.csv"), -1);
  EXPECT_EQ(LoadCsv("../outside.csv"), -1);
}

}  // namespace
