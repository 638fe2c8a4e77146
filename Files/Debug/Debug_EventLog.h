#pragma once
// Event messages for the remote debugger's event log: queued here until a
// debugger takes them; at most 4,096 wait, later ones are dropped.
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kDebugEventGameFlow = 2;

struct DebugEvent {
  int32_t category;
  std::string text;
};

// Nothing is queued while the package has the debugger switched off.
void Debug_LogEvent(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The queued messages, oldest first; the queue is emptied.
std::vector<DebugEvent> Debug_TakeEvents();
