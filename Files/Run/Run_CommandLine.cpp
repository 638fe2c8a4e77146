/*
 * Turns the runner's command line into global settings. A raw line is cut into tokens by
 * SplitCommandLine; ParseCommandLineOptions then walks the tokens once, setting flags, copying
 * option values and recording what it reads in the parameter list that scripts query. Most text
 * options live in pairs, an owning copy private to this code and a published pointer, which
 * ReplaceCopy keeps in step. A parse puts back only a few defaults, so FreeCommandLineOptions has
 * to run for a full return to the start-up state.
 */
#include "Files/Run/Run_CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Function/Function_Misc.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Host/Dialog/MessageBox.h"
#include "Platform/MemoryManager.h"

const char* g_ProfileDumpPath = nullptr;
int32_t g_ProfileDumpInterval = 0;
const char* g_GameFileOption = nullptr;
bool g_ManualVsync = false;
bool g_ManualVsyncFromCommandLine = false;
const char* g_DebugCompanionPath = nullptr;
bool g_DebugMode = false;
const char* g_DebuggerHost = nullptr;
int32_t g_DebuggerPort = 0;
const char* g_ExitGameOption = nullptr;
const char* g_InputFileOption = nullptr;
bool g_InputRecording = false;
bool g_InputPlayback = false;
bool g_MinidumpsEnabled = false;
bool g_FullMinidump = false;
const char* g_MinidumpFolder = nullptr;
bool g_VMTrace = false;
const char* g_DirOption = nullptr;
bool g_VertexBufferMethodFromCommandLine = false;
int32_t g_VertexBufferMethod = 0;
int32_t g_WallpaperMonitorMode = kMonitorMain;
int32_t g_WallpaperMonitorIndex = 0;

namespace {

constexpr int32_t kDefaultSleepMargin = 10;

// Leading decimal digits as atoi reads them, but a number past the 32-bit
// range gives the nearest limit instead of undefined behaviour.
int32_t ParseInt(const char* text) {
  // strtoll stops at its own 64-bit limits, so a number of any length still lands on the right
  // side: "99999999999" gives 2147483647, and text without leading digits gives 0.
  const long long v = strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// The owning halves of the published pointers above. Set each pair through ReplaceCopy: assigning
// a published pointer alone would leave the two out of step.
char* s_ProfileDumpCopy = nullptr;
char* s_GameFileCopy = nullptr;
char* s_DebugCompanionCopy = nullptr;
char* s_DebuggerHostCopy = nullptr;
char* s_ExitGameCopy = nullptr;
char* s_InputFileCopy = nullptr;
char* s_MinidumpFolderCopy = nullptr;
char* s_DirCopy = nullptr;
std::vector<std::string> s_Parameters;

constexpr int kVersion[4] = {1, 0, 0, 0};

// Keeps a copy of the text in copy and publishes it (null frees it).
void ReplaceCopy(char*& copy, const char*& published, const char* text) {
  char* old = copy;
  copy = MemoryManager::StrDup(text);
  published = copy;
  // Freed last: the new text may be the old one.
  if (old != nullptr) MemoryManager::Free(old);
}

void SetProfileDumpPath(const char* path) { ReplaceCopy(s_ProfileDumpCopy, g_ProfileDumpPath, path); }

}  // namespace

void SetDebuggerHost(const char* host) { ReplaceCopy(s_DebuggerHostCopy, g_DebuggerHost, host); }

// Ownership passes to the caller: both halves are cleared without freeing, so
// FreeCommandLineOptions cannot free the text a second time, and another call returns null until
// "-exit" is parsed again.
char* TakeExitGameOption() {
  char* taken = s_ExitGameCopy;
  s_ExitGameCopy = nullptr;
  g_ExitGameOption = nullptr;
  return taken;
}

// Quotes may open and close inside a token: the text "my game".x, quoted that way, is the one
// token my game.x. An unclosed quote carries the token to the end of the line. pos must lie within
// the line, its terminator included.
int32_t GetNextCommandLineToken(int32_t pos, const char* line, std::string* token, bool* found) {
  token->clear();
  *found = false;
  if (line == nullptr) return pos;
  // Compared as unsigned, so the bytes of UTF-8 characters, 128 and up, belong to tokens instead
  // of passing for negative separators.
  auto byte = [&](int32_t i) { return static_cast<unsigned char>(line[i]); };
  while (line[pos] != '\0' && byte(pos) <= 32) ++pos;
  // Only separators were left. found stays false, so trailing spaces add no empty token.
  if (line[pos] == '\0') return pos;
  bool quoted = false;
  for (; line[pos] != '\0'; ++pos) {
    if (line[pos] == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && byte(pos) <= 32) break;
    token->push_back(line[pos]);
  }
  *found = true;
  return pos;
}

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> tokens;
  if (line == nullptr) return tokens;
  std::string token;
  bool found = false;
  int32_t pos = 0;
  // Each call starts on a byte that is not the terminator and moves past at least that one, so the
  // loop ends.
  while (line[pos] != '\0') {
    pos = GetNextCommandLineToken(pos, line, &token, &found);
    if (found) tokens.push_back(token);
  }
  return tokens;
}

