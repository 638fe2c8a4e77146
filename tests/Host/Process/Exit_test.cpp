#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Host/Process/Exit.h"
#include "support/ExitTrap.h"

namespace {

// Calls an exit under the trap and expects the trap to see its code.
void ExpectTrapped(void (*call)(int), const char* name, int code) {
  test::ExitTrap trap;
  try {
    call(code);
    ADD_FAILURE() << name << " returned";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, code);
  }
}

}  // namespace

TEST(ExitHook, TrapSeesTheCode) { ExpectTrapped(host::ExitProcess, "ExitProcess", 3); }

TEST(ExitHookDeathTest, RealExitUsesTheCode) { EXPECT_EXIT(host::ExitProcess(7), ::testing::ExitedWithCode(7), ""); }

// The exit after an error report flushes what the streams hold but runs no
// exit handler: one that ran would end the process with its own code.
TEST(ExitHookDeathTest, ExitAfterAnErrorFlushesAndRunsNoExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(9); });
        std::fputs("flushed", stdout);
        host::ExitProcessAfterError(1);
      },
      ::testing::ExitedWithCode(1), "");
  // The flush: stdout taken by the parent through a file.
  char path[] = "/tmp/kovra_exit_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EXIT(
      {
        if (std::freopen(path, "w", stdout) == nullptr) std::_Exit(8);
        std::fputs("flushed", stdout);
        host::ExitProcessAfterError(2);
      },
      ::testing::ExitedWithCode(2), "");
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  std::remove(path);
  EXPECT_EQ(text, "flushed");
}

TEST(ExitHook, TrapSeesTheCodeOfAnExitAfterAnError) {
  ExpectTrapped(host::ExitProcessAfterError, "ExitProcessAfterError", 4);
}
