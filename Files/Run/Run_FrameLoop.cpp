/*
 * Runs one frame at a time: it works out how long to wait, spends that wait on background chores
 * and sleep, then steps the game under the runner lock and measures the time the frame took. Times
 * are in microseconds and come from a replaceable clock, while window and display work goes
 * through a table of optional presenter callbacks. EnterMainLoop sets the starting times that
 * RunFrame then carries from frame to frame. The pacing arithmetic sits in two functions that
 * depend on their arguments alone.
 */
#include "Files/Run/Run_FrameLoop.h"

#include <cmath>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Time/TimeSource.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_DeferredDeletions.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_GameChange.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Wallpaper.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowProc.h"
#include "Files/Support/Support_Various.h"
#include "Platform/FrameClock.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

namespace {

// One second, the longest single wait, so very low speeds still come round to pump the loop.
constexpr int64_t kMaxWait = 1000000;
const FrameLoopClock kRealClock{Timing_GetTime, Timing_Sleep};
const FrameLoopClock* s_Clock = &kRealClock;
FramePresenter s_Presenter{};
std::vector<VirtualKeyVertex> s_KeyVertices;  // kept between frames

RunState& S() { return g_RunState; }

// The frame-loop part of the wait: main-thread jobs, deferred deletions and
// the vector-sprite cache, each within what is left of the wait, then the
// sleep.
void WaitForFrame(int64_t wait) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_ROOM_SPEED_SYNC);
  if (g_pJobManager != nullptr) {
    const int64_t before = s_Clock->now();
    g_pJobManager->RunJobsOnMainThread(wait);
    // Time spent in jobs comes off the wait, so the chores do not push the frame back until they
    // exceed it. With 6000 to wait and 2000 used, 4000 is left for deletions and sleep.
    wait -= s_Clock->now() - before;
    if (wait < 0) wait = 0;
  }
  if (wait > 0) wait = RunDeferredDeletions(wait);
  VectorSpriteCache_Update();
  s_Clock->sleep(wait, true);
}

void ResizeStep() {
  RunState& st = S();
  // A count of 3 calls windowResize on two frames and resets the display on the third, so the
  // reset comes once, after the resizes. Zero or less does nothing.
  if (st.resizeCountdown > 1) {
    if (s_Presenter.windowResize != nullptr) s_Presenter.windowResize();
    --st.resizeCountdown;
  } else if (st.resizeCountdown == 1) {
    if (s_Presenter.displayReset != nullptr) {
      s_Presenter.displayReset();
    } else {
      GR_Display_Reset();
    }
    st.resizeCountdown = 0;
  }
  // The window procedure reads the count to leave sizes seen meanwhile alone.
  g_WindowResize.countdown = st.resizeCountdown;
}

void DrawVirtualKeys() {
  if (s_Presenter.drawVirtualKeys == nullptr) return;
  VirtualKeyView view;
  view.clientWidth = g_RunnerWindow.clientWidth;
  view.clientHeight = g_RunnerWindow.clientHeight;
  if (s_Presenter.virtualKeyView != nullptr) s_Presenter.virtualKeyView(&view);
  if (BuildVirtualKeyVertices(view, &s_KeyVertices) > 0)
    s_Presenter.drawVirtualKeys(s_KeyVertices.data(), static_cast<int32_t>(s_KeyVertices.size()));
}

