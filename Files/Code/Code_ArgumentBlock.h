#pragma once
// An aligned argument block for one builtin call: raw copies of the given
// values (the caller keeps owning them; they are written back when the call
// ends, also by a throw) followed by undefined ones up to a least count.
// Serves slots that sit off an 8-byte boundary and calls that give a
// fixed-count builtin fewer arguments than it takes.
#include <cstdint>

#include "Files/Code/RValue.h"

class ArgumentBlock {
 public:
  ArgumentBlock(void* given, int32_t argc, int32_t least);
  ~ArgumentBlock();
  ArgumentBlock(const ArgumentBlock&) = delete;
  ArgumentBlock& operator=(const ArgumentBlock&) = delete;
  RValue* values() const { return block_; }  // null when memory ran out
  int32_t count() const { return least_; }

 private:
  static constexpr int32_t kLocalCount = 16;
  void* given_;
  int32_t argc_;
  int32_t least_;
  RValue local_[kLocalCount];
  RValue* block_ = local_;
};
