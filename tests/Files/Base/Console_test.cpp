/*
 * Checks where each console sends its formatted text: standard output, two optional log files, a
 * hook, the debugger stream and an in-memory capture buffer. Command-line options and global
 * switches choose the destinations, so the fixture gives each test fresh log paths and clears that
 * shared state afterwards. A typical test parses options, installs the hook, writes under a
 * standard output capture, then compares what each destination received. The closing tests cover
 * message boxes and their default answers.
 */
#include "Files/Base/Console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Host/Dialog/MessageBox.h"

namespace {

// Shared by all tests that install RecordHook, so a test that counts entries must start from an
// empty list.
std::vector<std::string>& HookTexts() {
  static std::vector<std::string> texts;
  return texts;
}
void RecordHook(const char* text) { HookTexts().push_back(text); }

// The marker for an absent file keeps it distinct from an empty one, which lets tests prove that a
// log was not even created. Binary mode leaves line ends as they were written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into its argument, so this has to be a writable array.
    char tmpl[] = "/tmp/kovra_console_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    outPath_ = dir_ + "/out.log";
    dbgPath_ = dir_ + "/debug.log";
    HookTexts().clear();
  }
  void TearDown() override {
    ConsoleOutputHook = nullptr;
    FreeCommandLineOptions();
    DebugCapture_Free();
    g_DebugCaptureEnabled = false;
    // The logs go first, because rmdir removes only an empty directory. Unlinking a log that was
    // not created fails harmlessly.
    unlink(outPath_.c_str());
    unlink(dbgPath_.c_str());
    rmdir(dir_.c_str());
  }

  // The words OUT and DBG stand for this test's log paths, which do not exist yet when the static
  // parts of a case are written; other arguments pass through as they are.
  void Parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"kovra"};
    for (const std::string& a : args)
      argv.push_back(a == "OUT" ? outPath_.c_str() : a == "DBG" ? dbgPath_.c_str() : a.c_str());
    ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
  }

  // Runs the output with standard output captured and returns what reached it.
  template <typename F>
  static std::string Stdout(F&& write) {
    // GoogleTest allows one capture per stream at a time, so calls to this helper must not be
    // nested.
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
  }

  std::string dir_, outPath_, dbgPath_;
};

enum class Which { Debug, Release, Error };

// Reads the global at the moment of the call, so a case uses the console in place after its
// options were parsed.
IConsole* ConsoleOf(Which w) {
  switch (w) {
    case Which::Debug: return DebugConsole;
    case Which::Release: return ReleaseConsole;
    case Which::Error: return ErrorConsole;
  }
  return nullptr;
}

struct RouteCase {
  const char* name;
  std::vector<std::string> args;
  Which console;
  bool toStdout;
  bool toOutputLog;
  bool toDebugLog;
};

// Release text goes to the -output log and error text to the -debugoutput log. The debug console
// stays silent until -debugoutput is given, and even then writes to the -output log, if there is
// one, not to the debug log.
TEST_F(ConsoleTest, EachConsoleReachesItsSinks) {
  const RouteCase cases[] = {
      {"no options, release", {}, Which::Release, true, false, false},
      {"no options, error", {}, Which::Error, true, false, false},
      {"no options, debug is silent", {}, Which::Debug, false, false, false},
      {"-output, release", {"-output", "OUT"}, Which::Release, true, true, false},
      {"-output, error", {"-output", "OUT"}, Which::Error, true, false, false},
      {"-output, debug is silent", {"-output", "OUT"}, Which::Debug, false, false, false},
      {"-debugoutput, error", {"-debugoutput", "DBG"}, Which::Error, true, false, true},
      {"-debugoutput, debug", {"-debugoutput", "DBG"}, Which::Debug, true, false, false},
      {"-debugoutput, release", {"-debugoutput", "DBG"}, Which::Release, true, false, false},
      {"both, debug", {"-output", "OUT", "-debugoutput", "DBG"}, Which::Debug, true, true, false},
      {"both, release", {"-output", "OUT", "-debugoutput", "DBG"}, Which::Release, true, true, false},
      {"both, error", {"-output", "OUT", "-debugoutput", "DBG"}, Which::Error, true, false, true},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeCommandLineOptions();
    // Logs are appended to, so a file left by the previous case would look like output of this
    // one.
    unlink(outPath_.c_str());
    unlink(dbgPath_.c_str());
    ConsoleOutputHook = RecordHook;
    Parse(c.args);
    HookTexts().clear();  // the parser's banner

    const std::string out = Stdout([&] { ConsoleOf(c.console)->Output("line %d of %s\n", 7, "test"); });
    const std::string expected = "line 7 of test\n";
    EXPECT_EQ(out, c.toStdout ? expected : "");
    EXPECT_EQ(ReadFile(outPath_), c.toOutputLog ? expected : "<missing>");
    EXPECT_EQ(ReadFile(dbgPath_), c.toDebugLog ? expected : "<missing>");
    // The hook sees whatever a writing console writes.
    EXPECT_EQ(HookTexts().size(), c.toStdout ? 1u : 0u);
  }
}

