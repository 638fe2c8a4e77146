// Game change: a child runner is started held, gets the window geometry
// through the shared block, and the parent ends once the child signals.
// The child here is this test program itself, running only the child test.
#include "Files/Run/Run_GameChange.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Files/Run/Run_Window.h"
#include "Host/Process/Spawn.h"
#include "support/ExitTrap.h"
#include "support/GraphicsDeviceStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"

namespace {

// Plays both sides of a game change. The parent test fills g_RunnerWindow with known numbers,
// calls GameChange and traps the exit, while the child test compares the block with the same
// numbers and raises handOverCounter to tell the parent that they matched. SetWindow and the
// child's checks therefore have to change together. The other tests cover the joined folder, a
// failed start, the start values of a block and inherited handles that cannot be used.
constexpr const char* kChildFilter = "--gtest_filter=GameChangeChild.TakesOverFromParent";

TEST(GameChangeFolder, JoinsWithOneSeparator) {
  struct Case {
    const char* current;
    const char* sub;
    const char* expected;
  };
  // A separator already present on either side is not doubled, and an empty or null second part
  // adds none.
  const Case cases[] = {
      {"games", "sub", "games/sub"}, {"games/", "sub", "games/sub"}, {"games", "/sub", "games/sub"},
      {"games", "", "games"},        {"games", nullptr, "games"},    {"C:\\games\\", "sub", "C:\\games\\sub"},
  };
  for (const Case& c : cases) {
    char out[260];
    GameChange_WorkingFolder(out, sizeof(out), c.current, c.sub);
    EXPECT_STREQ(out, c.expected) << c.current << " + " << (c.sub ? c.sub : "(null)");
  }
  // Eight bytes hold seven characters and the terminator, so "abcdef/ghij" is cut after the slash.
  char small[8];
  GameChange_WorkingFolder(small, sizeof(small), "abcdef", "ghij");
  EXPECT_STREQ(small, "abcdef/");
}

// Runs only as the child of the hand-over test: checks what the parent left
// in the block and in the environment, then takes over.
TEST(GameChangeChild, TakesOverFromParent) {
  if (getenv(kRunnerBlockVariable) == nullptr) GTEST_SKIP() << "runs as the child of a game change";
  // Must come before the block is opened, so that the parent has finished filling it, including
  // the id of this process.
  host::WaitForStartSignal();
  SharedRunnerBlock_Init();
  ASSERT_TRUE(g_SharedRunnerBlockIsShared);
  SharedRunnerBlock* b = g_SharedRunnerBlock;
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string here = cwd;
  // The style lacks the bit 0x10000000 that the parent's window has. The length test comes before
  // compare, because size() - 4 would wrap around for a shorter path.
  const bool ok = b->clientWidth == 640 && b->clientHeight == 480 && b->clientScreenX == 10 && b->clientScreenY == 20 &&
                  b->windowedWidth == 800 && b->windowedHeight == 600 && b->windowStyle == 0x00CF0000u &&
                  b->windowState[0] == 1 && b->windowState[1] == 2 && b->fullScreen == 1 && b->placement.length == 44 &&
                  b->childProcessId == getpid() && getenv(kRunnerBlockVariable) == nullptr && here.size() > 4 &&
                  here.compare(here.size() - 4, 4, "/sub") == 0;
  EXPECT_TRUE(ok);
  // Raised only after a full match, so a wrong value shows in the parent as an unchanged counter.
  if (ok) b->handOverCounter.fetch_add(1);
  SharedRunnerBlock_Free();
}

class GameChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the variable gone, SharedRunnerBlock_Init makes a new block and does not look for an
    // inherited one.
    unsetenv(kRunnerBlockVariable);
    ASSERT_EQ(chdir(folder_.Root().c_str()), 0);
    mkdir(folder_.Path("sub").c_str(), 0700);
    SharedRunnerBlock_Init();
    SetWindow();
  }
  // Starts from a default state each time, because a game change out of exclusive full screen
  // alters the flags and the window rectangle.
  static void SetWindow() {
    g_RunnerWindow = RunnerWindowState();
    g_RunnerWindow.clientWidth = 640;
    g_RunnerWindow.clientHeight = 480;
    g_RunnerWindow.clientScreenX = 10;
    g_RunnerWindow.clientScreenY = 20;
    g_RunnerWindow.windowedWidth = 800;
    g_RunnerWindow.windowedHeight = 600;
    g_RunnerWindow.style = 0x10CF0000u;
    g_RunnerWindow.stateWords[0] = 1;
    g_RunnerWindow.stateWords[1] = 2;
    g_RunnerWindow.stateWords[2] = 3;
    g_RunnerWindow.monitorWidth = 1920;
    g_RunnerWindow.monitorHeight = 1080;
  }
  void TearDown() override {
    unsetenv(kRunnerBlockVariable);
    SharedRunnerBlock_Free();
    g_RunnerWindow = RunnerWindowState();
  }

  test::CurrentDirectoryGuard cwd_;
  test::ScratchFolder folder_;
  test::ConsoleCapture console_;
  test::GraphicsDeviceStandIn device_;
};

