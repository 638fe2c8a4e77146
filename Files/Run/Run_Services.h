#pragma once
// The system timer resolution the runner asks for while it runs. Sleeps wait
// on absolute deadlines, so the period only lowers the pacing's sleep margin.
#include <cstdint>

// Ends the period in force ("Unsetting previous scheduler resolution of %d\n",
// the sleep margin restored); then, for ms > 0, sets the period clamped into
// the supported range ("Setting scheduler resolution to %d\n") and lowers the
// sleep margin to it when larger.
void SetSchedulerResolution(int32_t ms);
// The period in force, 0 for none.
int32_t SchedulerResolution();
// The smallest and largest periods the timer supports, milliseconds.
constexpr int32_t kSchedulerPeriodMin = 1;
constexpr int32_t kSchedulerPeriodMax = 1000000;
