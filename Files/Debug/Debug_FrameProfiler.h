#pragma once
// The frame profiler's named sections (what the debug overlay's timeline
// shows). The overlay installs the listener; without one sections cost a
// null test.
#include <cstdint>

struct FrameProfilerListener {
  void (*push)(uint32_t colour, const char* name) = nullptr;
  void (*pop)() = nullptr;
};
void FrameProfiler_SetListener(const FrameProfilerListener& listener);
void FrameProfiler_Push(uint32_t colour, const char* name);
void FrameProfiler_Pop();

// A section open for the life of the scope.
class FrameProfilerSection {
 public:
  FrameProfilerSection(uint32_t colour, const char* name) { FrameProfiler_Push(colour, name); }
  ~FrameProfilerSection() { FrameProfiler_Pop(); }
  FrameProfilerSection(const FrameProfilerSection&) = delete;
  FrameProfilerSection& operator=(const FrameProfilerSection&) = delete;
};