TEST_F(ConsoleTest, LongTextIsCutAt4095EverywhereItGoes) {
  Parse({"-output", "OUT"});
  // Installed after parsing so that the parser's banner is not recorded; otherwise the count of
  // one below would fail.
  ConsoleOutputHook = RecordHook;
  const std::string longText(5000, 'x');
  const std::string out = Stdout([&] { ReleaseConsole->Output("%s", longText.c_str()); });
  const std::string cut(4095, 'x');
  EXPECT_EQ(out, cut);
  EXPECT_EQ(ReadFile(outPath_), cut);
  ASSERT_EQ(HookTexts().size(), 1u);
  EXPECT_EQ(HookTexts()[0], cut);
}

TEST_F(ConsoleTest, CutTextKeepsStdoutLineEndsConverted) {
  // The pair straddling the cut is not a pair any more; the CR left at the end stays.
  std::string text(4094, 'y');
  // The text is now 4096 characters long, one over the limit, so only the final LF is lost.
  // Converting before the cut would have joined the pair and given a plain LF instead.
  text += "\r\n";
  const std::string out = Stdout([&] { ReleaseConsole->Output("%s", text.c_str()); });
  EXPECT_EQ(out, std::string(4094, 'y') + "\r");
}

// Pairs are matched from left to right, in either order, and each becomes one LF. In "\r\r\n" the
// first CR has no partner and stays, then the CR LF after it collapses, giving "\r\n". Two equal
// characters are not a pair.
TEST_F(ConsoleTest, LineEndPairsBecomeLfOnStdoutOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\n\rc\rd", "a\nb\nc\rd"},
      {"\r\n\r", "\n\r"},
      {"\r\r\n", "\r\n"},
      {"\n\n", "\n\n"},
      {"\n\r\n\r", "\n\n"},
      {"\r", "\r"},
      {"", ""},
  };
  Parse({"-output", "OUT"});
  ConsoleOutputHook = RecordHook;
  std::string logged;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(Stdout([&] { ReleaseConsole->Output("%s", c.in); }), c.out);
    EXPECT_EQ(HookTexts().back(), c.in);
    // The options stay in force across the cases, so the log must end up holding every input in
    // order, unconverted.
    logged += c.in;
  }
  EXPECT_EQ(ReadFile(outPath_), logged);
}

TEST_F(ConsoleTest, LogFileIsAppendedAndClosedOnEveryCall) {
  {
    std::ofstream pre(dbgPath_);
    pre << "earlier run\n";
  }
  Parse({"-debugoutput", "DBG"});
  Stdout([] { ErrorConsole->Output("first\n"); });
  // Readable at once: nothing is held open or buffered between calls.
  EXPECT_EQ(ReadFile(dbgPath_), "earlier run\nfirst\n");
  // With a handle kept open, the second message would go to the deleted file and the path would
  // stay missing.
  unlink(dbgPath_.c_str());
  Stdout([] { ErrorConsole->Output("second\n"); });
  EXPECT_EQ(ReadFile(dbgPath_), "second\n");
}

TEST_F(ConsoleTest, UnopenableLogLeavesOtherSinksWorking) {
  // Two ways to fail: the first path lies in directories that do not exist, and the second is
  // itself a directory, which cannot be opened for writing.
  const std::vector<std::string> bad = {"-output", dir_ + "/missing/dir/out.log", "-debugoutput", dir_};
  std::vector<const char*> argv{"kovra"};
  for (const std::string& a : bad) argv.push_back(a.c_str());
  ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
  ConsoleOutputHook = RecordHook;
  EXPECT_EQ(Stdout([] { ReleaseConsole->Output("r\n"); }), "r\n");
  EXPECT_EQ(Stdout([] { ErrorConsole->Output("e\n"); }), "e\n");
  EXPECT_EQ(HookTexts().size(), 2u);
}

