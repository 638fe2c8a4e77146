#pragma once
// Starts a program (the built runner, by default) as a child process with
// arguments and extra environment, waits at most a time-out, and gives back
// its standard output, standard error and exit code. A child that overruns
// the time-out is killed and reported as timed out.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal or never started
  int signal = 0;  // the signal that ended it, 0 for a normal exit
  bool timedOut = false;
  bool signalSent = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// How long a run may take before it counts as hung: only a guard, never a
// measure of the run, so long enough for the heaviest run beside a busy
// machine (four times its quiet time).
constexpr int kRunGuardMs = 120000;

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the environment
  std::string workingFolder;  // "" keeps the current one
  int timeoutMs = kRunGuardMs;
  // Once standard output holds this text, the child receives signalToSend
  // (a user closing the window, say); "" for never.
  std::string signalAfter;
  int signalToSend = 15;
  // Run on a time-out before the kill, with the child's pid; what it gives
  // back is added to the standard error (the child's threads, say).
  std::function<std::string(int)> beforeKill;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace test
