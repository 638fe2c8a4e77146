#pragma once
// The remote debugger's event log: builtins and the runner shell report game
// events here, and the debugger link sends them on.
#include <cstdint>

// Where the event log goes (the debugger link fills it); nothing without one.
using DebugEventLogSink = void (*)(int32_t category, const char* text);
extern DebugEventLogSink g_DebugEventLog;
// Formats and sends one event, unless the package disables debugging.
void Debug_LogEvent(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
