#include "Files/Run/Run_CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Run/Run_Main.h"
#include "Host/Dialog/MessageBox.h"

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
      << s.dialogsHeadless << " trace " << s.trace << " wallpaper " << int(s.wallpaper) << " ods "
      << int(s.outputDebug) << " sleep " << s.sleepMargin << "/" << s.sleepFromCommandLine << " out '" << s.outputLog
      << "' dbg '" << s.debugLog << "' dbgcon " << s.debugConsoleWrites << " prof '" << s.profilePath << "' "
      << s.profileInterval << "}";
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
      {{"-sleepmargin", "99999999999"},
       [](Settings& s) { s.sleepMargin = INT32_MAX, s.sleepFromCommandLine = true; }},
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
