/*
 * Passes allocations to the C heap, can make a thread's next ones fail on request, and reports the
 * bytes in use.
 */
#include "Host/Heap/Heap.h"

#include <malloc.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace host::heap {
namespace {
// Kept per thread, so failures asked for here leave other threads alone.
thread_local int t_failuresLeft = 0;

bool InjectedFailure() {
  if (__builtin_expect(t_failuresLeft == 0, 1)) return false;
  --t_failuresLeft;
  return true;
}
}  // namespace

void* Alloc(size_t size) {
  if (InjectedFailure()) return nullptr;
  return std::malloc(size);
}

// An injected failure leaves the old block valid, as a real one does.
void* Realloc(void* block, size_t size) {
  if (InjectedFailure()) return nullptr;
  return std::realloc(block, size);
}

void Free(void* block) { std::free(block); }

uint64_t InUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the C heap is the sanitizer's, which keeps its own count.
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  // Blocks mapped on their own are counted apart from the arenas, hence the sum.
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
#endif
}

void FailNextAllocations(int count) { t_failuresLeft = count < 0 ? 0 : count; }

}  // namespace host::heap
