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

namespace {

constexpr int32_t kDefaultSleepMargin = 10;

// Leading decimal digits as atoi reads them, but a number past the 32-bit
// range gives the nearest limit instead of undefined behaviour.
int32_t ParseInt(const char* text) {
  const long long v = strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
char* s_ProfileDumpCopy = nullptr;

void SetProfileDumpPath(const char* path) {
  char* old = s_ProfileDumpCopy;
  s_ProfileDumpCopy = nullptr;
  if (path != nullptr) {
    const size_t n = strlen(path) + 1;
    s_ProfileDumpCopy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(s_ProfileDumpCopy, path, n);
  }
  g_ProfileDumpPath = s_ProfileDumpCopy;
  if (old != nullptr) MemoryManager::Free(old);
}

}  // namespace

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
}
