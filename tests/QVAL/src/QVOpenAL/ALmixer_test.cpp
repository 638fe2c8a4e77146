#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<int16_t> Sine(double hz, uint32_t rate, uint32_t frames, double amplitude = 0.8) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(kTwoPi * hz * i / rate)));
  return s;
}

// The sampler and gains written out plainly: a 14-bit fixed-point position
// advanced by a truncated step, linear interpolation between neighbours.
struct Reference {
  const std::vector<int16_t>& pcm;
  uint32_t step;
  uint64_t position = 0;  // frames << 14 | fraction
  float Next() {
    const uint64_t cur = position >> 14;
    const float t = static_cast<float>(position & 0x3FFF) * (1.0f / 16384.0f);
    const float a = pcm[cur] * 3.0517578e-5f, b = pcm[std::min<uint64_t>(cur + 1, pcm.size() - 1)] * 3.0517578e-5f;
    position += step;
    return (1.0f - t) * a + t * b;
  }
};

uint32_t StepFor(float pitch, uint32_t from, uint32_t to) {
  return static_cast<uint32_t>(pitch * 1.0f * static_cast<float>(from) / static_cast<float>(to) * 16384.0f);
}

class MixerTest : public test::AudioDeviceFixture {
 protected:
  uint32_t PlayMono16(const std::vector<int16_t>& pcm, uint32_t rate) {
    const uint32_t s = Source();
    const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), rate);
    qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
    qvalSourcePlay(s);
    return s;
  }
  std::vector<float> Pass(uint32_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * device_->channelCount);
    MixData(device_, out.data(), frames, true);
    UpdateSourcePositions(device_, frames);
    return out;
  }
};

// A source at the listener on a stereo float device, 44.1 kHz at two
// pitches, over two passes, then a gain change ramped over the third.
TEST_F(MixerTest, ABlockMatchesTheSamplerAndGainsWrittenOutPlainly) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm = Sine(440, 44100, 44100);
  for (float pitch : {1.0f, 1.37f}) {
    SCOPED_TRACE(pitch);
    const uint32_t s = PlayMono16(pcm, 44100);
    qvalSourcef(s, AL_PITCH, pitch);
    qvalSourcef(s, AL_GAIN, 0.5f);
    Reference ref{pcm, StepFor(pitch, 44100, 48000)};
    const float ambient = 1.0f / std::sqrt(2.0f);
    for (int pass = 0; pass < 3; ++pass) {
      // The third pass ramps from the old gain to the new one, a step a frame.
      const float from = ambient * 0.5f, to = ambient * (pass < 2 ? 0.5f : 0.2f);
      const float step = (to - from) * (1.0f / 1024.0f);
      if (pass == 2) qvalSourcef(s, AL_GAIN, 0.2f);
      const std::vector<float> out = Pass(1024);
      float g = from;
      for (uint32_t i = 0; i < 1024; ++i) {
        const float expected = ref.Next() * g;
        ASSERT_NEAR(out[2 * i], expected, 1e-6) << "pass " << pass << " frame " << i;
        ASSERT_NEAR(out[2 * i + 1], expected, 1e-6) << "pass " << pass << " frame " << i;
        if (pass == 2) g += step;
      }
    }
    EXPECT_EQ(Record(s)->sampleOffset, static_cast<uint32_t>(ref.position >> 14));
    EXPECT_EQ(Record(s)->fraction, static_cast<uint32_t>(ref.position & 0x3FFF));
    qvalSourceStop(s);
  }
}

TEST_F(MixerTest, AMono16BlockOnA16BitDeviceIsExact) {
  MakeDevice(AL_FORMAT_STEREO16);
  const std::vector<int16_t> pcm = Sine(1000, 48000, 4800, 1.0);
  const uint32_t s = PlayMono16(pcm, 48000);
  qvalSourcef(s, AL_GAIN, 0.9f);
  std::vector<int16_t> out(2 * 1024);
  MixData(device_, out.data(), 1024, true);
  const float g = 1.0f / std::sqrt(2.0f) * 0.9f;
  for (uint32_t i = 0; i < 1024; ++i) {
    const float x = pcm[i] * 3.0517578e-5f * g;
    const int16_t expected = static_cast<int16_t>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
    ASSERT_EQ(out[2 * i], expected) << i;
    ASSERT_EQ(out[2 * i + 1], expected) << i;
  }
}

