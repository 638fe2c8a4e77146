#include "Files/Run/Run_CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Run/Run_Main.h"
#include "Host/Dialog/MessageBox.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"

namespace {

// Every setting the parser touches, as one comparable value.
struct Settings {
  bool codeExecution = true;
  bool errorDialog = true;
  bool headless = false;
  bool dialogsHeadless = false;
  bool trace = false;
  uint8_t wallpaper = 0;
  uint8_t outputDebug = 0;
  int32_t sleepMargin = 10;
  bool sleepFromCommandLine = false;
  std::string outputLog = "<off>";
  std::string debugLog = "<off>";
  bool debugConsoleWrites = false;
  std::string profilePath = "<none>";
  int32_t profileInterval = 0;

  bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{exec " << s.codeExecution << " dialog " << s.errorDialog << " headless " << s.headless << "/"
      << s.dialogsHeadless << " trace " << s.trace << " wallpaper " << int(s.wallpaper) << " ods " << int(s.outputDebug)
      << " sleep " << s.sleepMargin << "/" << s.sleepFromCommandLine << " out '" << s.outputLog << "' dbg '"
      << s.debugLog << "' dbgcon " << s.debugConsoleWrites << " prof '" << s.profilePath << "' " << s.profileInterval
      << "}";
}

Settings Current(IConsole* silentDebugConsole) {
  Settings s;
  s.codeExecution = g_CodeExecutionEnabled;
  s.errorDialog = g_ErrorDialogEnabled;
  s.headless = g_Headless;
  s.dialogsHeadless = host::DialogsHeadless();
  s.trace = g_TraceScripts;
  s.wallpaper = LiveWallpaperMode;
  s.outputDebug = OutputDebugSwitch;
  s.sleepMargin = SleepMargin;
  s.sleepFromCommandLine = g_SleepMarginFromCommandLine;
  s.outputLog = g_OutputLogEnabled ? std::string(g_OutputLogPath) : "<off>";
  s.debugLog = g_DebugLogEnabled ? std::string(g_DebugLogPath) : "<off>";
  s.debugConsoleWrites = DebugConsole != silentDebugConsole;
  s.profilePath = g_ProfileDumpPath ? std::string(g_ProfileDumpPath) : "<none>";
  s.profileInterval = g_ProfileDumpInterval;
  return s;
}

struct Case {
  std::vector<const char*> args;  // after the program path
  void (*expect)(Settings&);
};

TEST(ParseCommandLineOptions, EachOptionSetsItsSetting) {
  FreeCommandLineOptions();
  IConsole* const silent = DebugConsole;
  const Case cases[] = {
      {{}, [](Settings&) {}},
      {{"-oldexec"}, [](Settings& s) { s.codeExecution = false; }},
      {{"-noerrors"}, [](Settings& s) { s.errorDialog = false; }},
      {{"-headless"}, [](Settings& s) { s.headless = s.dialogsHeadless = true; }},
      {{"-trace"}, [](Settings& s) { s.trace = true; }},
      {{"-wallpaper"}, [](Settings& s) { s.wallpaper = 1; }},
      {{"-outputdebugstring"}, [](Settings& s) { s.outputDebug = 1; }},
      {{"-sleepmargin", "3"}, [](Settings& s) { s.sleepMargin = 3, s.sleepFromCommandLine = true; }},
      {{"-sleepmargin", "-4"}, [](Settings& s) { s.sleepMargin = -4, s.sleepFromCommandLine = true; }},
      {{"-sleepmargin", "12ms"}, [](Settings& s) { s.sleepMargin = 12, s.sleepFromCommandLine = true; }},
      {{"-sleepmargin", "soon"}, [](Settings& s) { s.sleepMargin = 0, s.sleepFromCommandLine = true; }},
      {{"-sleepmargin", "99999999999"}, [](Settings& s) { s.sleepMargin = INT32_MAX, s.sleepFromCommandLine = true; }},
      {{"-sleepmargin"}, [](Settings& s) { s.sleepMargin = 0, s.sleepFromCommandLine = true; }},
      {{"-output", "run.log"}, [](Settings& s) { s.outputLog = "run.log"; }},
      {{"-output"}, [](Settings& s) { s.outputLog = ""; }},
      {{"-debugoutput", "d.log"}, [](Settings& s) { s.debugLog = "d.log", s.debugConsoleWrites = true; }},
      {{"-profiledump", "prof.txt", "30"}, [](Settings& s) { s.profilePath = "prof.txt", s.profileInterval = 30; }},
      {{"-profiledump", "prof.txt"}, [](Settings& s) { s.profilePath = "prof.txt"; }},
      // A value is the next token, whatever it looks like.
      {{"-output", "-headless"}, [](Settings& s) { s.outputLog = "-headless"; }},
      {{"-profiledump", "-trace", "-noerrors"}, [](Settings& s) { s.profilePath = "-trace"; }},
      // Names match exactly; stray tokens are ignored.
      {{"-Headless", "headless", "--trace", "-trace2", "", "-noerror"}, [](Settings&) {}},
      // A repeated option keeps the last value.
      {{"-output", "a.log", "-output", "b.log", "-debugoutput", "x", "-debugoutput", "y"},
       [](Settings& s) { s.outputLog = "b.log", s.debugLog = "y", s.debugConsoleWrites = true; }},
      {{"-headless", "-noerrors", "-trace", "-oldexec", "-output", "o", "-sleepmargin", "1"},
       [](Settings& s) {
         s.headless = s.dialogsHeadless = s.trace = true;
         s.errorDialog = s.codeExecution = false;
         s.outputLog = "o", s.sleepMargin = 1, s.sleepFromCommandLine = true;
       }},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"/usr/bin/kovra"};
    std::string shown;
    for (const char* a : c.args) argv.push_back(a), shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    g_CodeExecutionEnabled = false;  // the parser switches execution on itself
    ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(Current(silent), expected);
    FreeCommandLineOptions();
    EXPECT_EQ(DebugConsole, silent);
  }
}

TEST(ParseCommandLineOptions, ValuesAreCopied) {
  FreeCommandLineOptions();
  std::string path = "first.log";
  const char* argv[] = {"kovra", "-output", path.c_str(), "-profiledump", path.c_str(), "5"};
  ParseCommandLineOptions(6, argv);
  path.assign("changed!!");
  EXPECT_STREQ(g_OutputLogPath, "first.log");
  EXPECT_STREQ(g_ProfileDumpPath, "first.log");
  FreeCommandLineOptions();
}

TEST(ParseCommandLineOptions, NoArgumentsOnlySwitchesExecutionOn) {
  FreeCommandLineOptions();
  g_CodeExecutionEnabled = false;
  ParseCommandLineOptions(0, nullptr);
  EXPECT_TRUE(g_CodeExecutionEnabled);
  EXPECT_EQ(g_OutputLogPath, nullptr);
}

TEST(RunnerText, CaptionAndPackagePathAreCopies) {
  std::string caption = "Game";
  SetWindowCaption(caption.c_str());
  caption = "other";
  EXPECT_STREQ(g_WindowCaption, "Game");
  SetWindowCaption(g_WindowCaption);  // setting the text it already holds
  EXPECT_STREQ(g_WindowCaption, "Game");
  SetWindowCaption(nullptr);
  EXPECT_STREQ(g_WindowCaption, "");

  SetGameFilePath("/games/data.win");
  SetGameFilePath(g_GameFilePath);
  EXPECT_STREQ(g_GameFilePath, "/games/data.win");
  SetGameFilePath(nullptr);
  EXPECT_STREQ(g_GameFilePath, "");
}

int g_Pumped = 0;

TEST(RunnerPump, CallsTheWindowLayerOnceInstalled) {
  g_Pumped = 0;
  PumpWindowMessages();  // nothing installed: nothing happens
  SetPumpWindowMessagesHook([] { ++g_Pumped; });
  PumpWindowMessages();
  PumpWindowMessages();
  SetPumpWindowMessagesHook(nullptr);
  PumpWindowMessages();
  EXPECT_EQ(g_Pumped, 2);
}

}  // namespace

