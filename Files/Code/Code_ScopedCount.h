#pragma once

#include <cstdint>

// Counts one level of a walk for as long as it lives, so the count stays
// right when a script error unwinds through the walk.
class ScopedCount {
 public:
  explicit ScopedCount(int32_t& count) : count_(count) { ++count_; }
  ~ScopedCount() { --count_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int32_t& count_;
};