TEST_F(MixerTest, FloatsAreClippedAndTruncatedOnA16BitDevice) {
  MakeDevice(AL_FORMAT_MONO16);
  const float samples[] = {1.5f, -1.5f, 0.99999f, -0.99999f, 0.5f, 0.0f};
  const uint32_t s = Source();
  const uint32_t b = Buffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
  qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
  qvalSourcei(s, AL_DIRECT_OUTPUT, 1);
  qvalSourcePlay(s);
  int16_t out[5] = {};
  MixData(device_, out, 5, true);
  const int16_t expected[] = {32767, -32768, 32767, -32767, 16384};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// A non-finite sample never reaches the device, whatever its sample size.
TEST_F(MixerTest, NonFiniteSamplesReachTheDeviceAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float samples[] = {nan, inf, -inf, 0.5f, 0.0f};
  for (const uint32_t format : {AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32}) {
    MakeDevice(format);
    const uint32_t s = Source();
    const uint32_t b = Buffer(AL_FORMAT_MONO_FLOAT32, samples, sizeof samples, 48000);
    qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
    qvalSourcei(s, AL_DIRECT_OUTPUT, 1);
    qvalSourcePlay(s);
    if (format == AL_FORMAT_MONO16) {
      int16_t out[4] = {1, 1, 1, 1};
      MixData(device_, out, 4, true);
      const int16_t expected[] = {0, 0, 0, 16384};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    } else {
      float out[4] = {1, 1, 1, 1};
      MixData(device_, out, 4, true);
      const float expected[] = {0.0f, 0.0f, 0.0f, 0.5f};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    }
    TearDown();
    device_ = nullptr;
    context_ = nullptr;
  }
}

// A stereo source's sides reach the outputs of their side; wider layouts
// fold them into the centre (0.707) and the sides (0.5), never the LFE.
TEST_F(MixerTest, StereoSourcesKeepTheirSidesOnEveryLayout) {
  const float L = 0.5f, R = -0.25f;
  struct Case {
    uint32_t format;
    std::vector<std::pair<uint32_t, float>> expected;  // speaker, output
  } cases[] = {
      {AL_FORMAT_STEREO_FLOAT32, {{FRONT_LEFT, L}, {FRONT_RIGHT, R}}},
      {AL_FORMAT_QUAD32, {{BACK_LEFT, L}, {FRONT_LEFT, L}, {FRONT_RIGHT, R}, {BACK_RIGHT, R}}},
      {AL_FORMAT_51CHN32,
       {{BACK_LEFT, L},
        {FRONT_LEFT, L},
        {FRONT_CENTER, 0.707f * L + 0.707f * R},
        {FRONT_RIGHT, R},
        {BACK_RIGHT, R},
        {LFE, 0.0f}}},
      {AL_FORMAT_71CHN32,
       {{BACK_LEFT, L},
        {SIDE_LEFT, 0.5f * L},
        {FRONT_LEFT, L},
        {FRONT_CENTER, 0.707f * L + 0.707f * R},
        {FRONT_RIGHT, R},
        {SIDE_RIGHT, 0.5f * R},
        {BACK_RIGHT, R},
        {LFE, 0.0f}}},
      {AL_FORMAT_MONO_FLOAT32, {{FRONT_CENTER, 0.707f * L + 0.707f * R}}},
  };
  const int16_t frames[] = {16384, -8192, 16384, -8192, 16384, -8192, 16384, -8192};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    MakeDevice(c.format);
    const uint32_t s = Source();
    const uint32_t b = Buffer(AL_FORMAT_STEREO16, frames, sizeof frames, 48000);
    qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
    qvalSourcei(s, AL_DIRECT_OUTPUT, 1);
    qvalSourcePlay(s);
    std::vector<float> out(4 * device_->channelCount);
    MixData(device_, out.data(), 3, true);
    for (const auto& [speaker, value] : c.expected) {
      uint32_t column = 0;
      while (device_->speakerMap[column] != speaker) ++column;
      EXPECT_NEAR(out[column], value, 1e-6) << "speaker " << speaker;
    }
    qvalcMakeContextCurrent(nullptr);
    qvalcDestroyContext(context_);
    context_ = nullptr;
    delete device_;
    device_ = nullptr;
    Audio_DestroyMixer();
  }
}

TEST_F(MixerTest, ASourceStartedBetweenPassesBeginsWhereItsStartFalls) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  Pass(1024);  // sets the time of the latest pass
  Audio_SetTickTime(static_cast<uint64_t>(Audio_LastMixTime() + 10000000));  // 10 ms later
  const std::vector<int16_t> pcm(48000, 20000);
  const uint32_t s = PlayMono16(pcm, 48000);
  const std::vector<float> out = Pass(1024);
  for (uint32_t i = 0; i < 480; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  for (uint32_t i = 480; i < 1024; ++i) ASSERT_GT(out[2 * i], 0.0f) << i;
  EXPECT_EQ(Record(s)->sampleOffset, 544u);
  Pass(1024);
  EXPECT_EQ(Record(s)->sampleOffset, 544u + 1024u) << "later passes are whole";
}

