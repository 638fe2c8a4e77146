/*
 * Builds small RIFF/WAVE images in memory and checks which of them CreateBufferFromWavImage
 * accepts. Wave::Bytes writes the chunks from its fields, including deliberately odd sizes and
 * orders, and the tests look up the resulting buffer in the fixture's context. Refusal shows as
 * buffer name 0; an accepted buffer must point into the image it was made from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

// RIFF numbers are little-endian, so the lowest byte goes first whatever the host's byte order.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Copies exactly four characters without a terminator, so t must hold at least four.
void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// The test cases fill this aggregate by position, so the order of the fields matters: a new one
// belongs at the end.
struct Wave {
  uint16_t tag = 1, channels = 1, bits = 16;
  uint32_t rate = 22050;
  uint32_t fmtSize = 16;
  bool fmtFirst = true;
  std::string extra;  // a chunk before the data, odd sizes padded
  uint32_t dataBytes = 8;
  uint32_t claimedData = 0;  // 0: the real size
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    // The overall RIFF size stays 0 even in images that are accepted, so the loader must not
    // depend on it.
    Put32(v, 0);
    Tag(v, "WAVE");
    auto fmt = [&] {
      Tag(v, "fmt ");
      Put32(v, fmtSize);
      Put16(v, tag);
      Put16(v, channels);
      Put32(v, rate);
      Put32(v, rate * channels * bits / 8);
      Put16(v, static_cast<uint16_t>(channels * bits / 8));
      Put16(v, bits);
      // Pads only sizes above 16. With fmtSize 14 the full 16 bytes are still written, and just
      // the declared size is too short.
      for (uint32_t i = 16; i < fmtSize; ++i) v.push_back(0);
    };
    if (fmtFirst) fmt();
    if (!extra.empty()) {
      Tag(v, "LIST");
      Put32(v, static_cast<uint32_t>(extra.size()));
      v.insert(v.end(), extra.begin(), extra.end());
      // RIFF chunks start at even offsets, and the pad byte is not counted in the size: "abc"
      // declares 3 but takes 4, and a reader that skips 3 misses the data tag.
      if (extra.size() % 2 != 0) v.push_back(0);
    }
    Tag(v, "data");
    Put32(v, claimedData != 0 ? claimedData : dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) v.push_back(static_cast<uint8_t>(i));
    if (!fmtFirst) fmt();
    return v;
  }
};

class WaveImageTest : public test::AudioDeviceFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, then the device whose context the buffers are looked up in.
    AudioDeviceFixture::SetUp();
    MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  }
};

TEST_F(WaveImageTest, PcmImagesBecomeBuffersOverTheirOwnBytes) {
  struct Case {
    const char* what;
    Wave wave;
    int frames;  // -1: refused
    int bits, channels;
  } cases[] = {
      {"mono 16", {}, 4, 16, 1},
      {"stereo 8 with an odd chunk before the data", {1, 2, 8, 11025, 16, true, "abc", 8}, 4, 8, 2},
      {"a longer format chunk", {1, 1, 16, 8000, 18, true, "", 8}, 4, 16, 1},
      {"data before the format", {1, 1, 16, 22050, 16, false, "", 8}, -1, 0, 0},
      {"not PCM", {3, 1, 16, 22050, 16, true, "", 8}, -1, 0, 0},
      {"24 bits", {1, 1, 24, 22050, 16, true, "", 6}, -1, 0, 0},
      {"a format chunk too short", {1, 1, 16, 22050, 14, true, "", 8}, -1, 0, 0},
      {"a data size past the end is cut", {1, 1, 16, 22050, 16, true, "", 8, 4000}, 4, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a local because the buffer's data points into these bytes while the checks below
    // run.
    const std::vector<uint8_t> image = c.wave.Bytes();
    const uint32_t b = CreateBufferFromWavImage(image.data(), static_cast<uint32_t>(image.size()));
    if (c.frames < 0) {
      EXPECT_EQ(b, 0u);
      continue;
    }
    ASSERT_NE(b, 0u);
    ALbuffer* record = ALFindBuffer(context_, b);
    // Frames are data bytes over bytes per frame: 8 / 2 = 4 for mono 16 bit, and 8 / (2 * 1) = 4
    // for stereo 8 bit. The claimed 4000 bytes are cut to the 8 present, again 4 frames.
    EXPECT_EQ(record->frameCount, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(record->frequency, c.wave.rate);
    EXPECT_EQ(ALFormatBytes(record->format) * 8, static_cast<uint32_t>(c.bits));
    EXPECT_EQ(ALFormatChannels(record->format), static_cast<uint32_t>(c.channels));
    EXPECT_GE(static_cast<const uint8_t*>(record->data), image.data()) << "not copied";
    EXPECT_LT(static_cast<const uint8_t*>(record->data), image.data() + image.size());
  }
}

TEST_F(WaveImageTest, ShortOrForeignImagesAreRefused) {
  const std::vector<uint8_t> good = Wave{}.Bytes();
  EXPECT_EQ(CreateBufferFromWavImage(good.data(), 3), 0u);
  EXPECT_EQ(CreateBufferFromWavImage(good.data(), 12), 0u) << "no chunk after the header";
  // The RIFF header takes 12 bytes and the chunk header 8, so the format fields fill bytes 20 to
  // 35 and a length of 30 ends among them.
  EXPECT_EQ(CreateBufferFromWavImage(good.data(), 30), 0u) << "cut inside the format chunk";
  std::vector<uint8_t> foreign = good;
  // The form type sits at offset 8, after the RIFF tag and the size.
  memcpy(foreign.data() + 8, "AVI ", 4);
  EXPECT_EQ(CreateBufferFromWavImage(foreign.data(), static_cast<uint32_t>(foreign.size())), 0u);
  EXPECT_EQ(CreateBufferFromWavImage(nullptr, 100), 0u);
  EXPECT_EQ(CreateBufferFromPCM(good.data(), 8, 3, 16, 22050), 0u) << "three channels";
}

}  // namespace
