#pragma once
// Sound files made in memory for the audio library's tests: RIFF/WAVE
// images of given PCM with any header variant, and the length-prefixed
// file images that the package hands to the library.
#include <cmath>
#include <cstdint>
#include <cstdio>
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

}  // namespace test
