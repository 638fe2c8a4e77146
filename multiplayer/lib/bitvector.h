#pragma once
// Bit-level writing and reading of message bodies, least significant bit of
// each byte first; a value is stored from its lowest bit upward.
#include <cstdint>

class BitVectorWriter {
 public:
  BitVectorWriter(uint8_t* buffer, uint64_t size_in_bits) : _buffer(buffer), _size(size_in_bits) {}
  // Stores every bit, ones and zeros, so the buffer need not be cleared.
  void WriteBits(uint8_t val, int number_of_bits);
  uint32_t GetOffset() const { return _offset; }

 private:
  uint8_t* _buffer;
  uint64_t _size;
  uint32_t _offset = 0;
};

class BitVectorReader {
 public:
  BitVectorReader(const uint8_t* buffer, uint32_t total_number_of_bits)
      : _buffer(buffer), _total_number_of_bits(total_number_of_bits) {}
  uint32_t ReadBits(uint8_t number_of_bits);
  bool ReadBit() { return ReadBits(1) != 0; }
  uint32_t GetOffset() const { return _offset; }

 private:
  const uint8_t* _buffer;
  uint32_t _total_number_of_bits;
  uint32_t _offset = 0;
};
