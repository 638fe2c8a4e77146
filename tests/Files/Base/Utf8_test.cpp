/*
 * Runs the UTF-8 helpers on well-formed, cut-off and stray byte sequences, with results given in
 * code points, UTF-16 units or byte positions. Put and Get move a caller's cursor, while the find
 * functions return pointers into the given text, or null. Much of the checking concerns malformed
 * input, where no function may step past the terminator.
 */
#include "Files/Base/Utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Utf8Length counts the bytes that are not continuation bytes, so three stray ones give 0 while
// the UTF-16 count gives 1. Code points above U+FFFF take two units: an emoji and "!" are 2 code
// points but 3 units.
TEST(Utf8, LengthsInCodePointsAndUtf16Units) {
  struct Case {
    const char* text;
    int32_t codePoints;
    int32_t units;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"h\xC3\xA9llo", 5, 5},  // e acute
      {"\xE2\x82\xAC", 1, 1},  // euro sign
      {"\xF0\x9F\x98\x80!", 2, 3},  // emoji: a surrogate pair
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82", 3, 6},  // three emoji
      {"\xC3", 1, 1},  // cut-off sequence counts one
      {"\x80\xBF\x80", 0, 1},  // continuation bytes only
      {"\xE2\x82", 1, 1},  // cut-off three-byte sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Length(c.text), c.codePoints) << c.text;
    EXPECT_EQ(Utf8Utf16Length(c.text), c.units) << c.text;
  }
  EXPECT_EQ(Utf8Length(nullptr), 0);
}

// The word loop against a byte count at every alignment and length, each
// text in a block of its own exact size so that a read past the terminator
// would be caught.
TEST(Utf8, WordLengthLoopMatchesByteCountAtEveryAlignment) {
  // The literal is split because letters such as "b" and "c" are hex digits and would be swallowed
  // by the escape before them.
  const std::string pattern =
      "a\xC3\xA9"
      "b\xE2\x82\xAC"
      "c\xF0\x9F\x98\x80\x80";
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t n = 0; n <= pattern.size() * 2; ++n) {
      std::string text;
      while (text.size() < n) text += pattern;
      // The cut may fall inside a sequence. The expected count stays well defined, since it looks
      // at each byte by itself.
      text.resize(n);
      std::vector<char> block(offset + n + 1);
      memcpy(block.data() + offset, text.c_str(), n + 1);
      int32_t expected = 0;
      // Continuation bytes have the top bits 10: 0xA9 & 0xC0 is 0x80 and is not counted, while the
      // lead 0xC3 gives 0xC0 and is.
      for (unsigned char b : text) expected += (b & 0xC0) != 0x80 ? 1 : 0;
      ASSERT_EQ(Utf8Length(block.data() + offset), expected) << offset << " " << n;
    }
  }
}

TEST(Utf8, PutAndGetByTheLeadByte) {
  struct Case {
    uint32_t cp;
    const char* bytes;
  };
  // The surrogate 0xD800 is encoded like any other three-byte value and must read back unchanged.
  const Case cases[] = {
      {0x7F, "\x7F"},           {0x80, "\xC2\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xED\xA0\x80"}, {0xE9, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    char out[5] = {};
    char* cursor = out;
    Utf8PutChar(&cursor, c.cp);
    EXPECT_STREQ(out, c.bytes) << std::hex << c.cp;
    EXPECT_EQ(cursor - out, static_cast<ptrdiff_t>(strlen(c.bytes)));
    const char* read = out;
    EXPECT_EQ(Utf8GetChar(&read), c.cp);
    EXPECT_EQ(read, cursor);
  }
  // A stray continuation byte leads a two-byte sequence; 0xA0-0xBF a three-byte one.
  const char* stray = "\x81\x81z";
  // The low bits are joined without checking the lead: 1 << 6 | 1 is 0x41. In the next case 1 <<
  // 12 | 1 << 6 | 1 is 0x1041.
  EXPECT_EQ(Utf8GetChar(&stray), 0x41u);
  EXPECT_STREQ(stray, "z");
  const char* high = "\xA1\x81\x81z";
  EXPECT_EQ(Utf8GetChar(&high), 0x1041u);
  EXPECT_STREQ(high, "z");
  // Sequences cut by the terminator stop at it.
  for (const char* cut : {"\xF0\x9F", "\xE2", "\xC3"}) {
    const char* p = cut;
    Utf8GetChar(&p);
    EXPECT_EQ(p, cut + strlen(cut));
    EXPECT_EQ(Utf8Advance(cut), cut + strlen(cut));
  }
}

// The result is the difference of the two code points: "ab" against "abc" ends with 0 - 0x63. The
// count is in code points, so n = 1 covers both bytes of an accented letter, and n = 0 still
// compares one.
TEST(Utf8, CompareNGivesTheLastDifferenceAndComparesAtLeastOne) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int32_t result;
  };
  const Case cases[] = {
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, -1},
      {"abcdef", "abcxyz", 3, 0},
      {"\xC3\xA9x", "\xC3\xA9y", 1, 0},
      {"\xC3\xA9x", "\xC3\xA9y", 2, -1},
      {"ab", "abc", 3, -0x63},
      {"ab", "ab", 5, 0},
      {"", "", 1, 0},
      {"a", "b", 0, -1},
      {"a", "a", 0, 0},
      {"", "x", 0, -0x78},
      {"\xF0\x9F", "\xF0\x9F", 4, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8CompareN(c.a, c.b, c.n), c.result) << c.a << " " << c.b << " " << c.n;
}

