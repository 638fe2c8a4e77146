/*
 * Checks debugger detection in forked children, one traced by its parent and one not, and the
 * break call when no debugger is there. Each child hands its answer back as its exit code, which
 * the parent compares.
 */
#include "Host/Debug/Debugger.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DebuggerTest, TracedChildSeesItsTracerAndUntracedOneDoesNot) {
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit code 3 keeps a refused trace request apart from the answers 0 and 1.
      if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
      _exit(host::debug::NativeDebuggerAttached() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), traced ? 1 : 0);
  }
}

TEST(DebuggerTest, BreakWithoutDebuggerWritesTheNoteAndReturns) {
  if (host::debug::NativeDebuggerAttached()) GTEST_SKIP() << "run under a debugger";
  testing::internal::CaptureStderr();
  host::debug::BreakIfDebugged("no debugger here\n");
  host::debug::BreakIfDebugged(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no debugger here\n");
}

}  // namespace
