// The audio shutdown that an error ending the game runs.
#include "Files/Sound/Audio_Main.h"

#include <gtest/gtest.h>

namespace {

int g_shutdowns = 0;

TEST(AudioQuit, ShutsDownOnceAndIsSafeWithoutAudio) {
  Audio_Quit();  // nothing running: nothing to do
  g_shutdowns = 0;
  Audio_SetShutdownHandler([] { ++g_shutdowns; });
  Audio_Quit();
  Audio_Quit();
  EXPECT_EQ(g_shutdowns, 1);
}

}  // namespace
