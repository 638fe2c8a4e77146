// The overlay console without a frame: the log and its cut, the command
// language's tokens and arguments, running a command, the history and the
// completion candidates.
#include "Files/Debug/Overlay/Overlay_Console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"
#include "ImGuiTestFrame.h"
#include "support/ConsoleCapture.h"

namespace {

// Feeds entered lines to a ConsoleView and compares the exact text that comes out, using stub
// builtins in place of real commands. The recording stub appends its arguments to the shared
// g_Called list and returns 7, so a test can check both what a command received and what was
// printed. The tokenizer, argument reader, candidate sort and log are tested directly from case
// tables, without the fixture. The function registry, built-in variables and log are global, so
// the fixture resets them around each of its tests.
std::vector<std::string> g_Called;  // one entry per call: its arguments, kinds and texts

// Writes one call as a line of kind, text and a bar per argument: the arguments a and b give
// "s:a|s:b|". Reals are cut to whole numbers, so 12.5 would be recorded as "r:12". The result 7 is
// the "7" that the Enter tests expect on its own line.
BUILTIN_HANDLER(RecordArguments) {
  std::string line;
  for (int32_t i = 0; i < argc; ++i) {
    const RValue& v = args[i];
    if (GetRValueKind(&v) == VALUE_STRING) line += "s:" + std::string(v.pRefString->Text());
    else if (GetRValueKind(&v) == VALUE_REAL) line += "r:" + std::to_string(static_cast<int>(v.val));
    else if (GetRValueKind(&v) == VALUE_BOOL) line += std::string("b:") + (v.val != 0 ? "1" : "0");
    else line += "?";
    line += "|";
  }
  g_Called.push_back(line);
  SetRValueReal(result, 7);
}

// Throws a script exception with two stack entries. The console is expected to print the short
// message "it broke", not the long one, then one line per entry and a blank line.
BUILTIN_HANDLER(ThrowStruct) {
  char** entries = static_cast<char**>(MemoryManager::Alloc(2 * sizeof(char*), __FILE__, __LINE__, true));
  const char* lines[] = {"krl_Script_a (line 3)", "krl_Script_b (line 9)"};
  for (int i = 0; i < 2; ++i) {
    entries[i] = static_cast<char*>(MemoryManager::Alloc(strlen(lines[i]) + 1, __FILE__, __LINE__, true));
    strcpy(entries[i], lines[i]);
  }
  RValue thrown;
  SetRValueUndefined(&thrown);
  CreateKRLException(&thrown, self, other, "it broke", "it broke, long", "a", 3, entries, 2);
  // The pointer array has to be released before the throw, since nothing after it runs.
  MemoryManager::Free(entries);
  throw QVKRLException(thrown);
}

// An int is no QVKRLException, so this reaches the console's handling of foreign exceptions.
BUILTIN_HANDLER(ThrowOther) { throw 5; }

bool FpsReal(CInstance*, int32_t, RValue* out) {
  SetRValueReal(out, 59);
  return true;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    const FunctionBlock scripts = Script_Functions();
    Function_AddTable(scripts.table, scripts.count);
    // Static, so the table stays valid after SetUp returns. Three names contain "spr", but
    // completion is expected to offer just two of them: the one starting with @@ stays out.
    static const FunctionEntry kTest[] = {{"show_debug_message", RecordArguments, -1},
                                          {"throw_struct", ThrowStruct, 0},
                                          {"throw_other", ThrowOther, 0},
                                          {"sprite_get_width", RecordArguments, 1},
                                          {"draw_sprite", RecordArguments, -1},
                                          {"@@internal_spr", RecordArguments, -1}};
    Function_AddTable(kTest);
    // Must be read before the next line, which can add the first variable and make the count
    // non-zero. TearDown then frees the table only if it was empty when this test began.
    freeVariables_ = g_BuiltinVariableCount == 0;
    if (BuiltinVariable_Find("fps_real") < 0) BuiltinVariable_Add("fps_real", FpsReal, nullptr);
    g_Called.clear();
    OverlayLog_Clear();
  }
  void TearDown() override {
    Function_ResetRegistry();
    if (freeVariables_) BuiltinVariable_Free();
    OverlayLog_Clear();
  }
  // The error console's output of one entered line, without the audio
  // layer's warnings (asset names are looked up among sounds too, and no
  // audio runs here).
  std::string Enter(const char* line) {
    test::ConsoleCapture capture;
    view.Submit(line);
    std::string all = capture.All(), out;
    // Each pass takes one line together with its newline; a last line without one runs to the end
    // of the text. Keeping the newlines lets the tests compare the output exactly.
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      end = end == std::string::npos ? all.size() : end + 1;
      const std::string one = all.substr(at, end - at);
      // Searching backwards from position 0 can match only there, so this tests whether the line
      // starts with the warning.
      if (one.rfind("Warning: Prevented call into an uninitialised qval", 0) != 0) out += one;
      at = end;
    }
    return out;
  }
  ConsoleView view;
  bool freeVariables_ = false;
};

