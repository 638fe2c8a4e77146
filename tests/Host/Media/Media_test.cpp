// The source reader over files the test writes: two seconds of 64 x 48
// pictures, red then blue at 25 a second with a key frame every 12, and a
// 440 Hz tone at 44.1 kHz, mono; and files it cannot take.
#include "Host/Media/Media.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/VideoFiles.h"

namespace {

namespace media = host::media;

// A second has 10,000,000 units, and 25 pictures share it. Picture n is due at n * kFrame, and
// fifty of them last 20,000,000.
constexpr int64_t kFrame = 400000;  // one picture at 25 a second, 100-ns units

// What one ReadSample call gave back. At the end of the streams the sample is null and only the
// flags tell why.
struct Read {
  int32_t stream = -1;
  uint32_t flags = 0;
  int64_t time = 0;
  std::unique_ptr<media::Sample> sample;
};

class MediaReaderTest : public ::testing::Test {
 protected:
  std::string Video(const test::VideoRecipe& recipe = test::RedThenBlue(), const char* name = "clip.avi") {
    const std::string path = scratch_.Path(name);
    EXPECT_TRUE(test::WriteVideo(path, recipe));
    return path;
  }
  // A reader of the file with both streams decoding.
  std::unique_ptr<media::SourceReader> Decoding(const std::string& path) {
    std::unique_ptr<media::SourceReader> r;
    EXPECT_EQ(media::SourceReader::Create(path.c_str(), &r), media::kOk);
    // EXPECT records a failure without leaving the function, so a null reader has to go back here
    // before it is used; callers assert on it.
    if (r == nullptr) return r;
    media::MediaType type;
    type.major = media::Major::kVideo;
    type.subtype = media::Subtype::kRGB32;
    EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, type), media::kOk);
    // Cleared so that nothing set for the video request carries over into the audio one.
    type = {};
    type.major = media::Major::kAudio;
    type.subtype = media::Subtype::kPCM;
    EXPECT_EQ(r->SetCurrentMediaType(media::kFirstAudioStream, type), media::kOk);
    return r;
  }
  static Read Next(media::SourceReader& r) {
    Read x;
    // Neither the picture stream 0 nor the sound stream 1, so a read that leaves the number unset
    // is not counted as either.
    x.stream = -2;
    // Expects each read to succeed. Tests where a read may fail call ReadSample themselves.
    EXPECT_GE(r.ReadSample(media::kAnyStream, &x.stream, &x.flags, &x.time, &x.sample), 0);
    return x;
  }
  // Blue, green and red of the picture's first pixel.
  static bool IsRed(const media::Sample& s) { return s.data[2] > 200 && s.data[1] < 60 && s.data[0] < 60; }
  // Pixels lie in memory as blue, green, red and a fourth byte, so a high byte 0 means blue and a
  // high byte 2 means red. The thresholds accept a nearly pure colour, not just an exact one.
  static bool IsBlue(const media::Sample& s) { return s.data[0] > 200 && s.data[1] < 60 && s.data[2] < 60; }

  test::ScratchFolder scratch_;
};

TEST_F(MediaReaderTest, TheTwoLibraryNamesLoadAndTheSeamTakesThemAway) {
  EXPECT_TRUE(media::LoadLibrary("mfplat.dll"));
  EXPECT_TRUE(media::LoadLibrary("mfreadwrite.dll"));
  EXPECT_FALSE(media::LoadLibrary("d3d9.dll"));
  // The switch is not tied to this test's objects and has to be set back below. The check in
  // between is an EXPECT, not an ASSERT, so that a failure there still reaches the reset.
  media::SetLibrariesMissingForTests(true);
  EXPECT_FALSE(media::LoadLibrary("mfplat.dll"));
  media::SetLibrariesMissingForTests(false);
}

