/*
 * Runs whole frames on a recording GPU and checks what reaches it and when. Graphics_FrameBegin()
 * binds the screen texture, drawing goes there, and Graphics_FrameEnd() copies it to the back
 * buffer, presents and binds the screen texture again. The pacing tests drive a fake clock, Now(),
 * which the vertical blank hook can move forward, and read the requested waits from Sleeps().
 * Timing fields live in the global g_DisplayTiming and are set after Open(), just before the frame
 * they should affect. The last tests replace the monitor queries to check how the refresh rate is
 * chosen.
 */
#include "Files/Graphics/Graphics_Frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "support/GraphicsFixture.h"

using namespace host::gpu;

namespace {

class FrameTest : public test::GraphicsFixture {
 protected:
  void Frame(bool present = true) {
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics_FrameEnd(present));
  }
  // Static, so that the window hook, a lambda without captures, can reach the counter.
  static int& Shows() {
    static int shows = 0;
    return shows;
  }
};

TEST_F(FrameTest, StatisticsStartAfterAHundredFrames) {
  ASSERT_TRUE(Open());
  // After 101 frames the limits still hold their starting values, the largest and smallest int, so
  // that the first sample replaces both. Frame 102 delivers that sample, which is why lowest and
  // highest are then equal.
  for (int i = 0; i < 101; ++i) Frame();
  EXPECT_EQ(g_Frame.lowestFps, 2147483647);
  EXPECT_EQ(g_Frame.highestFps, -2147483647 - 1);
  EXPECT_EQ(g_Frame.averageFps, 30);
  Frame();
  EXPECT_NE(g_Frame.lowestFps, 2147483647);
  EXPECT_EQ(g_Frame.lowestFps, g_Frame.highestFps);
}

TEST_F(FrameTest, MenuBarNamesTheRunnerAndTheGame) {
  char text[128];
  Graphics_MenuBarText(text, sizeof(text), nullptr, nullptr);
  EXPECT_STREQ(text, "Kovra v2024.1400.0.888");
  const int32_t version[4] = {2, 3, 4, 5};
  Graphics_MenuBarText(text, sizeof(text), version, "Game");
  EXPECT_STREQ(text, "Kovra v2024.1400.0.888 - v2.3.4.5 Game");
  // The size includes the terminating null, so 8 leaves room for seven characters.
  Graphics_MenuBarText(text, 8, version, "Game");
  EXPECT_STREQ(text, "Kovra v");
}

TEST_F(FrameTest, ScreenCopyIsOneTexturedFourVertexStrip) {
  ASSERT_TRUE(Open());
  // Forgets anything drawn by Open(), so the copy is the only draw counted.
  gpu.draws.clear();
  Frame();
  ASSERT_EQ(gpu.draws.size(), 1u);
  const test::RecordedDraw& d = gpu.draws[0];
  EXPECT_EQ(d.topology, Topology::TriangleStrip);
  ASSERT_EQ(d.count, 4u);
  ASSERT_EQ(d.vertices.size(), 4 * sizeof(VertexTextured));
  VertexTextured v[4];
  memcpy(v, d.vertices.data(), sizeof(v));
  // Strip order is bottom left, top left, bottom right, top right. Clip space y points up while v
  // points down, so y = -1 goes with v = 1; mixing them up would turn the picture upside down.
  const float expected[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};  // x, y, u, v
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]);
    EXPECT_EQ(v[i].y, expected[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].u, expected[i][2]);
    EXPECT_EQ(v[i].v, expected[i][3]);
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
  }
  EXPECT_EQ(d.texture0, g_Display.screenTexture->view);
  // The back buffer view is the only target: the copy binds no depth view.
  EXPECT_EQ(d.targets, std::vector<Handle>{g_Display.backBufferView});
  // Drawn opaque, depth off, all channels, no culling.
  ASSERT_FALSE(gpu.blends.empty());
  EXPECT_FALSE(gpu.blends.back().enable);
  EXPECT_EQ(gpu.blends.back().writeMask, 0xF);
  EXPECT_FALSE(gpu.depthStencils.back().depthEnable);
  EXPECT_EQ(gpu.rasterizers.back().cull, Cull::None);
  EXPECT_EQ(d.scissor.right, 640);
  EXPECT_EQ(gpu.presents.size(), 1u);
}

