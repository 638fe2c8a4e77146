/*
 * Drives the main loop one frame at a time on a fake clock and checks when it sleeps, presents and
 * measures time. The pacing arithmetic is tested on its own from tables. The fixture tests then
 * set a game speed, enter the loop, advance the clock to stand for a frame's work and read back
 * the recorded sleeps and presenter calls. A second fixture adds counters for audio, debugger and
 * time source ticks, to show which steps a frame takes when paused, halted or ending. Much of the
 * state is global, so the fixtures reset it around each test.
 */
#include "Files/Run/Run_FrameLoop.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_Load.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Run/Run_GameChange.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Time/TimeSource.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/FrameClock.h"
#include "support/AudioLayerGuard.h"
#include "support/ConsoleCapture.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/StateGuard.h"
#include "support/VectorCacheEntries.h"

namespace {

// A refresh rate that is a whole multiple of the speed is paced by the swap interval: 60 Hz / 30
// gives interval 2 and no wait. 60 / 50 is not whole, so the interval stays 1 and the loop sleeps
// 1000000 / 50 = 20000 microseconds less the elapsed time, never below 0. A speed under 1
// truncates to target 0, which has no period to divide out, so the wait is capped at one second.
// Method 2 still computes a wait but reports that it is not paced.
TEST(ComputeFramePacing, DivisorAndWaitTable) {
  const struct {
    const char* what;
    double speed;
    int64_t elapsed;
    int32_t method;
    bool vsync;
    bool reverted;
    float refresh;
    int32_t interval, target;
    int64_t wait;
    bool paced;
  } cases[] = {
      {"60 on 60 Hz", 60, 0, 1, true, false, 60, 1, 60, 0, true},
      {"60 on 60 Hz, vsync off: the divisor still wins", 60, 0, 1, false, false, 60, 1, 60, 0, true},
      {"30 on 60 Hz", 30, 0, 1, true, false, 60, 2, 30, 0, true},
      {"60 on 120 Hz", 60, 0, 3, true, false, 120, 2, 60, 0, true},
      {"50 on 60 Hz sleeps", 50, 0, 1, true, false, 60, 1, 50, 20000, true},
      {"50 on 60 Hz less the elapsed time", 50, 5000, 1, true, false, 60, 1, 50, 15000, true},
      {"a step longer than the period", 50, 30000, 1, true, false, 60, 1, 50, 0, true},
      {"1000 on 60 Hz: n = 0, no wait", 1000, 0, 1, true, false, 60, 1, 1000, 0, true},
      {"speed below 1: target 0, wait capped", 0.5, 0, 0, true, false, 60, 0, 0, 1000000, true},
      {"speed 0.9 with method 1 also capped (no divisor for target 0)", 0.9, 0, 1, true, false, 60, 1, 0, 1000000,
       true},
      {"method 2 skips pacing", 50, 0, 2, true, false, 60, 0, 50, 20000, false},
      {"reverted vsync keeps the sleep", 60, 0, 1, true, true, 60, 0, 60, 16666, true},
      {"method 0 sleeps", 60, 1000, 0, true, false, 60, 0, 60, 15666, true},
      {"no fixed speed: target 60, no wait", 0, 0, 1, true, false, 60, 1, 60, 0, true},
      {"a speed past any int saturates", 1.6e29, 0, 0, true, false, 60, 0, 2147483647, 0, true},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure, since all rows share the same four checks.
    SCOPED_TRACE(c.what);
    PacingInput in;
    in.gameSpeed = c.speed;
    in.elapsed = c.elapsed;
    in.timingMethod = c.method;
    in.vsyncEnabled = c.vsync;
    in.vsyncReverted = c.reverted;
    in.refreshRate = c.refresh;
    const PacingResult r = ComputeFramePacing(in);
    EXPECT_EQ(r.swapInterval, c.interval);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.wait, c.wait);
    EXPECT_EQ(r.paced, c.paced);
  }
}

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guard_.ResetAll();
    g_GameSpeed.store(0.0);
    Timing_Reset();
    // A loaded game has a root set: the game start roots the effects' script
    // instance in it, and a frame's collection must not free that instance.
    ownsRootSet_ = g_pGCRootSet == nullptr;
    // Whether a set existed was noted just before this call, so TearDown destroys one only if this
    // fixture made it.
    GC_CreateRootSet();
  }
  void TearDown() override {
    // The game start made the effects' instance; it goes with the test.
    EffectsManager::Clear();
    // Comes after the effects are cleared, because their instance is rooted in this set.
    if (ownsRootSet_) GC_DestroyRootSet();
    g_GameSpeed.store(0.0);
    Timing_Reset();
  }
  bool ownsRootSet_ = false;
  // Declared first and so destroyed last: the clock, presenter and console helpers are gone before
  // the guard's destructor runs.
  test::StateGuard guard_;
  test::FakeClock clock_;
  test::RecordingPresenter presenter_;
  test::ConsoleCapture console_;
};

