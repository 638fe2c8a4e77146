#include "multiplayer/lib/game_input.h"

#include <cstdio>
#include <cstring>

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/log.h"

void GameInput::init(const uint8_t* new_bits, int new_size) {
  ROLLBACK_ASSERT(new_size);
  ROLLBACK_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
  generation = -1;
  frame = NullFrame;
  size = new_size;
  std::memset(bits, 0, sizeof bits);
  if (new_bits != nullptr) std::memcpy(bits, new_bits, static_cast<size_t>(new_size));
}

size_t GameInput::desc(char* buf, size_t capacity) const {
  ROLLBACK_ASSERT(buf);
  ROLLBACK_ASSERT(size);
  size_t used = 0;
  auto append = [&](const char* text, size_t length) {
    if (capacity == 0) return;
    const size_t room = capacity - 1 - used;
    const size_t n = length < room ? length : room;
    std::memcpy(buf + used, text, n);
    used += n;
    buf[used] = '\0';
  };
  char head[96];
  const int n = std::snprintf(head, sizeof head, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size);
  if (capacity > 0) buf[0] = '\0';
  append(head, static_cast<size_t>(n));
  for (int i = 0; i < size * 8; ++i) {
    if (i % 8 == 0) append(" ", 1);
    append(value(i) ? "1" : "0", 1);
  }
  append(")", 1);
  return capacity - used;
}

bool GameInput::equal(const GameInput& other) const {
  ROLLBACK_ASSERT(size && other.size);
  bool same = true;
  if (size != other.size) {
    Log("sizes don't match: %d, %d\n", size, other.size);
    same = false;
  }
  if (std::memcmp(bits, other.bits, static_cast<size_t>(size)) != 0) {
    Log("bits don't match\n");
    same = false;
  }
  return same;
}

namespace {

int BitIndexWidth(int size) { return size * 8 <= 16 ? 4 : 8; }
int ByteIndexWidth(int size) { return size <= 16 ? 4 : 8; }

}  // namespace

void CountDifferences(const GameInput& input, const GameInput& reference, uint32_t* bits, uint32_t* bytes) {
  uint32_t nb = 0;
  uint32_t nB = 0;
  for (int j = 0; j < input.size; ++j) {
    const uint8_t diff = input.bits[j] ^ reference.bits[j];
    nb += static_cast<uint32_t>(__builtin_popcount(diff));
    nB += diff != 0 ? 1 : 0;
  }
  *bits = nb;
  *bytes = nB;
}

void WriteBitChanges(const GameInput& input, const GameInput& reference, BitVectorWriter& writer) {
  const int width = BitIndexWidth(input.size);
  for (int i = 0; i < input.size * 8; ++i) {
    if (input.value(i) == reference.value(i)) continue;
    writer.WriteBits(1, 1);
    writer.WriteBits(static_cast<uint8_t>(i), width);
    writer.WriteBits(input.value(i) ? 1 : 0, 1);
  }
  writer.WriteBits(0, 1);
}

void WriteByteChanges(const GameInput& input, const GameInput& reference, BitVectorWriter& writer) {
  const int width = ByteIndexWidth(input.size);
  for (int j = 0; j < input.size; ++j) {
    if (input.bits[j] == reference.bits[j]) continue;
    writer.WriteBits(1, 1);
    writer.WriteBits(static_cast<uint8_t>(j), width);
    writer.WriteBits(input.bits[j], 8);
  }
  writer.WriteBits(0, 1);
}

void WriteWholeInput(const GameInput& input, BitVectorWriter& writer) {
  for (int j = 0; j < input.size; ++j) writer.WriteBits(input.bits[j], 8);
}

void EncodeInput(const GameInput& input, const GameInput& reference, BitVectorWriter& writer) {
  if (std::memcmp(input.bits, reference.bits, static_cast<size_t>(input.size)) == 0) {
    writer.WriteBits(0, 1);
    return;
  }
  writer.WriteBits(1, 1);
  uint32_t nb = 0;
  uint32_t nB = 0;
  CountDifferences(input, reference, &nb, &nB);
  const uint32_t total = static_cast<uint32_t>(input.size) * 8;
  const uint32_t bitCost = (total <= 16 ? 5u : 9u) * nb;
  const uint32_t byteCost = (input.size <= 16 ? 12u : 16u) * nB;
  if (bitCost < total && bitCost < byteCost) {
    writer.WriteBits(0, 2);
    WriteBitChanges(input, reference, writer);
  } else if (byteCost < total) {
    writer.WriteBits(1, 2);
    WriteByteChanges(input, reference, writer);
  } else {
    writer.WriteBits(2, 2);
    WriteWholeInput(input, writer);
  }
}

void ReadBitChanges(GameInput& input, BitVectorReader& reader, bool apply) {
  const uint8_t width = static_cast<uint8_t>(BitIndexWidth(input.size));
  while (reader.ReadBit()) {
    const uint32_t i = reader.ReadBits(width);
    const bool on = reader.ReadBit();
    if (!apply) continue;
    // An index past the input can only come from a corrupt body; it is
    // stepped over rather than written outside the record.
    if (i >= static_cast<uint32_t>(input.size) * 8) continue;
    if (on) {
      input.set(static_cast<int>(i));
    } else {
      input.clear(static_cast<int>(i));
    }
  }
}

void ReadByteChanges(GameInput& input, BitVectorReader& reader, bool apply) {
  const uint8_t width = static_cast<uint8_t>(ByteIndexWidth(input.size));
  while (reader.ReadBit()) {
    const uint32_t j = reader.ReadBits(width);
    const uint8_t value = static_cast<uint8_t>(reader.ReadBits(8));
    if (apply && j < static_cast<uint32_t>(input.size)) input.bits[j] = value;
  }
}

void ReadWholeInput(GameInput& input, BitVectorReader& reader, bool apply) {
  for (int j = 0; j < input.size; ++j) {
    const uint8_t value = static_cast<uint8_t>(reader.ReadBits(8));
    if (apply) input.bits[j] = value;
  }
}

void DecodeInput(GameInput& input, BitVectorReader& reader, bool apply) {
  if (!reader.ReadBit()) return;
  switch (reader.ReadBits(2)) {
    case 0: ReadBitChanges(input, reader, apply); break;
    case 1: ReadByteChanges(input, reader, apply); break;
    case 2: ReadWholeInput(input, reader, apply); break;
    default: break;
  }
}
