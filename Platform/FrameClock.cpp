#include "Platform/FrameClock.h"

#include "Host/Clock/Clock.h"

TimingState g_Timing = {};
uint64_t g_FrameCount = 0;
std::atomic<double> g_GameSpeed{0.0};
std::atomic<int32_t> g_FramesLastSecond{0};
std::atomic<int64_t> g_TimingLastTick{0};
std::atomic<int64_t> g_TimingFrameDelta{0};
std::atomic<int64_t> g_TimingRunningTotal{0};

void Timing_Reset() {
  g_TimingRunningTotal.store(0);
  // Without a speed the first tick measures from the timer base.
  g_TimingLastTick.store(g_GameSpeed.load() > 0.0 ? Timing_GetTime() : 0);
  g_TimingFrameDelta.store(0);
}

void Timing_Tick() {
  const double speed = g_GameSpeed.load();
  const int64_t last = g_TimingLastTick.load();
  int64_t now;
  if (speed > 0.0) {
    now = last + static_cast<int64_t>(1000000.0 / speed);
  } else {
    now = Timing_GetTime();
  }
  const int64_t delta = now - last;
  g_TimingFrameDelta.store(delta);
  g_TimingRunningTotal.fetch_add(delta);
  g_TimingLastTick.store(now);
}

double Timing_GetGameSpeed() {
  const double speed = g_GameSpeed.load();
  if (speed > 0.0) return speed;
  const int64_t delta = g_TimingFrameDelta.load();
  if (delta >= 1) return 1000000.0 / static_cast<double>(delta);
  return 30.0;
}

int64_t Timing_AddTime(int64_t microseconds) { return g_TimingRunningTotal.fetch_add(microseconds) + microseconds; }

void Timing_Init() {
  const int64_t frequency = host::clock::CounterFrequency();
  if (frequency > 0) {
    g_Timing.frequency = frequency;
    g_Timing.base = host::clock::Counter();
  } else {
    g_Timing.frequency = 0;
    g_Timing.base = static_cast<int64_t>(host::clock::TickCountMs()) * 1000;
  }
  g_Timing.baseCopy = g_Timing.base;
}

int64_t Timing_GetTime() {
  const int64_t frequency = g_Timing.frequency;
  if (frequency == 0) return static_cast<int64_t>(host::clock::TickCountMs()) * 1000 - g_Timing.base;
  // Whole seconds and the remainder apart: a nanosecond counter times a
  // million would leave 64 bits behind after a few hours.
  const int64_t ticks = host::clock::Counter() - g_Timing.base;
  return (ticks / frequency) * 1000000 + (ticks % frequency) * 1000000 / frequency;
}