TEST_F(MediaReaderTest, StreamsTypesAndTheDecodedFormats) {
  std::unique_ptr<media::SourceReader> r;
  ASSERT_EQ(media::SourceReader::Create(Video().c_str(), &r), media::kOk);
  media::MediaType t;
  ASSERT_EQ(r->GetNativeMediaType(0, 0, &t), media::kOk);
  EXPECT_EQ(t.major, media::Major::kVideo);
  EXPECT_EQ(t.subtype, media::Subtype::kCompressed);
  EXPECT_TRUE(t.hasFrameSize);
  EXPECT_EQ(t.width, 64u);
  EXPECT_EQ(t.height, 48u);
  ASSERT_TRUE(t.hasFrameRate);
  // The fraction is compared by its value, since 25/1 and 50/2 are the same rate.
  EXPECT_EQ(double(t.frameRateNum) / t.frameRateDen, 25.0);
  // Each stream offers one native type, so index 1 is already past the end. The clip has streams 0
  // and 1, which makes 2 the first invalid number.
  EXPECT_EQ(r->GetNativeMediaType(0, 1, &t), media::kNoMoreTypes);
  ASSERT_EQ(r->GetNativeMediaType(1, 0, &t), media::kOk);
  EXPECT_EQ(t.major, media::Major::kAudio);
  EXPECT_EQ(t.channels, 1u);
  EXPECT_EQ(t.sampleRate, 44100u);
  EXPECT_EQ(r->GetNativeMediaType(2, 0, &t), media::kInvalidStreamNumber);
  EXPECT_EQ(r->GetCurrentMediaType(2, &t), media::kInvalidStreamNumber);

  int64_t duration = 0;
  ASSERT_EQ(r->GetDuration(&duration), media::kOk);
  EXPECT_NEAR(duration, 20000000, kFrame);
  EXPECT_EQ(r->Characteristics() & media::kSourceCanSeek, media::kSourceCanSeek);

  // Before an output type the current type is the native one; after it, the decoded one.
  ASSERT_EQ(r->GetCurrentMediaType(media::kFirstVideoStream, &t), media::kOk);
  EXPECT_EQ(t.subtype, media::Subtype::kCompressed);
  media::MediaType want;
  want.major = media::Major::kVideo;
  // PCM is a sound format, so the video stream must refuse it. The refusal does not spoil the
  // reader: the valid request that follows succeeds.
  want.subtype = media::Subtype::kPCM;
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, want), media::kInvalidMediaType);
  want.subtype = media::Subtype::kRGB32;
  ASSERT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, want), media::kOk);
  ASSERT_EQ(r->GetCurrentMediaType(0, &t), media::kOk);
  EXPECT_EQ(t.subtype, media::Subtype::kRGB32);
  EXPECT_EQ(t.width, 64u);
  ASSERT_TRUE(t.hasDefaultStride);
  // A row is 64 pixels of 4 bytes, 256 in all, with no padding.
  EXPECT_EQ(t.defaultStride, 64 * 4);

  want = {};
  want.major = media::Major::kAudio;
  want.subtype = media::Subtype::kPCM;
  ASSERT_EQ(r->SetCurrentMediaType(media::kFirstAudioStream, want), media::kOk);
  ASSERT_EQ(r->GetCurrentMediaType(media::kFirstAudioStream, &t), media::kOk);
  media::WaveFormat w;
  ASSERT_EQ(media::WaveFormatFromMediaType(t, &w), media::kOk);
  EXPECT_EQ(w.formatTag, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.samplesPerSec, 44100u);
  EXPECT_EQ(w.bitsPerSample, 16);
  EXPECT_EQ(w.blockAlign, 2);
  // One channel of 16 bits makes a block of 2 bytes, and 44,100 blocks a second make 88,200 bytes.
  EXPECT_EQ(w.avgBytesPerSec, 88200u);
}

