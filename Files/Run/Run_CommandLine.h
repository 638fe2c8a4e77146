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
//   -exit <file>           the game to run in this process when this one ends
//   -record <file>, -playback <file>   input recording or playback (one file name)
//   -minidump, -fullminidump, -minidumpdir <folder>   crash dumps
//   -noaudio               audio off
//   -vmtrace               the VM-trace flag (debug_event switches it too)
//   -ext                   extension calls return without calling the library
//   -steam                 no external_define, external_call, external_free
//   -audiodebug            the debug overlay opens with its audio view
//   -networkdebug          network traffic is logged
//   -debugloopback         the debugger server listens on the loopback address only
//   -multivb, -novb        options.ini "VertexBufferMethod" is not read
//   -nodirectinput         no DirectInput gamepads
//   -monitor <which>       the wallpaper's display: "span", "main" or an index
//   -dir <folder>          stored
//   -software, -intel, -vanillaGFX, -compresstextures, -runTest, -nosteamrestart: accepted
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"  // g_ErrorDialogEnabled, g_Headless, g_TraceScripts, LiveWallpaperMode, SleepMargin
#include "Files/Sound/Audio_Interface.h"  // g_NoAudio

extern const char* g_ProfileDumpPath;  // null when no dump was asked for
extern int32_t g_ProfileDumpInterval;  // seconds
extern const char* g_GameFileOption;  // "-game", or null
extern bool g_ManualVsync;  // also set by options.ini "AlternateSyncMethod"
extern bool g_ManualVsyncFromCommandLine;
extern const char* g_DebugCompanionPath;  // "-qvdebugpath", or null

// Debug settings: "-debug" and "-trace", or options.ini "Debug", "Trace" and
// "debugIP".
extern bool g_DebugMode;
extern const char* g_DebuggerHost;  // null until "debugIP" names one
extern int32_t g_DebuggerPort;
// Replaces the host with a copy of the text (null frees it).
void SetDebuggerHost(const char* host);

extern const char* g_ExitGameOption;  // "-exit", or null; the reload consumes it
extern const char* g_InputFileOption;  // "-record" and "-playback" share it
extern bool g_InputRecording;
extern bool g_InputPlayback;  // wins over recording
extern bool g_MinidumpsEnabled;  // "-minidump", "-fullminidump", "-headless"
extern bool g_FullMinidump;
extern const char* g_MinidumpFolder;  // "-minidumpdir", or null
inline bool& g_AudioDisabled = g_NoAudio;  // "-noaudio"
extern bool g_VMTrace;  // "-vmtrace"
extern const char* g_DirOption;  // "-dir", or null
extern bool g_VertexBufferMethodFromCommandLine;  // "-multivb", "-novb"
extern int32_t g_VertexBufferMethod;  // options.ini "VertexBufferMethod"

// The live wallpaper's display ("-monitor"): the default display, one
// display by index (falling back to the default one when out of range), or
// the rectangle spanning all displays.
enum WallpaperMonitorMode : int32_t { kMonitorMain = 0, kMonitorIndex = 1, kMonitorSpan = 2 };
extern int32_t g_WallpaperMonitorMode;
extern int32_t g_WallpaperMonitorIndex;

// Debug-overlay flags of "-debug" and of "-audiodebug".
constexpr uint32_t kDebugOverlayMask = 0x40000002u;
constexpr uint32_t kAudioDebugOverlayMask = 0x40000010u;
// Takes the exit game's name out of the settings (the caller frees it with
// MemoryManager::Free); null when none was given.
char* TakeExitGameOption();

// One token of a command line from pos: bytes of value 32 or less separate
// tokens, '"' toggles quoting and is dropped, so '""' is an empty token.
// Returns the position after the token; *token is its text, and found tells
// whether a token was read (false at the end of the text).
int32_t GetNextCommandLineToken(int32_t pos, const char* line, std::string* token, bool* found);
std::vector<std::string> SplitCommandLine(const char* line);

// The parameter list scripts read: every token of the last parse, options
// and values alike.
int32_t ParameterCount();
const char* ParameterString(int32_t index);  // null outside the list

// Prints the banner, puts the per-pass defaults back, then reads the tokens
// (argv[0] is the program path). "-debug" is ignored when gameKnown (a
// package beside the program) or after "-game". With argv null only the
// banner and the defaults.
void ParseCommandLineOptions(int argc, const char* const* argv, bool gameKnown = false);
void ParseCommandLineOptions(const std::vector<std::string>& tokens, bool gameKnown = false);

// Frees the copied paths and puts every setting above, the console log files
// and the debug console back to their start-up state.
void FreeCommandLineOptions();
