// Characters, positions, searching and editing.
#include <clocale>
#include <cmath>
#include <string>

#include "support/StringFixture.h"

namespace {

using stringtest::Num;
using stringtest::StringTest;

// Checks string builtins by calling them by name with literal texts and comparing the returned
// text or number. Positions are 1-based and count characters, except in the byte functions, so
// many cases use this text of five characters in six bytes, whose second character takes bytes 2
// and 3. Numbers passed as text are converted first. TakeErrors returns the reported errors and
// empties the record, so an empty result at the end of a test shows that none of its calls
// reported anything.
const char* const kHello = "h\xC3\xA9llo";

TEST_F(StringTest, CodesAndLengths) {
  EXPECT_EQ(call.Number("string_length", {S(kHello)}), 5.0);
  EXPECT_EQ(call.Number("string_byte_length", {S(kHello)}), 6.0);
  EXPECT_EQ(call.Number("string_length", {Num(12.5)}), 5.0);  // the text form "12.50"
  // The two bytes C3 A9 decode to one code point, 0xE9, which is 233.
  EXPECT_EQ(call.Number("ord", {S("\xC3\xA9")}), 233.0);
  EXPECT_EQ(call.Number("ord", {S("")}), 0.0);
  // 8364 is 0x20AC, which takes three bytes in UTF-8; the next call needs four.
  EXPECT_EQ(Text("chr", {Num(8364)}), "\xE2\x82\xAC");
  EXPECT_EQ(Text("chr", {Num(0x1F600)}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Text("chr", {Num(0)}), "");
  EXPECT_EQ(Text("ansi_char", {Num(0x1E9)}), "\xE9");  // low 8 bits, not UTF-8
  EXPECT_EQ(Text("ansi_char", {Num(0)}), "");
  // A cut sequence and stray continuation bytes stay inside the text.
  EXPECT_EQ(call.Number("string_length", {S("\xF0\x9F")}), 1.0);
  // F0 announces a four-byte sequence that the text does not contain. The character is cut at the
  // end of the text and returned as the single byte.
  EXPECT_EQ(Text("string_char_at", {S("a\xF0"), Num(2)}), "\xF0");
  // The literals are split because a hex escape takes every hex digit that follows, and "a" is
  // one; joined, they would read as a single escape.
  EXPECT_EQ(Text("string_copy", {S("\xE2"
                                   "a"),
                                 Num(1), Num(9)}),
            "\xE2"
            "a");
}

TEST_F(StringTest, ReadingAtPositions) {
  struct Case {
    const char* name;
    const char* source;
    double pos, count;  // count 0: no count argument
    const char* text;
  };
  // A start of 0 reads from the first character, and a start past the end gives an empty text. A
  // negative count copies nothing, and a count that is too large stops at the end.
  const Case texts[] = {
      {"string_copy", "hello", 2, 3, "ell"},        {"string_copy", "hello", 0, 1, "h"},
      {"string_copy", "hello", -5, 2, "he"},        {"string_copy", "hello", 6, 1, ""},
      {"string_copy", "hello", 2, -1, ""},          {"string_copy", kHello, 2, 9, "\xC3\xA9llo"},
      {"string_char_at", "abc", 0, 0, "a"},         {"string_char_at", "abc", 4, 0, ""},
      {"string_char_at", kHello, 2, 0, "\xC3\xA9"},
  };
  for (const Case& c : texts) {
    const std::string got =
        c.count != 0 ? Text(c.name, {S(c.source), Num(c.pos), Num(c.count)}) : Text(c.name, {S(c.source), Num(c.pos)});
    EXPECT_EQ(got, c.text) << c.name << " " << c.source << " " << c.pos << " " << c.count;
  }
  EXPECT_EQ(call.Number("string_ord_at", {S("abc"), Num(0)}), 'a');
  // One past the end answers 0, and any further position tested here answers -1, so the two cases
  // can be told apart.
  EXPECT_EQ(call.Number("string_ord_at", {S("abc"), Num(4)}), 0.0);
  EXPECT_EQ(call.Number("string_ord_at", {S("abc"), Num(5)}), -1.0);
  // Byte positions can fall inside a character: byte 2 is the first half of the two-byte one.
  EXPECT_EQ(call.Number("string_byte_at", {S(kHello), Num(2)}), 0xC3);
  // Positions outside the text move to the nearest byte, so -4 reads the first and 40 the last. An
  // empty text has none and gives 0.
  EXPECT_EQ(call.Number("string_byte_at", {S("abc"), Num(-4)}), 'a');
  EXPECT_EQ(call.Number("string_byte_at", {S("abc"), Num(40)}), 'c');
  EXPECT_EQ(call.Number("string_byte_at", {S(""), Num(1)}), 0.0);
}

TEST_F(StringTest, SearchesForwardAndBackward) {
  struct Case {
    const char* name;
    const char* needle;
    const char* text;
    double start;  // NAN: no start argument
    double result;
  };
  // Results count from the start of the text, whatever the start argument is: looking for "b" in
  // "abcb" from 3 gives 4. The backward search from 3 gives 2, and its start may lie past the end.
  // A forward start of 0 works like 1, but -1 finds nothing. An empty needle is found at 1, even
  // in an empty text.
  const Case cases[] = {
      {"string_pos", "b", "abcb", NAN, 2},
      {"string_last_pos", "b", "abcb", NAN, 4},
      {"string_pos_ext", "b", "abcb", 3, 4},
      {"string_pos_ext", "b", "abcb", 0, 2},
      {"string_pos_ext", "b", "abcb", -1, 0},
      {"string_pos_ext", "b", "abcb", 9, 0},
      {"string_last_pos_ext", "b", "abcb", 3, 2},
      {"string_last_pos_ext", "c", "abc", 10, 3},
      {"string_last_pos_ext", "a", "abc", 0, 0},
      {"string_pos", "", "abc", NAN, 1},
      {"string_pos", "", "", NAN, 1},
      {"string_pos", "abcd", "abc", NAN, 0},
      {"string_pos", "l", kHello, NAN, 3},
      {"string_last_pos", "l", kHello, NAN, 4},
      {"string_last_pos", "\xC3\xA9", kHello, NAN, 2},
      {"string_pos", "x", "abc", NAN, 0},
      {"string_last_pos", "bc", "abc", NAN, 2},
  };
  for (const Case& c : cases) {
    // NAN is unequal even to itself, so it has to be tested with isnan. Using it as the marker
    // leaves 0 and -1 free as real start values.
    const double got = std::isnan(c.start) ? call.Number(c.name, {S(c.needle), S(c.text)})
                                           : call.Number(c.name, {S(c.needle), S(c.text), Num(c.start)});
    EXPECT_EQ(got, c.result) << c.name << " " << c.needle << " in " << c.text << " from " << c.start;
  }
  // Matches may overlap: "aa" starts at 1, 2 and 3 in "aaaa". The replace functions below do not
  // count this way.
  EXPECT_EQ(call.Number("string_count", {S("aa"), S("aaaa")}), 3.0);
  // An empty needle counts once for each character, so the result is 5 and not the byte length 6.
  EXPECT_EQ(call.Number("string_count", {S(""), S(kHello)}), 5.0);
  EXPECT_EQ(call.Number("string_count", {S("x"), S("")}), 0.0);
  // Uses Call instead of Number so that the kind can be checked as well as the value.
  RValue yes = call.Call("string_starts_with", {S("abc"), S("ab")});
  EXPECT_EQ(yes.kind, VALUE_BOOL);
  EXPECT_EQ(yes.val, 1.0);
  EXPECT_EQ(call.Number("string_starts_with", {S("abc"), S("")}), 1.0);
  EXPECT_EQ(call.Number("string_starts_with", {S("ab"), S("abc")}), 0.0);
  EXPECT_EQ(call.Number("string_ends_with", {S("abc"), S("bc")}), 1.0);
  EXPECT_EQ(call.Number("string_ends_with", {S("abc"), S("")}), 1.0);
  EXPECT_EQ(call.Number("string_ends_with", {S("c"), S("abc")}), 0.0);
}

TEST_F(StringTest, DeleteInsertReplaceRepeat) {
  struct Case {
    double pos, count;
    const char* result;
  };
  // A negative position counts from the end, and a negative count deletes backwards, including the
  // position itself: 4 with -2 removes "d" and "c". Position 0 acts as 1, and -9 also starts at
  // the first character. Position 7 is past the end and changes nothing, while too large a count
  // stops at the end.
  const Case deletes[] = {{2, 2, "adef"},  {-1, 1, "abcde"}, {4, -2, "abef"}, {7, 1, "abcdef"},
                          {0, 1, "bcdef"}, {-9, 2, "cdef"},  {5, 9, "abcd"},  {1, -5, "bcdef"}};
  for (const Case& c : deletes)
    EXPECT_EQ(Text("string_delete", {S("abcdef"), Num(c.pos), Num(c.count)}), c.result) << c.pos << "," << c.count;
  EXPECT_EQ(Text("string_delete", {S(kHello), Num(2), Num(1)}), "hllo");
  // The new text goes in front of the given position. 0 puts it at the front, and 9, being past
  // the end, appends it.
  EXPECT_EQ(Text("string_insert", {S("X"), S("abc"), Num(2)}), "aXbc");
  EXPECT_EQ(Text("string_insert", {S("X"), S("abc"), Num(0)}), "Xabc");
  EXPECT_EQ(Text("string_insert", {S("X"), S("abc"), Num(9)}), "abcX");
  EXPECT_EQ(Text("string_insert", {S("X"), S(kHello), Num(3)}), "h\xC3\xA9Xllo");
  EXPECT_EQ(Text("string_replace", {S("a-b-c"), S("-"), S("+")}), "a+b-c");
  EXPECT_EQ(Text("string_replace_all", {S("a-b-c"), S("-"), S("+")}), "a+b+c");
  EXPECT_EQ(Text("string_replace", {S("aaa"), S("aa"), S("X")}), "Xa");
  // The search goes on after the replaced match, so the single "a" that is left no longer matches
  // "aa".
  EXPECT_EQ(Text("string_replace_all", {S("aaa"), S("aa"), S("X")}), "Xa");
  // An empty needle leaves the text as it is, though string_count does count matches for it.
  EXPECT_EQ(Text("string_replace_all", {S("abc"), S(""), S("X")}), "abc");
  // The result is longer than the source, and in the next call it is shorter, so its size cannot
  // be taken from the input.
  EXPECT_EQ(Text("string_replace_all", {S("xx"), S("x"), S("yyy")}), "yyyyyy");
  EXPECT_EQ(Text("string_replace_all", {S(kHello), S("l"), S("")}), "h\xC3\xA9o");
  EXPECT_EQ(Text("string_repeat", {S("ab"), Num(3)}), "ababab");
  EXPECT_EQ(Text("string_repeat", {S("ab"), Num(0)}), "");
  EXPECT_EQ(Text("string_repeat", {Num(1), Num(2)}), "11");
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(StringTest, SetByteAtCutsAtZeroAndReportsOutOfRange) {
  // A zero byte ends the text, so "b" and everything after it are gone.
  EXPECT_EQ(Text("string_set_byte_at", {S("abc"), Num(2), Num(0)}), "a");
  // The low 8 bits are stored: 0x158 becomes 0x58, the letter "X".
  EXPECT_EQ(Text("string_set_byte_at", {S("abc"), Num(3), Num(0x158)}), "abX");
  EXPECT_EQ(call.TakeErrors(), "");
  // Valid positions for "abc" are 1 to 3. Unlike string_byte_at, this function does not move
  // others into range but returns the text unchanged and reports an error.
  for (double pos : {0.0, 4.0, -1.0}) {
    EXPECT_EQ(Text("string_set_byte_at", {S("abc"), Num(pos), Num(65)}), "abc");
    EXPECT_EQ(call.TakeErrors(), "string_set_byte_at : index beyond end of string");
  }
}

TEST_F(StringTest, CaseClassesAndHashes) {
  EXPECT_EQ(Text("string_lower", {S("HeLLo 42")}), "hello 42");
  EXPECT_EQ(Text("string_upper", {S("HeLLo 42")}), "HELLO 42");
  EXPECT_EQ(Text("string_upper", {S("\xF0\x9F\x98\x80"
                                    "a")}),
            "\xF0\x9F\x98\x80"
            "A");
  EXPECT_EQ(Text("string_letters", {S("a1-b2")}), "ab");
  EXPECT_EQ(Text("string_digits", {S("a1-b2")}), "12");
  // The two bytes of the last character are neither ASCII letters nor digits, so both are dropped.
  EXPECT_EQ(Text("string_lettersdigits", {S("a1-b2\xC3\xA9")}), "a1b2");
  EXPECT_EQ(Text("string_hash_to_newline", {S("a#b")}), "a\r\nb");
  EXPECT_EQ(Text("string_hash_to_newline", {S("a\\#b")}), "a#b");
  // The text is \a\\# and the result is \a\#. A backslash takes effect directly before "#", where
  // it is removed and keeps the "#" from becoming a line break; the other two backslashes stay.
  EXPECT_EQ(Text("string_hash_to_newline", {S("\\a\\\\#")}), "\\a\\#");
  EXPECT_EQ(Text("string_hash_to_newline", {S("##")}), "\r\n\r\n");
}

// A builder that keeps nothing answers the empty text, not the bytes a
// block freed just before held (the same-sized text is made first so the
// allocator hands that block back).
TEST_F(StringTest, BuiltTextsThatKeepNothingAreEmpty) {
  // The upper-case call must come first, so that its text has been made and released before the
  // builder runs. The appended name shows in a failure which builder it was, with any leftover
  // bytes in front of the arrow.
  const auto built = [&](const char* name, std::initializer_list<RValue> args) {
    EXPECT_EQ(Text("string_upper", {S("secretpassword!!")}), "SECRETPASSWORD!!");
    return Text(name, args) + " <- " + name;
  };
  EXPECT_EQ(built("string_digits", {S("abcdefghijklmno")}), " <- string_digits");
  EXPECT_EQ(built("string_letters", {S("012345678901234")}), " <- string_letters");
  EXPECT_EQ(built("string_lettersdigits", {S("---------------")}), " <- string_lettersdigits");
  EXPECT_EQ(built("string_upper", {S("")}), " <- string_upper");
  EXPECT_EQ(built("string_lower", {S("")}), " <- string_lower");
  EXPECT_EQ(built("string_hash_to_newline", {S("")}), " <- string_hash_to_newline");
  EXPECT_EQ(built("string_replace_all", {S(""), S("a"), S("b")}), " <- string_replace_all");
  EXPECT_EQ(built("string_replace", {S(""), S("a"), S("b")}), " <- string_replace");
  // Deletes all 16 characters, so the result is empty although the source is not.
  EXPECT_EQ(built("string_delete", {S("abcdefghijklmnop"), Num(1), Num(16)}), " <- string_delete");
  EXPECT_EQ(built("string_insert", {S(""), S(""), Num(1)}), " <- string_insert");
  EXPECT_EQ(built("string_repeat", {S("abcdefghijklmnop"), Num(0)}), " <- string_repeat");
  EXPECT_EQ(built("string_join", {S(",")}), " <- string_join");
  EXPECT_EQ(built("string_concat", {S("")}), " <- string_concat");
  EXPECT_EQ(built("string_format", {S("")}), " <- string_format");
  EXPECT_EQ(call.TakeErrors(), "");
}

// Under a UTF-8 character locale, as the runner sets it, case mapping may
// change a character's byte length.
TEST_F(StringTest, CaseMappingInTheUtf8Locale) {
  // Copied into a string because a later setlocale call may overwrite the storage that the
  // returned pointer refers to.
  const std::string saved = setlocale(LC_CTYPE, nullptr);
  if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(Text("string_lower", {S("\xC3\x89T\xC3\x89")}), "\xC3\xA9t\xC3\xA9");
  // The sharp s has no single upper-case character in this mapping and stays as it is.
  EXPECT_EQ(Text("string_upper", {S("stra\xC3\x9F"
                                    "e \xC4\xB1")}),
            "STRA\xC3\x9F"
            "E I");  // dotless i: 2 bytes to 1
  // The accented letter is dropped here too, so string_letters keeps to ASCII letters whatever the
  // locale.
  EXPECT_EQ(Text("string_letters", {S("\xC3\xA9"
                                      "a")}),
            "a");
  // The locale belongs to the whole process and would carry over into later tests. The checks
  // above are EXPECT, so a failed one still gets here.
  setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(StringTest, WrongKindsReportAndWorkOnTheEmptyText) {
  RValue unset;
  SetRValueUnset(&unset);
  EXPECT_EQ(call.Number("string_length", {unset}), 0.0);
  // Searches for part of the message, so the rest of its wording is left open.
  EXPECT_NE(call.TakeErrors().find("string_length argument 1 incorrect type"), std::string::npos);
}

}  // namespace