// All file and debugger options are on, so a null format has to be dropped before any destination
// is touched; neither log is even created.
TEST_F(ConsoleTest, NullFormatWritesNothing) {
  Parse({"-output", "OUT", "-debugoutput", "DBG", "-outputdebugstring"});
  ConsoleOutputHook = RecordHook;
  testing::internal::CaptureStderr();
  const std::string out = Stdout([] {
    ReleaseConsole->Output(nullptr);
    ErrorConsole->Output(nullptr);
    DebugConsole->Output(nullptr);
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(HookTexts().empty());
  EXPECT_EQ(ReadFile(outPath_), "<missing>");
  EXPECT_EQ(ReadFile(dbgPath_), "<missing>");
}

TEST_F(ConsoleTest, DebuggerOutputFollowsTheSwitch) {
  // The outer capture only keeps the messages out of the test's own output. Debugger text arrives
  // on standard error, which is captured separately for each step.
  Stdout([this] {
    testing::internal::CaptureStderr();
    ReleaseConsole->Output("off\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    Parse({"-outputdebugstring"});
    testing::internal::CaptureStderr();
    ReleaseConsole->Output("on\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "on\r\n");  // as formatted, not converted

    // The switch is consulted on each write, so clearing it takes effect without parsing the
    // options again.
    OutputDebugSwitch = 0;  // switched off at run time
    testing::internal::CaptureStderr();
    ErrorConsole->Output("off again\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  });
}

TEST_F(ConsoleTest, DebuggerCaptureAppendsUntilFullWithoutWrapping) {
  Stdout([] { ReleaseConsole->Output("not captured\n"); });
  EXPECT_EQ(g_DebugCaptureBuffer, nullptr);  // made on first captured message only

  // Capture is independent of the command line; this flag alone turns it on, and both consoles
  // then append to the same buffer.
  g_DebugCaptureEnabled = true;
  Stdout([] {
    ReleaseConsole->Output("one ");
    ErrorConsole->Output("two");
  });
  ASSERT_NE(g_DebugCaptureBuffer, nullptr);
  EXPECT_EQ(g_DebugCaptureCapacity, kDebugCaptureCapacity);
  EXPECT_STREQ(g_DebugCaptureBuffer, "one two");
  EXPECT_EQ(g_DebugCaptureLength, 7u);

  // Fill to 32,766 bytes of text: a message that would reach 32,767 is dropped.
  const std::string chunk(4000, 'c');
  Stdout([&] {
    for (int i = 0; i < 8; ++i) ReleaseConsole->Output("%s", chunk.c_str());
  });
  // The 7 bytes already held plus 8 messages of 4000.
  EXPECT_EQ(g_DebugCaptureLength, 32007u);
  // 32,007 + 759 = 32,766, the largest length the buffer accepts.
  const std::string fits(759, 'f');
  Stdout([&] { ReleaseConsole->Output("%s", fits.c_str()); });
  EXPECT_EQ(g_DebugCaptureLength, 32766u);
  // Even one more byte is refused whole, leaving the length and the terminator where they were.
  Stdout([] { ReleaseConsole->Output("z"); });
  EXPECT_EQ(g_DebugCaptureLength, 32766u);
  EXPECT_EQ(g_DebugCaptureBuffer[32766], '\0');
  EXPECT_EQ(g_DebugCaptureBuffer[0], 'o');  // no wrap

  // Clearing resets the write position, so the next message starts at the front and fits again.
  DebugCapture_Clear();
  Stdout([] { ReleaseConsole->Output("again"); });
  EXPECT_STREQ(g_DebugCaptureBuffer, "again");
}

TEST_F(ConsoleTest, ConsolesCanBeUsedFromManyThreads) {
  Parse({"-output", "OUT"});
  constexpr int kThreads = 8;
  constexpr int kLines = 50;
  const std::string out = Stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) ReleaseConsole->Output("thread %d line %d\n", t, i);
      });
    // Joining inside the captured call ensures that all output is written before the capture ends.
    for (std::thread& th : threads) th.join();
  });
  std::istringstream log(ReadFile(outPath_));
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    int t = -1, i = -1;
    // Both numbers must parse on every log line, so a message broken up by another thread would
    // show here, and a lost one in the total of 8 * 50 = 400.
    EXPECT_EQ(sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(static_cast<int>(std::count(out.begin(), out.end(), '\n')), kThreads * kLines);
}

// This runs without the fixture, so it has to clear the hook itself before returning.
TEST(NullConsole, WritesToNoSink) {
  NullConsole silent;
  EXPECT_TRUE(silent.IsValid());
  ConsoleOutputHook = RecordHook;
  HookTexts().clear();
  testing::internal::CaptureStdout();
  silent.Output("%s", "nothing");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(HookTexts().empty());
  ConsoleOutputHook = nullptr;
}

}  // namespace

namespace {

struct Shown {
  int calls = 0;
  std::string text, caption;
  uint32_t style = 0;
};

// Stands in for the window layer: the hook records what would have been shown, and TearDown puts
// the previous hook back because it is process-wide.
class ShowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = host::SetMessageBoxHook([this](const char* text, const char* caption, uint32_t style) {
      // Counted so that a test can tell "not called" from "called with empty text".
      ++shown_.calls;
      shown_.text = text;
      shown_.caption = caption;
      shown_.style = style;
      return host::IDCANCEL;  // whatever the user pressed
    });
  }
  void TearDown() override {
    host::SetMessageBoxHook(std::move(previous_));
    // The caption and the parsed options are global too; a leftover -headless would stop later
    // tests from reaching their hook.
    SetWindowCaption(nullptr);
    FreeCommandLineOptions();
  }
  Shown shown_;
  host::MessageBoxHook previous_;
};

TEST_F(ShowMessageTest, UsesTheWindowCaptionOkButtonAndTopmost) {
  SetWindowCaption("My Game \xc3\xa9");
  EXPECT_EQ(ShowMessage("Failed to compile the scripts."), host::IDCANCEL);
  EXPECT_EQ(shown_.calls, 1);
  EXPECT_EQ(shown_.text, "Failed to compile the scripts.");
  EXPECT_EQ(shown_.caption, "My Game \xc3\xa9");
  EXPECT_EQ(shown_.style, host::MB_OK | host::MB_TOPMOST);

  // With no caption set and no text given, the hook still has to receive valid empty strings.
  SetWindowCaption(nullptr);
  ShowMessage(nullptr);
  EXPECT_EQ(shown_.caption, "");
  EXPECT_EQ(shown_.text, "");
}

TEST_F(ShowMessageTest, HeadlessPrintsAndTakesTheDefaultAnswer) {
  const char* argv[] = {"kovra", "-headless"};
  ParseCommandLineOptions(2, argv);
  SetWindowCaption("Cap");
  testing::internal::CaptureStderr();
  // IDOK can only come from the default answer, since the installed hook would have returned
  // IDCANCEL.
  EXPECT_EQ(ShowMessage("no one is looking"), host::IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown_.calls, 0);
  EXPECT_NE(err.find("Cap"), std::string::npos);
  EXPECT_NE(err.find("no one is looking"), std::string::npos);
}

TEST(MessageBox, WithoutWindowLayerPrintsAndReturns) {
  // Installing null returns the hook in use, which is kept so that it can be put back at the end.
  host::MessageBoxHook saved = host::SetMessageBoxHook(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::ShowMessageBox("text", "caption", host::MB_YESNO), host::IDYES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] text\n");
  host::SetMessageBoxHook(std::move(saved));
}

// The default-button flag picks by position: the second button of MB_YESNOCANCEL is No, and the
// third of MB_ABORTRETRYIGNORE is Ignore. Without the flag the first button answers. The raw value
// 0x7 matches no named style in the table and still has to give IDOK.
TEST(MessageBox, DefaultAnswerOfEachStyle) {
  struct Case {
    uint32_t style;
    int answer;
  } cases[] = {
      {host::MB_OK, host::IDOK},
      {host::MB_OK | host::MB_ICONERROR | host::MB_TOPMOST, host::IDOK},
      {host::MB_OKCANCEL, host::IDOK},
      {host::MB_OKCANCEL | host::MB_DEFBUTTON2, host::IDCANCEL},
      {host::MB_ABORTRETRYIGNORE, host::IDABORT},
      {host::MB_ABORTRETRYIGNORE | host::MB_DEFBUTTON3, host::IDIGNORE},
      {host::MB_YESNOCANCEL | host::MB_DEFBUTTON2, host::IDNO},
      {host::MB_YESNO, host::IDYES},
      {host::MB_YESNO | host::MB_DEFBUTTON2 | host::MB_ICONQUESTION, host::IDNO},
      {host::MB_RETRYCANCEL, host::IDRETRY},
      {host::MB_CANCELTRYCONTINUE | host::MB_DEFBUTTON3, host::IDCONTINUE},
      // A default past the last button falls back to the first.
      {host::MB_YESNO | host::MB_DEFBUTTON3, host::IDYES},
      {host::MB_OK | host::MB_DEFBUTTON2, host::IDOK},
      {0x300, host::IDOK},
      {0x7, host::IDOK},
  };
  for (const Case& c : cases) EXPECT_EQ(host::DefaultMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
}

}  // namespace