TEST_F(MediaReaderTest, SamplesComeInOrderWithTheirTimesDurationsAndContents) {
  // Sound packets of 6,000 bytes kept whole: each comes out as a full block and the rest.
  test::VideoRecipe recipe = test::RedThenBlue();
  recipe.samplesPerPacket = 3000;
  recipe.container = "nut";
  std::unique_ptr<media::SourceReader> r = Decoding(Video(recipe, "clip.nut"));
  ASSERT_NE(r, nullptr);
  int pictures = 0, fullBlocks = 0;
  int64_t soundEnd = 0;
  size_t soundBytes = 0;
  // The bound keeps a reader that never reports the end from hanging the test. About 110 reads are
  // expected: 50 pictures, 59 sound blocks and the end.
  for (int reads = 0; reads < 1000; ++reads) {
    Read x = Next(*r);
    if (x.flags & media::kReadEndOfStream) {
      EXPECT_EQ(x.sample, nullptr);
      break;
    }
    ASSERT_NE(x.sample, nullptr) << reads;
    EXPECT_EQ(x.sample->time, x.time);
    ASSERT_TRUE(x.sample->durationKnown);
    if (x.stream == 0) {
      EXPECT_EQ(x.time, pictures * kFrame) << pictures;
      EXPECT_EQ(x.sample->duration, kFrame);
      ASSERT_EQ(x.sample->data.size(), 64u * 48 * 4);
      EXPECT_TRUE(pictures < 25 ? IsRed(*x.sample) : IsBlue(*x.sample)) << pictures;
      // The last pixel too: every row is there, top to bottom.
      const media::Sample& s = *x.sample;
      // The red byte of the last pixel is the second from the end. It must be high for exactly the
      // first 25 pictures.
      EXPECT_EQ(s.data[s.data.size() - 2] > 200, pictures < 25) << pictures;
      ++pictures;
    } else {
      ASSERT_EQ(x.stream, 1);
      // A sound sample lasts about 226.76 units, so block times are rounded and may be off by one.
      // Picture times are whole multiples and are compared exactly.
      EXPECT_NEAR(x.time, soundEnd, 1) << "each block follows the one before";
      ASSERT_LE(x.sample->data.size(), 4096u);
      if (x.sample->data.size() == 4096u) ++fullBlocks;
      ASSERT_EQ(x.sample->data.size() % 2, 0u);
      const size_t n = x.sample->data.size() / 2;
      // A full block holds 2,048 samples, which last 464,399 units.
      EXPECT_NEAR(x.sample->duration, int64_t(n) * 10000000 / 44100, 1);
      // PCM comes back as it went in.
      const auto* pcm = reinterpret_cast<const int16_t*>(x.sample->data.data());
      // Counts the samples of all blocks before this one, so the expected tone keeps its phase
      // across block borders.
      const size_t first = soundBytes / 2;
      // A step of 97 checks samples spread over the block, 22 of them in a full one, instead of
      // all.
      for (size_t i = 0; i < n; i += 97) {
        const double t = double(first + i) / 44100.0;
        EXPECT_NEAR(pcm[i], std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440 * t)), 1) << first + i;
      }
      soundEnd = x.time + x.sample->duration;
      soundBytes += x.sample->data.size();
    }
  }
  EXPECT_EQ(pictures, 50);
  // There are 29 whole packets, each giving 4,096 bytes and then 1,904. The last packet has 1,200
  // samples, or 2,400 bytes, and fills no block.
  EXPECT_EQ(fullBlocks, 29) << "88,200 samples in packets of 3,000";
  EXPECT_EQ(soundBytes, 88200u * 2);
  EXPECT_NEAR(soundEnd, 20000000, 2);
  // The end stays the end.
  Read again = Next(*r);
  EXPECT_EQ(again.flags & media::kReadEndOfStream, media::kReadEndOfStream);
  EXPECT_EQ(again.sample, nullptr);
}

