#pragma once
// Runner-shell state that the rest of the engine reads: frame statistics, the
// window caption and the package path. The loop flags, the room change asked
// for at the end of the frame, the exit code and the message pump, which the
// core reads, are the runner flags of Files/Code/Code_Runner.h.
#include <cstdint>

#include "Files/Code/Code_Runner.h"  // loop flags, PendingRoomChange, exit code, PumpWindowMessages
#include "Files/ScriptObject/GC_GlobalRoots.h"  // g_StepHookInstance, the game step's step-hook instance
#include "Platform/FrameClock.h"  // g_FrameCount, which the frame loop counts

struct FrameStatsData {
  int32_t fps = 0;  // frames counted in the previous whole second
  float fps_real = 0.0f;  // measured frame rate
  int64_t delta_time = 0;  // last frame's duration, microseconds
  int32_t view_current = 0;  // view being drawn
  int32_t cursor_sprite = -1;
};

// The shell's loop state in one record; the rest of the engine uses the
// names below, which refer to its members.
struct RunState {
  FrameStatsData frameStats;
  // The frame loop's counters, microseconds on the frame loop's clock.
  int64_t previousFrameTime = 0;
  int64_t frameStartTime = 0;
  int32_t targetFrameRate = 60;
  int64_t fpsSecondStart = 0;
  int32_t fpsFrameCount = 0;
  int32_t timingMethod = 1;  // display_set_timing_method, 0..3
  bool framePacingEnabled = true;
  bool vsyncEnabled = true;
  float refreshRate = 60.0f;
  bool vsyncReverted = false;
  int32_t swapInterval = 0;
  int64_t deltaPreviousTime = -1;  // -1: no previous frame
  uint64_t deltaFrames = 0;
  uint64_t wallpaperFrameCount = 0;
  bool wallpaperHidden = false;
  uint64_t framesRun = 0;  // frames that ran a step
  int32_t resizeCountdown = 0;
  bool drawEventEnabled = true;  // draw_enable_drawevent
  // Swap-chain statistics (timing method 3).
  int32_t lastPresentCount = -1;
  int64_t lastSyncTime = -1;  // counter ticks
  int64_t lastVblankTime = -1;  // microseconds
  int64_t measuredFramePeriod = 0;
  bool noMainLoop = false;  // "-headless": the main loop runs no frame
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