TEST_F(FrameTest, FirstPresentShowsTheWindowTenTimesOrOnce) {
  Graphics_SetWindowShowHook([]() { ++Shows(); });
  for (uint32_t flags : {0u, kDisplayShowOnce}) {
    Shows() = 0;
    ASSERT_TRUE(Open(flags));
    Frame();
    // The second frame must add nothing: the total stays 10, or 1 with kDisplayShowOnce, because
    // only the first present shows the window.
    Frame();
    EXPECT_EQ(Shows(), flags == 0 ? 10 : 1);
    // The next pass of the loop needs a first present of its own, so the state is reset before
    // Open() runs again.
    Graphics_ResetState();
  }
}

TEST_F(FrameTest, NoPresentWhileTheChangeCountdownIsOne) {
  ASSERT_TRUE(Open());
  // The frame is still asked to present, but at 1 both the present and the wait for the vertical
  // blank are left out.
  g_DisplayTiming.changeCountdown = 1;
  Frame();
  EXPECT_TRUE(gpu.presents.empty());
  EXPECT_EQ(gpu.vblankWaits, 0);
  g_DisplayTiming.changeCountdown = 0;
  Frame();
  EXPECT_EQ(gpu.presents.size(), 1u);
}

TEST_F(FrameTest, FrameDrawsIntoTheScreenTexture) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Graphics_FrameBegin());
  // Colour view first, then depth view, in the order in which they are bound.
  const std::vector<Handle> screen = {g_Display.screenTexture->targetView, g_Display.screenTexture->depth->targetView};
  EXPECT_EQ(gpu.targetBinds.back(), screen);
  Graphics::Clear(0xFF0000FF, 0, 1, 1.0f);
  ASSERT_FALSE(gpu.clears.empty());
  EXPECT_EQ(gpu.clears.back().view, g_Display.screenTexture->targetView);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  EXPECT_EQ(gpu.targetBinds.back(), screen) << "the next frame's target is bound again after the present";
}

TEST_F(FrameTest, FullClearUsesTheClearCallsAndPartialClearDrawsAQuad) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Graphics_FrameBegin());
  gpu.clears.clear();
  gpu.draws.clear();
  Graphics::Clear(0x80FF0000, 3, 2, 0.5f);  // depth only
  ASSERT_EQ(gpu.clears.size(), 1u);
  EXPECT_TRUE(gpu.clears[0].depth);
  EXPECT_FALSE(gpu.clears[0].stencil);
  EXPECT_EQ(gpu.clears[0].depthValue, 0.5f);
  // The third argument selects what is cleared: 1 is colour, 2 is depth. The colour is packed with
  // alpha in the top byte and blue below it, so 0x80FF0000 gives blue 1 and alpha 128 / 255.
  Graphics::Clear(0x80FF0000, 3, 1, 1.0f);
  ASSERT_EQ(gpu.clears.size(), 2u);
  EXPECT_FLOAT_EQ(gpu.clears[1].rgba[2], 1.0f);
  EXPECT_FLOAT_EQ(gpu.clears[1].rgba[3], 128.0f / 255.0f);
  EXPECT_TRUE(gpu.draws.empty());

  // A clear call would wipe the whole view, so with a smaller viewport a quad is drawn instead.
  // Its scissor runs from x = 10 to a bottom edge of 20 + 40 = 60.
  Graphics::SetViewPort(10, 20, 30, 40);
  Graphics::Clear(0x80FF0000, 3, 2, 0.25f);
  EXPECT_EQ(gpu.clears.size(), 2u);
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].count, 4u);
  EXPECT_EQ(gpu.draws[0].vertices.size(), 4 * sizeof(VertexColour));
  VertexColour v[4];
  memcpy(v, gpu.draws[0].vertices.data(), sizeof(v));
  EXPECT_EQ(v[0].z, 0.25f);
  EXPECT_EQ(v[3].colour, 0x80FF0000u);
  // Depth only: colour writes off, depth always passes and is written.
  EXPECT_EQ(gpu.blends.back().writeMask, 0);
  EXPECT_TRUE(gpu.depthStencils.back().depthEnable);
  EXPECT_EQ(gpu.depthStencils.back().depthFunc, 8);
  EXPECT_EQ(gpu.draws[0].scissor.left, 10);
  EXPECT_EQ(gpu.draws[0].scissor.bottom, 60);
  ASSERT_TRUE(Graphics_FrameEnd(true));
}