TEST_F(MixerTest, ALoopOvershotInOnePassWrapsByTheOvershoot) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(300, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  qvalSourcei(s, AL_LOOPING, 1);
  MixData(device_, nullptr, 1, true);
  ALsource* r = Record(s);
  r->currentBuffer->loopStart = 100;
  r->currentBuffer->loopEnd = 200;
  r->sampleOffset = 190;
  r->framesMixed = 0;
  UpdateSourcePositions(device_, 260);  // 250 past the loop end
  EXPECT_EQ(r->sampleOffset, 150u);
  EXPECT_EQ(State(s), static_cast<int>(AL_PLAYING));
}

// Ten seconds of catch-up are more steps than 32 bits of 14-bit fixed
// point hold; the advance still lands where ten seconds of looping end.
TEST_F(MixerTest, ALongAdvanceDoesNotWrapThePosition) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(48000, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  qvalSourcei(s, AL_LOOPING, 1);
  MixData(device_, nullptr, 1, true);
  Record(s)->framesMixed = 0;
  Record(s)->sampleOffset = 0;
  UpdateSourcePositions(device_, 480123);
  EXPECT_EQ(Record(s)->sampleOffset, 123u);
}

// An offset set at the very end leaves nothing to read: the pass is silent
// and the source ends.
TEST_F(MixerTest, ASourcePlayedFromItsEndReadsNothingAndStops) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(300, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  qvalSourcef(s, AL_SAMPLE_OFFSET, 1e9f);
  EXPECT_EQ(Record(s)->sampleOffset, 300u);
  const std::vector<float> out = Pass(256);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(State(s), static_cast<int>(AL_STOPPED));
}

TEST_F(MixerTest, ASourceThatEndsStopsAndItsPlayBecomesOneEvent) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  Audio_CreateEventTracker();
  const std::vector<int16_t> pcm(1500, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  Audio_GetEventTracker()->RecordPlay(s, 400001, 3);
  const std::vector<float> first = Pass(1024);
  EXPECT_EQ(State(s), static_cast<int>(AL_PLAYING));
  const std::vector<float> second = Pass(1024);
  EXPECT_EQ(State(s), static_cast<int>(AL_STOPPED));
  EXPECT_NE(second[2 * 470], 0.0f);
  EXPECT_EQ(second[2 * 480], 0.0f) << "nothing after the last frame";
  Audio_GetEventTracker()->CollectEvents();
  PlaybackEvent e;
  ASSERT_TRUE(Audio_GetEventTracker()->TakeReadyEvent(&e));
  EXPECT_EQ(e.voiceId, 400001u);
  EXPECT_EQ(e.assetIndex, 3u);
  EXPECT_EQ(e.wasStopped, 0);
  EXPECT_FALSE(Audio_GetEventTracker()->TakeReadyEvent(&e));
}

TEST_F(MixerTest, ABufferWithoutAMixingFunctionIsSkippedEveryPassButAdvances) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(4 * 4000, 1000);
  const uint32_t s = Source();
  const uint32_t b = Buffer(AL_FORMAT_STEREO16, pcm.data(), static_cast<int>(pcm.size() * 2), 48000);
  ALbuffer* record = ALFindBuffer(context_, b);
  record->format = AL_FORMAT_QUAD16;  // four channels: no sampler reads them
  record->frameCount = 4000;
  qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
  qvalSourcePlay(s);
  for (int pass = 1; pass <= 2; ++pass) {
    const std::vector<float> out = Pass(1024);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(test::AudioLog::Get().Count("no mixing function for 4 source channels 2 source bytes\n"),
              static_cast<size_t>(pass));
  }
  EXPECT_EQ(Record(s)->sampleOffset, 2048u);
}

TEST_F(MixerTest, CatchUpAdvancesBySinceTheLatestPassOnlyOnce) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(48000, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  MixData(device_, nullptr, 1, true);
  Record(s)->framesMixed = 0;
  const int64_t lost = Audio_SteadyNanoseconds() - 100000000;  // 100 ms ago
  QVAL_SetPacingBase(&lost, 0, 48000);
  device_->catchUp = 1;
  const uint32_t before = Record(s)->sampleOffset;
  CatchUpSourcePositions(device_, 480);
  EXPECT_GE(Record(s)->sampleOffset - before, 4800u - 480u);
  EXPECT_EQ(device_->catchUp, 0);
  const uint32_t after = Record(s)->sampleOffset;
  CatchUpSourcePositions(device_, 480);
  EXPECT_EQ(Record(s)->sampleOffset, after);
}

TEST_F(MixerTest, WithoutAMixerAPassWritesNothing) {
  MakeDevice(AL_FORMAT_STEREO16);
  Audio_DestroyMixer();
  std::vector<int16_t> out(64, 7);
  MixData(device_, out.data(), 32, true);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 7; }));
}

}  // namespace