// The frame proper, under the runner lock; a debugger pause reduces it to
// audio and the debugger's service, a game end leaves right after the room
// change.
void FrameUnderLock() {
  RunState& st = S();
  Audio_Tick();
  if (DebuggerState.paused) {
    Profiler::EndFrame();
    TickDebugger();
    return;
  }
  g_DebugFramesPerSecond = FrameStats.fps;
  g_DebugFrameRate = FrameStats.delta_time > 0 ? 1000000.0f / static_cast<float>(FrameStats.delta_time) : 0.0f;
  ResizeStep();
  if (s_Presenter.frameBegin != nullptr) s_Presenter.frameBegin();
  // Read once, so BeginStep and EndStep stay paired even if the game step switches profiling on or
  // off.
  const bool profiled = Profiler::IsEnabled();
  if (profiled) Profiler::BeginStep();
  GameStep();
  if (profiled) Profiler::EndStep();
  ++st.framesRun;
  DrawVirtualKeys();
  // The presenter gets true only when no room change is pending and the draw event is enabled.
  if (s_Presenter.frameEnd != nullptr) s_Presenter.frameEnd(PendingRoomChange < 0 && st.drawEventEnabled);
  // Set just before ProcessRoomChange, so a game change replaces whatever room the step had asked
  // for.
  if (InProcessGameChangePending()) PendingRoomChange = kRoomChangeEndLoop;
  if (ProcessRoomChange()) return;
  Profiler::EndFrame();
  TickDebugger();
  UpdateDeltaTime();
}

}  // namespace

// The clock is kept by pointer and must outlive its use here, whereas the presenter table is
// copied.
void SetFrameLoopClock(const FrameLoopClock* clock) { s_Clock = clock != nullptr ? clock : &kRealClock; }
const FrameLoopClock& GetFrameLoopClock() { return *s_Clock; }
void SetFramePresenter(const FramePresenter* presenter) {
  s_Presenter = presenter != nullptr ? *presenter : FramePresenter{};
}

const FramePresenter& GetFramePresenter() { return s_Presenter; }

void RequestWindowResize(int32_t frames) { S().resizeCountdown = frames; }

PacingResult ComputeFramePacing(const PacingInput& in) {
  PacingResult r;
  r.swapInterval = in.swapInterval;
  if (in.gameSpeed > 0.0) {
    // A speed past any frame rate (a package's or game_set_speed's) saturates.
    r.target = DoubleToInt32Sat(in.gameSpeed);
    r.fixedRate = true;
    // At 60 frames a second with 10000 already elapsed, 16666.7 - 10000 leaves a wait of 6666. A
    // target of 0 divides to infinity, which the cap turns into one second, and the period is then
    // left unset.
    float w = 1000000.0f / static_cast<float>(r.target) - static_cast<float>(in.elapsed);
    if (w < 0.0f) w = 0.0f;
    r.wait = w >= static_cast<float>(kMaxWait) ? kMaxWait : static_cast<int64_t>(w);
    if (r.target > 0) r.period = std::llround(1000000.0 / r.target);
  }
  // Method 2 runs unpaced, but the target is still returned because UpdateDeltaTime uses it for
  // its nominal period.
  if (in.timingMethod == 2) {
    r.paced = false;
    r.period = 0;
    return r;
  }
  if ((in.timingMethod == 1 || in.timingMethod == 3) && !in.vsyncReverted) {
    r.swapInterval = in.vsyncEnabled ? 1 : 0;
    if (r.fixedRate) {
      // Looks for a whole number of refreshes per frame. 60 Hz at 30 gives 2 and the present does
      // the waiting; 59.94 Hz at 60 gives 0.999, which rounds up to 1. 144 Hz at 60 gives 2.4, too
      // far from whole, so the timed wait stays.
      const float ratio = in.refreshRate / static_cast<float>(r.target);
      float n = std::floor(ratio);
      float f = ratio - n;
      if (1.0f - f < f) {
        n = std::ceil(ratio);
        f = 1.0f - f;
      }
      // An infinite ratio makes f not-a-number, which fails this test and keeps the timed wait.
      if (f < 0.1f && n < 5.0f) {
        if (static_cast<int32_t>(n) > r.swapInterval) r.swapInterval = static_cast<int32_t>(n);
        r.wait = 0;
        r.period = 0;  // the present paces the frame
      }
    }
  }
  return r;
}

