#include "Files/Debug/Overlay/Debug_FrameProfiler.h"

#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Platform/FrameClock.h"

FrameProfilerState g_FrameProfiler;

void FrameProfiler_Reset(int64_t now) {
  g_FrameProfiler.depth = 0;
  g_FrameProfiler.frameStart = now;
  g_FrameProfiler.count = 0;
}

void FrameProfiler_Push(uint32_t colour, const char* name) {
  if (g_DebugOverlayFrame.frameBegun == 0) DebugOverlay_NewFrame();
  FrameProfilerState& p = g_FrameProfiler;
  if (p.count >= kFrameSectionCount || p.count < 0) return;
  FrameSection* s = &p.sections[p.count++];
  s->start = Timing_GetTime();
  s->colour = colour;
  s->name = name;
  // Deeper than the stack: recorded as an empty section, and its pop only
  // unwinds, so the sections around it keep their own times.
  if (p.depth >= 0 && p.depth < kFrameStackSize) {
    p.stack[p.depth] = s;
  } else {
    s->end = s->start;
  }
  ++p.depth;
}

void FrameProfiler_Pop() {
  FrameProfilerState& p = g_FrameProfiler;
  if (p.depth < 1) return;
  --p.depth;
  if (p.depth < kFrameStackSize) p.stack[p.depth]->end = Timing_GetTime();
}
