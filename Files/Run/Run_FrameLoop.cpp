#include "Files/Run/Run_FrameLoop.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_DeferredDeletions.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Wallpaper.h"
#include "Files/Run/Run_Window.h"
#include "Files/Support/Support_Various.h"
#include "Platform/FrameClock.h"

namespace {

constexpr int64_t kMaxWait = 1000000;
const FrameLoopClock kRealClock{Timing_GetTime, Timing_Sleep};
const FrameLoopClock* s_Clock = &kRealClock;
FramePresenter s_Presenter{nullptr, nullptr};

RunState& S() { return g_RunState; }

}  // namespace

void SetFrameLoopClock(const FrameLoopClock* clock) { s_Clock = clock != nullptr ? clock : &kRealClock; }
const FrameLoopClock& GetFrameLoopClock() { return *s_Clock; }
void SetFramePresenter(const FramePresenter* presenter) {
  s_Presenter = presenter != nullptr ? *presenter : FramePresenter{nullptr, nullptr};
}

PacingResult ComputeFramePacing(const PacingInput& in) {
  PacingResult r;
  r.swapInterval = in.swapInterval;
  if (in.gameSpeed > 0.0) {
    r.target = static_cast<int32_t>(in.gameSpeed);
    r.fixedRate = true;
    float w = 1000000.0f / static_cast<float>(r.target) - static_cast<float>(in.elapsed);
    if (w < 0.0f) w = 0.0f;
    r.wait = w >= static_cast<float>(kMaxWait) ? kMaxWait : static_cast<int64_t>(w);
  }
  if (in.timingMethod == 2) {
    r.paced = false;
    return r;
  }
  if ((in.timingMethod == 1 || in.timingMethod == 3) && !in.vsyncReverted) {
    r.swapInterval = in.vsyncEnabled ? 1 : 0;
    if (r.fixedRate) {
      const float ratio = in.refreshRate / static_cast<float>(r.target);
      float n = std::floor(ratio);
      float f = ratio - n;
      if (1.0f - f < f) {
        n = std::ceil(ratio);
        f = 1.0f - f;
      }
      if (f < 0.1f && n < 5.0f) {
        if (static_cast<int32_t>(n) > r.swapInterval) r.swapInterval = static_cast<int32_t>(n);
        r.wait = 0;
      }
    }
  }
  return r;
}

void EnterMainLoop() {
  if (!g_GameRunning) {
    g_GameRunning = true;
    Run_Start();
  }
  const int64_t now = s_Clock->now();
  S().frameStartTime = now;
  S().fpsSecondStart = now;
  S().fpsFrameCount = 0;
  FrameStats.fps = 0;
  PumpWindowMessages();
  ReleaseConsole->Output("**********************************.\n");
  ReleaseConsole->Output("Entering main loop.\n");
  ReleaseConsole->Output("**********************************.\n");
  S().deltaPreviousTime = s_Clock->now();
}

void RunFrame() {
  RunState& st = S();
  const int64_t now = s_Clock->now();
  st.previousFrameTime = now;
  if (now < st.frameStartTime) st.frameStartTime = now;
  Timing_Tick();

  // A process sharing the block may switch vsync off for good.
  if (g_SharedRunnerBlock != nullptr && g_SharedRunnerBlock->noVsync.load() != 0 &&
      (st.timingMethod == 1 || st.timingMethod == 3)) {
    st.timingMethod = 0;
    st.vsyncEnabled = false;
  }
  PacingInput in;
  in.gameSpeed = g_GameSpeed.load();
  in.elapsed = now - st.frameStartTime;
  in.timingMethod = st.timingMethod;
  in.vsyncEnabled = st.vsyncEnabled;
  in.vsyncReverted = st.vsyncReverted;
  in.refreshRate = st.refreshRate;
  in.swapInterval = st.swapInterval;
  const PacingResult pacing = ComputeFramePacing(in);
  st.targetFrameRate = pacing.target;
  st.swapInterval = pacing.swapInterval;
  if (st.framePacingEnabled && pacing.paced) {
    int64_t wait = pacing.wait;
    if (wait > 0) wait = RunDeferredDeletions(wait);
    s_Clock->sleep(wait, true);
  }
  if (!g_GameRunning) return;

  const int64_t start = s_Clock->now();
  st.frameStartTime = start;
  if (start < st.fpsSecondStart) st.fpsSecondStart = start;
  if (start / 1000000 > st.fpsSecondStart / 1000000) {
    st.fpsSecondStart = start;
    FrameStats.fps = st.fpsFrameCount;
    st.fpsFrameCount = 0;
  }
  ++st.fpsFrameCount;
  ++g_FrameCount;

  if (LiveWallpaperMode != 0) {
    ++st.wallpaperFrameCount;
    const uint64_t every = st.wallpaperHidden ? 10 : 60;
    if (st.wallpaperFrameCount % every == 0) st.wallpaperHidden = !IsWallpaperVisible();
    if (st.wallpaperHidden) {
      s_Clock->sleep(static_cast<int64_t>(1000000 / static_cast<int64_t>(Timing_GetGameSpeed())), false);
      return;
    }
  }

  if (s_Presenter.frameBegin != nullptr) s_Presenter.frameBegin();
  GameStep();
  ++st.framesRun;
  if (s_Presenter.frameEnd != nullptr) s_Presenter.frameEnd(PendingRoomChange < 0);
  if (ProcessRoomChange()) return;
  UpdateDeltaTime();
}

void UpdateDeltaTime() {
  RunState& st = S();
  const int64_t now = s_Clock->now();
  int64_t previous = st.deltaPreviousTime;
  if (previous == -1) {
    const int32_t target = st.targetFrameRate > 0 ? st.targetFrameRate : 60;
    previous = now - 1000000 / target;
  }
  FrameStats.delta_time = now - previous;
  st.deltaPreviousTime = now;
  ++st.deltaFrames;
}
