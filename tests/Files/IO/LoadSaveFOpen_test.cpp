/*
 * Opens, reads, writes and closes script text files through the LoadSave_F functions and compares
 * the results with what is on disk. A handle works on a buffer in memory: opening fills it, reads
 * and writes move its position, and closing a writable handle stores the whole buffer in the save
 * area. A change is therefore checked on disk only after LoadSave_FClose. Reads can find a file in
 * the game folder or the save area, while the game folder's own copy stays unchanged.
 */
#include "support/GameFolders.h"
#include "Files/IO/LoadSaveFOpen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Run/Run_Folders.h"

namespace {

namespace fs = std::filesystem;

// The game folder is the current directory and the save area a folder
// beside it, both fresh for each test.
class FileHandleTest : public test::GameFoldersTest {
 protected:
  // Everything from the position on, through FGetC.
  static std::string Rest(FileHandle* h) {
    std::string s;
    // The value is compared with -1 while still an int32_t. Narrowed to char first, a 0xFF byte
    // could look like the end and cut the text short.
    for (int32_t c; (c = LoadSave_FGetC(h)) != -1;) s += char(c);
    return s;
  }
};

TEST_F(FileHandleTest, MissingFileByMode) {
  struct Case {
    const char* mode;
    bool opens;
  };
  // Plain read modes need an existing file. The others, "r+" included, open an empty buffer when
  // there is none.
  const Case cases[] = {{"r", false}, {"rt", false}, {"rb", false}, {"w", true},
                        {"r+", true}, {"a", true},   {"wt", true}};
  for (const Case& c : cases) {
    // All modes starting with r share missing_r.txt, so "r+" runs last among them: it is the one
    // that creates the file.
    const std::string name = std::string("missing_") + (c.mode[0] == 'r' ? "r" : c.mode) + ".txt";
    FileHandle* h = LoadSave_FOpen(name.c_str(), c.mode);
    EXPECT_EQ(h != nullptr, c.opens) << c.mode;
    if (h == nullptr) continue;
    EXPECT_EQ(h->buffer->usedSize, 0);
    EXPECT_EQ(h->writeBack, 1);
    EXPECT_EQ(LoadSave_FGetC(h), -1);
    EXPECT_TRUE(LoadSave_FClose(h));
    // Closing a writable handle makes the (empty) file in the save area.
    EXPECT_TRUE(fs::exists(save_ / name)) << c.mode;
    EXPECT_EQ(fs::file_size(save_ / name), 0u);
    // Removed so that a later mode cannot find a file left by this one.
    fs::remove(save_ / name);
  }
}

TEST_F(FileHandleTest, ReadsFromGameFolderThenSaveArea) {
  Put(game_ / "a.txt", "game");
  Put(save_ / "b.txt", "save");
  FileHandle* a = LoadSave_FOpen("a.txt", "r");
  FileHandle* b = LoadSave_FOpen("b.txt", "r");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Rest(a), "game");
  EXPECT_EQ(Rest(b), "save");
  // A handle opened for reading carries no write name, so there is nowhere for close to store it.
  EXPECT_EQ(a->writeName, nullptr);
  // Read-only: close answers false and leaves the file alone.
  EXPECT_FALSE(LoadSave_FClose(a));
  EXPECT_FALSE(LoadSave_FClose(b));
  EXPECT_EQ(Get(game_ / "a.txt"), "game");
  EXPECT_FALSE(fs::exists(save_ / "a.txt"));
}

TEST_F(FileHandleTest, ByteOrderMarkSkippedInTextModeOnly) {
  Put(game_ / "bom.txt", "\xEF\xBB\xBFhi");
  Put(game_ / "short.txt", "\xEF\xBB");
  struct Case {
    const char* name;
    const char* mode;
    const char* rest;
  };
  // The mark is dropped only when all three bytes are there: short.txt has two of them and keeps
  // both, even in text mode.
  const Case cases[] = {{"bom.txt", "rt", "hi"}, {"bom.txt", "r", "\xEF\xBB\xBFhi"}, {"short.txt", "rt", "\xEF\xBB"}};
  for (const Case& c : cases) {
    FileHandle* h = LoadSave_FOpen(c.name, c.mode);
    ASSERT_NE(h, nullptr);
    // For the mode "r", c.mode[1] is the string's terminating zero, so the index is valid and the
    // expected value is 0.
    EXPECT_EQ(h->isText, c.mode[1] == 't' ? 1 : 0);
    EXPECT_EQ(Rest(h), c.rest) << c.name << " " << c.mode;
    LoadSave_FClose(h);
  }
}