TEST_F(FrameLoopTest, EnterMainLoopMarksTheGameRunningAndPrintsTheEntryLines) {
  EnterMainLoop();
  EXPECT_TRUE(g_GameRunning);
  EXPECT_TRUE(console_.Contains(
      "**********************************.\nEntering main loop.\n**********************************.\n"));
  // Both times start at the entry, so the time spent loading counts neither as frame work nor as a
  // delta.
  EXPECT_EQ(g_RunState.frameStartTime, clock_.Now());
  EXPECT_EQ(g_RunState.deltaPreviousTime, clock_.Now());
}

TEST_F(FrameLoopTest, FramesAtFiftyOnSixtyHertzSleepTheRestOfThePeriodPrecisely) {
  g_GameSpeed.store(50.0);
  Timing_Reset();
  EnterMainLoop();
  clock_.Advance(4000);  // work since the frame start
  RunFrame();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  // 1000000 / 50 = 20000 for the period, less the 4000 already spent.
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 16000);
  EXPECT_TRUE(clock_.Sleeps()[0].precise);
  EXPECT_EQ(presenter_.begins, 1);
  ASSERT_EQ(presenter_.ends.size(), 1u);
  EXPECT_TRUE(presenter_.ends[0]);  // no room change waiting: present
  // The next frame starts a whole period after the previous one began.
  clock_.ClearSleeps();
  RunFrame();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  // No work was added this time. The wait is a full period because the frame start moved to the
  // due time the first sleep reached.
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 20000);
  EXPECT_EQ(g_FrameCount, 2u);
}

// A present the last frame put off is made before the loop sleeps, so a
// paced frame shows on time; a frame that does not wait leaves it put off.
TEST_F(FrameLoopTest, APacedFrameIsShownBeforeTheSleepAndAnUnpacedOneIsNot) {
  g_GameSpeed.store(50.0);
  Timing_Reset();
  EnterMainLoop();
  clock_.Advance(4000);
  const int64_t before = clock_.Now();
  RunFrame();
  ASSERT_EQ(presenter_.shows.size(), 1u);
  // The presenter notes the clock at each show. A time equal to the one before RunFrame proves
  // that the sleep hadn't moved the clock yet.
  EXPECT_EQ(presenter_.shows[0], before) << "shown after the sleep";
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  // A frame that took longer than its period does not wait.
  presenter_.shows.clear();
  clock_.ClearSleeps();
  clock_.Advance(30000);
  RunFrame();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  // 30000 is past the 20000 period, so the wait is clamped to 0. The sleep call is still made and
  // recorded, which is why the size check above expects one entry.
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 0);
  EXPECT_TRUE(presenter_.shows.empty()) << "a frame that does not wait keeps its present put off";
}

// The debugger's status request may switch the pacing wait off and on.
TEST_F(FrameLoopTest, TheDebuggerCanSwitchThePacingWaitOff) {
  g_GameSpeed.store(50.0);
  Timing_Reset();
  EnterMainLoop();
  const DebuggerStateRecord saved = DebuggerState;
  // Off, on and off again shows that the flag is read in each frame and not just when the loop is
  // entered.
  for (const bool pacing : {false, true, false}) {
    DebuggerState.pacingEnabled = pacing;
    clock_.ClearSleeps();
    clock_.Advance(4000);
    RunFrame();
    // Switched off means no sleep call at all, unlike a late frame, which records one of 0.
    EXPECT_EQ(clock_.Sleeps().size(), pacing ? 1u : 0u) << pacing;
  }
  DebuggerState = saved;
}

