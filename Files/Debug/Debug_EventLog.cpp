#include "Files/Debug/Debug_EventLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Files/Base/PackageState.h"

DebugEventLogSink g_DebugEventLog = nullptr;

void Debug_LogEvent(int32_t category, const char* format, ...) {
  if (g_DebugEventLog == nullptr || !Game_DebugMode()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n >= 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    g_DebugEventLog(category, text.data());
  }
  va_end(args);
}
