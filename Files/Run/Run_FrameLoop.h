#pragma once
// The main loop's frame: housekeeping, the wait until the frame is due, one
// game step, the end of the graphics frame, the room change and the frame's
// delta time. Main thread only.
#include <cstdint>

#include "Files/Run/Run_Splash.h"
#include "Files/Run/Run_VirtualKeys.h"

// The clock and sleep the frame loop and the deferred deletions use;
// Timing_GetTime and Timing_Sleep unless a test puts its own in.
struct FrameLoopClock {
  int64_t (*now)();
  void (*sleep)(int64_t microseconds, bool precise);
};
void SetFrameLoopClock(const FrameLoopClock* clock);  // null: the real clock
const FrameLoopClock& GetFrameLoopClock();

// Where a frame ends: the graphics layer begins and ends (presents) frames
// through these; unset entries do nothing (a display reset then goes to
// GR_Display_Reset, the view is the window's client size).
struct FramePresenter {
  void (*frameBegin)();
  void (*frameEnd)(bool present);  // false: wait for the vertical blank only
  void (*windowResize)();  // re-applies the requested window size
  void (*displayReset)();
  // The swap chain's present count and the counter value of its last
  // vertical sync; false when they cannot be read.
  bool (*frameStatistics)(int32_t* presentCount, int64_t* syncTicks);
  void (*virtualKeyView)(VirtualKeyView* view);
  // One untextured triangle list in screen space.
  void (*drawVirtualKeys)(const VirtualKeyVertex* vertices, int32_t count);
  // The splash: the target cleared to opaque black, the PNG file's image
  // drawn with linear filtering into the quad; release frees its texture.
  void (*drawSplash)(const uint8_t* png, int32_t size, const SplashQuad& quad);
  void (*releaseSplash)();
  // Makes a present the last frame put off, before the loop sleeps.
  void (*showFrame)();
};
void SetFramePresenter(const FramePresenter* presenter);  // null: none
const FramePresenter& GetFramePresenter();

// The pacing arithmetic of one frame.
struct PacingInput {
  double gameSpeed = 0.0;  // fixed speed in frames per second; 0 or less: none
  int64_t elapsed = 0;  // microseconds since the previous frame's step began
  int32_t timingMethod = 1;
  bool vsyncEnabled = true;
  bool vsyncReverted = false;
  float refreshRate = 60.0f;
  int32_t swapInterval = 0;
};
struct PacingResult {
  int32_t target = 60;  // frames per second aimed at
  bool fixedRate = false;
  int64_t wait = 0;  // microseconds to wait before the step
  // Microseconds from one frame's due time to the next when the wait paces
  // the frame; 0 when nothing does (vsync, method 2, no whole target).
  int64_t period = 0;
  int32_t swapInterval = 0;
  bool paced = true;  // false: no jobs, deletions or sleep this frame
};
PacingResult ComputeFramePacing(const PacingInput& in);
// When the frame that began (after its wait) at `now` counts as begun: its
// due time, the previous one plus the period, so an oversleep shortens the
// next wait instead of slowing the game; a whole period or more late, now,
// so a stall brings no burst of catch-up frames.
int64_t NextFrameStart(int64_t previousStart, int64_t period, int64_t now);

// Frames left in which a changed window size is re-applied: window size,
// border and fullscreen changes ask for 10, display_reset for 1 (the last
// frame resets the display).
void RequestWindowResize(int32_t frames);

// Once, just before the first frame: marks the game running (Run_Start),
// sets the frame and fps counters and prints the entry lines.
void EnterMainLoop();
// One frame.
void RunFrame();
// The frame-delta step of RunFrame.
void UpdateDeltaTime();