// A busy machine wakes the loop late; the game must still keep its speed.
TEST_F(FrameLoopTest, LateWakeUpsShortenTheNextWaitSoTheGameKeepsItsSpeed) {
  g_GameSpeed.store(60.0);
  Timing_Reset();
  // Method 0 leaves the pacing to the sleep. With the default method, 60 on a 60 Hz display would
  // use the vsync divisor and wait 0, and there would be nothing to measure.
  g_RunState.timingMethod = 0;
  // The listed delays average 1500 microseconds, about 9 percent of a period. Added to every
  // frame, they would miss the half percent allowed below by far.
  clock_.SetOversleeps({0, 3000, 1000, 2500, 500, 2000});
  EnterMainLoop();
  const auto runFrames = [&](int count, int64_t work) {
    for (int i = 0; i < count; ++i) {
      clock_.Advance(work);
      RunFrame();
    }
  };
  // Ten frames run first, so the start of the cadence stays out of the measurement.
  runFrames(10, 4000);
  const int64_t from = clock_.Now();
  const uint64_t framesBefore = g_FrameCount;
  runFrames(600, 4000);
  const double period = static_cast<double>(clock_.Now() - from) / static_cast<double>(g_FrameCount - framesBefore);
  // The band is about 83 microseconds wide on either side of 16667, taken as an average, so single
  // frames may still be late.
  EXPECT_NEAR(period, 1000000.0 / 60.0, 1000000.0 / 60.0 * 0.005);
}

TEST_F(FrameLoopTest, AStallRestartsTheCadenceWithoutABurstOrADrift) {
  g_GameSpeed.store(60.0);
  Timing_Reset();
  g_RunState.timingMethod = 0;
  EnterMainLoop();
  for (int i = 0; i < 5; ++i) {
    clock_.Advance(4000);
    RunFrame();
  }
  // Six periods in one step: the frame after it runs at once, then the
  // cadence goes on from there, one full wait after another.
  clock_.Advance(100000);
  RunFrame();
  // The sleeps of the stalled frame are dropped, leaving one entry for each of the 120 frames that
  // follow.
  clock_.ClearSleeps();
  const int64_t from = clock_.Now();
  for (int i = 0; i < 120; ++i) {
    clock_.Advance(4000);
    RunFrame();
  }
  ASSERT_EQ(clock_.Sleeps().size(), 120u);
  // Work of 4000 leaves about 12667. One microsecond of play covers the fraction in 1000000 / 60.
  // Shorter waits here would be the burst that tries to catch up on the lost periods.
  for (const auto& sleep : clock_.Sleeps()) EXPECT_NEAR(sleep.microseconds, 16667 - 4000, 1);
  const double period = static_cast<double>(clock_.Now() - from) / 120.0;
  EXPECT_NEAR(period, 1000000.0 / 60.0, 1000000.0 / 60.0 * 0.005);
}

// The due time is previous + period, 1100 in the table. At 1199 the frame is 99 late and still
// counts from 1100, so the lateness is taken off the next wait. At 1200 it is a whole period late,
// and the cadence starts again from now. A period of 0 means the wait didn't pace the frame, so
// now is the only sensible start.
TEST(NextFrameStart, DueTimeUnlessAWholePeriodLateOrUnpaced) {
  const struct {
    const char* what;
    int64_t previous, period, now, start;
  } cases[] = {
      {"on time", 1000, 100, 1100, 1100},
      {"woke late: counts from its due time", 1000, 100, 1130, 1100},
      {"woke early: still its due time", 1000, 100, 1090, 1100},
      {"just under a period late", 1000, 100, 1199, 1100},
      {"a whole period late: from now", 1000, 100, 1200, 1200},
      {"far behind: from now", 1000, 100, 9000, 9000},
      {"not paced by the wait: now", 1000, 0, 1130, 1130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NextFrameStart(c.previous, c.period, c.now), c.start);
  }
}