TEST_F(FrameTest, PresentIntervalFollowsVsyncWhenNotPaced) {
  const struct {
    uint32_t flags;
    bool noVsyncRequest;
    uint32_t interval;
  } cases[] = {{kDisplayVsync, false, 1}, {0, false, 0}, {kDisplayVsync, true, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Open(c.flags));
    g_DisplayTiming.method = 2;
    g_Display.noVsyncRequest = c.noVsyncRequest;
    Frame();
    ASSERT_EQ(gpu.presents.size(), 1u);
    EXPECT_EQ(gpu.presents[0], c.interval);
    EXPECT_EQ(gpu.vblankWaits, 0);
    EXPECT_TRUE(Sleeps().empty()) << "method 2 never waits";
    Graphics_ResetState();
    gpu.presents.clear();
  }
}

TEST_F(FrameTest, TenBadWaitsAmongTheLast59RevertToSleeping) {
  ASSERT_TRUE(Open(kDisplayVsync));
  // A wait of two refresh periods is bad, one of a sixteenth is good.
  int waits = 0;
  gpu.faults.onVBlank = [&waits]() { Now() += ++waits <= 9 ? 33333 : 1000; };
  // Nine bad waits stay one short of the limit. With the 50 good ones that follow, the history
  // holds exactly 59, so the sixtieth wait pushes out the first bad one and eight more push out
  // the rest.
  Graphics::WaitForVBlanks(9);
  EXPECT_EQ(g_DisplayTiming.badWaits, 9);
  Graphics::WaitForVBlanks(50);
  EXPECT_EQ(g_DisplayTiming.badWaits, 9) << "59 waits are kept";
  Graphics::WaitForVBlanks(1);
  EXPECT_EQ(g_DisplayTiming.badWaits, 8) << "the oldest bad wait left the history";
  Graphics::WaitForVBlanks(8);
  EXPECT_EQ(g_DisplayTiming.badWaits, 0);
  EXPECT_FALSE(g_DisplayTiming.vblankTimingOff);

  gpu.faults.onVBlank = []() { Now() += 33333; };
  // The history now holds only good waits, so these nine bring the count back to 9 and timing
  // stays on.
  Graphics::WaitForVBlanks(9);
  EXPECT_FALSE(g_DisplayTiming.vblankTimingOff);
  const int before = gpu.vblankWaits;
  // Five waits are asked for, but the first of them is the tenth bad one, so the loop stops after
  // a single wait.
  Graphics::WaitForVBlanks(5);
  EXPECT_EQ(gpu.vblankWaits, before + 1) << "the tenth bad wait ends the waiting";
  EXPECT_TRUE(g_DisplayTiming.vblankTimingOff);
  EXPECT_EQ(g_DisplayTiming.badWaits, 0);
  const std::string text = console.Text();
  const std::string message = "Vsync wait times out of bounds - reverting to sleep based timing\n";
  ASSERT_NE(text.find(message), std::string::npos);
  // Equal first and last positions mean that the text occurs exactly once.
  EXPECT_EQ(text.find(message), text.rfind(message)) << "logged once";
  // Pacing now presents without waiting for vertical blanks.
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  const int total = gpu.vblankWaits;
  Frame();
  EXPECT_EQ(gpu.vblankWaits, total);
}

TEST_F(FrameTest, NoOutputRevertsToSleepBasedTiming) {
  ASSERT_TRUE(Open(kDisplayVsync));
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  // The window lies on no output, so there is nothing whose vertical blank could be waited for.
  // The frame must still be presented.
  gpu.faults.noContainingOutput = true;
  Frame();
  EXPECT_TRUE(
      console.Contains("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"));
  EXPECT_TRUE(g_DisplayTiming.vblankTimingOff);
  EXPECT_EQ(gpu.vblankWaits, 0);
  ASSERT_EQ(gpu.presents.size(), 1u);
  // Later frames are presented without waiting for the output.
  console.Clear();
  Frame();
  EXPECT_FALSE(console.Contains("Vsync timing not supported"));
  EXPECT_EQ(gpu.presents.back(), 1u);
}