TEST_F(FileHandleTest, GetCAndEolnAtTheEnd) {
  Put(game_ / "e.txt", "a\r\n\xFF");
  FileHandle* h = LoadSave_FOpen("e.txt", "r");
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(LoadSave_FEoln(h));
  EXPECT_EQ(LoadSave_FGetC(h), 'a');
  // Eoln looks at the next byte: it is true before '\r', before '\n' and at the end of the
  // content, and false before anything else.
  EXPECT_TRUE(LoadSave_FEoln(h));
  EXPECT_EQ(h->buffer->position, 1);  // Eoln does not move
  EXPECT_EQ(LoadSave_FGetC(h), '\r');
  EXPECT_TRUE(LoadSave_FEoln(h));
  EXPECT_EQ(LoadSave_FGetC(h), '\n');
  EXPECT_FALSE(LoadSave_FEoln(h));
  EXPECT_EQ(LoadSave_FGetC(h), 0xFF);  // bytes are unsigned
  EXPECT_TRUE(LoadSave_FEoln(h));
  EXPECT_EQ(LoadSave_FGetC(h), -1);
  EXPECT_EQ(LoadSave_FGetC(h), -1);
  // Four bytes were read and two more reads failed, which makes 6. The position can thus exceed
  // usedSize, and code using it must allow for that.
  EXPECT_EQ(h->buffer->position, 6);  // moved on past the end each time
  EXPECT_TRUE(LoadSave_FEoln(h));
  LoadSave_FClose(h);
}