int64_t NextFrameStart(int64_t previousStart, int64_t period, int64_t now) {
  if (period <= 0) return now;
  const int64_t due = previousStart + period;
  // A frame less than one period late keeps the old schedule, so small delays do not add up; a
  // later one starts afresh instead of rushing to catch up. With a previous start of 0 and a
  // period of 16667, now = 20000 gives 16667, while now = 40000 gives 40000.
  if (now - due >= period) return now;
  return due;
}

void EnterMainLoop() {
  if (!g_GameRunning) {
    g_GameRunning = true;
    Run_Start();
  }
  DebuggerState.paused = false;
  const int64_t now = s_Clock->now();
  S().frameStartTime = now;
  S().fpsSecondStart = now;
  S().fpsFrameCount = 0;
  FrameStats.fps = 0;
  g_FramesLastSecond.store(0);
  PumpWindowMessages();
  ReleaseConsole->Output("**********************************.\n");
  ReleaseConsole->Output("Entering main loop.\n");
  ReleaseConsole->Output("**********************************.\n");
  // Read again after the messages and logging, so the first delta time leaves them out.
  S().deltaPreviousTime = s_Clock->now();
  // A package built for release is never profiled.
  if (Game_DebugMode()) Profiler_Start(g_ProfileDumpPath, g_ProfileDumpInterval);
}

void RunFrame() {
  RunState& st = S();
  RecycleTempStrings();
  // Frames held by a modal dialog or the debugger are not profiled.
  if (!DebuggerState.halted) {
    Profiler::BeginFrame();
  } else {
    g_Profiler.enabled = 0;
  }
  const bool profiled = Profiler::IsEnabled();
  ++MemoryManager::AllocatorFrameNumber;

  const int64_t now = s_Clock->now();
  TimeSources_Advance(now - st.previousFrameTime);
  st.previousFrameTime = now;
  // Keeps the elapsed time from going negative when the scheduled start lies ahead of the clock or
  // the clock steps back.
  if (now < st.frameStartTime) st.frameStartTime = now;
  Timing_Tick();

  // A process sharing the block may switch vsync off for good.
  if (g_SharedRunnerBlock != nullptr && g_SharedRunnerBlock->noVsync.load() != 0 &&
      (st.timingMethod == 1 || st.timingMethod == 3)) {
    // Method 0 skips the swap-interval choice in ComputeFramePacing, so later frames rely on the
    // timed wait.
    st.timingMethod = 0;
    st.vsyncEnabled = false;
  }
  PacingInput in;
  in.gameSpeed = g_GameSpeed.load();
  in.elapsed = now - st.frameStartTime - (profiled ? static_cast<int64_t>(g_Profiler.frameOverhead) : 0);
  in.timingMethod = st.timingMethod;
  in.vsyncEnabled = st.vsyncEnabled;
  in.vsyncReverted = st.vsyncReverted;
  in.refreshRate = st.refreshRate;
  in.swapInterval = st.swapInterval;
  PacingResult pacing = ComputeFramePacing(in);
  // The debugger may ask for frames as fast as they come.
  const bool waited = st.framePacingEnabled && DebuggerState.pacingEnabled && pacing.paced;
  if (waited && pacing.wait > 0 && s_Presenter.showFrame != nullptr) {
    // The last frame shows before the sleep, on time; its present may take
    // some of the wait.
    s_Presenter.showFrame();
    // Pacing is computed again because the present used up time: a wait of 6666 becomes 4666 after
    // a present of 2000.
    in.elapsed = s_Clock->now() - st.frameStartTime - (profiled ? static_cast<int64_t>(g_Profiler.frameOverhead) : 0);
    pacing = ComputeFramePacing(in);
  }
  st.targetFrameRate = pacing.target;
  st.swapInterval = pacing.swapInterval;
  if (waited) {
    FrameProfilerSection section(0xFF804040, "TimingWait");
    WaitForFrame(pacing.wait);
  }
  // Checked after the wait, so a game that has stopped by then is neither counted nor stepped.
  if (!g_GameRunning) {
    Profiler::EndFrame();
    return;
  }

  const int64_t start = s_Clock->now();
  st.frameStartTime = NextFrameStart(st.frameStartTime, waited ? pacing.period : 0, start);
  if (start < st.fpsSecondStart) st.fpsSecondStart = start;
  // Compares whole clock seconds, so the count is published on the first frame of a new second.
  // Going from 1.98 s to 2.01 s publishes it, though only 0.03 s passed.
  if (start / 1000000 > st.fpsSecondStart / 1000000) {
    st.fpsSecondStart = start;
    FrameStats.fps = st.fpsFrameCount;
    g_FramesLastSecond.store(st.fpsFrameCount);
    st.fpsFrameCount = 0;
  }
  ++st.fpsFrameCount;
  ++g_FrameCount;

  if (LiveWallpaperMode != 0) {
    ++st.wallpaperFrameCount;
    // Visibility is polled every 60 frames while shown and every 10 while hidden, so the return is
    // noticed sooner. Hidden frames keep audio going but skip the game step.
    const uint64_t every = st.wallpaperHidden ? 10 : 60;
    if (st.wallpaperFrameCount % every == 0) st.wallpaperHidden = !IsWallpaperVisible();
    if (st.wallpaperHidden) {
      Audio_Tick();
      Profiler::EndFrame();
      s_Clock->sleep(1000000 / WallpaperFramesPerSecond(), false);
      return;
    }
  }

  // Taken only now, so the wait above runs without the lock; it is held until the frame returns.
  MutexScope<LazyMutex> lock(g_RunnerLock);
  FrameUnderLock();
}