TEST_F(FrameTest, FailedWaitIsLoggedAndCountsAsBad) {
  ASSERT_TRUE(Open(kDisplayVsync));
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  // The wait returns an error instead of completing. It is logged with its code in hex and enters
  // the same count as a wait of the wrong length.
  gpu.faults.vblankResult = kFail;
  Frame();
  EXPECT_TRUE(console.Contains("Error 0x80004005 waiting for vblank\n"));
  EXPECT_EQ(g_DisplayTiming.badWaits, 1);
}

TEST_F(FrameTest, SleepPacingWaitsForTheRestOfTheFrame) {
  ASSERT_TRUE(Open(kDisplayVsync));
  g_DisplayTiming.method = 1;
  g_DisplayTiming.swapIntervalCount = 1;
  g_DisplayTiming.gameSpeed = 50;
  Frame();  // the first frame only starts the clock
  // Removes waits of the first frame, so that index 0 below is the second frame's.
  Sleeps().clear();
  Now() += 5000;
  Frame();
  ASSERT_EQ(Sleeps().size(), 1u);
  // 20000 us a frame, 1500 us early for the vertical blank, 5000 us already gone.
  EXPECT_EQ(Sleeps()[0], 20000 - 1500 - 5000);
  EXPECT_EQ(gpu.presents.back(), 1u);
}

}  // namespace

namespace {

// The query table takes plain functions without a context, so the answers live in static members.
// They outlast a test, which is why SetUp() sets each one again.
struct FakeMonitors {
  static bool Composition(float* hz) {
    // Zero or less stands for a failed query: it returns false and leaves *hz untouched.
    if (composition <= 0) return false;
    *hz = composition;
    return true;
  }
  static int32_t Monitor() { return monitor; }
  static int32_t Frequency(int32_t) { return frequency; }
  static inline float composition = 60.0f;
  static inline int32_t monitor = 0;
  static inline int32_t frequency = 60;
};
const MonitorQuery kFakeMonitors = {&FakeMonitors::Composition, &FakeMonitors::Monitor, &FakeMonitors::Frequency};

class RefreshTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    FakeMonitors::composition = 60.0f;
    FakeMonitors::monitor = 0;
    FakeMonitors::frequency = 60;
    // Installed before Open(), so that no reading comes from the real display.
    Graphics_SetMonitorQuery(&kFakeMonitors);
    ASSERT_TRUE(Open(kDisplayVsync));
  }
  void Present() {
    ASSERT_TRUE(Graphics_FrameBegin());
    ASSERT_TRUE(Graphics_FrameEnd(true));
  }
};

TEST_F(RefreshTest, DisplaySettingsCountOnlyBeyondOnePercent) {
  const struct {
    float composition;
    int32_t frequency;
    float refresh;
  } cases[] = {{60.0f, 60, 60.0f},  {60.0f, 60, 60.0f}, {59.94f, 60, 59.94f}, {144.0f, 60, 60.0f},
               {60.0f, 144, 60.0f}, {75.0f, 0, 75.0f},  {0.0f, 50, 50.0f}};
  for (const auto& c : cases) {
    FakeMonitors::composition = c.composition;
    FakeMonitors::frequency = c.frequency;
    Present();
    EXPECT_FLOAT_EQ(g_DisplayTiming.refreshRate, c.refresh) << c.composition << " " << c.frequency;
  }
}

TEST_F(RefreshTest, AnotherMonitorReenablesVblankTiming) {
  // Makes monitor 0 the known one, so that the next present sees no change and must leave the two
  // fields set by hand alone.
  Present();
  g_DisplayTiming.vblankTimingOff = true;
  g_DisplayTiming.badWaits = 4;
  Present();
  EXPECT_TRUE(g_DisplayTiming.vblankTimingOff) << "same monitor";
  FakeMonitors::monitor = 1;
  Present();
  EXPECT_FALSE(g_DisplayTiming.vblankTimingOff);
  EXPECT_EQ(g_DisplayTiming.badWaits, 0);
  // Equal head and tail mean an empty wait history: waits measured on the old monitor must not
  // count against the new one.
  EXPECT_EQ(g_DisplayTiming.head, g_DisplayTiming.tail);
}

}  // namespace
