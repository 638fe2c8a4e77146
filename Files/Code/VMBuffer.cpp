/*
 * Sets up a buffer over memory handed in by its creator, recording size, alignment and ownership
 * without copying.
 */
#include "Files/Code/VMBuffer.h"

int32_t VMBuffer::AlignmentFor(int32_t requested) {
  // A request of 48 gives 64; 512 has none of these bits set and gives 1.
  const int32_t wanted = requested & 0x1FF;
  int32_t alignment = 1;
  while (alignment < wanted) alignment <<= 1;
  return alignment;
}

VMBuffer::VMBuffer(void* memory, int32_t bytes, int32_t bufferType, int32_t requestedAlignment, bool ownsData)
    : IBuffer() {
  alignment = AlignmentFor(requestedAlignment);
  block = static_cast<uint8_t*>(memory);
  data = block;
  blockSize = static_cast<uint32_t>(bytes < 0 ? 0 : bytes) + static_cast<uint32_t>(alignment);
  size = bytes < 0 ? 0 : bytes;
  type = bufferType;
  position = 0;
  usedSize = 0;
  alignPhase = 0;
  refCount = 0;
  ownsBlock = ownsData ? 1 : 0;
}