// A quote opened inside a word also protects spaces, so x"y z"w stays one token, and an unclosed
// quote runs to the end of the line.
TEST(ConsoleTokens, SplitAtSpaceOutsideQuotesKeepingTheQuotes) {
  const struct {
    const char* line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"show_debug_message \"a b\"", {"show_debug_message", "\"a b\""}},
      {"show_debug_message a b", {"show_debug_message", "a", "b"}},
      {" \t f\r\n\v\fx ", {"f", "x"}},
      {"f x\"y z\"w", {"f", "x\"y z\"w"}},
      {"f \"abc", {"f", "\"abc"}},
      {"   ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Console_Tokenize takes a writable buffer, so each case gets its own copy, terminator
    // included.
    std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
    std::vector<char*> tokens;
    Console_Tokenize(line.data(), &tokens);
    std::vector<std::string> got(tokens.begin(), tokens.end());
    EXPECT_EQ(got, c.tokens) << "\"" << c.line << "\"";
  }
}

// A token that begins with a quote loses its first and last characters, whatever the last one is:
// "abc with no closing quote reads as ab. The words true and false are matched by case, so True
// stays a string.
TEST(ConsoleArguments, EachTokenReadsAsTheFirstFormThatFits) {
  const struct {
    const char* token;
    int kind;
    const char* text;
    double real;
  } cases[] = {
      {"\"a b\"", VALUE_STRING, "a b", 0}, {"\"abc", VALUE_STRING, "ab", 0}, {"\"", VALUE_STRING, "", 0},
      {"true", VALUE_BOOL, nullptr, 1},    {"false", VALUE_BOOL, nullptr, 0}, {"12.5", VALUE_REAL, nullptr, 12.5},
      {"-3", VALUE_REAL, nullptr, -3},     {"word", VALUE_STRING, "word", 0}, {"True", VALUE_STRING, "True", 0},
  };
  for (const auto& c : cases) {
    RValue v;
    Console_ReadArgument(c.token, &v);
    EXPECT_EQ(GetRValueKind(&v), c.kind) << c.token;
    // The kind is checked again because the expectation above doesn't stop the test, and
    // pRefString has meaning only for a string.
    if (c.text != nullptr && GetRValueKind(&v) == VALUE_STRING) {
      EXPECT_STREQ(v.pRefString->Text(), c.text) << c.token;
    } else if (c.text == nullptr) {
      EXPECT_EQ(v.val, c.real) << c.token;
    }
    FreeRValue(&v);
  }
}

// In the third line the open quote makes the rest a single token, and dropping its last character
// turns true into tru.
TEST_F(ConsoleTest, ACallPassesLiteralArgumentsAndPrintsItsResult) {
  EXPECT_EQ(Enter("show_debug_message \"a b\""), ">show_debug_message \"a b\"\n7\n");
  EXPECT_EQ(Enter("show_debug_message a b"), ">show_debug_message a b\n7\n");
  EXPECT_EQ(Enter("show_debug_message \"abc 2 true"), ">show_debug_message \"abc 2 true\n7\n");
  EXPECT_EQ(g_Called, (std::vector<std::string>{"s:a b|", "s:a|s:b|", "s:abc 2 tru|"}));
}