void UpdateDeltaTime() {
  RunState& st = S();
  const int64_t now = s_Clock->now();
  const int32_t target = st.targetFrameRate > 0 ? st.targetFrameRate : 60;
  if (st.timingMethod == 3 && !st.vsyncReverted && s_Presenter.frameStatistics != nullptr) {
    int32_t count = 0;
    int64_t sync = 0;
    bool measured = s_Presenter.frameStatistics(&count, &sync);
    // A new sample needs a changed present count, which also keeps the division below from being
    // by zero.
    if (measured && count != st.lastPresentCount && sync > st.lastSyncTime) {
      // The first sample has nothing to compare with, so the nominal period stands in, 16666 at a
      // target of 60.
      if (st.lastSyncTime == -1) {
        st.lastPresentCount = count;
        st.lastSyncTime = sync;
        st.measuredFramePeriod = 1000000 / target;
      } else if (g_Timing.frequency > 0 && sync > 0) {
        if (st.lastSyncTime > 0) {
          // Clock ticks become microseconds, shared over the presents since the last sample. At
          // 10000000 ticks a second, 333333 ticks over 2 presents give 16666.
          st.measuredFramePeriod =
              ((sync - st.lastSyncTime) * 1000000 / g_Timing.frequency) / (count - st.lastPresentCount);
          st.lastVblankTime = (sync - g_Timing.base) * 1000000 / g_Timing.frequency;
        }
        st.lastPresentCount = count;
        st.lastSyncTime = sync;
      } else {
        measured = false;
      }
    }
    // When no new present was seen, the last measured period is used again.
    if (measured && st.swapInterval > 0 && st.measuredFramePeriod >= 0) {
      FrameStats.delta_time = st.measuredFramePeriod;
      // Kept current here too, so falling back to the clock does not yield one huge delta.
      st.deltaPreviousTime = now;
      ++st.deltaFrames;
      return;
    }
  }
  int64_t previous = st.deltaPreviousTime;
  // With no earlier time, -1, the delta comes out as one nominal period.
  if (previous == -1) previous = now - 1000000 / target;
  FrameStats.delta_time = now - previous;
  st.deltaPreviousTime = now;
  ++st.deltaFrames;
}
