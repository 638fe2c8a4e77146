/*
 * Forwards named section starts and ends to one shared listener, whose two callbacks are each
 * optional and default to null.
 */
#include "Files/Debug/Debug_FrameProfiler.h"

namespace {
FrameProfilerListener s_Listener;
}

void FrameProfiler_SetListener(const FrameProfilerListener& listener) { s_Listener = listener; }

void FrameProfiler_Push(uint32_t colour, const char* name) {
  if (s_Listener.push != nullptr) s_Listener.push(colour, name);
}

void FrameProfiler_Pop() {
  if (s_Listener.pop != nullptr) s_Listener.pop();
}
