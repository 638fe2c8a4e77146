/*
 * Computes two 32-bit name hashes, a table-driven CRC-32 and MurmurHash3. Both CRC functions step
 * one register through the same constant table, a byte at a time; the Murmur string form measures
 * the text and calls the general form with seed 0. The ready flag is only set here, and no hash
 * waits for it.
 */
#include "Platform/Hash.h"

#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> BuildCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Eight steps, one per bit, low bit first. For n = 128 seven plain shifts bring c to 1, and
    // the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

}  // namespace

// Filled at compile time: a hash taken before start-up builds the table (or
// on another thread meanwhile) still comes out right.
constinit const std::array<uint32_t, 256> g_Crc32Table = BuildCrc32Table();
constinit std::atomic<bool> g_Crc32TableReady{false};

void InitCrc32Table() { g_Crc32TableReady.store(true, std::memory_order_release); }

uint32_t Crc32String(const char* text) {
  uint32_t crc = 0xFFFFFFFFu;
  if (text == nullptr) return crc;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    crc = g_Crc32Table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Passing a result back in as crc continues the hash, so data may come in pieces.
uint32_t Crc32Update(uint32_t crc, const void* bytes, uint64_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (uint64_t i = 0; i < length; ++i) crc = g_Crc32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t MurmurHash3(const void* key, int length, uint32_t seed) {
  constexpr uint32_t c1 = 0xcc9e2d51u;
  constexpr uint32_t c2 = 0x1b873593u;
  const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  uint32_t h = seed;

  const uint32_t blocks = n / 4;
  for (uint32_t i = 0; i < blocks; ++i) {
    const unsigned char* b = data + i * 4;
    // Built low byte first, so key needs no alignment and the hash does not depend on the
    // machine's byte order.
    uint32_t k = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    k *= c1;
    k = Rotl32(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl32(h, 13);
    h = h * 5 + 0xe6546b64u;
  }

  const unsigned char* tail = data + blocks * 4;
  uint32_t k = 0;
  // Seven bytes make one block and leave three, which enter at case 3 and fall through.
  switch (n & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl32(k, 15);
      k *= c2;
      h ^= k;
  }

  h ^= n;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

uint32_t MurmurHash3String(const char* text) {
  if (text == nullptr) return 0;
  return MurmurHash3(text, static_cast<int>(strlen(text)), 0);
}
