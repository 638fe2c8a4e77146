// The File group's text-file builtins.
#include <gtest/gtest.h>

#include <string>

#include "Files/Function/Function_File_Text.h"
#include "support/FileGroupFixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::Num;

// The tests call builtins by name, and a file is known only by the number its open call returned,
// so that number is passed to each later call. Put and Get touch the disk directly, without going
// through the builtins.
class TextFileTest : public filetest::FileGroupTest {};

TEST_F(TextFileTest, ReadsNumbersStringsAndLineEnds) {
  Put(game_ / "in.txt", "12 abc\r\nx");
  const double f = N("file_text_open_read", {Str("in.txt")});
  ASSERT_EQ(f, 1);
  EXPECT_EQ(N("file_text_read_real", {Num(f)}), 12);
  EXPECT_EQ(S("file_text_read_string", {Num(f)}), " abc");
  EXPECT_EQ(N("file_text_eoln", {Num(f)}), 1);
  EXPECT_EQ(N("file_text_eof", {Num(f)}), 0);
  // The string read stopped before the line end without taking it, so the rest of the line that
  // readln returns is just the \r\n pair.
  EXPECT_EQ(S("file_text_readln", {Num(f)}), "\r\n");
  EXPECT_EQ(S("file_text_read_string", {Num(f)}), "x");
  EXPECT_EQ(N("file_text_eof", {Num(f)}), 1);
  EXPECT_EQ(S("file_text_readln", {Num(f)}), "");
  EXPECT_EQ(N("file_text_close", {Num(f)}), 0) << "a file open for reading is not saved";
}

TEST_F(TextFileTest, NoNumberDoesNotMoveAndHighBytesAreKept) {
  // The literal is split because a hex escape takes in every hex digit that follows: \xFFd would
  // be one oversized escape, not byte FF and then a d.
  const double f = N("file_text_open_from_string", {Str("abc\xFF"
                                                        "d\nq\xFF")});
  EXPECT_EQ(N("file_text_read_real", {Num(f)}), 0);
  // The text still starts at a, since the number read found no digits, gave 0 and consumed
  // nothing.
  EXPECT_EQ(S("file_text_read_string", {Num(f)}),
            "abc\xFF"
            "d");
  EXPECT_EQ(S("file_text_readln", {Num(f)}), "\n");
  EXPECT_EQ(S("file_text_readln", {Num(f)}), "q\xFF");
}

TEST_F(TextFileTest, ByteOrderMarkSkippedOnlyForFiles) {
  Put(save_ / "bom.txt", "\xEF\xBB\xBFhi");
  const double f = N("file_text_open_read", {Str("bom.txt")});
  EXPECT_EQ(S("file_text_read_string", {Num(f)}), "hi");
  const double g = N("file_text_open_from_string", {Str("\xEF\xBB\xBFhi")});
  EXPECT_EQ(S("file_text_read_string", {Num(g)}), "\xEF\xBB\xBFhi");
}

TEST_F(TextFileTest, WritesLineEndsAndNumbers) {
  const double f = N("file_text_open_write", {Str("out/w.txt")});
  ASSERT_EQ(f, 1);
  // A lone \n is stored as \r\n, while a pair that is already \r\n is not expanded again.
  Do("file_text_write_string", {Num(f), Str("a\nb")});
  Do("file_text_write_string", {Num(f), Str("c\r\nd")});
  Do("file_text_writeln", {Num(f)});
  // Each real is followed by one space and keeps six significant digits: 1234567 becomes
  // 1.23457e+06, and its space is the one before the 7.
  Do("file_text_write_real", {Num(f), Num(1.5)});
  Do("file_text_write_real", {Num(f), Num(1234567)});
  Do("file_text_write_string", {Num(f), Num(7)});
  EXPECT_FALSE(fs::exists(save_ / "out" / "w.txt")) << "nothing reaches the disk before the close";
  EXPECT_EQ(N("file_text_close", {Num(f)}), 1);
  EXPECT_EQ(Get(save_ / "out" / "w.txt"), "a\r\nbc\r\nd\r\n1.5 1.23457e+06 7");
}

TEST_F(TextFileTest, AppendCopiesTheGameFolderFileIntoTheSaveArea) {
  Put(game_ / "log.txt", "old\r\n");
  const double f = N("file_text_open_append", {Str("log.txt")});
  Do("file_text_write_string", {Num(f), Str("x")});
  EXPECT_EQ(N("file_text_close", {Num(f)}), 1);
  EXPECT_EQ(Get(save_ / "log.txt"), "old\r\nx");
  EXPECT_EQ(Get(game_ / "log.txt"), "old\r\n");
  // The save area now has its own copy, and that one is extended; starting from the game folder
  // again would give old\r\ny.
  const double g = N("file_text_open_append", {Str("log.txt")});
  Do("file_text_write_string", {Num(g), Str("y")});
  N("file_text_close", {Num(g)});
  EXPECT_EQ(Get(save_ / "log.txt"), "old\r\nxy");
}

TEST_F(TextFileTest, MessagesForMisuse) {
  EXPECT_EQ(N("file_text_open_read", {Str("missing.txt")}), -1);
  EXPECT_TRUE(console.Contains("ERROR!!! :: Failed to open file: missing.txt\n"));
  EXPECT_EQ(N("file_text_open_from_string", {Num(3)}), -1);
  EXPECT_TRUE(console.Contains("ERROR!!! :: wrong type for filename\n"));

  const double w = N("file_text_open_write", {Str("w.txt")});
  const double r = N("file_text_open_from_string", {Str("text")});
  // The handles miss in different ways: w and r are open in the wrong mode, 0 and 32 lie outside
  // the range 1 to 31, and 9 is in range but not open.
  struct Case {
    const char* builtin;
    double handle;
    const char* message;
  } cases[] = {
      {"file_text_read_string", w, "File is not opened for reading."},
      {"file_text_readln", w, "File is not opened for reading."},
      {"file_text_read_real", 0, "File is not opened for reading."},
      {"file_text_eof", 32, "File is not opened for reading."},
      {"file_text_eoln", w, "File is not opened for reading."},
      {"file_text_writeln", r, "File not opened for writing."},
      {"file_text_write_real", 9, "File not opened for writing."},
  };
  for (const Case& c : cases) {
    // One argument list serves the whole table; the extra 1 is the value that file_text_write_real
    // takes.
    EXPECT_EQ(Kind(c.builtin, {Num(c.handle), Num(1)}), uint32_t(VALUE_UNDEFINED)) << c.builtin;
    EXPECT_EQ(call.TakeErrors(), c.message) << c.builtin;
  }
  EXPECT_EQ(N("file_text_close", {Num(40)}), 0);
  EXPECT_EQ(call.TakeErrors(), "Trying to close text file that has not been opened.");
  EXPECT_EQ(N("file_text_close", {Num(9)}), 0) << "a closed slot in range";
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST(TextToRealCommaTest, CommaIsTheDecimalPoint) {
  EXPECT_EQ(TextToRealComma("1,5"), 1.5);
  EXPECT_EQ(TextToRealComma(nullptr), 0);
  EXPECT_EQ(TextToRealComma(""), 0);
  // Sixty-four digits give 0 and not a huge number, so text of this length is not converted even
  // in part.
  EXPECT_EQ(TextToRealComma(std::string(64, '1').c_str()), 0);
}

}  // namespace
