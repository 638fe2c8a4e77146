#pragma once
// Saves the foundation's process-wide state and puts it back when it goes:
// the random generator, the microsecond clock's base, the frame counter and
// the frame clock. Needs only Platform, so the foundation's own tests use it;
// the engine's tests get it through StateGuard.
#include <atomic>
#include <cstdint>

#include "Platform/FrameClock.h"
#include "Platform/Random.h"

namespace test {

class FoundationStateGuard {
 public:
  FoundationStateGuard()
      : random_(g_Random),
        timing_(g_Timing),
        frameCount_(g_FrameCount),
        gameSpeed_(g_GameSpeed.load()),
        lastTick_(g_TimingLastTick.load()),
        frameDelta_(g_TimingFrameDelta.load()),
        runningTotal_(g_TimingRunningTotal.load()) {}
  ~FoundationStateGuard() {
    g_Random = random_;
    g_Timing = timing_;
    g_FrameCount = frameCount_;
    g_GameSpeed.store(gameSpeed_);
    g_TimingLastTick.store(lastTick_);
    g_TimingFrameDelta.store(frameDelta_);
    g_TimingRunningTotal.store(runningTotal_);
  }
  FoundationStateGuard(const FoundationStateGuard&) = delete;
  FoundationStateGuard& operator=(const FoundationStateGuard&) = delete;

 private:
  RandomState random_;
  TimingState timing_;
  uint64_t frameCount_;
  double gameSpeed_;
  int64_t lastTick_;
  int64_t frameDelta_;
  int64_t runningTotal_;
};

}  // namespace test
