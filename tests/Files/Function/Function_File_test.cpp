// The File group's registration, its open-file tables, game-end shutdown,
// load_csv and the command-line parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Various.h"
#include "support/FileGroupFixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::Num;

// The tests share process-wide state: the builtin table, the open-file tables, the async request
// list, the grid table and the parameter source. A test that changes one of these outside the
// fixture's knowledge has to put it back itself, as the parameter test does.
class FileGroupTest : public filetest::FileGroupTest {};

TEST_F(FileGroupTest, SeventyNamesInTheirOrder) {
  const std::vector<std::string> expected = {"file_bin_open",
                                             "file_bin_rewrite",
                                             "file_bin_close",
                                             "file_bin_position",
                                             "file_bin_size",
                                             "file_bin_seek",
                                             "file_bin_read_byte",
                                             "file_bin_write_byte",
                                             "file_text_open_from_string",
                                             "file_text_open_read",
                                             "file_text_open_write",
                                             "file_text_open_append",
                                             "file_text_close",
                                             "file_text_read_string",
                                             "file_text_read_real",
                                             "file_text_readln",
                                             "file_text_eof",
                                             "file_text_eoln",
                                             "file_text_write_string",
                                             "file_text_write_real",
                                             "file_text_writeln",
                                             "file_exists",
                                             "file_delete",
                                             "file_rename",
                                             "file_copy",
                                             "directory_exists",
                                             "directory_create",
                                             "directory_destroy",
                                             "file_find_first",
                                             "file_find_next",
                                             "file_find_close",
                                             "file_attributes",
                                             "filename_name",
                                             "filename_path",
                                             "filename_dir",
                                             "filename_drive",
                                             "filename_ext",
                                             "filename_change_ext",
                                             "parameter_count",
                                             "parameter_string",
                                             "environment_get_variable",
                                             "ini_open_from_string",
                                             "ini_open",
                                             "ini_close",
                                             "ini_read_string",
                                             "ini_read_real",
                                             "ini_write_string",
                                             "ini_write_real",
                                             "ini_key_exists",
                                             "ini_section_exists",
                                             "ini_key_delete",
                                             "ini_section_delete",
                                             "http_post_string",
                                             "http_get",
                                             "http_get_file",
                                             "http_request",
                                             "http_get_request_crossorigin",
                                             "http_set_request_crossorigin",
                                             "http_get_connect_timeout",
                                             "http_set_connect_timeout",
                                             "json_encode",
                                             "json_decode",
                                             "json_stringify",
                                             "json_parse",
                                             "zip_unzip",
                                             "zip_unzip_async",
                                             "zip_create",
                                             "zip_add_file",
                                             "zip_save",
                                             "load_csv"};
  // Runs parallel to the names, index for index: entry 55 pairs http_request with 4, and entry 69
  // pairs load_csv with 1. A builtin added in the middle needs its count inserted at the same
  // position, or every later pair shifts.
  const std::vector<int32_t> counts = {2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1,  1, 1,  1, 1, 1, 2,  2, 1, 1, 1, 2,
                                       2, 1, 1, 1, 2, 0, 0, 2, 1, 1, 1, 1, 1,  2, 0,  1, 1, 1, 1,  0, 3, 3, 3, 3,
                                       2, 1, 2, 1, 2, 1, 2, 4, 0, 1, 0, 1, -1, 1, -1, 1, 2, 2, -1, 3, 2, 1};
  ASSERT_EQ(g_BuiltinCount, 70);
  // An assertion that stops the test, because the loop below indexes both vectors and a shorter
  // one would be read past its end.
  ASSERT_EQ(counts.size(), expected.size());
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    EXPECT_EQ(g_BuiltinTable[i].name, expected[size_t(i)]) << i;
    EXPECT_EQ(g_BuiltinTable[i].argc, counts[size_t(i)]) << expected[size_t(i)];
  }
}

// Handles run from 1 to 31, so 0 is never handed out and the 32nd open fails with -1 and a
// message. Filling both tables to the limit shows that they do not share slots.
TEST_F(FileGroupTest, ThirtyOneHandlesPerTableAndTheLowestClosedIsReused) {
  for (int i = 1; i <= 31; ++i) {
    const std::string name = "b" + std::to_string(i);
    ASSERT_EQ(N("file_bin_open", {Str(name.c_str()), Num(1)}), i);
  }
  EXPECT_EQ(N("file_bin_open", {Str("b32"), Num(1)}), -1);
  EXPECT_EQ(call.TakeErrors(), "Cannot open another file (maximum exceeded).");
  // The text table numbers its own handles.
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(N("file_text_open_write", {Str("t.txt")}), i);
  // Text opened from a string takes a slot in the same table as text files on disk, so it meets
  // the same limit.
  EXPECT_EQ(N("file_text_open_from_string", {Str("x")}), -1);
  EXPECT_EQ(call.TakeErrors(), "Cannot open another file (maximum exceeded).");

  N("file_bin_close", {Num(5)});
  // All other slots are still open, so the new file must land in the one just closed, not past the
  // end.
  EXPECT_EQ(N("file_bin_open", {Str("again"), Num(1)}), 5);
  N("file_text_close", {Num(7)});
  EXPECT_EQ(N("file_text_open_from_string", {Str("x")}), 7);
}