TEST(Utf8, CompareNoCaseFoldsOnlyTheBasicPlane) {
  EXPECT_EQ(Utf8CompareNoCase("Stra\xC3\x9F"
                              "e",
                              "STRA\xC3\x9F"
                              "E"),
            0);
  EXPECT_EQ(Utf8CompareNoCase("", ""), 0);
  EXPECT_NE(Utf8CompareNoCase("a", "b"), 0);
  EXPECT_NE(Utf8CompareNoCase("ab", "a"), 0);
  // Kept as a copy, because a later setlocale call may overwrite the string it returned.
  const std::string saved = setlocale(LC_CTYPE, nullptr);
  // Folding letters beyond ASCII depends on the locale, and a system without this one returns
  // null, so that check is skipped there.
  if (setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_EQ(Utf8CompareNoCase("\xC3\x89"
                                "cole",
                                "\xC3\xA9"
                                "COLE"),
              0);
    setlocale(LC_CTYPE, saved.c_str());
  }
  // U+10041 and U+10061 differ only as U+0041 and U+0061 do in their low 16 bits.
  EXPECT_NE(Utf8CompareNoCase("\xF0\x90\x81\x81", "\xF0\x90\x81\xA1"), 0);
}

TEST(Utf8, FindStringByCodePoints) {
  const char* text = "aXbX";
  EXPECT_EQ(Utf8FindString(text, "X"), text + 1);
  const char* accented =
      "\xC3\xA9"
      "bc";
  // The search steps by code points but returns a byte address: the accented letter takes two
  // bytes, so the match is at +2.
  EXPECT_EQ(Utf8FindString(accented, "bc"), accented + 2);
  // An empty search text finds nothing, unlike strstr, which would return the start.
  EXPECT_EQ(Utf8FindString(text, ""), nullptr);
  EXPECT_EQ(Utf8FindString("", "a"), nullptr);
  EXPECT_EQ(Utf8FindString("ab", "abc"), nullptr);
  EXPECT_EQ(Utf8FindString("\xF0"
                           "a",
                           "zz"),
            nullptr);  // a cut lead byte is not walked past
}

// Either of the two given characters matches, and passing the same one twice searches for it
// alone. They are code points, so 0xE9 finds the two-byte letter at offset 5 and not a raw byte.
TEST(Utf8, FindLastOfWalksBackByCodePoints) {
  const char* path = "dir/sub\\name.txt";
  EXPECT_EQ(Utf8FindLastOf(path, '\\', '/'), path + 7);
  const char* accented = "a/\xC3\xA9";
  EXPECT_EQ(Utf8FindLastOf(accented, '\\', '/'), accented + 1);
  const char* mixed = "a\\b/c\xC3\xA9/d";
  EXPECT_EQ(Utf8FindLastOf(mixed, '\\', '\\'), mixed + 1);
  EXPECT_EQ(Utf8FindLastOf(mixed, 0xE9, 0xE9), mixed + 5);
  EXPECT_EQ(Utf8FindLastOf("noext", '.', '.'), nullptr);
  EXPECT_EQ(Utf8FindLastOf("", '/', '\\'), nullptr);
  EXPECT_EQ(Utf8FindLastOf(nullptr, '/', '\\'), nullptr);
}

TEST(Utf8, WhitespaceSet) {
  const uint32_t spaces[] = {0x09,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x180E, 0x2000, 0x200B,
                             0x200D, 0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
  // These are mostly neighbours of the accepted values, to catch a range that is one too wide.
  // 0x00 encodes to an empty string, which must not count as whitespace.
  const uint32_t others[] = {0x08, 0x0E, 0x21, 0x00, 0x84, 0x180F, 0x200E, 0x2061, 0xFEFE, 0x1F600};
  for (const auto& [list, expected] : {std::pair{std::vector<uint32_t>(std::begin(spaces), std::end(spaces)), true},
                                       std::pair{std::vector<uint32_t>(std::begin(others), std::end(others)), false}}) {
    for (uint32_t cp : list) {
      char text[5] = {};
      char* cursor = text;
      Utf8PutChar(&cursor, cp);
      EXPECT_EQ(Utf8IsWhitespace(text), expected) << std::hex << cp;
    }
  }
}

}  // namespace