// The two cases look different in the records: with the divisor a sleep of 0 is made, while method
// 2 leaves the sleep out.
TEST_F(FrameLoopTest, VsyncDivisorAndMethodTwoDoNotSleep) {
  g_GameSpeed.store(60.0);
  Timing_Reset();
  EnterMainLoop();
  RunFrame();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 0);
  EXPECT_EQ(g_RunState.swapInterval, 1);
  g_RunState.timingMethod = 2;
  clock_.ClearSleeps();
  RunFrame();
  EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(FrameLoopTest, FirstDeltaIsOneTargetPeriodThenTheMeasuredTime) {
  g_RunState.targetFrameRate = 60;
  // -1 marks that no earlier frame was measured. The first delta is then a nominal 1000000 / 60 =
  // 16666 instead of a difference from a meaningless time.
  g_RunState.deltaPreviousTime = -1;
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 1000000 / 60);
  clock_.Advance(12345);
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 12345);
  EXPECT_EQ(g_RunState.deltaFrames, 2u);
}

TEST_F(FrameLoopTest, GameEndStopsTheFrameBeforeTheDeltaAndARoomSwitchHoldsThePresent) {
  EnterMainLoop();
  PendingRoomChange = 3;  // a room switch waits: no present
  RunFrame();
  ASSERT_EQ(presenter_.ends.size(), 1u);
  EXPECT_FALSE(presenter_.ends[0]);
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
  // The room switch frame did measure its delta; the ending frames below must not add to this
  // count.
  const uint64_t deltas = g_RunState.deltaFrames;
  EXPECT_EQ(deltas, 1u);
  for (int32_t end : {kRoomChangeGameEnd, kRoomChangeEndLoop}) {
    // The pass before this one stopped the game, and a stopped loop would run no step at all.
    g_GameRunning = true;
    PendingRoomChange = end;
    RunFrame();
    EXPECT_FALSE(g_GameRunning);
    // Unlike a waiting room switch, an ending frame still presents what was drawn.
    EXPECT_TRUE(presenter_.ends.back());
    EXPECT_EQ(g_RunState.deltaFrames, deltas);
  }
  // A frame after the game stopped runs no step.
  const int begins = presenter_.begins;
  RunFrame();
  EXPECT_EQ(presenter_.begins, begins);
}

TEST_F(FrameLoopTest, FpsCountsTheFramesOfTheLastWholeSecond) {
  g_GameSpeed.store(10.0);
  Timing_Reset();
  clock_.Set(5000000);
  EnterMainLoop();
  for (int i = 0; i < 25; ++i) RunFrame();  // 2.5 seconds at 10 frames a second
  // 25 frames of 100000 microseconds span two whole seconds and a half. The value comes from the
  // last finished second, 10 frames, and not from the 5 of the unfinished one.
  EXPECT_EQ(FrameStats.fps, 10);
}

// With the frame start in the future the elapsed time would be negative and the wait longer than a
// period. Restarting from the current time gives exactly one period, 20000. The start of the fps
// second has to move back as well, or no second would end until the clock caught up.
TEST_F(FrameLoopTest, AClockGoingBackResetsTheFrameStart) {
  g_GameSpeed.store(50.0);
  Timing_Reset();
  EnterMainLoop();
  clock_.Set(100);  // earlier than the frame start
  RunFrame();
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 20000);
  EXPECT_LE(g_RunState.fpsSecondStart, clock_.Now());
}

}  // namespace

namespace {

TEST_F(FrameLoopTest, TheBlocksNoVsyncFlagSwitchesToSleepTiming) {
  SharedRunnerBlock block;
  SharedRunnerBlock* saved = g_SharedRunnerBlock;
  g_SharedRunnerBlock = &block;
  block.noVsync.store(1);
  g_GameSpeed.store(60.0);
  Timing_Reset();
  EnterMainLoop();
  RunFrame();
  // The block is a local, so the global pointer is put back before the checks; a failing ASSERT
  // leaves the test at once and would skip a later restore.
  g_SharedRunnerBlock = saved;
  EXPECT_EQ(g_RunState.timingMethod, 0);
  EXPECT_FALSE(g_RunState.vsyncEnabled);
  ASSERT_EQ(clock_.Sleeps().size(), 1u);
  // 1000000 / 60 cut to a whole number. By the divisor, 60 on 60 Hz would have given 0.
  EXPECT_EQ(clock_.Sleeps()[0].microseconds, 16666);
}

}  // namespace