TEST_F(FileHandleTest, ReadReal) {
  struct Case {
    const char* content;
    double value;
    int32_t count;
    int32_t positionAfter;
  };
  // The count covers the number alone, while the position also includes the blanks skipped. In the
  // first case 3 blanks and the 6 characters of "12.5e1" end at 9. An exponent without digits is
  // left unread, so "1e" uses one character. When no number follows, as in "  -x", the blanks stay
  // skipped but the sign is not consumed.
  const Case cases[] = {
      {"   12.5e1abc", 125.0, 6, 9}, {"42", 42.0, 2, 2}, {"\t\n-3.25,7", -3.25, 5, 7}, {"+.5e-1x", 0.05, 6, 6},
      {"0x10 ", 16.0, 4, 4},         {"1e", 1.0, 1, 1},  {"abc", 0.0, 0, 0},           {"   ", 0.0, 0, 3},
      {"  -x", 0.0, 0, 2},           {"", 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    Put(game_ / "n.txt", c.content);
    FileHandle* h = LoadSave_FOpen("n.txt", "r");
    ASSERT_NE(h, nullptr);
    // Starts at a value no case expects, so the 0.0 results prove that the call stores zero when
    // it finds no number.
    double v = -99;
    EXPECT_EQ(LoadSave_FReadReal(h, &v), c.count) << c.content;
    EXPECT_DOUBLE_EQ(v, c.value) << c.content;
    EXPECT_EQ(h->buffer->position, c.positionAfter) << c.content;
    LoadSave_FClose(h);
  }
}

// The number ends at the end of the content: nothing past the buffer is read.
TEST_F(FileHandleTest, ReadRealStopsAtTheEndOfTheContent) {
  Put(game_ / "n.txt", "7");
  FileHandle* h = LoadSave_FOpen("n.txt", "r");
  ASSERT_NE(h, nullptr);
  double v = 0;
  EXPECT_EQ(LoadSave_FReadReal(h, &v), 1);
  EXPECT_EQ(v, 7.0);
  // At the end the call reports 0 characters and overwrites the earlier 7.0 with zero.
  EXPECT_EQ(LoadSave_FReadReal(h, &v), 0);
  EXPECT_EQ(v, 0.0);
  LoadSave_FClose(h);
}

TEST_F(FileHandleTest, WriteTextTurnsLoneLineFeedsIntoCrLf) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Only a '\n' without a '\r' right before it gains one. In "\r\r\n\n" the first '\n' is already
  // paired and the second is not, so 4 bytes become 5.
  const Case cases[] = {
      {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},  // 7 bytes become 9
      {"\nx", "\r\nx"},
      {"plain", "plain"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\r\r\n\n", "\r\r\n\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    FileHandle* h = LoadSave_FOpen("out.txt", "w");
    ASSERT_NE(h, nullptr);
    // The return value counts bytes after the line ends are expanded, not the characters passed
    // in.
    EXPECT_EQ(LoadSave_FWriteText(h, c.text), int32_t(strlen(c.written))) << c.text;
    EXPECT_EQ(h->buffer->usedSize, int32_t(strlen(c.written)));
    EXPECT_TRUE(LoadSave_FClose(h));
    EXPECT_EQ(Get(save_ / "out.txt"), c.written);
  }
  EXPECT_EQ(LoadSave_FWriteText(nullptr, "x"), 0);
}

TEST_F(FileHandleTest, AppendKeepsTheFileAndAddsAfterIt) {
  Put(save_ / "log.txt", "one\r\n");
  FileHandle* h = LoadSave_FOpen("log.txt", "a");
  ASSERT_NE(h, nullptr);
  // The position starts after the 5 bytes of "one\r\n", which is what makes the next write add to
  // the file and not replace it.
  EXPECT_EQ(h->buffer->position, 5);
  EXPECT_EQ(LoadSave_FWriteText(h, "two\n"), 5);
  EXPECT_TRUE(LoadSave_FClose(h));
  EXPECT_EQ(Get(save_ / "log.txt"), "one\r\ntwo\r\n");

  // A game-folder file appended to is rewritten whole into the save area.
  Put(game_ / "g.txt", "base");
  h = LoadSave_FOpen("g.txt", "at");
  ASSERT_NE(h, nullptr);
  LoadSave_FWriteText(h, "+");
  EXPECT_TRUE(LoadSave_FClose(h));
  EXPECT_EQ(Get(save_ / "g.txt"), "base+");
  EXPECT_EQ(Get(game_ / "g.txt"), "base");
}

TEST_F(FileHandleTest, ReadPlusWritesOverFromTheStart) {
  Put(save_ / "rw.txt", "abcdef");
  FileHandle* h = LoadSave_FOpen("rw.txt", "r+");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->buffer->position, 0);
  EXPECT_EQ(LoadSave_FWriteText(h, "XY"), 2);
  // Reading and writing share one position: after two bytes are written over "ab", the next read
  // gives 'c'. The rest of the old content survives the close.
  EXPECT_EQ(LoadSave_FGetC(h), 'c');
  EXPECT_TRUE(LoadSave_FClose(h));
  EXPECT_EQ(Get(save_ / "rw.txt"), "XYcdef");
}

TEST_F(FileHandleTest, WriteNameIsKeptAsGivenAndFoldersAreMade) {
  FileHandle* h = LoadSave_FOpen("sub/dir/f.txt", "w");
  ASSERT_NE(h, nullptr);
  // The handle holds the relative name. The file itself is found under the save area after the
  // close, with both folders made.
  EXPECT_STREQ(h->writeName, "sub/dir/f.txt");
  LoadSave_FWriteText(h, "z");
  EXPECT_TRUE(LoadSave_FClose(h));
  EXPECT_EQ(Get(save_ / "sub" / "dir" / "f.txt"), "z");
}

TEST_F(FileHandleTest, BadArguments) {
  EXPECT_EQ(LoadSave_FOpen(nullptr, "r"), nullptr);
  EXPECT_EQ(LoadSave_FOpen("x", nullptr), nullptr);
  EXPECT_FALSE(LoadSave_FClose(nullptr));
  EXPECT_EQ(LoadSave_FGetC(nullptr), -1);
  double v = 5;
  EXPECT_EQ(LoadSave_FReadReal(nullptr, &v), 0);
  // A refused save name: the handle opens, the close cannot write.
  FileHandle* h = LoadSave_FOpen("../../escape.txt", "w");
  // A non-null handle does not promise that the name can be written, so the result of
  // LoadSave_FClose is where a refused name shows up.
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(LoadSave_FClose(h));
  EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
}

}  // namespace
