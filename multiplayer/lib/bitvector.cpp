#include "multiplayer/lib/bitvector.h"

#include "multiplayer/lib/log.h"

void BitVectorWriter::WriteBits(uint8_t val, int number_of_bits) {
  ROLLBACK_ASSERT(val < (1 << number_of_bits));
  ROLLBACK_ASSERT((_offset + number_of_bits) <= _size);
  for (int k = 0; k < number_of_bits; ++k, ++_offset) {
    const uint8_t mask = static_cast<uint8_t>(1u << (_offset % 8));
    if ((val >> k) & 1) {
      _buffer[_offset / 8] |= mask;
    } else {
      _buffer[_offset / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

uint32_t BitVectorReader::ReadBits(uint8_t number_of_bits) {
  ROLLBACK_ASSERT((_offset + number_of_bits) <= _total_number_of_bits);
  uint32_t value = 0;
  for (uint32_t k = 0; k < number_of_bits; ++k, ++_offset) {
    if (k < 32 && ((_buffer[_offset / 8] >> (_offset % 8)) & 1)) value |= 1u << k;
  }
  return value;
}
