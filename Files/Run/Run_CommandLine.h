#pragma once
// Settings taken from the runner's command line. Each option is one token; an
// option with a value reads the next token (an empty value when there is none).
// Option names match exactly and case-sensitively; other tokens (the program
// path, stray values) are ignored.
//
//   -output <file>         release (and debug) console text is appended to the file
//   -debugoutput <file>    error console text is appended to the file; debug console on
//   -outputdebugstring     console text also goes to the platform debugger
//   -profiledump <file> <seconds>
//   -noerrors              no error dialog
//   -headless              no frames, no dialogs
//   -trace                 log each code block and script call on the debug console
//   -wallpaper             live-wallpaper mode (the file sandbox stays on)
//   -sleepmargin <ms>      frame-pacing sleep margin (atoi rules)
//   -oldexec               script code does not run
//   -game <file>           the package to run
//   -inawindow             never start in fullscreen
//   -debug                 debug mode
//   -manualvsync           the alternate frame-synchronisation method
//   -qvdebugpath <file>    the debug companion file to read
#include <cstdint>

#include "Files/Code/Code_Runner.h"  // g_ErrorDialogEnabled, g_Headless, g_TraceScripts, LiveWallpaperMode, SleepMargin

extern const char* g_ProfileDumpPath;  // null when no dump was asked for
extern int32_t g_ProfileDumpInterval;  // seconds
extern const char* g_GameFileOption;   // "-game", or null
extern bool g_InAWindow;
extern bool g_ManualVsync;             // also set by options.ini "AlternateSyncMethod"
extern bool g_ManualVsyncFromCommandLine;
extern const char* g_DebugCompanionPath;  // "-qvdebugpath", or null

// Debug settings: "-debug" and "-trace", or options.ini "Debug", "Trace" and
// "debugIP".
extern bool g_DebugMode;
extern uint32_t g_DebugOverlayMask;
extern const char* g_DebuggerHost;  // null until "debugIP" names one
extern int32_t g_DebuggerPort;
// Replaces the host with a copy of the text (null frees it).
void SetDebuggerHost(const char* host);

// argv[0] is the program path. Also switches script execution on (off with
// "-oldexec").
void ParseCommandLineOptions(int argc, const char* const* argv);

// Frees the copied paths and puts every setting above, the console log files
// and the debug console back to their start-up state.
void FreeCommandLineOptions();
