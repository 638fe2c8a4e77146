#include "multiplayer/lib/log.h"

#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Clock/Clock.h"
#include "Host/Dialog/MessageBox.h"
#include "Host/Process/Exit.h"

namespace {

constexpr size_t kEnvironmentBuffer = 1024;

// Copies the value into `out` (cut to the buffer); false when it is not set.
bool ReadEnvironment(const char* name, char (&out)[kEnvironmentBuffer]) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  std::snprintf(out, sizeof out, "%s", value);
  return true;
}

struct LogSwitches {
  bool enabled;
  bool toFile;
};

// Read once, on the first logged line.
const LogSwitches& Switches() {
  static const LogSwitches switches = [] {
    LogSwitches s{};
    s.enabled = GetEnvironmentFlag("rollback_log");
    if (s.enabled) {
      s.toFile = GetEnvironmentFlag("rollback_log_file");
    }
    return s;
  }();
  return switches;
}

FILE* g_logFile = nullptr;
// Times count from the first logged line, taken with that line's own clock
// read, so the first line reads 0.000 however long opening the file takes.
bool g_logStarted = false;
LogObserver g_observer = nullptr;
uint32_t g_logStart = 0;

}  // namespace

bool GetEnvironmentFlag(const char* name) {
  char value[kEnvironmentBuffer];
  if (!ReadEnvironment(name, value)) return false;
  return std::atoi(value) != 0 || strcasecmp(value, "true") == 0;
}

int GetEnvironmentNumber(const char* name) {
  char value[kEnvironmentBuffer];
  if (!ReadEnvironment(name, value)) return 0;
  return std::atoi(value);
}

bool LogEnabled() { return Switches().enabled || g_observer != nullptr; }

void SetLogObserver(LogObserver observer) { g_observer = observer; }

uint32_t RollbackTimeMs() { return static_cast<uint32_t>(host::clock::TickCountMs()); }

void Log(const char* format, ...) {
  if (g_observer != nullptr) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_observer(line);
  }
  const LogSwitches& switches = Switches();
  if (!switches.enabled) return;
  const uint32_t now = RollbackTimeMs();
  if (!g_logStarted) {
    g_logStart = now;
    g_logStarted = true;
  }
  if (switches.toFile && g_logFile == nullptr) {
    char name[128];
    std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
    // On failure the line goes to standard output and the next call tries again.
    g_logFile = std::fopen(name, "w");
  }
  FILE* out = g_logFile != nullptr ? g_logFile : stdout;
  const uint32_t elapsed = now - g_logStart;
  std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  // Flushed per line so a killed process leaves every line up to the kill.
  if (out == g_logFile) std::fflush(out);
}

void RollbackAssertionFailed(const char* expression, const char* file, int line) {
  char text[1024];
  std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                static_cast<int>(getpid()));
  Log("%s\n\n\n\n", text);
  host::ShowMessageBox(text, "Rollback Assertion Failed", host::MB_OK | host::MB_ICONWARNING);
  // Exit code 1: the fault is fatal and must not read as success.
  host::ExitProcess(1);
}
