/*
 * Drives the scheduler resolution, game directory and main-thread services and checks them by the
 * globals and console text they leave. The scheduler case is one chain in which each call depends
 * on the resolution that the call before left in force.
 */
#include "Files/Run/Run_Services.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Runner.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Host/Thread/Thread.h"
#include "support/ConsoleCapture.h"
#include "support/StateGuard.h"

#include <thread>

namespace {

TEST(SetSchedulerResolution, LowersTheSleepMarginAndReleasingRestoresIt) {
  test::StateGuard guard;
  test::ConsoleCapture console;
  // Ten is the margin that has to come back: resolution 1 lowers it to 1, ending that period
  // restores 10, and 20 is then not below 10.
  SleepMargin = 10;
  SetSchedulerResolution(1);
  EXPECT_EQ(SleepMargin, 1);
  EXPECT_EQ(SchedulerResolution(), 1);
  EXPECT_TRUE(console.Contains("Setting scheduler resolution to 1\n"));
  // A second period first ends the one in force.
  SetSchedulerResolution(20);
  EXPECT_TRUE(console.Contains("Unsetting previous scheduler resolution of 1\n"));
  EXPECT_EQ(SleepMargin, 10);  // larger than the margin: unchanged
  SetSchedulerResolution(0);
  EXPECT_EQ(SleepMargin, 10);
  EXPECT_EQ(SchedulerResolution(), 0);
  // Moved off 10, so that a second restore of the saved margin would show.
  SleepMargin = 7;
  SetSchedulerResolution(-5);  // nothing in force, nothing set
  EXPECT_EQ(SleepMargin, 7);
}

TEST(ShellServices, TheLastSlashWinsInTheGameDirectory) {
  test::StateGuard guard;
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {{"/games/a/data.win", "/games/a/"}, {"/games/a.b/c/data.win", "/games/a.b/c/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared in each round, so the folder read below comes from this path and not from the round
    // before.
    SetGameDirectory(nullptr);
    SetGameFilePath(c.path);
    EXPECT_STREQ(GetGameDirectory(), c.folder);
  }
  SetGameDirectory(nullptr);
  SetGameFilePath(nullptr);
}

TEST(ShellServices, CheckMainThreadReportsAndTheCallerGoesOn) {
  test::ConsoleCapture console;
  CheckMainThread("on main");
  EXPECT_FALSE(console.Contains("THREAD SAFETY ERROR"));
  bool after = false;
  // Joined before the flag and the console text are read, so a plain bool is enough.
  std::thread([&] {
    CheckMainThread("drawing a sprite");
    after = true;
  }).join();
  EXPECT_TRUE(after);
  EXPECT_TRUE(
      console.Contains("THREAD SAFETY ERROR, this code can only be executed on the main thread:\ndrawing a sprite\n"));
}

}  // namespace
