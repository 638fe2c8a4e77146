#pragma once
// Runner-shell state that the rest of the engine reads: the room change asked
// for at the end of the frame, frame statistics, the window caption and the
// package path. The loop flags, the exit code and the message pump the core
// reads are the runner flags of Files/Code/Code_Runner.h.
#include <cstdint>

#include "Files/Code/Code_Runner.h"             // loop flags, exit code, PumpWindowMessages
#include "Files/ScriptObject/GC_GlobalRoots.h"  // g_StepHookInstance, the game step's step-hook instance
#include "Platform/FrameClock.h"                // g_FrameCount, which the frame loop counts

// PendingRoomChange values besides room indices.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeGameEnd = -100;  // clears g_GameRunning: the loop stops after this frame
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeLoadGame = -300;
constexpr int32_t kRoomChangeEndLoop = -400;  // like game end; set by game change and by fatal errors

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
  int32_t pendingRoomChange = kRoomChangeNone;
  FrameStatsData frameStats;
};
extern RunState g_RunState;

inline int32_t& PendingRoomChange = g_RunState.pendingRoomChange;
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

