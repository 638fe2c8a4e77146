#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_LineMap.h"
#include "Files/Code/VM_Decode.h"
#include "Platform/MemoryManager.h"

namespace {

class LineMapTest : public ::testing::Test {
 protected:
  void SetUp() override { Code_FreeLineTables(); }
  void TearDown() override { Code_FreeLineTables(); }
};

struct LineCase {
  const char* source;
  int32_t position;
  int32_t line;
  const char* name;  // null: no name
};

TEST_F(LineMapTest, LineNumbersAndSourceNames) {
  const LineCase cases[] = {
      {"abc", 0, 1, nullptr},
      {"abc", 2, 1, nullptr},
      {"abc", 3, -1, nullptr},  // past the last character
      {"abc", -1, -1, nullptr},
      {"", 0, -1, nullptr},
      {"a\nb\nc", 0, 1, nullptr},
      {"a\nb\nc", 1, 2, nullptr},  // the line end starts the next line
      {"a\nb\nc", 2, 2, nullptr},
      {"a\nb\nc", 4, 3, nullptr},
      // Positions count characters: the two-byte letter is one.
      {"\xC3\xA9\nb", 1, 2, nullptr},
      {"\xC3\xA9\xE2\x82\xAC\nb", 2, 2, nullptr},
      // The directive is read one character into a line; its number is
      // that line's, and the name holds until the next directive.
      {"x\nX#line obj_a.txt 10\ny\nz", 2, 10, "obj_a.txt"},
      {"x\nX#line obj_a.txt 10\ny\nz", 21, 11, "obj_a.txt"},
      {"x\nX#line obj_a.txt 10\ny\nX#line scr_b 3\nw", 26, 3, "scr_b"},
      // At the start of a line the directive is not seen.
      {"x\n#line obj_a.txt 10\ny", 3, 2, nullptr},
      {"x\nX#line\ty 5\nz", 3, 2, nullptr},
  };
  for (const LineCase& c : cases) {
    CodePositionEntry entry{0, c.position};
    char* name = nullptr;
    EXPECT_EQ(Code_GetLineNumber(&entry, c.source, &name), c.line) << c.source << " @" << c.position;
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.source << " @" << c.position;
    } else {
      ASSERT_NE(name, nullptr) << c.source << " @" << c.position;
      EXPECT_STREQ(name, c.name);
    }
    MemoryManager::Free(name);
    EXPECT_EQ(Code_GetLineNumber(&entry, c.source, nullptr), c.line);
  }
}

TEST_F(LineMapTest, MissingEntryOrSource) {
  EXPECT_EQ(Code_GetLineNumber(nullptr, "a\nb", nullptr), -1);
  CodePositionEntry entry{0, 0};
  EXPECT_EQ(Code_GetLineNumber(&entry, nullptr, nullptr), -1);
  EXPECT_STREQ(SourceLineText(nullptr, "a\nb"), "<unknown source line>");
}

TEST_F(LineMapTest, EachSourceTextIsParsedOnce) {
  static const char first[] = "one\ntwo\nthree";
  static const char second[] = "one\ntwo\nthree";  // same text, another record
  CodePositionEntry a{0, 0}, b{0, 9};
  EXPECT_EQ(Code_GetLineNumber(&a, first, nullptr), 1);
  EXPECT_EQ(Code_GetLineNumber(&b, first, nullptr), 3);
  EXPECT_EQ(Code_LineTableParseCount(), 1);
  EXPECT_EQ(Code_GetLineNumber(&b, second, nullptr), 3);
  EXPECT_EQ(Code_LineTableParseCount(), 2);
  // Many texts: the cache grows and keeps every table.
  std::string texts[40];
  for (int i = 0; i < 40; ++i) {
    texts[i] = std::string(static_cast<size_t>(i), '\n') + "end";
    CodePositionEntry e{0, i};
    EXPECT_EQ(Code_GetLineNumber(&e, texts[i].c_str(), nullptr), i + 1);
  }
  for (int i = 0; i < 40; ++i) {
    CodePositionEntry e{0, i};
    EXPECT_EQ(Code_GetLineNumber(&e, texts[i].c_str(), nullptr), i + 1);
  }
  EXPECT_EQ(Code_LineTableParseCount(), 42);
}

struct SourceLineCase {
  const char* source;
  int32_t position;
  std::string line;
};

TEST_F(LineMapTest, SourceLineText) {
  const std::string longLine(300, 'x');
  const std::string longText = "a\n" + longLine;
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";  // 400 bytes of two-byte letters
  const SourceLineCase cases[] = {
      {"first\nsecond\nthird", 0, "first"},
      {"first\nsecond\nthird", 8, "second"},
      {"first\nsecond\nthird", 5, "second"},  // on a line end: the line after it
      {"first\nsecond\nthird", 100, "third"},  // clamped to the last character
      {"", 0, ""},
      {longText.c_str(), 3, std::string(255, 'x')},
      // Cut only between characters.
      {wide.c_str(), 0, wide.substr(0, 254)},
  };
  for (const SourceLineCase& c : cases) {
    CodePositionEntry entry{0, c.position};
    EXPECT_EQ(SourceLineText(&entry, c.source), c.line) << c.position;
  }
}

TEST_F(LineMapTest, PositionEntryForAnOffset) {
  uint32_t records[] = {4, 0, 8, 5, 16, 9};
  VMCodeBlock table(records, 4 * 3, 0, 0);
  const struct {
    int32_t pc;
    int32_t index;  // -1: none
  } cases[] = {{0, -1}, {3, -1}, {4, 0}, {7, 0}, {8, 1}, {15, 1}, {16, 2}, {1000, 2}};
  for (const auto& c : cases) {
    const CodePositionEntry* e = Code_FindPositionEntry(&table, c.pc);
    if (c.index < 0) {
      EXPECT_EQ(e, nullptr) << c.pc;
    } else {
      ASSERT_NE(e, nullptr) << c.pc;
      EXPECT_EQ(e->offset, static_cast<int32_t>(records[2 * c.index])) << c.pc;
      EXPECT_EQ(e->position, static_cast<int32_t>(records[2 * c.index + 1])) << c.pc;
    }
  }
  EXPECT_EQ(Code_FindPositionEntry(nullptr, 0), nullptr);
}

}  // namespace