namespace {

TEST(GetNextCommandLineToken, QuotesGroupAndAreDropped) {
  const struct {
    const char* line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a \"b c\"d", {"a", "b cd"}},
      {"a\"\" b", {"a", "b"}},
      {"\"\"", {""}},  // an empty token still counts
      {"x \"\" y", {"x", "", "y"}},
      {"-game \"/tmp/my game.win\"", {"-game", "/tmp/my game.win"}},
      {"\"open", {"open"}},  // an unclosed quote runs to the end
      {"\xc3\xa9t\xc3\xa9 z", {"\xc3\xa9t\xc3\xa9", "z"}},
      {"a\x01"
       "b\x7f"
       "c",
       {"a",
        "b\x7f"
        "c"}},  // control bytes separate, DEL does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.tokens);
  }
  std::string token;
  bool found = true;
  EXPECT_EQ(GetNextCommandLineToken(0, nullptr, &token, &found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(GetNextCommandLineToken(0, "  ab cd", &token, &found), 4);
  EXPECT_TRUE(found);
  EXPECT_EQ(token, "ab");
}

TEST(ParseCommandLineOptions, EveryTokenEntersTheParameterList) {
  FreeCommandLineOptions();
  test::ConsoleCapture console;
  ParseCommandLineOptions(SplitCommandLine("/usr/bin/kovra -game f.win"));
  ASSERT_EQ(ParameterCount(), 3);
  EXPECT_STREQ(ParameterString(0), "/usr/bin/kovra");
  EXPECT_STREQ(ParameterString(1), "-game");
  EXPECT_STREQ(ParameterString(2), "f.win");
  EXPECT_EQ(ParameterString(3), nullptr);
  EXPECT_EQ(ParameterString(-1), nullptr);
  EXPECT_TRUE(console.Contains("\n***************************************\n *     Kovra v"));

  // Options without effect, unknown ones and a missing value all count.
  ParseCommandLineOptions(SplitCommandLine("k -software -zzz \"\" -output"));
  EXPECT_EQ(ParameterCount(), 6);
  EXPECT_STREQ(ParameterString(5), "");

  // A long line and many tokens are kept whole.
  std::string line = "k";
  for (int i = 0; i < 300; ++i) line += " t" + std::to_string(i);
  line += " " + std::string(10000, 'x');
  ParseCommandLineOptions(SplitCommandLine(line.c_str()));
  EXPECT_EQ(ParameterCount(), 302);
  EXPECT_EQ(std::string(ParameterString(301)).size(), 10000u);
  FreeCommandLineOptions();
}

TEST(ParseCommandLineOptions, RecordPlaybackExitDebugAndDumps) {
  FreeCommandLineOptions();
  test::ConsoleCapture console;
  ParseCommandLineOptions(SplitCommandLine("k -record a.rec -playback b.rec -exit next.win -noaudio"));
  EXPECT_STREQ(g_InputFileOption, "b.rec");
  EXPECT_TRUE(g_InputPlayback);
  EXPECT_STREQ(g_ExitGameOption, "next.win");
  EXPECT_TRUE(g_AudioDisabled);
  char* exitGame = TakeExitGameOption();
  ASSERT_NE(exitGame, nullptr);
  EXPECT_STREQ(exitGame, "next.win");
  MemoryManager::Free(exitGame);
  EXPECT_EQ(g_ExitGameOption, nullptr);
  EXPECT_EQ(TakeExitGameOption(), nullptr);
  FreeCommandLineOptions();

  // "-debug" counts only while no game is known.
  ParseCommandLineOptions(SplitCommandLine("k -debug -game g.win"));
  EXPECT_TRUE(g_DebugMode);
  FreeCommandLineOptions();
  ParseCommandLineOptions(SplitCommandLine("k -game g.win -debug"));
  EXPECT_FALSE(g_DebugMode);
  FreeCommandLineOptions();
  ParseCommandLineOptions(SplitCommandLine("k -debug"), /*gameKnown=*/true);
  EXPECT_FALSE(g_DebugMode);
  FreeCommandLineOptions();

  // The last dump option decides the full-dump flag; "-headless" enables dumps.
  const struct {
    const char* line;
    bool enabled, full;
  } dumps[] = {{"k", false, false},
               {"k -headless", true, false},
               {"k -fullminidump", true, true},
               {"k -fullminidump -minidump", true, false},
               {"k -fullminidump -headless", true, false},
               {"k -headless -fullminidump -minidumpdir /d", true, true}};
  for (const auto& d : dumps) {
    SCOPED_TRACE(d.line);
    ParseCommandLineOptions(SplitCommandLine(d.line));
    EXPECT_EQ(g_MinidumpsEnabled, d.enabled);
    EXPECT_EQ(g_FullMinidump, d.full);
    FreeCommandLineOptions();
  }
  EXPECT_EQ(g_MinidumpFolder, nullptr);
}

// The options whose settings other areas read; each alone, then undone.
TEST(ParseCommandLineOptions, SettingsOtherAreasRead) {
  FreeCommandLineOptions();
  test::ConsoleCapture console;
  struct Flags {
    bool vmTrace = false, extensionCalls = true, noExternal = false, networkDebug = false, noDirectInput = false;
    bool vbFromCommandLine = false;
    uint32_t overlay = 0, collapsed = 0;
    int32_t monitorMode = kMonitorMain, monitorIndex = 0;
    std::string dir = "<none>";
    bool operator==(const Flags&) const = default;
  };
  auto current = [] {
    Flags f;
    f.vmTrace = g_VMTrace, f.extensionCalls = g_ExtensionCallsEnabled, f.noExternal = NoExternalCalls;
    f.networkDebug = g_NetworkDebug, f.noDirectInput = g_NoDirectInput;
    f.vbFromCommandLine = g_VertexBufferMethodFromCommandLine, f.overlay = g_DebugOverlayMask, f.collapsed = g_DebugOverlay.collapsedWindows;
    f.monitorMode = g_WallpaperMonitorMode, f.monitorIndex = g_WallpaperMonitorIndex;
    f.dir = g_DirOption != nullptr ? g_DirOption : "<none>";
    return f;
  };
  const struct {
    const char* line;
    void (*expect)(Flags&);
  } cases[] = {
      {"k -vmtrace", [](Flags& f) { f.vmTrace = true; }},
      {"k -ext", [](Flags& f) { f.extensionCalls = false; }},
      {"k -steam", [](Flags& f) { f.noExternal = true; }},
      {"k -networkdebug", [](Flags& f) { f.networkDebug = true; }},
      {"k -nodirectinput", [](Flags& f) { f.noDirectInput = true; }},
      {"k -multivb", [](Flags& f) { f.vbFromCommandLine = true; }},
      {"k -novb", [](Flags& f) { f.vbFromCommandLine = true; }},
      {"k -audiodebug", [](Flags& f) { f.overlay = 0x40000010u; }},
      // The FPS view starts collapsed under -debug.
      {"k -debug -audiodebug", [](Flags& f) { f.overlay = 0x40000012u, f.collapsed = 0x40000002u; }},
      {"k -dir \"a b\"", [](Flags& f) { f.dir = "a b"; }},
      {"k -monitor span", [](Flags& f) { f.monitorMode = kMonitorSpan; }},
      {"k -monitor main", [](Flags& f) { f.monitorMode = kMonitorMain; }},
      {"k -monitor 2", [](Flags& f) { f.monitorMode = kMonitorIndex, f.monitorIndex = 2; }},
      {"k -monitor Span", [](Flags& f) { f.monitorMode = kMonitorIndex; }},
      {"k -monitor -3", [](Flags& f) { f.monitorMode = kMonitorIndex, f.monitorIndex = -3; }},
      {"k -monitor", [](Flags& f) { f.monitorMode = kMonitorIndex; }},
      {"k -software -intel -vanillaGFX -compresstextures -runTest -nosteamrestart", [](Flags&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParseCommandLineOptions(SplitCommandLine(c.line));
    Flags expected;
    c.expect(expected);
    EXPECT_TRUE(current() == expected);
    FreeCommandLineOptions();
    EXPECT_TRUE(current() == Flags{});
  }
  // Extension calls are a per-pass default: the next parse switches them on.
  ParseCommandLineOptions(SplitCommandLine("k -ext -steam"));
  ParseCommandLineOptions(SplitCommandLine("k"));
  EXPECT_TRUE(g_ExtensionCallsEnabled);
  EXPECT_TRUE(NoExternalCalls);
  FreeCommandLineOptions();
}

}  // namespace
