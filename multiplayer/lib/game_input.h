#pragma once
// One frame of input for one player queue, and the delta coding that sends
// an input as its difference from one the receiver already holds.
#include <cstddef>
#include <cstdint>

#define GAMEINPUT_MAX_BYTES 30
// Only the product of the two limits counts.
#define GAMEINPUT_MAX_PLAYERS 1

class BitVectorWriter;
class BitVectorReader;

struct GameInput {
  static constexpr int32_t NullFrame = -1;
  static constexpr int kCapacity = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

  int32_t generation = -1;
  int32_t frame = NullFrame;
  int32_t size = 0;
  uint8_t bits[kCapacity] = {};

  // Bit i is bit (i mod 8) of byte i / 8.
  bool value(int i) const { return (bits[i / 8] & (1u << (i % 8))) != 0; }
  void set(int i) { bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }
  void clear(int i) { bits[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8))); }

  void init(const uint8_t* new_bits, int new_size);
  // Writes the record and its bits into `buf`; returns the capacity left.
  size_t desc(char* buf, size_t capacity) const;
  // Compares the contents only, logging how they differ.
  bool equal(const GameInput& other) const;
};

// The parts of the coding, exposed as the steps they are.
void CountDifferences(const GameInput& input, const GameInput& reference, uint32_t* bits, uint32_t* bytes);
void WriteBitChanges(const GameInput& input, const GameInput& reference, BitVectorWriter& writer);
void WriteByteChanges(const GameInput& input, const GameInput& reference, BitVectorWriter& writer);
void WriteWholeInput(const GameInput& input, BitVectorWriter& writer);
void ReadBitChanges(GameInput& input, BitVectorReader& reader, bool apply);
void ReadByteChanges(GameInput& input, BitVectorReader& reader, bool apply);
void ReadWholeInput(GameInput& input, BitVectorReader& reader, bool apply);

void EncodeInput(const GameInput& input, const GameInput& reference, BitVectorWriter& writer);
// `input` holds the reference and is changed in place when `apply` is set;
// without it the same bits are stepped over.
void DecodeInput(GameInput& input, BitVectorReader& reader, bool apply);