namespace {

int g_DebuggerTicks = 0;

// The owners' hooks the frame calls, counted, for one test.
class FrameStepsTest : public FrameLoopTest {
 protected:
  // Counts the warning in the captured console text, one for each audio tick, starting each search
  // one character after the last match.
  size_t AudioTicks() const {
    const std::string text = console_.All();
    const std::string tick = "qval from Audio_Tick\n";
    size_t n = 0;
    for (size_t at = text.find(tick); at != std::string::npos; at = text.find(tick, at + 1)) ++n;
    return n;
  }
  void SetUp() override {
    FrameLoopTest::SetUp();
    g_DebuggerTicks = 0;
    // The layer is not started here: each audio tick shows as its guard's
    // warning.
    g_NoAudio = false;
    // Not started and yet not disabled: this pair of values makes the tick reach the guard that
    // prints the warning counted above.
    g_AudioState = kAudioNotStarted;
    DebuggerServices services;
    services.tick = [] { ++g_DebuggerTicks; };
    Debug_SetServices(services);
    TimeSourceManager_Create();
  }
  void TearDown() override {
    Debug_SetServices({});
    DebuggerState.paused = false;
    TimeSourceManager_Delete();
    VirtualKeys_Free();
    VectorSpriteCache_Reset();
    // The base class goes last, as it resets the timing and the root set that the steps above were
    // run with.
    FrameLoopTest::TearDown();
  }
  test::AudioLayerGuard audio_;
};

TEST_F(FrameStepsTest, EachFrameTicksAudioTimeSourcesAndTheDebugger) {
  EnterMainLoop();
  // Without this the first elapsed time would depend on whatever was stored before. Set to now,
  // the advance below gives exactly 7000.
  g_RunState.previousFrameTime = clock_.Now();
  clock_.Advance(7000);
  const uint64_t allocatorFrame = MemoryManager::AllocatorFrameNumber;
  RunFrame();
  EXPECT_EQ(MemoryManager::AllocatorFrameNumber, allocatorFrame + 1);
  EXPECT_EQ(AudioTicks(), 1u);
  EXPECT_EQ(g_DebuggerTicks, 1);
  // Real time reaches roots 0 and 2; game time waits for the update.
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceReal]->Elapsed(), 7000);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceCallLater]->Elapsed(), 7000);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->Elapsed(), 0);
  clock_.Advance(3000);
  RunFrame();
  // 7000 + 3000. The game speed is 0 here, so no frame waits and the clock moves only by the
  // advances in this test.
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceReal]->Elapsed(), 10000);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceCallLater]->Elapsed(), 10000);
  // Draw event off: the frame only waits for the vertical blank.
  g_RunState.drawEventEnabled = false;
  RunFrame();
  // The presenter is still told that the frame ended, but with false, so it doesn't present.
  EXPECT_FALSE(presenter_.ends.back());
}

TEST_F(FrameStepsTest, FramesAreProfiledExceptWhileAModalDialogIsOpen) {
  test::ScratchFolder scratch;
  Profiler::Start("profile.txt", 0);
  EnterMainLoop();
  RunFrame();
  RunFrame();
  EXPECT_EQ(g_Profiler.frameCount, 2u);
  DebuggerState.halted = true;
  RunFrame();
  EXPECT_EQ(g_Profiler.frameCount, 2u);
  // The halted frame switches profiling off, and the next normal frame switches it on again
  // without a new Start, so the count goes on from 2 to 3.
  EXPECT_EQ(g_Profiler.enabled, 0);
  DebuggerState.halted = false;
  RunFrame();
  EXPECT_EQ(g_Profiler.frameCount, 3u);
  Profiler::Shutdown();
}

