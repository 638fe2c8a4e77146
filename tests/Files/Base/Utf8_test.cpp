#include "Files/Base/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, LengthsInCodePointsAndUtf16Units) {
  struct Case {
    const char* text;
    int32_t codePoints;
    int32_t units;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"h\xC3\xA9", 2, 2},                // e acute
      {"\xE2\x82\xAC", 1, 1},             // euro sign
      {"\xF0\x9F\x98\x80!", 2, 3},        // emoji: a surrogate pair
      {"\xC3", 1, 1},                     // cut-off sequence stands alone
      {"\x80\xBF", 2, 2},                 // stray continuation bytes
      {"\xE2\x82", 2, 2},                 // cut-off three-byte sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Length(c.text), c.codePoints) << c.text;
    EXPECT_EQ(Utf8Utf16Length(c.text), c.units) << c.text;
  }
  EXPECT_EQ(Utf8Length(nullptr), 0);
}

TEST(Utf8, CompareNCountsCodePoints) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    bool equal;
  };
  const Case cases[] = {
      {"abcdef", "abcxyz", 3, true},  {"abcdef", "abcxyz", 4, false},
      {"\xC3\xA9x", "\xC3\xA9y", 1, true}, {"\xC3\xA9x", "\xC3\xA9y", 2, false},
      {"ab", "abc", 3, false},        {"ab", "ab", 5, true},
      {"", "", 1, true},              {"a", "b", 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8CompareN(c.a, c.b, c.n) == 0, c.equal) << c.a << " " << c.b << " " << c.n;
}

TEST(Utf8, FindLastOfEitherCodePoint) {
  const char* path = "a\\b/c\xC3\xA9/d";
  EXPECT_EQ(Utf8FindLastOf(path, '\\', '/'), path + 7);
  EXPECT_EQ(Utf8FindLastOf(path, '\\', '\\'), path + 1);
  EXPECT_EQ(Utf8FindLastOf(path, 0xE9, 0xE9), path + 5);
  EXPECT_EQ(Utf8FindLastOf("none", '/', '\\'), nullptr);
  EXPECT_EQ(Utf8FindLastOf(nullptr, '/', '\\'), nullptr);
}

}  // namespace
