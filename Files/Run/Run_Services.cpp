/*
 * Keeps at most one scheduler period in force and caps the sleep margin to it, remembering the
 * earlier margin.
 */
#include "Files/Run/Run_Services.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"

namespace {
int32_t s_Period = 0;
int32_t s_SavedMargin = 0;
}  // namespace

void SetSchedulerResolution(int32_t ms) {
  // The old period ends first, so the margin saved below is the original and not one already
  // lowered.
  if (s_Period > 0) {
    ErrorConsole->Output("Unsetting previous scheduler resolution of %d\n", s_Period);
    SleepMargin = s_SavedMargin;
    s_Period = 0;
  }
  if (ms <= 0) return;
  if (ms < kSchedulerPeriodMin) ms = kSchedulerPeriodMin;
  if (ms > kSchedulerPeriodMax) ms = kSchedulerPeriodMax;
  s_Period = ms;
  ErrorConsole->Output("Setting scheduler resolution to %d\n", ms);
  s_SavedMargin = SleepMargin;
  if (SleepMargin > ms) SleepMargin = ms;
}

int32_t SchedulerResolution() { return s_Period; }
