/*
 * Runs RunProcess on small shell commands and checks the captured text, the exit code, the signal
 * and the flags it gives back.
 */
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(RunProcess, CapturesBothStreamsTheExitCodeAndTheEnvironment) {
  test::ProcessOptions options;
  options.env = {{"KOVRA_PROBE", "v a l"}};
  options.workingFolder = "/";
  const test::ProcessResult r =
      test::RunProcess("/bin/sh", {"-c", "echo out:$KOVRA_PROBE; pwd; echo err >&2; exit 3"}, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "out:v a l\n/\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunProcess, ATimeOutKillsTheChildAndItsGroup) {
  test::ProcessOptions options;
  options.timeoutMs = 200;
  // The grandchild holds the pipes open; killing the group ends it too.
  const test::ProcessResult r = test::RunProcess("/bin/sh", {"-c", "sleep 30 & sleep 30"}, options);
  EXPECT_TRUE(r.timedOut);
  // SIGKILL is 9, and exitCode keeps its initial -1 because the child did not exit by itself.
  EXPECT_EQ(r.signal, 9);
  EXPECT_EQ(r.exitCode, -1);
}

// Exit code 4 comes from the trap, which proves the signal was delivered after "ready"; "got" is
// captured because the pipes are read to their end.
TEST(RunProcess, ASignalFollowsTheAwaitedOutput) {
  test::ProcessOptions options;
  options.signalAfter = "ready\n";
  options.signalToSend = 15;
  const test::ProcessResult r = test::RunProcess(
      "/bin/sh", {"-c", "trap 'echo got; exit 4' TERM; echo ready; while :; do sleep 0.01; done"}, options);
  EXPECT_TRUE(r.signalSent);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.out, "ready\ngot\n");
}

// The fork succeeds; it is the failed execv that makes the child leave with 127.
TEST(RunProcess, AMissingProgramExitsWith127) {
  const test::ProcessResult r = test::RunProcess("/no/such/program", {});
  EXPECT_EQ(r.exitCode, 127);
}

}  // namespace