// The paused frame returns before the presenter begins, and neither the frame count nor the delta
// count moves. The debugger's own tick must keep running, since it is what can end the pause.
TEST_F(FrameStepsTest, APausedDebuggerGetsOnlyAudioAndItsService) {
  EnterMainLoop();
  DebuggerState.paused = true;
  RunFrame();
  EXPECT_EQ(AudioTicks(), 1u);
  EXPECT_EQ(g_DebuggerTicks, 1);
  EXPECT_EQ(presenter_.begins, 0);
  EXPECT_TRUE(presenter_.ends.empty());
  EXPECT_EQ(g_RunState.framesRun, 0u);
  EXPECT_EQ(g_RunState.deltaFrames, 0u);
}

TEST_F(FrameStepsTest, ResizeCountdownReappliesTheSizeThenResetsTheDisplay) {
  EnterMainLoop();
  RequestWindowResize(10);
  for (int i = 0; i < 12; ++i) RunFrame();
  // The countdown of 10 takes nine frames that reapply the window size, and the tenth resets the
  // display. The last two of the 12 frames find it at 0 and do nothing.
  EXPECT_EQ(presenter_.windowResizes, 9);
  EXPECT_EQ(presenter_.displayResets, 1);
  // A countdown of 1 goes straight to the final step, so the display is reset without any window
  // resize.
  RequestWindowResize(1);  // display_reset
  RunFrame();
  EXPECT_EQ(presenter_.windowResizes, 9);
  EXPECT_EQ(presenter_.displayResets, 2);
  EXPECT_EQ(g_RunState.resizeCountdown, 0);
}

// A global, because the job callback is a plain function.
int g_JobRuns = 0;
void CountJob(void*) { ++g_JobRuns; }

// Jobs and cache pruning belong to the wait, so a frame that skips it under method 2 does neither.
// The job submitted then isn't lost: it stays queued until a frame waits again, which is why the
// count goes 1, 1, 2.
TEST_F(FrameStepsTest, TheWaitRunsMainThreadJobsAndPrunesTheCacheUnlessMethodTwo) {
  JobManager* saved = g_pJobManager;
  JobManager manager;
  manager.Init();
  manager.m_WorkersCreated = 1;  // the manager frees its workers when it goes
  g_pJobManager = &manager;
  g_JobRuns = 0;
  g_GameSpeed.store(60.0);  // the vsync divisor leaves a wait of 0: one batch still runs
  Timing_Reset();
  EnterMainLoop();
  g_FrameCount = 100;  // the cache entries below are old enough to go
  manager.Submit(&CountJob, nullptr, -1, nullptr, 0, true);
  // One more than the limit is enough to start the pruning, and frame 0 makes the entry a hundred
  // frames old.
  test::AddCacheEntry(g_VectorSpriteCache.limit + 1, 0);
  RunFrame();
  EXPECT_EQ(g_JobRuns, 1);
  EXPECT_EQ(g_VectorSpriteCache.usedBytes, 0);

  g_RunState.timingMethod = 2;
  manager.Submit(&CountJob, nullptr, -1, nullptr, 0, true);
  test::AddCacheEntry(g_VectorSpriteCache.limit + 1, 0);
  RunFrame();
  EXPECT_EQ(g_JobRuns, 1);
  EXPECT_GT(g_VectorSpriteCache.usedBytes, g_VectorSpriteCache.limit);
  g_RunState.timingMethod = 1;
  RunFrame();
  EXPECT_EQ(g_JobRuns, 2);
  // The manager is a local, so its workers are stopped and the global pointer is restored before
  // it goes out of scope.
  manager.StopAllWorkers();
  g_pJobManager = saved;
}