int32_t ParameterCount() { return static_cast<int32_t>(s_Parameters.size()); }

// The text belongs to the list: the pointer holds only until the next parse or
// FreeCommandLineOptions.
const char* ParameterString(int32_t index) {
  if (index < 0 || index >= ParameterCount()) return nullptr;
  return s_Parameters[static_cast<size_t>(index)].c_str();
}

void ParseCommandLineOptions(const std::vector<std::string>& tokens, bool gameKnown) {
  std::vector<const char*> argv;
  for (const std::string& t : tokens) argv.push_back(t.c_str());
  ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data(), gameKnown);
}

void ParseCommandLineOptions(int argc, const char* const* argv, bool gameKnown) {
  ReleaseConsole->Output(
      "\n***************************************\n *     Kovra v%d.%d.%d.%d    "
      "*\n***************************************\n",
      kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
  // Just these settings restart with each parse. Others, such as g_TraceScripts or g_GCEnabled,
  // keep what an earlier parse gave them.
  g_DebugOverlayMask = 0;
  g_InputRecording = false;
  g_InputPlayback = false;
  g_CodeExecutionEnabled = true;
  g_AudioDisabled = false;
  g_InAWindow = false;
  g_ExtensionCallsEnabled = true;
  // Leaves before the list is cleared, so a null argv keeps the parameters of the parse before it.
  if (argv == nullptr) return;
  s_Parameters.clear();
  bool known = gameKnown;

  int i = 0;
  // The next token as an option's value; "" past the end.
  auto value = [&]() -> const char* {
    // Taking the value moves i past it, so it is not matched as an option itself: "-output -debug"
    // names the log file "-debug" and leaves debug mode alone.
    if (i + 1 < argc && argv[i + 1] != nullptr) {
      s_Parameters.emplace_back(argv[i + 1]);
      return argv[++i];
    }
    // Ends the outer loop once the current option is done. A null entry after an option ends the
    // parse the same way, and the list gets an empty parameter for the value.
    i = argc;
    s_Parameters.emplace_back();
    return "";
  };

  for (; i < argc; ++i) {
    const char* t = argv[i];
    if (t == nullptr) continue;
    s_Parameters.emplace_back(t);
    if (strcmp(t, "-debug") == 0) {
      // The order of the tokens counts: "-debug -game x" turns debug mode on, "-game x -debug"
      // does not.
      if (!known) {
        g_DebugMode = true;
        g_DebugOverlayMask = kDebugOverlayMask;
        g_DebugOverlay.collapsedWindows = kDebugOverlayMask;
      }
    } else if (strcmp(t, "-trace") == 0) {
      g_TraceScripts = true;
    } else if (strcmp(t, "-vmtrace") == 0) {
      g_VMTrace = true;
    } else if (strcmp(t, "-ext") == 0) {
      g_ExtensionCallsEnabled = false;
    } else if (strcmp(t, "-noerrors") == 0) {
      g_ErrorDialogEnabled = false;
    } else if (strcmp(t, "-oldexec") == 0) {
      g_CodeExecutionEnabled = false;
    } else if (strcmp(t, "-outputdebugstring") == 0) {
      OutputDebugSwitch.store(1);
    } else if (strcmp(t, "-output") == 0) {
      SetOutputLogFile(value());
    } else if (strcmp(t, "-debugoutput") == 0) {
      SetDebugLogFile(value());
    } else if (strcmp(t, "-headless") == 0) {
      // Headless also turns the collector off and minidumps on. It clears the full-dump flag, so
      // "-fullminidump" takes effect only when it comes later.
      g_Headless = true;
      host::SetDialogsHeadless(true);
      g_MinidumpsEnabled = true;
      g_FullMinidump = false;
      g_GCEnabled = false;
    } else if (strcmp(t, "-profiledump") == 0) {
      // Two values, read in this order. With the path alone, the second read yields "" and the
      // interval becomes 0.
      SetProfileDumpPath(value());
      g_ProfileDumpInterval = ParseInt(value());
    } else if (strcmp(t, "-sleepmargin") == 0) {
      SleepMargin = ParseInt(value());
      g_SleepMarginFromCommandLine = true;
    } else if (strcmp(t, "-wallpaper") == 0) {
      LiveWallpaperMode = 1;
    } else if (strcmp(t, "-game") == 0) {
      ReplaceCopy(s_GameFileCopy, g_GameFileOption, value());
      known = true;
    } else if (strcmp(t, "-exit") == 0) {
      ReplaceCopy(s_ExitGameCopy, g_ExitGameOption, value());
    } else if (strcmp(t, "-record") == 0) {
      // Recording and playback share one file name. When both are given the later one names the
      // file, while both flags stay set.
      ReplaceCopy(s_InputFileCopy, g_InputFileOption, value());
      g_InputRecording = true;
    } else if (strcmp(t, "-playback") == 0) {
      ReplaceCopy(s_InputFileCopy, g_InputFileOption, value());
      g_InputPlayback = true;
    } else if (strcmp(t, "-minidump") == 0 || strcmp(t, "-fullminidump") == 0) {
      g_MinidumpsEnabled = true;
      // The letter after the dash tells the two spellings apart, so the last one given decides the
      // kind of dump.
      g_FullMinidump = t[1] == 'f';
    } else if (strcmp(t, "-minidumpdir") == 0) {
      ReplaceCopy(s_MinidumpFolderCopy, g_MinidumpFolder, value());
    } else if (strcmp(t, "-noaudio") == 0) {
      g_AudioDisabled = true;
    } else if (strcmp(t, "-inawindow") == 0) {
      g_InAWindow = true;
    } else if (strcmp(t, "-manualvsync") == 0) {
      g_ManualVsync = true;
      g_ManualVsyncFromCommandLine = true;
    } else if (strcmp(t, "-qvdebugpath") == 0) {
      ReplaceCopy(s_DebugCompanionCopy, g_DebugCompanionPath, value());
    } else if (strcmp(t, "-dir") == 0) {
      ReplaceCopy(s_DirCopy, g_DirOption, value());
    } else if (strcmp(t, "-steam") == 0) {
      NoExternalCalls = true;
    } else if (strcmp(t, "-audiodebug") == 0) {
      // Or-ed in, so "-debug -audiodebug" gives 0x40000002 | 0x40000010 = 0x40000012.
      g_DebugOverlayMask |= kAudioDebugOverlayMask;
    } else if (strcmp(t, "-networkdebug") == 0) {
      g_NetworkDebug = true;
    } else if (strcmp(t, "-debugloopback") == 0) {
      g_DebugServerLoopbackOnly = true;
    } else if (strcmp(t, "-multivb") == 0 || strcmp(t, "-novb") == 0) {
      g_VertexBufferMethodFromCommandLine = true;
    } else if (strcmp(t, "-nodirectinput") == 0) {
      g_NoDirectInput = true;
    } else if (strcmp(t, "-monitor") == 0) {
      const char* which = value();
      if (strcmp(which, "span") == 0) {
        g_WallpaperMonitorMode = kMonitorSpan;
      } else if (strcmp(which, "main") == 0) {
        g_WallpaperMonitorMode = kMonitorMain;
      } else {
        // Any other text is read as an index: "2" gives 2, while an empty or non-numeric value
        // gives 0.
        g_WallpaperMonitorMode = kMonitorIndex;
        g_WallpaperMonitorIndex = ParseInt(which);
      }
    }
  }
}

// A new option needs its reset here as well, because the parse does not put most settings back.
void FreeCommandLineOptions() {
  SetOutputLogFile(nullptr);
  SetDebugLogFile(nullptr);
  SetProfileDumpPath(nullptr);
  OutputDebugSwitch.store(0);
  g_ProfileDumpInterval = 0;
  g_ErrorDialogEnabled = true;
  g_Headless = false;
  host::SetDialogsHeadless(false);
  g_TraceScripts = false;
  LiveWallpaperMode = 0;
  SleepMargin = kDefaultSleepMargin;
  g_SleepMarginFromCommandLine = false;
  ReplaceCopy(s_GameFileCopy, g_GameFileOption, nullptr);
  ReplaceCopy(s_DebugCompanionCopy, g_DebugCompanionPath, nullptr);
  ReplaceCopy(s_ExitGameCopy, g_ExitGameOption, nullptr);
  ReplaceCopy(s_InputFileCopy, g_InputFileOption, nullptr);
  ReplaceCopy(s_MinidumpFolderCopy, g_MinidumpFolder, nullptr);
  g_InputRecording = false;
  g_InputPlayback = false;
  g_MinidumpsEnabled = false;
  g_FullMinidump = false;
  g_AudioDisabled = false;
  s_Parameters.clear();
  // clear keeps the vector's capacity; this asks for the memory back too.
  s_Parameters.shrink_to_fit();
  g_GCEnabled = true;
  SetDebuggerHost(nullptr);
  g_InAWindow = false;
  g_ManualVsync = false;
  g_ManualVsyncFromCommandLine = false;
  g_DebugMode = false;
  g_DebugOverlayMask = 0;
  g_DebugOverlay.collapsedWindows = 0;
  g_DebuggerPort = 0;
  g_VMTrace = false;
  ReplaceCopy(s_DirCopy, g_DirOption, nullptr);
  g_VertexBufferMethodFromCommandLine = false;
  g_VertexBufferMethod = 0;
  g_WallpaperMonitorMode = kMonitorMain;
  g_WallpaperMonitorIndex = 0;
  g_ExtensionCallsEnabled = true;
  NoExternalCalls = false;
  g_NetworkDebug = false;
  g_DebugServerLoopbackOnly = false;
  g_NoDirectInput = false;
}
