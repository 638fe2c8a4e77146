// The frame clock: a set speed makes every frame exactly one period long;
// without one the clock measures real time from the timer base.
#include "Platform/FrameClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "support/FoundationStateGuard.h"

namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSpeed(0.0); }
  test::FoundationStateGuard state_;
  static void SetSpeed(double speed) {
    g_GameSpeed.store(speed);
    Timing_Reset();
  }
};

struct SpeedCase {
  double speed;
  int64_t period;
};

class FrameClockSpeedTest : public FrameClockTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(FrameClockSpeedTest, EveryTickLastsOnePeriodWhateverTheWallClockSays) {
  const SpeedCase c = GetParam();
  SetSpeed(c.speed);
  const int64_t start = g_TimingLastTick.load();
  for (int i = 1; i <= 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(i == 2 ? 30 : 0));
    Timing_Tick();
    EXPECT_EQ(g_TimingFrameDelta.load(), c.period);
    EXPECT_EQ(g_TimingLastTick.load(), start + i * c.period);
    EXPECT_EQ(g_TimingRunningTotal.load(), i * c.period);
    EXPECT_EQ(Timing_GetGameSpeed(), c.speed);
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FrameClockSpeedTest,
                         ::testing::Values(SpeedCase{60.0, 16666}, SpeedCase{30.0, 33333}, SpeedCase{144.0, 6944},
                                           SpeedCase{7.0, 142857}, SpeedCase{0.5, 2000000},
                                           // The ends of the range: a period past one day saturates there, one
                                           // below a microsecond is 0.
                                           SpeedCase{1e-20, 86400000000}, SpeedCase{5e-324, 86400000000},
                                           SpeedCase{1.0 / 86400, 86400000000}, SpeedCase{1e300, 0},
                                           SpeedCase{HUGE_VAL, 0}));

// The synthetic clock run to the end of its range stays there; each frame
// still lasts its period.
TEST_F(FrameClockTest, TheSyntheticClockSaturatesAtTheEndOfItsRange) {
  SetSpeed(1e-20);
  g_TimingLastTick.store(INT64_MAX - 5);
  g_TimingRunningTotal.store(INT64_MAX - 5);
  for (int i = 0; i < 2; ++i) {
    Timing_Tick();
    EXPECT_EQ(g_TimingFrameDelta.load(), 86400000000);
    EXPECT_EQ(g_TimingLastTick.load(), INT64_MAX);
    EXPECT_EQ(g_TimingRunningTotal.load(), INT64_MAX);
  }
}

TEST_F(FrameClockTest, ResetWithASpeedStartsFromNow) {
  const int64_t before = Timing_GetTime();
  g_TimingRunningTotal.store(123);
  SetSpeed(60.0);
  const int64_t after = Timing_GetTime();
  EXPECT_GE(g_TimingLastTick.load(), before);
  EXPECT_LE(g_TimingLastTick.load(), after);
  EXPECT_EQ(g_TimingFrameDelta.load(), 0);
  EXPECT_EQ(g_TimingRunningTotal.load(), 0);
}

TEST_F(FrameClockTest, WithoutASpeedTheClockMeasuresRealTimeFromTheTimerBase) {
  EXPECT_EQ(g_TimingLastTick.load(), 0) << "no speed: the timer base";
  EXPECT_EQ(Timing_GetGameSpeed(), 30.0) << "no frame measured yet";

  const int64_t before = Timing_GetTime();
  Timing_Tick();
  const int64_t after = Timing_GetTime();
  // The first frame spans everything since the base.
  EXPECT_GE(g_TimingFrameDelta.load(), before);
  EXPECT_LE(g_TimingFrameDelta.load(), after);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Timing_Tick();
  const int64_t delta = g_TimingFrameDelta.load();
  EXPECT_GE(delta, 20000);
  EXPECT_LT(delta, 2000000);
  EXPECT_DOUBLE_EQ(Timing_GetGameSpeed(), 1000000.0 / static_cast<double>(delta));
  EXPECT_EQ(g_TimingRunningTotal.load(), g_TimingLastTick.load()) << "the deltas add up from 0";
}

TEST_F(FrameClockTest, SettingTheSpeedToZeroSwitchesToRealTime) {
  SetSpeed(60.0);
  Timing_Tick();
  ASSERT_EQ(g_TimingFrameDelta.load(), 16666);
  SetSpeed(0.0);
  EXPECT_EQ(Timing_GetGameSpeed(), 30.0);
  Timing_Tick();
  EXPECT_NE(g_TimingFrameDelta.load(), 16666);
  EXPECT_GE(g_TimingLastTick.load(), g_TimingFrameDelta.load());
}

TEST_F(FrameClockTest, AddTimeAnswersTheNewTotal) {
  EXPECT_EQ(Timing_AddTime(250), 250);
  EXPECT_EQ(Timing_AddTime(-50), 200);
  SetSpeed(60.0);
  Timing_Tick();
  EXPECT_EQ(Timing_AddTime(4), 16670);
}

}  // namespace
