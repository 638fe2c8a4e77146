#pragma once
// RIFF/WAVE images of given PCM with any header variant, and the
// little-endian field writers they are built with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

inline void PutLE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void PutLE16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// A WAVE file; the fields are what the header claims.
struct WavFile {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint32_t rate = 22050;
  std::string listBefore;  // a 'LIST' chunk before 'data' when not empty
  uint32_t listClaims = 0;  // when not 0, the size that chunk claims
  std::vector<uint8_t> pcm;  // the data chunk's bytes
  size_t cutAfter = SIZE_MAX;  // truncates the file to this many bytes

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    PutLE32(v, 0);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE32(v, 16);
    PutLE16(v, formatTag);
    PutLE16(v, channels);
    PutLE32(v, rate);
    PutLE32(v, rate * channels * bits / 8);
    PutLE16(v, static_cast<uint16_t>(channels * bits / 8));
    PutLE16(v, bits);
    if (!listBefore.empty()) {
      v.insert(v.end(), {'L', 'I', 'S', 'T'});
      PutLE32(v, listClaims != 0 ? listClaims : static_cast<uint32_t>(listBefore.size()));
      v.insert(v.end(), listBefore.begin(), listBefore.end());
      if (listBefore.size() % 2 != 0) v.push_back(0);
    }
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    PutLE32(v, static_cast<uint32_t>(pcm.size()));
    v.insert(v.end(), pcm.begin(), pcm.end());
    const uint32_t riff = static_cast<uint32_t>(v.size() - 8);
    for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    if (cutAfter < v.size()) v.resize(cutAfter);
    return v;
  }
};

}  // namespace test
