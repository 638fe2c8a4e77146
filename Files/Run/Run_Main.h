#pragma once
// Runner-shell state that the rest of the engine reads: frame statistics, the
// window caption and the package path. The loop flags, the room change asked
// for at the end of the frame, the exit code and the message pump, which the
// core reads, are the runner flags of Files/Code/Code_Runner.h.
#include <cstdint>

#include "Files/Code/Code_Runner.h"             // loop flags, PendingRoomChange, exit code, PumpWindowMessages
#include "Files/ScriptObject/GC_GlobalRoots.h"  // g_StepHookInstance, the game step's step-hook instance
#include "Platform/FrameClock.h"                // g_FrameCount, which the frame loop counts

struct FrameStatsData {
  int32_t fps = 0;            // frames counted in the previous whole second
  float fps_real = 0.0f;      // measured frame rate
  int64_t delta_time = 0;     // last frame's duration, microseconds
  int32_t view_current = 0;   // view being drawn
  int32_t cursor_sprite = -1;
};

// The shell's loop state in one record; the rest of the engine uses the
// names below, which refer to its members.
struct RunState {
  FrameStatsData frameStats;
};
extern RunState g_RunState;

inline FrameStatsData& FrameStats = g_RunState.frameStats;

// Back to the start-up values: the record, the frame counter, and the window
// caption and package path (their copies freed).
void RunState_Reset();

// NUL-terminated UTF-8; "" until set. The setters copy the text (engine
// allocator); null frees the copy and goes back to "".
extern const char* g_WindowCaption;
extern const char* g_GameFilePath;
void SetWindowCaption(const char* caption);
void SetGameFilePath(const char* path);