TEST_F(ConsoleTest, VariablesUnknownWordsAndExceptionsPrintWhatTheyAre) {
  EXPECT_EQ(Enter("fps_real"), ">fps_real\n59\n");
  EXPECT_EQ(Enter("no_such_thing 1"), ">no_such_thing 1\nERROR : unknown command \"no_such_thing\"\n");
  EXPECT_EQ(Enter("throw_struct"), ">throw_struct\nERROR : it broke\nkrl_Script_a (line 3)\nkrl_Script_b (line 9)\n\n");
  EXPECT_EQ(Enter("throw_other"), ">throw_other\nERROR : unhandled exception\n");
  // Run after both kinds of exception, this shows that neither one escapes Submit or blocks later
  // commands.
  EXPECT_EQ(Enter("show_debug_message x"), ">show_debug_message x\n7\n") << "the console keeps working";
}

TEST_F(ConsoleTest, HistoryKeepsEnteredLinesAndWrapsBothWays) {
  EXPECT_EQ(view.HistoryStep(true), nullptr) << "an empty history";
  EXPECT_EQ(Enter("   "), "");
  EXPECT_EQ(view.historyFirst, nullptr) << "a blank line is no entry";
  // None of these is a known command, yet each is kept: a line enters the history whether or not
  // it runs.
  for (const char* line : {"a", "b", "c"}) Enter(line);
  std::vector<std::string> up;
  for (int i = 0; i < 4; ++i) up.emplace_back(view.HistoryStep(true));
  EXPECT_EQ(up, (std::vector<std::string>{"c", "b", "a", "c"}));
  // The fourth step up wrapped round to c, the newest, so one step down passes the end and lands
  // on a.
  EXPECT_EQ(std::string(view.HistoryStep(false)), "a") << "down from the newest wraps to the oldest";
  Enter("d");
  EXPECT_EQ(std::string(view.HistoryStep(false)), "d") << "a new line starts again at the newest";
}

TEST_F(ConsoleTest, CompletionListsPrefixesFirstThenShorterAndSkipsARepeatedLength) {
  ASSERT_TRUE(view.CompleteWord("spr", 3));
  EXPECT_TRUE(view.popupOpen);
  EXPECT_EQ(view.selected, 0);
  std::vector<std::string> got(view.candidates.begin(), view.candidates.end());
  EXPECT_EQ(got, (std::vector<std::string>{"sprite_get_width", "draw_sprite"}));
  // Closed by hand, so that the next check shows a refused completion doesn't open it again.
  view.popupOpen = false;
  EXPECT_FALSE(view.CompleteWord("dra", 3)) << "a word as long as the last one completes nothing";
  EXPECT_FALSE(view.popupOpen);
  EXPECT_FALSE(view.CompleteWord("draw_sprite s", 13)) << "one character is too short";
  // The word before the cursor is now sprite, six characters long, so the repeated-length rule
  // doesn't stop it.
  EXPECT_TRUE(view.CompleteWord("draw_sprite sprite", 18));
  EXPECT_EQ(view.candidates.size(), 2u);
}

// The command line's callback over a line of the test's own.
struct Line {
  // Has to hold the completed line as well as the typed one: "draw_sprite sprite_get_width" takes
  // 28 characters and a terminator.
  char text[64] = {};
  ImGuiInputTextCallbackData data;
  // Buf points into this object's own text, so a Line must not be copied or moved. The cursor
  // starts at the end, which makes the last word the one to complete.
  Line(const char* start, ConsoleView* view, ImGuiInputTextFlags event, ImGuiKey key = 0) {
    strcpy(text, start);
    data.EventFlag = event;
    data.EventKey = key;
    data.Buf = text;
    data.BufSize = sizeof(text);
    data.BufTextLen = static_cast<int>(strlen(text));
    data.CursorPos = data.BufTextLen;
    data.UserData = view;
  }
};