// Nothing is closed by the test itself: the binary file, the text file and the ini file reach the
// disk through File_Shutdown alone.
TEST_F(FileGroupTest, ShutdownSavesWhatIsStillOpenForWriting) {
  const double bin = N("file_bin_open", {Str("data.bin"), Num(1)});
  N("file_bin_write_byte", {Num(bin), Num(65)});
  const double text = N("file_text_open_write", {Str("notes.txt")});
  N("file_text_write_string", {Num(text), Str("kept")});
  // Takes text slot 2 and has no file behind it, so shutdown meets a reading slot next to the
  // writing one.
  N("file_text_open_from_string", {Str("read only")});
  Do("ini_open", {Str("settings.ini")});
  Do("ini_write_real", {Str("s"), Str("k"), Num(1)});

  File_Shutdown();
  EXPECT_EQ(Get(save_ / "data.bin"), "A");
  EXPECT_EQ(Get(save_ / "notes.txt"), "kept") << "text files are no longer lost at game end";
  // The real is stored as quoted text with six decimals, and each line ends in \r\n.
  EXPECT_EQ(Get(save_ / "settings.ini"), "[s]\r\nk=\"1.000000\"\r\n");
  // Slot 1 held data.bin and notes.txt in their own tables; shutdown must also mark both closed,
  // so the slots can be used again.
  EXPECT_EQ(g_FileTables.binOpen[1], 0);
  EXPECT_EQ(g_FileTables.textState[1], TEXT_FILE_CLOSED);
}

// A file-level counter, because the cleanup is passed as a plain function pointer and cannot
// capture a local. Each test that reads it must set it to 0 first.
int32_t s_Cleanups = 0;
void CountCleanup(AsyncRequest*) { ++s_Cleanups; }
// Stands in as the completion of both requests. Shutdown has to clean up without delivering
// results, so any call to it fails the test.
int32_t NeverRuns(AsyncRequest*, void*, int32_t*) {
  ADD_FAILURE() << "a completion ran after game end";
  return 0;
}

TEST_F(FileGroupTest, ShutdownFreesDetachedRequestsOnceTheirWorkIsDone) {
  s_Cleanups = 0;
  // The test deletes neither request: File_Shutdown disposes of done and the later reap of busy.
  // After the shutdown call done must not be touched, while busy is still alive.
  auto* done = new AsyncRequest("done", 0, NeverRuns, CountCleanup, nullptr, true);
  auto* busy = new AsyncRequest("busy", 0, NeverRuns, CountCleanup, nullptr, true);
  {
    // The state is shared with worker threads and is written under the lock. The inner block
    // releases the lock before File_Shutdown is called.
    MutexScope<LazyMutex> lock(g_AsyncLock);
    done->state = ASYNC_STATE_COMPLETED;
  }
  File_Shutdown();
  // The list is empty although busy still exists: unfinished requests are taken off it and kept
  // aside for File_ReapAbandonedRequests.
  EXPECT_EQ(g_AsyncRequestHead, nullptr);
  EXPECT_EQ(s_Cleanups, 1);
  ProcessAsyncRequests();  // nothing is left for the pass
  // The result is the number of requests still waiting, here busy alone; it drops to 0 once busy
  // is marked completed and reaped.
  EXPECT_EQ(File_ReapAbandonedRequests(), 1) << "still held by its worker";
  {
    MutexScope<LazyMutex> lock(g_AsyncLock);
    busy->state = ASYNC_STATE_COMPLETED;
  }
  EXPECT_EQ(File_ReapAbandonedRequests(), 0);
  EXPECT_EQ(s_Cleanups, 2);
}

// Everything before the last separator is made, including missing parents; the last part is taken
// as a file name and not created.
TEST_F(FileGroupTest, DirectoriesForAPathAreMadeDownToTheFile) {
  const fs::path file = save_ / "a" / "b" / "c" / "f.txt";
  CreateDirectoriesForPath(file.string().c_str());
  EXPECT_TRUE(fs::is_directory(save_ / "a" / "b" / "c"));
  EXPECT_FALSE(fs::exists(file));
  CreateDirectoriesForPath("plain-name");  // no separator: nothing to make
  EXPECT_FALSE(fs::exists(game_ / "plain-name"));
}

// The grid of a load_csv result, or null.
const CDsGrid* GridOf(const RValue& r) {
  // The kind is checked first, since only a reference carries a type and an index. The grid stays
  // owned by the grid table, so callers must not free it.
  if (GetRValueKind(&r) != VALUE_REF || RefTypeOf(&r) != RefKind::DsGrid) return nullptr;
  return DsGrid_Get(RefIndexOf(&r));
}

// Gives a marker in place of failing, so a wrong cell shows up in the comparison message. The
// string pointer is read only after the kind is known to be a string.
std::string Cell(const CDsGrid* grid, int x, int y) {
  const RValue* v = grid->Get(x, y);
  if (v == nullptr) return "<none>";
  if (GetRValueKind(v) != VALUE_STRING) return "<kind " + std::to_string(GetRValueKind(v)) + ">";
  return v->pRefString->Text();
}