TEST_F(MediaReaderTest, ASeekLandsOnTheSampleThatHoldsTheTimeFromTheKeyFrameBefore) {
  std::unique_ptr<media::SourceReader> r = Decoding(Video());
  ASSERT_NE(r, nullptr);
  // Frame 37 (from 1.48 s) holds 1.5 s; its key frame is frame 36. Frame 12
  // is a key frame itself; 0.02 s is inside frame 0.
  struct Case {
    int64_t at, picture;
  } cases[] = {{15000000, 37}, {4800000, 12}, {200000, 0}, {19990000, 49}, {15000000, 37}};
  // The picture expected is the time divided by 400,000 and rounded down: 15,000,000 gives 37.5,
  // so picture 37, and 19,990,000 gives picture 49. A time on a border, 4,800,000, belongs to the
  // picture that starts there. The last case repeats the first to show that seeking back from near
  // the end lands on the same picture.
  for (const Case& c : cases) {
    ASSERT_EQ(r->SetCurrentPosition(c.at), media::kOk) << c.at;
    bool picture = false, sound = false;
    // Only the first sample of each stream after the seek is judged; the others are read past
    // until both have been seen.
    for (int reads = 0; reads < 100 && !(picture && sound); ++reads) {
      Read x = Next(*r);
      ASSERT_NE(x.sample, nullptr) << c.at;
      if (x.stream == 0 && !picture) {
        picture = true;
        EXPECT_EQ(x.time, c.picture * kFrame) << c.at;
        EXPECT_TRUE(c.picture < 25 ? IsRed(*x.sample) : IsBlue(*x.sample)) << c.at;
      } else if (x.stream == 1 && !sound) {
        sound = true;
        // The sound block must hold the time asked for: it starts at or before it and ends after
        // it.
        EXPECT_LE(x.time, c.at) << c.at;
        EXPECT_GT(x.time + x.sample->duration, c.at) << c.at;
      }
    }
    EXPECT_TRUE(picture && sound) << c.at;
  }
  // Past the end: the end at once; back to the start after it.
  ASSERT_EQ(r->SetCurrentPosition(30000000), media::kOk);
  EXPECT_EQ(Next(*r).flags & media::kReadEndOfStream, media::kReadEndOfStream);
  // A seek takes the reader out of its ended state, so samples come again.
  ASSERT_EQ(r->SetCurrentPosition(0), media::kOk);
  // Needs no read limit for a stream that ends: the null sample at the end would fail the
  // assertion and leave the loop.
  for (Read x = Next(*r);; x = Next(*r)) {
    ASSERT_NE(x.sample, nullptr);
    if (x.stream != 0) continue;
    EXPECT_EQ(x.time, 0);
    EXPECT_TRUE(IsRed(*x.sample));
    break;
  }
}

// Narrow pictures take the scaler's block stores past their rows; each comes
// out whole, one solid colour, red then blue.
TEST_F(MediaReaderTest, NarrowPicturesPlayWithEveryPixelTheirColour) {
  struct Case {
    int width, height;
  } cases[] = {{2, 2}, {8, 2}, {10, 4}, {7, 3}, {16, 2}};
  for (const Case& c : cases) {
    test::VideoRecipe recipe = test::RedThenBlue();
    recipe.width = c.width;
    recipe.height = c.height;
    // Four pictures with the change at the third are enough to see both colours.
    recipe.frames = 4;
    recipe.switchFrame = 2;
    recipe.audio = false;
    const std::string name = "narrow" + std::to_string(c.width) + ".avi";
    std::unique_ptr<media::SourceReader> r;
    ASSERT_EQ(media::SourceReader::Create(Video(recipe, name.c_str()).c_str(), &r), media::kOk) << c.width;
    media::MediaType type;
    type.major = media::Major::kVideo;
    type.subtype = media::Subtype::kRGB32;
    ASSERT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, type), media::kOk) << c.width;
    int pictures = 0;
    for (Read x = Next(*r); (x.flags & media::kReadEndOfStream) == 0; x = Next(*r)) {
      ASSERT_NE(x.sample, nullptr) << c.width;
      const std::vector<uint8_t>& d = x.sample->data;
      // Rows are packed even at odd sizes: 7 x 3 gives exactly 84 bytes.
      ASSERT_EQ(d.size(), size_t(c.width) * size_t(c.height) * 4) << c.width;
      EXPECT_TRUE(pictures < 2 ? IsRed(*x.sample) : IsBlue(*x.sample)) << c.width << " picture " << pictures;
      // Compares each byte with the same channel of the first pixel, byte 9 with byte 1 for
      // example. The first pixel's colour was checked just before, so together they cover the
      // whole picture.
      for (size_t i = 4; i < d.size(); ++i) ASSERT_NEAR(d[i], d[i % 4], 2) << c.width << " byte " << i;
      ++pictures;
    }
    EXPECT_EQ(pictures, 4) << c.width;
  }
}

