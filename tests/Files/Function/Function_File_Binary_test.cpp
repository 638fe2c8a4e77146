// The File group's binary-file builtins.
#include <gtest/gtest.h>

#include <string>

#include "support/FileGroupFixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::Num;

class BinaryFileTest : public filetest::FileGroupTest {};

TEST_F(BinaryFileTest, OpenByMode) {
  EXPECT_EQ(N("file_bin_open", {Str("missing.bin"), Num(0)}), -1);
  EXPECT_TRUE(console.Contains("Error opening binary file missing.bin\n"));
  EXPECT_EQ(g_FileTables.binOpen[1], 0) << "the slot stays closed";
  for (double mode : {1.0, 2.0}) {
    const std::string name = "new" + std::to_string(int(mode)) + "/f.bin";
    const double f = N("file_bin_open", {Str(name.c_str()), Num(mode)});
    ASSERT_EQ(f, 1) << mode;
    EXPECT_EQ(N("file_bin_size", {Num(f)}), 0);
    EXPECT_EQ(N("file_bin_close", {Num(f)}), 1);
    EXPECT_TRUE(fs::exists(save_ / name)) << "closing creates the file";
  }
  Put(game_ / "g.bin", "abc");
  const double f = N("file_bin_open", {Str("g.bin"), Num(0)});
  EXPECT_EQ(N("file_bin_close", {Num(f)}), 0) << "a read-only file is not saved";
}

TEST_F(BinaryFileTest, BytesAreLowEightBitsAndGapsAreZero) {
  double f = N("file_bin_open", {Str("b.bin"), Num(1)});
  Do("file_bin_write_byte", {Num(f), Num(300)});
  N("file_bin_close", {Num(f)});
  f = N("file_bin_open", {Str("b.bin"), Num(0)});
  EXPECT_EQ(N("file_bin_read_byte", {Num(f)}), 44);
  EXPECT_EQ(N("file_bin_position", {Num(f)}), 1);
  EXPECT_EQ(N("file_bin_read_byte", {Num(f)}), 0);
  EXPECT_EQ(call.TakeErrors(), "Error reading byte.");
  EXPECT_EQ(N("file_bin_position", {Num(f)}), 1) << "a failed read does not move";
  N("file_bin_close", {Num(f)});

  f = N("file_bin_open", {Str("gap.bin"), Num(1)});
  Do("file_bin_seek", {Num(f), Num(10)});
  Do("file_bin_write_byte", {Num(f), Num(7)});
  EXPECT_EQ(N("file_bin_size", {Num(f)}), 11);
  Do("file_bin_seek", {Num(f), Num(-5)});
  EXPECT_EQ(N("file_bin_position", {Num(f)}), 0);
  N("file_bin_close", {Num(f)});
  EXPECT_EQ(Get(save_ / "gap.bin"), std::string(10, '\0') + "\x07");
}

TEST_F(BinaryFileTest, ReadWriteKeepsTheRestAndRewriteEmpties) {
  Put(game_ / "m.bin", "abcde");
  double f = N("file_bin_open", {Str("m.bin"), Num(2)});
  Do("file_bin_seek", {Num(f), Num(2)});
  Do("file_bin_write_byte", {Num(f), Num('X')});
  EXPECT_EQ(N("file_bin_close", {Num(f)}), 1);
  EXPECT_EQ(Get(save_ / "m.bin"), "abXde");
  EXPECT_EQ(Get(game_ / "m.bin"), "abcde") << "the game folder is never written";

  f = N("file_bin_open", {Str("m.bin"), Num(2)});
  EXPECT_EQ(N("file_bin_read_byte", {Num(f)}), 'a') << "the save area's copy is read first";
  Do("file_bin_rewrite", {Num(f)});
  EXPECT_EQ(N("file_bin_size", {Num(f)}), 0);
  EXPECT_EQ(N("file_bin_read_byte", {Num(f)}), 0);
  EXPECT_EQ(call.TakeErrors(), "Error reading byte.") << "a rewritten file is write-only";
  Do("file_bin_write_byte", {Num(f), Num('Z')});
  N("file_bin_close", {Num(f)});
  EXPECT_EQ(Get(save_ / "m.bin"), "Z");
}

TEST_F(BinaryFileTest, ModeThreeNeitherReadsNorWrites) {
  Put(save_ / "three.bin", "q");
  const double f = N("file_bin_open", {Str("three.bin"), Num(3)});
  ASSERT_GT(f, 0);
  EXPECT_EQ(N("file_bin_read_byte", {Num(f)}), 0);
  EXPECT_EQ(call.TakeErrors(), "Error reading byte.");
  Do("file_bin_write_byte", {Num(f), Num(1)});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(N("file_bin_size", {Num(f)}), 1);
}

TEST_F(BinaryFileTest, UnopenedHandles) {
  struct Case {
    const char* builtin;
    const char* message;
  } cases[] = {
      {"file_bin_close", "Trying to close unopened file."},
      {"file_bin_rewrite", "Trying to rewrite unopened file."},
      {"file_bin_position", "File is not opened."},
      {"file_bin_size", "File is not opened."},
      {"file_bin_seek", "File is not opened."},
      {"file_bin_read_byte", "File is not opened."},
      {"file_bin_write_byte", "File is not opened."},
  };
  for (const Case& c : cases) {
    for (double handle : {0.0, 3.0, 32.0}) {
      Do(c.builtin, {Num(handle), Num(0)});
      EXPECT_EQ(call.TakeErrors(), c.message) << c.builtin << " " << handle;
    }
  }
  EXPECT_EQ(Kind("file_bin_position", {Num(3)}), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(N("file_bin_close", {Num(3)}), 0);
}

}  // namespace