TEST_F(FrameStepsTest, ShownVirtualKeysAreDrawnAsOneTriangleList) {
  EnterMainLoop();
  RunFrame();
  EXPECT_TRUE(presenter_.keyDraws.empty());  // no keys: nothing drawn
  VirtualKeyTable.push_back({kVirtualKeyInUse | kVirtualKeyShown, 10, 20, 30, 40, 65});
  VirtualKeyTable.push_back({kVirtualKeyInUse, 0, 0, 5, 5, 66});  // not shown
  presenter_.view.clientWidth = 200;
  presenter_.view.clientHeight = 100;
  RunFrame();
  ASSERT_EQ(presenter_.keyDraws.size(), 1u);
  // Six vertices are two triangles, the rectangle of one key. The entry without the shown flag
  // adds none, although it is in use.
  ASSERT_EQ(presenter_.keyDraws[0].size(), 6u);
  // The third vertex is the far corner, at the entry's own 30 and 40, so those two numbers are
  // coordinates and not a size added to 10 and 20.
  EXPECT_FLOAT_EQ(presenter_.keyDraws[0][2].x, 30.0f);
  EXPECT_FLOAT_EQ(presenter_.keyDraws[0][2].y, 40.0f);
}

TEST_F(FrameStepsTest, AnInProcessGameChangeEndsTheGameAtTheRoomChange) {
  EnterMainLoop();
  RequestInProcessGameChange("next.win", nullptr, "/saves/");
  RunFrame();
  EXPECT_FALSE(g_GameRunning);
  EXPECT_EQ(g_DebuggerTicks, 0);  // the frame left right after the room change
  InProcessGameChange change;
  ASSERT_TRUE(TakeInProcessGameChange(&change));
  EXPECT_EQ(change.gameFile, "next.win");
  // The null argument is kept apart from an empty string by a flag of its own.
  EXPECT_FALSE(change.hasExitGame);
  EXPECT_TRUE(change.hasSavePrefix);
  EXPECT_EQ(change.savePrefix, "/saves/");
  // Taking the request also clears it, so a change is carried out once.
  EXPECT_FALSE(TakeInProcessGameChange(&change));
}

// Each sample holds whether it could be read, a present count and a vblank time. The frame period
// is the time between two samples divided by the presents between them: (41000 - 1000) / (12 - 10)
// = 20000. With no new present there is nothing to divide by, so the last period is used again.
TEST_F(FrameStepsTest, TimingMethodThreeTakesTheSwapChainsFramePeriod) {
  const TimingState savedTiming = g_Timing;
  g_Timing.frequency = 1000000;  // counter ticks are microseconds
  g_Timing.base = 0;
  g_RunState.timingMethod = 3;
  g_RunState.swapInterval = 1;
  g_RunState.targetFrameRate = 60;
  // A measured delta would come out as 5000 here, so a result of 16666 can only be the nominal
  // first period.
  g_RunState.deltaPreviousTime = clock_.Now() - 5000;
  presenter_.statistics = {{true, 10, 1000},  // first sample: one target period
                           {true, 12, 41000},  // two presents 40 ms apart: 20 ms each
                           {true, 12, 41000},  // nothing new: the last period stands
                           {false, 0, 0}};  // unreadable: the measured time
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 16666);
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 20000);
  EXPECT_EQ(g_RunState.lastVblankTime, 41000);
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 20000);
  clock_.Advance(9000);
  UpdateDeltaTime();
  // 9000 and not 14000: the previous time moved on in the earlier calls too, although their deltas
  // came from the statistics.
  EXPECT_EQ(FrameStats.delta_time, 9000);
  // Without a swap interval the statistics are read but the time is measured.
  g_RunState.swapInterval = 0;
  presenter_.statistics.push_back({true, 13, 61000});
  clock_.Advance(4000);
  UpdateDeltaTime();
  EXPECT_EQ(FrameStats.delta_time, 4000);
  g_Timing = savedTiming;
}

}  // namespace

namespace {

TEST_F(FrameLoopTest, TheProfilerStartsOnlyForAPackageWithDebuggingOn) {
  const uint8_t saved = GeneralInfo.debugDisabled;
  // The disabled pass comes first, so the profiler is shown to stay off before anything has
  // started it.
  for (uint8_t disabled : {1, 0}) {
    SCOPED_TRACE(int(disabled));
    GeneralInfo.debugDisabled = disabled;
    EnterMainLoop();
    EXPECT_EQ(g_Profiler.initialised, disabled == 0);
    // Shut down in both passes, so one pass's state doesn't reach the next or a later test.
    Profiler::Shutdown();
  }
  GeneralInfo.debugDisabled = saved;
}

}  // namespace
