#include "Platform/FrameClock.h"

#include <cstdint>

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

namespace {

// A game speed below one frame a day (game_set_speed takes any positive
// number) frames at one a day: the period, formed in double, has an integer
// form and the sums of many frames stay far inside 64 bits.
constexpr int64_t kMaxFramePeriod = 86400LL * 1000000;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

}  // namespace

int64_t Timing_FramePeriod(double speed) {
  const double period = 1000000.0 / speed;
  if (!(period > 0.0)) return 0;
  return period < static_cast<double>(kMaxFramePeriod) ? static_cast<int64_t>(period) : kMaxFramePeriod;
}

void Timing_Tick() {
  const double speed = g_GameSpeed.load();
  const int64_t last = g_TimingLastTick.load();
  // With a speed set each frame lasts exactly one period, even once the
  // synthetic clock has run to the end of its range.
  const int64_t delta = speed > 0.0 ? Timing_FramePeriod(speed) : Timing_GetTime() - last;
  g_TimingFrameDelta.store(delta);
  int64_t total = g_TimingRunningTotal.load();
  while (!g_TimingRunningTotal.compare_exchange_weak(total, SaturatingAdd(total, delta))) {
  }
  g_TimingLastTick.store(SaturatingAdd(last, delta));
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
