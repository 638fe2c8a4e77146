#pragma once
// The C runtime heap as the engine allocator sees it: raw blocks and the
// number of bytes the heap has handed out and not yet taken back.
#include <cstddef>
#include <cstdint>

namespace host::heap {

void* Alloc(size_t size);  // null on failure
void* Realloc(void* block, size_t size);
void Free(void* block);

// Bytes in the heap's in-use blocks, as the heap itself counts them.
uint64_t InUseBytes();

// Test seam: the next `count` Alloc/Realloc calls made on the calling thread
// fail as if the heap were exhausted. Never used by the engine itself.
void FailNextAllocations(int count);

}  // namespace host::heap