// There are two places to fail. Create refuses what it cannot read as a container, while a file
// that opens but has no usable picture stream is refused only when the output type is set.
TEST_F(MediaReaderTest, FilesItCannotTakeAreRefusedWhereTheReaderFindsOut) {
  const std::string good = Video();
  const std::vector<uint8_t> bytes = test::ReadBytes(good);
  ASSERT_GT(bytes.size(), 1000u);
  std::vector<uint8_t> garbage(4096);
  // A fixed seed gives the same garbage on each run with the same C library, so a failure can be
  // repeated.
  srand(7);
  for (uint8_t& b : garbage) b = static_cast<uint8_t>(rand());
  test::WriteBytes(scratch_.Path("garbage.avi"), garbage);
  test::WriteBytes(scratch_.Path("header.avi"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  test::WriteBytes(scratch_.Path("empty.avi"), {});
  test::VideoRecipe silent = test::RedThenBlue();
  silent.video = false;
  Video(silent, "sound.avi");
  test::VideoRecipe unknown = test::RedThenBlue();
  unknown.unknownVideoCodec = true;
  Video(unknown, "unknown.avi");

  // Opening.
  struct Open {
    const char* name;
    media::Result result;
  } opens[] = {{"missing.avi", media::kFileNotFound},
               {"garbage.avi", media::kUnsupportedByteStream},
               {"header.avi", media::kUnsupportedByteStream},
               {"empty.avi", media::kUnsupportedByteStream}};
  for (const Open& o : opens) {
    std::unique_ptr<media::SourceReader> r;
    EXPECT_EQ(media::SourceReader::Create(scratch_.Path(o.name).c_str(), &r), o.result) << o.name;
    EXPECT_EQ(r, nullptr) << o.name;
  }

  // Choosing the types.
  media::MediaType rgb;
  rgb.major = media::Major::kVideo;
  rgb.subtype = media::Subtype::kRGB32;
  std::unique_ptr<media::SourceReader> r;
  ASSERT_EQ(media::SourceReader::Create(scratch_.Path("sound.avi").c_str(), &r), media::kOk);
  media::MediaType t;
  EXPECT_EQ(r->GetCurrentMediaType(media::kFirstVideoStream, &t), media::kInvalidStreamNumber);
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, rgb), media::kInvalidStreamNumber);
  ASSERT_EQ(media::SourceReader::Create(scratch_.Path("unknown.avi").c_str(), &r), media::kOk);
  // The container is readable, so the open succeeds; the lack of a decoder shows only when decoded
  // pictures are asked for.
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, rgb), media::kCodecNotFound);
  ASSERT_EQ(media::SourceReader::Create(good.c_str(), &r), media::kOk);
  media::MediaType huge = rgb;
  huge.hasFrameSize = true;
  // One more than the largest side taken. The request is judged by the size it asks for, although
  // the clip itself is only 64 wide.
  huge.width = 16385;
  huge.height = 48;
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, huge), media::kInvalidMediaType);
  huge.width = 16384;
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, huge), media::kOk) << "the largest side taken";
  media::ReaderLimits small;
  // One less than the clip's width of 64. The limit holds for the file's own size too, as this
  // request names none.
  small.maxFrameSide = 63;
  ASSERT_EQ(media::SourceReader::Create(good.c_str(), &r, small), media::kOk);
  EXPECT_EQ(r->SetCurrentMediaType(media::kFirstVideoStream, rgb), media::kInvalidMediaType);
}

