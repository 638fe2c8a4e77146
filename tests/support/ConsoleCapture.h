/*
 * Swaps a recording function into ConsoleOutputHook for an object's lifetime and appends each text
 * to one static buffer under one static mutex. The captures share that buffer, so its text stays
 * readable after a capture ends, until Clear or the next capture empties it.
 */
#pragma once
// Collects every console message (all three consoles) while it lives. Safe
// for output from any thread.
#include <mutex>
#include <string>

#include "Files/Base/Console.h"

namespace test {

class ConsoleCapture {
 public:
  ConsoleCapture() {
    // Emptied before the swap, so no message that arrives through the new hook is wiped.
    Clear();
    previous_ = ConsoleOutputHook.exchange(&Record);
  }
  ~ConsoleCapture() { ConsoleOutputHook.store(previous_); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  static std::string Text() {
    std::lock_guard<std::mutex> lock(Lock());
    return Buffer();
  }
  std::string All() const { return Text(); }
  static bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
  static void Clear() {
    std::lock_guard<std::mutex> lock(Lock());
    Buffer().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::string& Buffer() {
    static std::string text;
    return text;
  }
  static void Record(const char* text) {
    std::lock_guard<std::mutex> lock(Lock());
    Buffer() += text;
  }

  ConsoleOutputFn previous_ = nullptr;
};

}  // namespace test
