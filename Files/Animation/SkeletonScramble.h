#pragma once
// The running-key scrambling of the two texts of a stored skeleton block.
// Each text is scrambled on its own from its first byte: every byte is
// xor-ed with the key, and the key then moves on by the scrambled byte, so
// both directions walk the same key sequence. The package writer and the
// loader must agree on it byte for byte.
#include <cstddef>
#include <cstdint>

namespace skeleton_scramble {
constexpr uint8_t kSeed = 0xA7;
inline uint8_t NextKey(uint8_t key, uint8_t scrambled) {
  return static_cast<uint8_t>(key * 29u + scrambled + 0x3Bu);
}
}  // namespace skeleton_scramble

inline void SkeletonText_Scramble(uint8_t* bytes, size_t length) {
  uint8_t key = skeleton_scramble::kSeed;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] ^ key);
    key = skeleton_scramble::NextKey(key, bytes[i]);
  }
}

inline void SkeletonText_Unscramble(uint8_t* bytes, size_t length) {
  uint8_t key = skeleton_scramble::kSeed;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t scrambled = bytes[i];
    bytes[i] = static_cast<uint8_t>(scrambled ^ key);
    key = skeleton_scramble::NextKey(key, scrambled);
  }
}