TEST_F(MediaReaderTest, AFileCutShortPlaysWhatItHoldsAndEnds) {
  const std::string good = Video();
  const std::vector<uint8_t> bytes = test::ReadBytes(good);
  // The cuts lose half the file, its last 7 bytes, and everything after the first 1,200 bytes.
  for (size_t keep : {bytes.size() / 2, bytes.size() - 7, size_t{1200}}) {
    const std::string cut = scratch_.Path("cut.avi");
    test::WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(keep)));
    std::unique_ptr<media::SourceReader> r;
    // A cut file may also be refused, here or when the type is set. The rules below bind only
    // those that are accepted.
    if (media::SourceReader::Create(cut.c_str(), &r) < 0) continue;
    media::MediaType rgb;
    rgb.major = media::Major::kVideo;
    rgb.subtype = media::Subtype::kRGB32;
    if (r->SetCurrentMediaType(media::kFirstVideoStream, rgb) < 0) continue;
    int pictures = 0;
    bool ended = false;
    for (int reads = 0; reads < 1000 && !ended; ++reads) {
      int32_t stream = 0;
      uint32_t flags = 0;
      int64_t time = 0;
      std::unique_ptr<media::Sample> s;
      const media::Result hr = r->ReadSample(media::kAnyStream, &stream, &flags, &time, &s);
      // The flags are read even when the call failed, since a failed read does not stop the loop:
      // the end must still arrive. If it does not within 1,000 reads, the check after the loop
      // fails.
      ended = (flags & media::kReadEndOfStream) != 0;
      if (hr >= 0 && s != nullptr && stream == 0) {
        // A picture is delivered whole or not at all, even where the data breaks off.
        ASSERT_EQ(s->data.size(), 64u * 48 * 4);
        ++pictures;
      }
    }
    EXPECT_TRUE(ended) << keep;
    EXPECT_LE(pictures, 50) << keep;
    // Seven missing bytes may cost the last picture but no other.
    if (keep == bytes.size() - 7) EXPECT_GE(pictures, 49);
  }
}

TEST_F(MediaReaderTest, ADecodeErrorFailsOneReadAndEndsItsStreamWhileTheOtherPlaysOn) {
  test::VideoRecipe recipe = test::RedThenBlue();
  recipe.container = "nut";
  // Packets are counted from 0, so packets 0 to 8 come before the damaged one.
  recipe.damagedSoundPacket = 9;
  std::unique_ptr<media::SourceReader> r = Decoding(Video(recipe, "damaged.nut"));
  ASSERT_NE(r, nullptr);
  int pictures = 0, failures = 0, soundAfter = 0;
  size_t soundBytes = 0;
  bool ended = false;
  for (int reads = 0; reads < 1000 && !ended; ++reads) {
    int32_t stream = -2;
    uint32_t flags = 0;
    int64_t time = 0;
    std::unique_ptr<media::Sample> s;
    const media::Result hr = r->ReadSample(media::kAnyStream, &stream, &flags, &time, &s);
    ended = (flags & media::kReadEndOfStream) != 0;
    if (hr < 0) {
      EXPECT_EQ(hr, media::kInvalidStreamData);
      // The error flag comes alone, without the end flag, so this loop goes on and reads the
      // pictures that are left.
      EXPECT_EQ(flags, media::kReadError);
      EXPECT_EQ(s, nullptr);
      ++failures;
    } else if (s != nullptr && stream == 0) {
      ++pictures;
    } else if (s != nullptr && stream == 1) {
      soundBytes += s->data.size();
      // Stays 0 only if no sound sample arrives once the failure has been reported.
      if (failures > 0) ++soundAfter;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(soundAfter, 0) << "the sound stream ended with its error";
  // Each packet holds 1,024 samples of 2 bytes, so nine of them give 18,432 bytes.
  EXPECT_EQ(soundBytes, 9u * 1024 * 2) << "the nine packets before it";
  EXPECT_EQ(pictures, 50);
}

}  // namespace
