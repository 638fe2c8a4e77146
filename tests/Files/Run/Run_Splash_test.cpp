/*
 * Checks how a splash image is placed in the window and how the splash screen runs its frames.
 * FitSplash is plain arithmetic and is tested by a table; ShowSplash runs against a scratch
 * folder, a fake clock and a recording presenter, so its draws and waits can be counted.
 * SplashTest points the game and working directories at the scratch folder, and a test decides by
 * writing splash.png whether there is anything to show.
 */
#include "Files/Run/Run_Splash.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Files/Code/Code_Runner.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Window.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/StateGuard.h"

namespace {

TEST(FitSplash, TheImageKeepsItsAspectAndIsCentred) {
  const struct {
    const char* what;
    int32_t iw, ih, ww, wh;
    // Edges, not sizes: for 100 x 100 in 800 x 400 the smaller scale is 4, so the image is 400
    // wide and (800 - 400) / 2 = 200 puts its edges at 200 and 600.
    SplashQuad q;
  } cases[] = {
      {"same aspect fills the window", 320, 240, 640, 480, {0, 0, 640, 480}},
      {"narrower image: side margins", 100, 100, 800, 400, {200, 0, 600, 400}},
      {"wider image: top and bottom margins", 400, 100, 400, 400, {0, 150, 400, 250}},
      {"no size: the whole window", 0, 0, 640, 480, {0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SplashQuad q = FitSplash(c.iw, c.ih, c.ww, c.wh);
    EXPECT_FLOAT_EQ(q.left, c.q.left);
    EXPECT_FLOAT_EQ(q.top, c.q.top);
    EXPECT_FLOAT_EQ(q.right, c.q.right);
    EXPECT_FLOAT_EQ(q.bottom, c.q.bottom);
  }
}

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameDirectory(scratch_.Root().c_str());
    SetWorkingDirectory(scratch_.Root().c_str());
    // With a 100 x 100 splash this window leaves side margins of 200, the numbers the drawing test
    // expects.
    g_RunnerWindow.clientWidth = 800;
    g_RunnerWindow.clientHeight = 400;
  }
  void TearDown() override {
    LoadSave_FreeAllowedPaths();
    FreeRunnerFolders();
  }
  // A PNG header of the given size: the splash reads no more than that.
  void WriteSplash(uint32_t w, uint32_t h) {
    std::ofstream f(scratch_.Path("splash.png"), std::ios::binary);
    // Eight signature bytes, then the IHDR length 13 and its name, then width and height with the
    // high byte first; the chunk is cut off after the height.
    const unsigned char head[24] = {0x89,
                                    'P',
                                    'N',
                                    'G',
                                    '\r',
                                    '\n',
                                    0x1A,
                                    '\n',
                                    0,
                                    0,
                                    0,
                                    13,
                                    'I',
                                    'H',
                                    'D',
                                    'R',
                                    static_cast<unsigned char>(w >> 24),
                                    static_cast<unsigned char>(w >> 16),
                                    static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w),
                                    static_cast<unsigned char>(h >> 24),
                                    static_cast<unsigned char>(h >> 16),
                                    static_cast<unsigned char>(h >> 8),
                                    static_cast<unsigned char>(h)};
    f.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  test::ScratchFolder scratch_;
  test::StateGuard guard_;
  test::FakeClock clock_;
  test::RecordingPresenter presenter_;
};

TEST_F(SplashTest, FiveFramesAboutTwoSecondsThenReleased) {
  WriteSplash(100, 100);
  ShowSplash();
  EXPECT_EQ(presenter_.begins, 5);
  ASSERT_EQ(presenter_.ends.size(), 5u);
  EXPECT_TRUE(presenter_.ends[4]);
  ASSERT_EQ(presenter_.splashDraws.size(), 5u);
  EXPECT_FLOAT_EQ(presenter_.splashDraws[0].left, 200.0f);
  EXPECT_FLOAT_EQ(presenter_.splashDraws[0].right, 600.0f);
  // Five draws, one of them without a wait: 4 x 500000 microseconds make the 2 seconds.
  ASSERT_EQ(clock_.Sleeps().size(), 4u);  // none after the first draw
  for (const test::SleepCall& s : clock_.Sleeps()) EXPECT_EQ(s.microseconds, 500000);
  EXPECT_EQ(presenter_.splashReleases, 1);
}

TEST_F(SplashTest, NothingHeadlessWithoutTheFileOrWithABrokenOne) {
  ShowSplash();  // no file
  EXPECT_EQ(presenter_.begins, 0);
  WriteSplash(100, 100);
  // The file exists now, so the headless flag alone has to keep the splash away.
  g_Headless = true;
  ShowSplash();
  EXPECT_EQ(presenter_.begins, 0);
  g_Headless = false;
  // Not a PNG: frames run, nothing is drawn.
  std::ofstream(scratch_.Path("splash.png"), std::ios::binary | std::ios::trunc) << "not an image";
  // Without an image there is no draw, and so nothing to wait for and nothing to release.
  ShowSplash();
  EXPECT_TRUE(presenter_.splashDraws.empty());
  EXPECT_TRUE(clock_.Sleeps().empty());
  EXPECT_EQ(presenter_.splashReleases, 0);
}

}  // namespace
