/*
 * Looks for a tracer in the process's own /proc status, and chooses between a trap and a printed
 * note by the answer.
 */
#include "Host/Debug/Debugger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host::debug {

bool NativeDebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  // An unreadable status file counts as no debugger.
  if (f == nullptr) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // The kernel writes 0 here when nothing traces the process.
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return traced;
}

void BreakIfDebugged(const char* note) {
  if (NativeDebuggerAttached()) {
    std::raise(SIGTRAP);
    return;
  }
  if (note != nullptr) std::fputs(note, stderr);
}

}  // namespace host::debug
