#pragma once
// Helpers for the threaded tests: console capture safe for output from any
// thread, and waiting for a condition with a time limit.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "Files/Base/Console.h"

namespace threadtest {

class ConsoleCapture {
 public:
  ConsoleCapture() {
    Clear();
    previous_ = ConsoleOutputHook.exchange(&Hook);
  }
  ~ConsoleCapture() { ConsoleOutputHook.store(previous_); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  static std::string Text() {
    std::lock_guard<std::mutex> guard(Lock());
    return Buffer();
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(Lock());
    Buffer().clear();
  }
  static bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::string& Buffer() {
    static std::string text;
    return text;
  }
  static void Hook(const char* text) {
    std::lock_guard<std::mutex> guard(Lock());
    Buffer() += text;
  }
  ConsoleOutputFn previous_;
};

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
