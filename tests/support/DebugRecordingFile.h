#pragma once
// The script's input recording (debug_input_playback) as the recorder saves
// it: a header, then each step's device bytes, the whole compressed.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace test {

// Appends v as a little-endian 32-bit word.
inline void AppendS32(std::string* s, int64_t v) {
  for (int i = 0; i < 4; ++i) *s += static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
}

// The header of a recording of `steps` steps: devices 1 records mouse device
// 0, 2 all ten; the random generator's state all zero and no note.
inline std::string DebugRecordingHeader(int64_t steps, int32_t devices) {
  std::string s;
  AppendS32(&s, 20833);  // version
  for (int i = 0; i < 18; ++i) AppendS32(&s, 0);  // the random generator: seed, index, 16 words
  AppendS32(&s, 0);  // reserved
  AppendS32(&s, steps);
  AppendS32(&s, devices);
  s += "\x04";  // no note
  s += '\0';
  return s;
}

// The recording compressed as the recorder writes it; empty when zlib fails.
inline std::string DebugRecordingPacked(const std::string& s) {
  std::string packed(compressBound(s.size()), '\0');
  uLongf size = packed.size();
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(s.data()), s.size()) !=
      Z_OK)
    return "";
  packed.resize(size);
  return packed;
}

}  // namespace test
