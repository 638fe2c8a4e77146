#pragma once
// The frame profiler: named, coloured sections of one overlay frame with
// microsecond times, in a fixed table the overlay empties at every frame
// start. Main thread only; a push or pop takes the clock and writes a slot.
#include <cstdint>

struct FrameSection {
  int64_t start;
  int64_t end;  // written when the section closes
  uint32_t colour;  // packed, red in the low byte
  const char* name;  // constant text, not owned
};

constexpr int32_t kFrameSectionCount = 1024;
constexpr int32_t kFrameStackSize = 28;

struct FrameProfilerState {
  FrameSection sections[kFrameSectionCount] = {};
  int32_t count = 0;
  FrameSection* stack[kFrameStackSize] = {};
  int32_t depth = 0;
  int64_t frameStart = 0;
};
extern FrameProfilerState g_FrameProfiler;

void FrameProfiler_Push(uint32_t colour, const char* name);
void FrameProfiler_Pop();
// The overlay frame's reset: no section, the frame starting now.
void FrameProfiler_Reset(int64_t now);

// A section open for the life of the scope.
class FrameProfilerSection {
 public:
  FrameProfilerSection(uint32_t colour, const char* name) { FrameProfiler_Push(colour, name); }
  ~FrameProfilerSection() { FrameProfiler_Pop(); }
  FrameProfilerSection(const FrameProfilerSection&) = delete;
  FrameProfilerSection& operator=(const FrameProfilerSection&) = delete;
};
