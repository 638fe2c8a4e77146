#pragma once
// Runs one test of the running test program again in a child on a virtual
// X server of its own (xvfb-run), with KOVRA_UNDER_XVFB set so that the
// child does the X11 work; the parent checks that the child's test passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/RunnerProcess.h"

namespace test {

inline bool UnderXvfb() { return std::getenv("KOVRA_UNDER_XVFB") != nullptr; }

// Skips the test when xvfb-run is missing; serverArgs go to xvfb-run before
// the program (e.g. {"-s", "-screen 0 1024x768x24"}).
inline void RunThisTestUnderXvfb(const std::string& gtestFilter, const std::vector<std::string>& serverArgs = {}) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  ProcessOptions options;
  // The X11 client libraries keep allocations past exit that the leak
  // checker cannot attribute; the child checks the window, not leaks.
  options.env = {{"KOVRA_UNDER_XVFB", "1"}, {"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  options.timeoutMs = kRunGuardMs;
  std::vector<std::string> args = {"-a"};
  args.insert(args.end(), serverArgs.begin(), serverArgs.end());
  args.push_back(self);
  args.push_back("--gtest_filter=" + gtestFilter);
  const ProcessResult r = RunProcess("/usr/bin/xvfb-run", args, options);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
}

}  // namespace test
