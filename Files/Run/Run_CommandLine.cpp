#include "Files/Run/Run_CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Host/Dialog/MessageBox.h"
#include "Platform/MemoryManager.h"

const char* g_ProfileDumpPath = nullptr;
int32_t g_ProfileDumpInterval = 0;
const char* g_GameFileOption = nullptr;
bool g_InAWindow = false;
bool g_ManualVsync = false;
bool g_ManualVsyncFromCommandLine = false;
const char* g_DebugCompanionPath = nullptr;
bool g_DebugMode = false;
uint32_t g_DebugOverlayMask = 0;
const char* g_DebuggerHost = nullptr;
int32_t g_DebuggerPort = 6502;

namespace {

constexpr int32_t kDefaultSleepMargin = 10;
constexpr int32_t kDefaultDebuggerPort = 6502;

// Leading decimal digits as atoi reads them, but a number past the 32-bit
// range gives the nearest limit instead of undefined behaviour.
int32_t ParseInt(const char* text) {
  const long long v = strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
char* s_ProfileDumpCopy = nullptr;
char* s_GameFileCopy = nullptr;
char* s_DebugCompanionCopy = nullptr;
char* s_DebuggerHostCopy = nullptr;

// Keeps a copy of the text in copy and publishes it (null frees it).
void ReplaceCopy(char*& copy, const char*& published, const char* text) {
  char* old = copy;
  copy = nullptr;
  if (text != nullptr) {
    const size_t n = strlen(text) + 1;
    copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, text, n);
  }
  published = copy;
  if (old != nullptr) MemoryManager::Free(old);
}

void SetProfileDumpPath(const char* path) { ReplaceCopy(s_ProfileDumpCopy, g_ProfileDumpPath, path); }

}  // namespace

void SetDebuggerHost(const char* host) { ReplaceCopy(s_DebuggerHostCopy, g_DebuggerHost, host); }

void ParseCommandLineOptions(int argc, const char* const* argv) {
  g_CodeExecutionEnabled = true;
  if (argv == nullptr) return;

  int i = 0;
  // The next token as an option's value; "" past the end.
  auto value = [&]() -> const char* {
    if (i + 1 < argc && argv[i + 1] != nullptr) return argv[++i];
    i = argc;
    return "";
  };

  for (; i < argc; ++i) {
    const char* t = argv[i];
    if (t == nullptr) continue;
    if (strcmp(t, "-trace") == 0) {
      g_TraceScripts = true;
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
      g_Headless = true;
      host::SetDialogsHeadless(true);
    } else if (strcmp(t, "-profiledump") == 0) {
      SetProfileDumpPath(value());
      g_ProfileDumpInterval = ParseInt(value());
    } else if (strcmp(t, "-sleepmargin") == 0) {
      SleepMargin = ParseInt(value());
      g_SleepMarginFromCommandLine = true;
    } else if (strcmp(t, "-wallpaper") == 0) {
      LiveWallpaperMode = 1;
    } else if (strcmp(t, "-game") == 0) {
      ReplaceCopy(s_GameFileCopy, g_GameFileOption, value());
    } else if (strcmp(t, "-inawindow") == 0) {
      g_InAWindow = true;
    } else if (strcmp(t, "-debug") == 0) {
      g_DebugMode = true;
    } else if (strcmp(t, "-manualvsync") == 0) {
      g_ManualVsync = true;
      g_ManualVsyncFromCommandLine = true;
    } else if (strcmp(t, "-qvdebugpath") == 0) {
      ReplaceCopy(s_DebugCompanionCopy, g_DebugCompanionPath, value());
    }
  }
}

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
  SetDebuggerHost(nullptr);
  g_InAWindow = false;
  g_ManualVsync = false;
  g_ManualVsyncFromCommandLine = false;
  g_DebugMode = false;
  g_DebugOverlayMask = 0;
  g_DebuggerPort = kDefaultDebuggerPort;
}
