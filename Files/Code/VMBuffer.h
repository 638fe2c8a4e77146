#pragma once
// A binary buffer over memory it did not allocate: the debugger's compiled
// breakpoint conditions are read in place through it.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"

class VMBuffer : public IBuffer {
 public:
  // Reads and writes `data` in place (no copy). With ownsData the memory is
  // the engine allocator's and is freed with the buffer; otherwise it is
  // left alone.
  VMBuffer(void* data, int32_t size, int32_t type, int32_t alignment, bool ownsData);

  // The smallest power of two, from 1 up, not below the low nine bits of the
  // requested alignment.
  static int32_t AlignmentFor(int32_t alignment);
};
