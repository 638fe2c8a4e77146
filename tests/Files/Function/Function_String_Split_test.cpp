// Trimming, splitting, joining, concatenation and per-character calls.
#include <string>
#include <utility>
#include <vector>

#include "support/ConsoleCapture.h"
#include "support/StringFixture.h"
#include "support/Values.h"

namespace {

using stringtest::Num;
using stringtest::StringTest;
using Pieces = std::vector<std::string>;

// Calls string builtins by name through the fixture's call object and compares the returned text,
// arrays or callback visits with expected values. Text turns a result into a string and gives
// "<5>" for undefined, while Texts turns an array into its pieces. Argument errors are read with
// TakeErrors, which also empties the record, so each check must follow its call before the next
// one fails. Range errors are printed instead and need a ConsoleCapture that is alive during the
// call.
TEST_F(StringTest, TrimWhiteSpace) {
  EXPECT_EQ(Text("string_trim", {S("  a b  ")}), "a b");
  EXPECT_EQ(Text("string_trim", {S(" \t\r\n ")}), "");
  // The bytes C2 A0 are U+00A0, the no-break space, which counts as white space here.
  EXPECT_EQ(Text("string_trim_start", {S("\xC2\xA0x")}), "x");
  EXPECT_EQ(Text("string_trim_start", {S("  a ")}), "a ");
  EXPECT_EQ(Text("string_trim_end", {S(" a\xE2\x80\x8B\xEF\xBB\xBF")}), " a");  // U+200B, U+FEFF
  EXPECT_EQ(Text("string_trim_end", {S("a\xE1\xA0\x8F")}), "a\xE1\xA0\x8F");  // U+180F is no space
  EXPECT_EQ(Text("string_trim", {S("")}), "");
}

TEST_F(StringTest, TrimBySets) {
  EXPECT_EQ(Text("string_trim", {S("xxaxx"), Strings({"x"})}), "a");
  EXPECT_EQ(Text("string_trim", {S("xxaxx"), Strings({"xx", "x"})}), "a");
  EXPECT_EQ(Text("string_trim_end", {S("a--"), Strings({"-"})}), "a");
  // A member is removed as a whole and repeatedly: "abab-ab" loses "ab" twice, then stops at "-".
  // The last "ab" stays because this call works on the start alone.
  EXPECT_EQ(Text("string_trim_start", {S("abab-ab"), Strings({"ab"})}), "-ab");
  EXPECT_EQ(Text("string_trim", {S("ab"), Strings({"ab"})}), "");
  // An empty member removes nothing and does not stop the others.
  EXPECT_EQ(Text("string_trim", {S("-a-"), Strings({"", "-"})}), "a");
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(StringTest, TrimSetErrorsLeaveUndefined) {
  // The push has to change the array that mixed refers to, because the same value is passed to the
  // trim calls below as a set with one string and one number.
  RValue mixed = Strings({"x"});
  call.Call("array_push", {mixed, Num(1)});
  const std::pair<const char*, const char*> cases[] = {
      {"string_trim", "string_trim :: argument1 should be an array of strings"},
      {"string_trim_start", "string_trim_start :: argument1 should be an array of strings"},
      {"string_trim_end", "string_trim_end :: argument1 should be an array of strings"},
  };
  for (const auto& [name, message] : cases) {
    // "xax" would trim to "a", so "<5>" shows that one bad member refuses the whole call, even
    // though "x" is a valid member.
    EXPECT_EQ(Text(name, {S("xax"), mixed}), "<5>");
    EXPECT_EQ(call.TakeErrors(), message);
    // A plain string is not taken as a set of one. It gets a different message from the one for an
    // array with a wrong member.
    EXPECT_EQ(Text(name, {S("xax"), S("x")}), "<5>");
    EXPECT_EQ(call.TakeErrors(), std::string(name) + " :: argument 1 is not an array");
  }
}

TEST_F(StringTest, SplitOnOneDelimiter) {
  // With extra at 0 neither option is passed, and with 1 maxSplits is not passed, so those fields
  // have no effect in such rows.
  struct Case {
    const char* text;
    const char* delimiter;
    int extra;  // 0: two arguments; 1: remove empty; 2: remove empty and max splits
    bool removeEmpty;
    double maxSplits;
    Pieces pieces;
  };
  // The limit counts cuts, and the rest is kept verbatim: with a limit of 2, "a,b,,c" gives "a",
  // "b" and then ",c". An explicit limit of 0 makes no cut, whereas leaving the limit out cuts
  // everywhere. An empty text gives one empty piece, or no pieces when empty ones are removed.
  const Case cases[] = {
      {"a,b,,c", ",", 0, false, 0, {"a", "b", "", "c"}},
      {"a,b,,c", ",", 1, true, 0, {"a", "b", "c"}},
      {"a,b,,c", ",", 2, false, 1, {"a", "b,,c"}},
      {"a,b,,c", ",", 2, true, 2, {"a", "b", ",c"}},
      {"a,b,,c", "", 0, false, 0, {"a,b,,c"}},
      {"a,b,,c", ",", 2, false, 0, {"a,b,,c"}},
      {",a,", ",", 0, false, 0, {"", "a", ""}},
      {",a,", ",", 1, true, 0, {"a"}},
      {"", ",", 0, false, 0, {""}},
      {"", ",", 1, true, 0, {}},
      {"h\xC3\xA9::l", "::", 0, false, 0, {"h\xC3\xA9", "l"}},
  };
  for (const Case& c : cases) {
    RValue r;
    if (c.extra == 0) r = Keep(call.Call("string_split", {S(c.text), S(c.delimiter)}));
    if (c.extra == 1) r = Keep(call.Call("string_split", {S(c.text), S(c.delimiter), objtest::Number(1)}));
    // removeEmpty is passed as a number, 1 or 0, so that a limit can be tested with the removal
    // switched off.
    if (c.extra == 2)
      r = Keep(call.Call("string_split", {S(c.text), S(c.delimiter), Num(c.removeEmpty), Num(c.maxSplits)}));
    EXPECT_EQ(Texts(r), c.pieces) << c.text << " on " << c.delimiter;
  }
  // Without a usable delimiter the one element is the argument itself.
  RValue number = Keep(call.Call("string_split", {Num(12), S("")}));
  // Stops the test here if the length is wrong, since the next lines read items[0].
  ASSERT_EQ(number.pArray->length, 1);
  // The element keeps its number kind; a conversion to the text "12" would fail this check.
  EXPECT_EQ(number.pArray->items[0].kind, VALUE_REAL);
  EXPECT_EQ(number.pArray->items[0].val, 12.0);
  // The number becomes text with two decimals before the cut, so 1.5 is "1.50" and the second
  // piece is "50", not "5".
  EXPECT_EQ(Texts(Keep(call.Call("string_split", {Num(1.5), S(".")}))), (Pieces{"1", "50"}));
}

TEST_F(StringTest, SplitOnSeveralDelimiters) {
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("a-b_c"), Strings({"-", "_"})}))), (Pieces{"a", "b", "c"}));
  // Where several delimiters match at one place, the one listed first wins. "-" cuts "a--b" twice
  // and leaves an empty piece between; with "--" listed first, as in the next call, there is one
  // cut.
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("a--b"), Strings({"-", "--"})}))), (Pieces{"a", "", "b"}));
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("a--b"), Strings({"--", "-"})}))), (Pieces{"a", "b"}));
  // An empty delimiter is passed over, and a list without delimiters leaves the text in one piece.
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("a-b"), Strings({"", "-"})}))), (Pieces{"a", "b"}));
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("a-b"), Strings({})}))), (Pieces{"a-b"}));
  // A removed empty piece still uses up a split. The leading "-" takes the first of the two, the
  // "-" after "a" takes the second, and "b-" is left uncut.
  EXPECT_EQ(Texts(Keep(call.Call("string_split_ext", {S("-a-b-"), Strings({"-"}), Num(1), Num(2)}))),
            (Pieces{"a", "b-"}));
  EXPECT_EQ(call.TakeErrors(), "");
  // Unlike the trim calls, a wrong delimiter argument still yields an array, an empty one, along
  // with the error.
  RValue bad = Keep(call.Call("string_split_ext", {S("a-b"), S("-")}));
  EXPECT_EQ(bad.kind, VALUE_ARRAY);
  EXPECT_EQ(bad.pArray->length, 0);
  EXPECT_EQ(call.TakeErrors(), "string_split_ext :: argument 1 is not an array");
}

