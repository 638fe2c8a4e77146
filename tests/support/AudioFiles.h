#pragma once
// Sound files made in memory for the audio library's tests: RIFF/WAVE
// images of given PCM with any header variant, and the length-prefixed
// file images that the package hands to the library.
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/OggFixtureTable.h"
#include "support/WavFile.h"

namespace test {

// 16-bit mono samples of a sine tone.
inline std::vector<uint8_t> SinePcm16(double hz, uint32_t rate, uint32_t frames, double amplitude = 0.5) {
  std::vector<uint8_t> v;
  for (uint32_t i = 0; i < frames; ++i) {
    const double x = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    PutLE16(v, static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0))));
  }
  return v;
}

inline std::vector<uint8_t> ConstantPcm16(int16_t value, uint32_t frames) {
  std::vector<uint8_t> v;
  for (uint32_t i = 0; i < frames; ++i) PutLE16(v, static_cast<uint16_t>(value));
  return v;
}

// An Ogg Vorbis fixture written at build time, by its table name; empty
// when it is missing.
inline std::vector<uint8_t> OggFixtureFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(KOVRA_OGG_FIXTURE_DIR) + "/" + name + ".ogg";
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
  }
  return bytes;
}

inline std::string OggFixturePath(const std::string& name) {
  return std::string(KOVRA_OGG_FIXTURE_DIR) + "/" + name + ".ogg";
}

inline const OggFixture& OggFixtureNamed(const std::string& name) {
  for (int i = 0; i < kOggFixtureCount; ++i)
    if (name == kOggFixtures[i].name) return kOggFixtures[i];
  return kOggFixtures[0];
}

// The fixture's source signal, one channel, in full-scale units.
inline double OggFixtureSample(const OggFixture& f, int64_t frame) {
  return f.amplitude * std::sin(2.0 * M_PI * f.hz * static_cast<double>(frame) / f.rate);
}

// Correlation of decoded 16-bit samples of one channel with the source
// signal; pcm holds the sample of source frame first.
inline double CorrelateWithSource(const OggFixture& f, const int16_t* pcm, int channels, int64_t first, int64_t count) {
  double xy = 0, xx = 0, yy = 0;
  for (int64_t i = 0; i < count; ++i) {
    const double x = pcm[i * channels] / 32768.0;
    const double y = OggFixtureSample(f, first + i);
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The package's form of a sound file: its length, then its bytes.
inline std::vector<uint8_t> FileImage(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> v;
  PutLE32(v, static_cast<uint32_t>(file.size()));
  v.insert(v.end(), file.begin(), file.end());
  return v;
}

// The page's checksum over its bytes, the checksum field taken as 0.
inline void MendOggChecksum(uint8_t* page, size_t size) {
  memset(page + 22, 0, 4);
  uint32_t crc = 0;
  for (size_t k = 0; k < size; ++k) {
    crc ^= static_cast<uint32_t>(page[k]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  memcpy(page + 22, &crc, 4);
}

// The Ogg file with its last page split at a packet boundary into two (the
// first with granule 0, so that the decoder cannot work the length out from
// the first audio page alone) and the last one's granule replaced: a stream
// that claims another length than it holds.
inline std::vector<uint8_t> OggWithLastGranule(const std::vector<uint8_t>& ogg, uint64_t granule) {
  size_t last = 0;
  for (size_t at = 0; at + 27 <= ogg.size() && memcmp(&ogg[at], "OggS", 4) == 0;) {
    size_t body = 0;
    for (size_t k = 0; k < ogg[at + 26]; ++k) body += ogg[at + 27 + k];
    last = at;
    at += 27 + ogg[at + 26] + body;
  }
  const size_t segments = ogg[last + 26];
  const uint8_t* lacing = &ogg[last + 27];
  size_t split = 0;  // segments in the first half, ending a packet
  for (size_t k = 0; k < segments; ++k)
    if (lacing[k] < 255 && k + 1 <= segments / 2) split = k + 1;
  size_t firstBody = 0;
  for (size_t k = 0; k < split; ++k) firstBody += lacing[k];
  const uint8_t* body = lacing + segments;
  const size_t bodySize = ogg.size() - (body - ogg.data());
  std::vector<uint8_t> out(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(last));
  auto page = [&](size_t from, size_t count, const uint8_t* data, size_t size, uint8_t flags, uint64_t g,
                  uint32_t sequence) {
    std::vector<uint8_t> p(ogg.begin() + static_cast<std::ptrdiff_t>(last),
                           ogg.begin() + static_cast<std::ptrdiff_t>(last + 27));
    p[5] = flags;
    memcpy(&p[6], &g, 8);
    memcpy(&p[18], &sequence, 4);
    p[26] = static_cast<uint8_t>(count);
    p.insert(p.end(), lacing + from, lacing + from + count);
    p.insert(p.end(), data, data + size);
    MendOggChecksum(p.data(), p.size());
    out.insert(out.end(), p.begin(), p.end());
  };
  uint32_t sequence = 0;
  memcpy(&sequence, &ogg[last + 18], 4);
  page(0, split, body, firstBody, 0, 0, sequence);
  page(split, segments - split, body + firstBody, bodySize - firstBody, ogg[last + 5], granule, sequence + 1);
  return out;
}

}  // namespace test
