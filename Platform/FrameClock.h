#pragma once
// The frame clock: every frame's duration (the script's delta_time) and the
// game speed that movement and animation scale by. With a speed set the clock
// is synthetic, each frame lasting exactly one period whatever the wall clock
// says; without one it measures real time. The main thread ticks and resets;
// any thread may read.
#include <atomic>
#include <cstdint>

// The microsecond clock. Timing_Init runs once at start-up, before any other
// thread; Timing_GetTime may be read from every thread.
void Timing_Init();
int64_t Timing_GetTime();

struct TimingState {
  int64_t frequency;  // counter ticks per second; 0 without a counter
  int64_t base;  // counter at start-up (or tick count x 1,000)
  int64_t baseCopy;
};
extern TimingState g_Timing;

// Incremented once per frame by the frame loop; the job manager reaps the
// worker it picks by it.
extern uint64_t g_FrameCount;

// Frames per second; 0 or less means not set.
extern std::atomic<double> g_GameSpeed;
// Frames the frame loop counted in the previous whole second.
extern std::atomic<int32_t> g_FramesLastSecond;
// Microseconds on the Timing_GetTime scale.
extern std::atomic<int64_t> g_TimingLastTick;
// Microseconds between the last two ticks.
extern std::atomic<int64_t> g_TimingFrameDelta;
// Sum of the frame deltas since the last reset.
extern std::atomic<int64_t> g_TimingRunningTotal;

// Every writer of g_GameSpeed calls this right after storing it.
void Timing_Reset();
// Once at the very start of every frame.
void Timing_Tick();
// Microseconds a frame lasts at a fixed speed above 0 (frames per second),
// saturated at one day; 0 for any other speed.
int64_t Timing_FramePeriod(double speed);
// The game speed when set; else 1,000,000 / frame delta when the delta is at
// least 1; else 30.
double Timing_GetGameSpeed();
// Adds to the running total; returns the new total.
int64_t Timing_AddTime(int64_t microseconds);
