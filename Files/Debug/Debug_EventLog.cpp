#include "Files/Debug/Debug_EventLog.h"

#include <cstdarg>
#include <cstdio>

#include "Files/Game/Game_Load.h"

namespace {
constexpr size_t kMaxQueued = 4096;
std::vector<DebugEvent> s_Queue;
}  // namespace

void Debug_LogEvent(int32_t category, const char* format, ...) {
  if (!Game_DebugMode() || format == nullptr || s_Queue.size() >= kMaxQueued) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_Queue.push_back({category, text});
}

std::vector<DebugEvent> Debug_TakeEvents() {
  std::vector<DebugEvent> taken;
  taken.swap(s_Queue);
  return taken;
}
