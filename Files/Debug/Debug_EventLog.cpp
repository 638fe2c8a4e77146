/*
 * Formats a debugger event and hands it to the installed sink, skipping the formatting when there
 * is no sink or debug mode is off.
 */
#include "Files/Debug/Debug_EventLog.h"

#include <cstdarg>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/PackageState.h"

DebugEventLogSink g_DebugEventLog = nullptr;

void Debug_LogEvent(int32_t category, const char* format, ...) {
  if (g_DebugEventLog == nullptr || !Game_DebugMode()) return;
  va_list args;
  va_start(args, format);
  std::string text;
  const bool formatted = FormatText(&text, format, args);
  va_end(args);
  // The text lives only until this call returns, so a sink that keeps it must copy it.
  if (formatted) g_DebugEventLog(category, text.c_str());
}
