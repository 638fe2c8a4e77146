#pragma once
// Helpers for the threaded tests: waiting for a condition with a time limit.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "support/ConsoleCapture.h"

namespace threadtest {

// Polls until done() holds or the limit passes; answers done() at the end.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace threadtest