TEST_F(StringTest, JoinAndConcat) {
  EXPECT_EQ(Text("string_join", {S(", "), S("a"), Num(1), test::Bool(true)}), "a, 1, 1");
  EXPECT_EQ(Text("string_join", {S(", ")}), "");
  EXPECT_EQ(Text("string_join", {S("-"), S("a")}), "a");
  RValue abc = Strings({"a", "b", "c"});
  // As above, argc decides which of the fields are passed; a length of 0 in a row with argc 3 is
  // not an argument.
  struct Case {
    int argc;  // 2, 3 or 4
    double offset, length;
    const char* text;
  };
  // A negative offset counts from the end and a negative length walks backwards: -1 with -2 starts
  // at "c" and then takes "b". Walks stop at either end of the array, so -3 with -5 gives just
  // "a". An offset of -9 is moved up to the first element. An explicit length of 0 selects
  // nothing, but an omitted one runs to the end.
  const Case ranges[] = {{2, 0, 0, "a-b-c"}, {3, 1, 0, "b-c"}, {4, -1, -2, "c-b"}, {4, 0, 2, "a-b"},
                         {4, -3, -5, "a"},   {4, 2, 9, "c"},   {4, 1, 0, ""},      {3, -9, 0, "a-b-c"}};
  for (const Case& c : ranges) {
    std::string got;
    if (c.argc == 2) got = Text("string_join_ext", {S("-"), abc});
    if (c.argc == 3) got = Text("string_join_ext", {S("-"), abc, Num(c.offset)});
    if (c.argc == 4) got = Text("string_join_ext", {S("-"), abc, Num(c.offset), Num(c.length)});
    EXPECT_EQ(got, c.text) << c.offset << "," << c.length;
  }
  {
    test::ConsoleCapture console;
    // Three elements have the indexes 0 to 2, so 3 is already out of bounds. This goes to the
    // console and not to TakeErrors.
    EXPECT_EQ(Text("string_join_ext", {S("-"), abc, Num(3)}), "<5>");
    EXPECT_EQ(console.Text(), "string_join_ext :: index is not within the array bounds.\n");
  }
  EXPECT_EQ(Text("string_join_ext", {S("-"), S("abc")}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "string_join_ext :: argument 1 is not an array");

  RValue a = S("a");
  RValue same = call.Call("string_concat", {a});
  // Compares pointers, not characters: a single string argument comes back as the same string
  // object.
  EXPECT_EQ(same.pRefString, a.pRefString);
  // This result did not go through Keep, so the test releases it itself.
  FreeRValue(&same);
  EXPECT_EQ(Text("string_concat", {Num(1), S("b"), Num(2.5)}), "1b2.50");
  EXPECT_EQ(Text("string_concat", {Num(7)}), "7");
  EXPECT_EQ(Text("string_concat", {}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "string_concat :: needs at least 1 argument to operate on");
  // Starts at the last element and walks back over all three, which reverses the text.
  EXPECT_EQ(Text("string_concat_ext", {abc, Num(-1), Num(-3)}), "cba");
  EXPECT_EQ(Text("string_concat_ext", {abc}), "abc");
  {
    test::ConsoleCapture console;
    // In an empty array even the default start is out of bounds, so omitting the offset does not
    // avoid the message.
    EXPECT_EQ(Text("string_concat_ext", {Keep(call.Call("array_create", {Num(0)}))}), "<5>");
    EXPECT_EQ(console.Text(), "string_concat_ext :: index is not within the array bounds.\n");
  }
  EXPECT_EQ(Text("string_concat_ext", {S("abc")}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "string_concat_ext :: argument 0 is not an array");
}

// The callback below has no captures, so it records its visits in this global. Entries are
// appended, and the list must be cleared before each run that is compared.
std::vector<std::pair<std::string, double>> g_Visits;

TEST_F(StringTest, ForeachWalksTheSelectedCharacters) {
  Function_Add(
      "visit",
      [](RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
        g_Visits.emplace_back(args[0].pRefString->Text(), args[1].val);
      },
      2);
  int32_t id = -1;
  // The id is needed to build the method value that string_foreach receives, so a failed lookup
  // ends the test.
  ASSERT_TRUE(Function_Find("visit", &id));
  RValue visit = Keep(call.Call("method", {objtest::Undefined(), Num(id)}));
  using Visits = std::vector<std::pair<std::string, double>>;
  struct Case {
    int argc;
    double position, length;
    Visits visits;
  };
  // Positions are 1-based and count characters, not bytes, so the two-byte character is a single
  // visit at 2. In this text of five, -2 means position 4, and a length of -2 visits 4 and then 3.
  // A start of -9 becomes 1, and a backward walk ends at the first character.
  const Case cases[] = {
      {4, -2, -2, {{"l", 4}, {"l", 3}}},       {2, 0, 0, {{"h", 1}, {"\xC3\xA9", 2}, {"l", 3}, {"l", 4}, {"o", 5}}},
      {3, 4, 0, {{"l", 4}, {"o", 5}}},         {4, 0, 1, {{"h", 1}}},
      {4, 2, -9, {{"\xC3\xA9", 2}, {"h", 1}}}, {4, -9, 1, {{"h", 1}}},
  };
  for (const Case& c : cases) {
    g_Visits.clear();
    RValue r;
    if (c.argc == 2) r = call.Call("string_foreach", {S("h\xC3\xA9llo"), visit});
    if (c.argc == 3) r = call.Call("string_foreach", {S("h\xC3\xA9llo"), visit, Num(c.position)});
    if (c.argc == 4) r = call.Call("string_foreach", {S("h\xC3\xA9llo"), visit, Num(c.position), Num(c.length)});
    EXPECT_EQ(r.kind, VALUE_UNDEFINED);
    EXPECT_EQ(g_Visits, c.visits) << c.position << "," << c.length;
  }
  g_Visits.clear();
  test::ConsoleCapture console;
  // Position 4 is one past the end of "abc". The next call fails in the same way because an empty
  // text has no first position.
  call.Call("string_foreach", {S("abc"), visit, Num(4)});
  call.Call("string_foreach", {S(""), visit});
  EXPECT_TRUE(g_Visits.empty());
  EXPECT_EQ(console.Text(),
            "string_foreach :: index is not within the string bounds.\n"
            "string_foreach :: index is not within the string bounds.\n");
  call.Call("string_foreach", {S(""), visit, Num(-1)});
  EXPECT_TRUE(g_Visits.empty());
}

}  // namespace