TEST_F(FileGroupTest, LoadCsvGivesAGridReference) {
  // Height counts the non-blank lines and width is the longest row. In the blank-line case the
  // ends \r, \n and \r\n all split rows, empty lines add none, and the final d counts without a
  // line end, giving 4 rows.
  struct Case {
    const char* what;
    const char* bytes;
    int width, height;
    // Indexed by row and then column, the reverse of grid->Get(x, y).
    std::vector<std::vector<const char*>> cells;  // nullptr: the new grid's value
  } cases[] = {
      {"short row", "a,b,c\r\n1,2", 3, 2, {{"a", "b", "c"}, {"1", "2", nullptr}}},
      {"quotes", "\"x,y\",\"say \"\"hi\"\"\"\n", 2, 1, {{"x,y", "say \"hi\""}}},
      {"quoted line end", "\"l1\r\nl2\",z\n", 2, 1, {{"l1\r\nl2", "z"}}},
      {"CR, LF, CR LF and blank lines", "a\rb\n\n\nc\r\n\r\nd", 1, 4, {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"spaces stay", " a , b \n", 2, 1, {{" a ", " b "}}},
  };
  for (const Case& c : cases) {
    Put(game_ / "in.csv", c.bytes);
    RValue r = Keep(call.Call("load_csv", {Str("in.csv")}));
    const CDsGrid* grid = GridOf(r);
    // Stops here on null, as the checks below read through the pointer.
    ASSERT_NE(grid, nullptr) << c.what;
    EXPECT_EQ(grid->m_Width, c.width) << c.what;
    EXPECT_EQ(grid->m_Height, c.height) << c.what;
    for (int y = 0; y < int(c.cells.size()); ++y) {
      for (int x = 0; x < int(c.cells[size_t(y)].size()); ++x) {
        const char* want = c.cells[size_t(y)][size_t(x)];
        if (want == nullptr) {
          // A field that its row lacks is left as a number, not set to an empty string: the row
          // 1,2 under a,b,c leaves cell (2, 1) untouched.
          EXPECT_EQ(Cell(grid, x, y), "<kind 0>") << c.what << " (" << x << "," << y << ")";
        } else {
          EXPECT_EQ(Cell(grid, x, y), want) << c.what << " (" << x << "," << y << ")";
        }
      }
    }
  }
}

TEST_F(FileGroupTest, LoadCsvFailures) {
  RValue missing = call.Call("load_csv", {Str("missing.csv")});
  EXPECT_EQ(RefTypeOf(&missing), RefKind::DsGrid);
  // A failed load still gives a grid reference, with index -1, so a script can test the result in
  // the same way as a good one.
  EXPECT_EQ(RefIndexOf(&missing), -1);
  Put(game_ / "empty.csv", "");
  // Line ends alone produce no rows, which counts as a failure just like a file of no bytes.
  Put(game_ / "blank.csv", "\r\n\n\r");
  for (const char* name : {"empty.csv", "blank.csv"}) {
    RValue r = call.Call("load_csv", {Str(name)});
    EXPECT_EQ(RefIndexOf(&r), -1) << name;
  }
  // The length is tested first because slot 0 can be read only if the table has slots; either form
  // means that no grid was left allocated.
  EXPECT_EQ(DsTables.grids.length == 0 || DsTables.grids.slots[0] == nullptr, true) << "no grid is left behind";
  RValue wrong = call.Call("load_csv", {Num(3)});
  EXPECT_EQ(RefIndexOf(&wrong), -1);
  EXPECT_EQ(call.TakeErrors(), "load_csv - parameter should be a filename");
}

int32_t TwoParameters() { return 2; }
// Answers x.win for every index but 0, even -1 and 2. The empty results below therefore come from
// the builtin's own range check against the count, not from this function.
const char* ParameterText(int32_t i) { return i == 0 ? "-game" : "x.win"; }

TEST_F(FileGroupTest, ParametersAndEnvironment) {
  EXPECT_EQ(N("parameter_count", {}), 0) << "no source installed";
  File_SetParameterSource(TwoParameters, ParameterText);
  EXPECT_EQ(N("parameter_count", {}), 2);
  EXPECT_EQ(S("parameter_string", {Num(1)}), "x.win");
  EXPECT_EQ(S("parameter_string", {Num(-1)}), "");
  EXPECT_EQ(S("parameter_string", {Num(2)}), "");
  // The source is global and outlives the test, so it is removed; the first check above relies on
  // none being installed.
  File_SetParameterSource(nullptr, nullptr);
  setenv("KOVRA_FILE_TEST_VAR", "value", 1);
  EXPECT_EQ(S("environment_get_variable", {Str("KOVRA_FILE_TEST_VAR")}), "value");
  unsetenv("KOVRA_FILE_TEST_VAR");
  // An unset variable reads as an empty string, the same as one that is set but empty.
  EXPECT_EQ(S("environment_get_variable", {Str("KOVRA_FILE_TEST_VAR")}), "");
}

}  // namespace