TEST_F(ConsoleTest, AChosenCandidateReplacesOnlyTheWordBeforeTheCursor) {
  test::ImGuiTestFrame context;
  view.popupOpen = true;
  view.candidates = {"sprite_get_width"};
  // Marks the first candidate as picked; the callback applies it and sets both indices back to -1,
  // meaning none.
  view.chosen = 0;
  Line line("draw_sprite spr", &view, ImGuiInputTextFlags_CallbackAlways);
  ConsoleView::InputCallback(&line.data);
  EXPECT_STREQ(line.text, "draw_sprite sprite_get_width");
  EXPECT_FALSE(view.popupOpen);
  EXPECT_EQ(view.chosen, -1);
  EXPECT_EQ(view.selected, -1);
}

TEST_F(ConsoleTest, UpAndDownMoveThroughThePopupOrTheHistory) {
  test::ImGuiTestFrame context;
  view.popupOpen = true;
  view.candidates = {"a", "b", "c"};
  view.selected = 0;
  // With three candidates the selection wraps at both ends: up from 0 gives 2, and down from 2
  // gives 0.
  const struct {
    ImGuiKey key;
    int32_t selected;
  } moves[] = {{ImGuiKey_UpArrow, 2}, {ImGuiKey_UpArrow, 1}, {ImGuiKey_DownArrow, 2}, {ImGuiKey_DownArrow, 0}};
  for (const auto& m : moves) {
    Line line("x", &view, ImGuiInputTextFlags_CallbackHistory, m.key);
    ConsoleView::InputCallback(&line.data);
    EXPECT_EQ(view.selected, m.selected);
    EXPECT_STREQ(line.text, "x") << "the popup leaves the line alone";
  }
  view.popupOpen = false;
  Enter("first");
  Enter("second");
  Line line("typed", &view, ImGuiInputTextFlags_CallbackHistory, ImGuiKey_DownArrow);
  ConsoleView::InputCallback(&line.data);
  EXPECT_STREQ(line.text, "second") << "no cursor yet: the newest, whatever the key";
}

// The four names starting with spr come first, ordered by length 3, 5, 5, 6, with spr_a before
// spr_b by bytes. Then come aspr and zspr, which only contain it.
TEST(ConsoleCandidates, PrefixThenLengthThenBytes) {
  std::vector<const char*> c = {"zspr", "spr_b", "aspr", "sprite", "spr_a", "spr"};
  Console_SortCandidates("spr", &c);
  std::vector<std::string> got(c.begin(), c.end());
  EXPECT_EQ(got, (std::vector<std::string>{"spr", "spr_a", "spr_b", "sprite", "aspr", "zspr"}));
}

// A CR LF pair must go as a whole: cutting after the CR alone would keep 10,200 characters instead
// of 10,199. A line end before the cut point is passed over, and text with no line end past it is
// kept whole, even above the limit.
TEST(ConsoleLog, AnAppendPastTheLimitDropsWholeLinesFromTheFront) {
  const struct {
    const char* what;
    std::string first, second;
    size_t kept;
  } cases[] = {
      // 10,300 characters: the cut point is 60, the first line end past it ends at 101.
      {"LF", std::string(100, 'a') + "\n", std::string(10199, 'b'), 10199},
      {"CR LF one end", std::string(99, 'a') + "\r\n", std::string(10199, 'b'), 10199},
      {"LF CR one end", std::string(99, 'a') + "\n\r", std::string(10199, 'b'), 10199},
      {"a line end before the cut", std::string(10, 'a') + "\n" + std::string(89, 'a') + "\n", std::string(10199, 'b'),
       10199},
      {"one long line", std::string(10300, 'a'), "", 10300},
  };
  for (const auto& c : cases) {
    OverlayLog_Clear();
    DebugOverlay_AppendLog(c.first.c_str());
    DebugOverlay_AppendLog(c.second.c_str());
    EXPECT_EQ(OverlayLog_Copy().size(), c.kept) << c.what;
  }
  OverlayLog_Clear();
  EXPECT_EQ(OverlayLog_Copy(), "");
}

}  // namespace