TEST_F(GameChangeTest, FailedStartReportsAndTheGameGoesOn) {
  GameChange(kChildFilter, "missing-folder");
  const std::string text = console_.All();
  EXPECT_NE(text.find("Setting workingdir to " + folder_.Root() + "/missing-folder\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CreateProcess() failed with error code: 0x2\n"), std::string::npos) << text;
  // After a failed start the variable must be gone, or a later SharedRunnerBlock_Init in this
  // process would treat it as inherited.
  EXPECT_EQ(getenv(kRunnerBlockVariable), nullptr);
  EXPECT_EQ(device_.shutdowns, 0) << "nothing was shut down";
}

TEST_F(GameChangeTest, ChildTakesOverAndTheParentEnds) {
  struct Case {
    const char* what;
    bool showBorder;
    bool warned;
  };
  const Case cases[] = {{"exclusive full screen", true, true}, {"borderless full screen", false, false}};
  // Static, so that the lambda can count without a capture; it is set to zero separately because
  // it outlives a repeated run of the test.
  static int s_shutdowns;
  s_shutdowns = 0;
  SetGameChangeShutdown([] { ++s_shutdowns; });
  int expectedShutdowns = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console_.Clear();
    device_.resets = device_.shutdowns = 0;
    SetWindow();
    g_RunnerWindow.fullScreen = true;
    g_RunnerWindow.showBorder = c.showBorder;
    // Both cases share one block and its counter keeps rising, so only the increase is compared.
    const uint32_t before = g_SharedRunnerBlock->handOverCounter.load();
    // Stays -1 if GameChange returns without ending the process, which then fails the check for 0.
    int code = -1;
    {
      test::ExitTrap trap;
      try {
        GameChange(kChildFilter, "sub");
      } catch (const test::ExitCalled& e) {
        code = e.code;
      }
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s_shutdowns, ++expectedShutdowns) << "the runner shut down before it ended";
    EXPECT_EQ(g_SharedRunnerBlock->handOverCounter.load(), before + 1) << "the child saw a complete block";
    char handle[32];
    snprintf(handle, sizeof(handle), "%llX", static_cast<unsigned long long>(g_SharedRunnerBlockHandle));
    ASSERT_NE(getenv(kRunnerBlockVariable), nullptr);
    EXPECT_STREQ(getenv(kRunnerBlockVariable), handle);
    EXPECT_EQ(device_.shutdowns, 1);
    const bool warned =
        console_.All().find("WARNING: game_change() called while in full-screen mode!") != std::string::npos;
    EXPECT_EQ(warned, c.warned);
    EXPECT_EQ(device_.resets, c.warned ? 1 : 0);
    // Leaving exclusive full screen turns the window into a borderless one that covers the 1920 by
    // 1080 monitor. The child still finds fullScreen set to 1 in the block.
    if (c.warned) {
      EXPECT_FALSE(g_RunnerWindow.fullScreen);
      EXPECT_FALSE(g_RunnerWindow.showBorder);
      EXPECT_EQ(g_RunnerWindow.windowX, 0);
      EXPECT_EQ(g_RunnerWindow.windowWidth, 1920);
      EXPECT_EQ(g_RunnerWindow.windowHeight, 1080);
    }
    unsetenv(kRunnerBlockVariable);
  }
  SetGameChangeShutdown(nullptr);
}

}  // namespace

namespace {

TEST(SharedRunnerBlock, AFreshBlockHoldsTheStartValues) {
  unsetenv(kRunnerBlockVariable);
  SharedRunnerBlock_Free();
  SharedRunnerBlock_Init();
  SharedRunnerBlock* b = g_SharedRunnerBlock;
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(g_SharedRunnerBlockIsShared);
  EXPECT_FALSE(g_SharedRunnerBlockInherited);
  // The first 16 words are compared by position, so this also fixes the order of the fields at the
  // start of the block.
  const int32_t expected[] = {640, 480, 640, 480, 0, 0, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1};
  const auto* words = reinterpret_cast<const int32_t*>(b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  EXPECT_EQ(b->active.load(), 1);
  EXPECT_EQ(b->handOverCounter.load(), 0u);
  SharedRunnerBlock_Free();
}

TEST(SharedRunnerBlock, ABadInheritedHandleEndsTheRunnerWithExitCodeOne) {
  for (const char* bad : {"7FFF0000", "zz", ""}) {
    SCOPED_TRACE(bad);
    // The runner is expected to exit, so it does so in a forked process, where the changed
    // environment also stays.
    const pid_t pid = fork();
    if (pid == 0) {
      setenv(kRunnerBlockVariable, bad, 1);
      SharedRunnerBlock_Init();
      // Reached only if the handle was accepted; status 0 then fails the test. _exit skips the
      // exit handlers and buffered output copied from the parent.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

}  // namespace
