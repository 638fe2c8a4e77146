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

// A buffer may start at any byte of the host's memory (a buffer sound at an
// odd offset): the wide samples are read wherever they lie, and mix exactly
// as the same samples at an aligned address.
TEST_F(MixerTest, SamplesAtAnOddAddressMixAsAlignedOnes) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  std::vector<uint8_t> bytes(4 * 2 * 64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  // Floats that are finite and small: every fourth byte keeps the exponent low.
  for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0x3E;
  std::vector<uint8_t> odd(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), odd.begin() + 1);
  for (uint32_t format : {AL_FORMAT_MONO16, AL_FORMAT_STEREO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32}) {
    std::vector<float> mixed[2];
    for (int at = 0; at < 2; ++at) {
      const uint32_t s = Source();
      const void* data = at == 0 ? static_cast<const void*>(bytes.data()) : odd.data() + 1;
      const uint32_t b = Buffer(format, data, static_cast<int>(bytes.size()), 44100);
      qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
      qvalSourcePlay(s);
      mixed[at] = Pass(48);
      qvalSourceStop(s);
    }
    EXPECT_EQ(mixed[0], mixed[1]) << std::hex << format;
    EXPECT_NE(*std::max_element(mixed[0].begin(), mixed[0].end()), 0.0f) << std::hex << format;
  }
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

// The events the tracker has ready, as (voice, was stopped) pairs.
std::vector<std::pair<uint32_t, int>> ReadyEvents() {
  std::vector<std::pair<uint32_t, int>> out;
  Audio_GetEventTracker()->CollectEvents();
  PlaybackEvent e;
  while (Audio_GetEventTracker()->TakeReadyEvent(&e)) out.emplace_back(e.voiceId, e.wasStopped);
  return out;
}

// A play stopped at once and the next started on its source before the
// mixer reports the stop: the report ends the first play only; the second
// ends once, when its own sound runs out. The same when the tick comes
// between the stop and the report.
TEST_F(MixerTest, AStopReportedLateEndsThePlayItStoppedNotTheNextOnTheSource) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  Audio_CreateEventTracker();
  const std::vector<int16_t> pcm(1500, 1000);
  for (const bool tickBetween : {false, true}) {
    SCOPED_TRACE(tickBetween);
    const uint32_t s = Source();
    const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), 48000);
    const auto play = [&] {
      qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
      qvalSourcePlay(s);
    };
    play();
    PlaybackEventTracker* tracker = Audio_GetEventTracker();
    tracker->RecordPlay(s, 1, 3);
    Pass(256);
    tracker->MarkStopped(s);
    qvalSourceStop(s);
    std::vector<std::pair<uint32_t, int>> first;
    if (tickBetween) first = ReadyEvents();
    play();
    tracker->RecordPlay(s, 2, 3);
    Pass(256);  // reports the first play's stop
    const std::vector<std::pair<uint32_t, int>> more = ReadyEvents();
    first.insert(first.end(), more.begin(), more.end());
    EXPECT_EQ(first, (std::vector<std::pair<uint32_t, int>>{{1, 1}})) << "the second play still plays";
    EXPECT_EQ(State(s), static_cast<int>(AL_PLAYING));
    for (int pass = 0; pass < 8 && State(s) == static_cast<int>(AL_PLAYING); ++pass) Pass(256);
    EXPECT_EQ(State(s), static_cast<int>(AL_STOPPED));
    EXPECT_EQ(ReadyEvents(), (std::vector<std::pair<uint32_t, int>>{{2, 0}}));
    tracker->MarkStopped(s);  // after its end: nothing more
    EXPECT_TRUE(ReadyEvents().empty());
  }
}

// The mixer may end a short play before the game thread records it: the
// report waits for the record, and the play still gets its one event.
TEST_F(MixerTest, APlayThatEndsBeforeItIsRecordedStillGetsItsEvent) {
  MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  Audio_CreateEventTracker();
  const std::vector<int16_t> pcm(100, 1000);
  const uint32_t s = PlayMono16(pcm, 48000);
  Pass(1024);
  ASSERT_EQ(State(s), static_cast<int>(AL_STOPPED));
  Audio_GetEventTracker()->RecordPlay(s, 7, 4);
  EXPECT_EQ(ReadyEvents(), (std::vector<std::pair<uint32_t, int>>{{7, 0}}));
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

// The sampler's rules taken one output frame at a time: the partner of the
// last frame before a loop end or a buffer end, the wrap by the overshoot,
// the move into the next queued buffer, the stop at the end of the queue.
std::vector<float> SampledFrameByFrame(const ALbuffer* b, uint32_t cur, uint32_t fraction, uint32_t step, bool loop,
                                       uint32_t n, uint32_t channels) {
  auto at = [&](const ALbuffer* in, uint32_t frame, uint32_t c) {
    return static_cast<const int16_t*>(in->data)[static_cast<size_t>(frame) * channels + c] * 3.0517578e-5f;
  };
  std::vector<float> out;
  if (cur >= b->frameCount) return out;
  for (uint32_t i = 0; i < n; ++i) {
    const ALbuffer* nb = b;
    uint32_t next = cur + 1;
    if (loop && next >= b->loopEnd && cur < b->loopEnd) {
      next = b->loopStart + (next - b->loopEnd);
    } else if (next >= b->frameCount) {
      if (b->queueNext != nullptr && next - b->frameCount < b->queueNext->frameCount) {
        nb = b->queueNext;
        next -= b->frameCount;
      } else {
        next = cur;
      }
    }
    const float t = static_cast<float>(fraction) * (1.0f / 16384.0f);
    for (uint32_t c = 0; c < channels; ++c) out.push_back((1.0f - t) * at(b, cur, c) + t * at(nb, next, c));
    const uint32_t before = cur, acc = fraction + step;
    cur += acc >> 14;
    fraction = acc & 0x3FFF;
    if (loop && before < b->loopEnd && cur >= b->loopEnd) cur = b->loopStart + (cur - b->loopEnd);
    while (cur >= b->frameCount) {
      if (b->queueNext == nullptr) {
        out.resize(out.size() - channels);  // the frame just written is not counted
        return out;
      }
      cur -= b->frameCount;
      b = b->queueNext;
    }
  }
  return out;
}

// Short buffers and odd pitches put several loop points, buffer ends and
// the end of a queue inside every pass; each pass must be the frame-by-frame
// result to the bit, starting from wherever the previous passes left the
// source. A stereo source on a mono device sums its sides at 0.707 each.
TEST_F(MixerTest, APassIsTheFrameByFrameSamplerAcrossLoopsQueuesAndPitches) {
  struct Case {
    const char* name;
    uint32_t channels;
    std::vector<uint32_t> queue;  // frames of each queued buffer
    bool looping;
    uint32_t loopStart, loopEnd;  // of the first buffer; 0, 0 keeps the whole buffer
    uint32_t offset;  // frames into the first buffer
    std::vector<float> pitches;  // one a pass
    size_t played;  // passes before the source stops
  } cases[] = {
      {"a loop inside the buffer", 1, {300}, true, 100, 200, 0, {1.0f, 1.37f, 2.9f, 0.41f, 4.0f, 0.0f, 1.0f}, 7},
      {"a loop over the whole buffer", 1, {37}, true, 0, 0, 5, {1.0f, 0.5f, 3.3f, 7.9f}, 4},
      {"a loop of one frame", 1, {64}, true, 20, 21, 0, {1.0f, 2.5f}, 2},
      {"played past its loop end", 1, {300}, true, 10, 50, 120, {1.0f, 1.7f, 1.0f}, 1},
      {"a loop end beyond the data", 1, {80}, true, 10, 500, 0, {1.0f, 2.2f}, 1},
      {"one buffer to its end", 1, {700}, false, 0, 0, 0, {1.0f, 1.9f, 0.77f}, 3},
      {"a queue to its end", 1, {50, 1, 73, 40, 200, 180}, false, 0, 0, 0, {0.93f, 1.0f, 2.6f}, 3},
      {"a looping queue", 1, {45, 61}, true, 0, 0, 0, {1.0f, 1.61f, 0.3f}, 3},
      {"stereo over a loop and pitch changes", 2, {150}, true, 30, 90, 0, {1.0f, 1.37f, 3.1f}, 3},
      {"stereo queue to its end", 2, {33, 90, 130, 7}, false, 0, 0, 3, {1.25f, 0.8f}, 1},
  };
  constexpr uint32_t kFrames = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDevice(AL_FORMAT_MONO_FLOAT32);
    const uint32_t s = Source();
    std::vector<std::vector<int16_t>> pcm;
    std::vector<uint32_t> buffers;
    for (uint32_t frames : c.queue) {
      std::vector<int16_t> data(static_cast<size_t>(frames) * c.channels);
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int16_t>(static_cast<int>((pcm.size() * 7919 + i * 2731) % 60000) - 30000);
      buffers.push_back(Buffer(c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.data(),
                               static_cast<int>(data.size() * 2), 44100));
      pcm.push_back(std::move(data));
    }
    if (c.queue.size() == 1) {
      qvalSourcei(s, AL_BUFFER, static_cast<int>(buffers[0]));
    } else {
      qvalSourcei(s, AL_SOURCE_TYPE, static_cast<int>(AL_STREAMING));
      qvalSourceQueueBuffers(s, static_cast<int>(buffers.size()), buffers.data());
    }
    qvalSourcei(s, AL_LOOPING, c.looping ? 1 : 0);
    qvalSourcei(s, AL_DIRECT_OUTPUT, 1);
    if (c.loopEnd != 0) {
      ALbuffer* first = ALFindBuffer(context_, buffers[0]);
      first->loopStart = c.loopStart;
      first->loopEnd = c.loopEnd;
    }
    qvalSourcePlay(s);
    Record(s)->sampleOffset = c.offset;
    size_t played = 0;
    for (size_t pass = 0; pass < c.pitches.size(); ++pass) {
      SCOPED_TRACE(pass);
      qvalSourcef(s, AL_PITCH, c.pitches[pass]);
      const ALsource* r = Record(s);
      if (r->currentBuffer == nullptr || State(s) == static_cast<int>(AL_STOPPED)) break;
      const ALbuffer* b = r->currentBuffer;
      const uint32_t cur = r->sampleOffset, fraction = r->fraction;
      std::vector<float> out(kFrames, 99.0f);
      MixData(device_, out.data(), kFrames, true);
      const float step = r->pitch * r->lastPitchFactor * static_cast<float>(b->frequency) /
                         static_cast<float>(device_->frequency) * 16384.0f;
      const std::vector<float> frames =
          SampledFrameByFrame(b, cur, fraction, static_cast<uint32_t>(step), c.looping, kFrames, c.channels);
      const size_t produced = frames.size() / c.channels;
      for (size_t i = 0; i < kFrames; ++i) {
        float expected = 0.0f;
        if (i < produced) {
          expected = c.channels == 1 ? 0.0f + frames[i] : 0.0f + frames[2 * i] * 0.707f + frames[2 * i + 1] * 0.707f;
        }
        ASSERT_EQ(out[i], expected) << "frame " << i << " of " << produced;
      }
      UpdateSourcePositions(device_, kFrames);
      ++played;
    }
    EXPECT_EQ(played, c.played);
    TearDown();
    device_ = nullptr;
    context_ = nullptr;
  }
}

// The gains applied pair by pair, as the rule reads: source channel outer,
// output channel inner, each pair's ramp from g0 and its write-back seen by
// the pairs after it.
void GainsPairByPair(const ALCdevice_struct* device, uint32_t S, const std::vector<float>& in, uint32_t C,
                     std::vector<float>& out, float* g0, const float* g1, int32_t L, uint32_t N) {
  for (uint32_t c = 0; c < S; ++c) {
    for (uint32_t d = 0; d < C; ++d) {
      const float f = StereoChannelGain(device, S, C, c, d);
      const float a = f * g0[d], b = f * g1[d];
      const float step = L > 0 ? (b - a) * (1.0f / static_cast<float>(L)) : 0.0f;
      if (std::fabs(step) > 1.1920929e-7f) {
        float g = a;
        for (uint32_t k = 0; k < N; ++k, g += step) out[k * C + d] += in[k * S + c] * g;
        g0[d] = static_cast<int32_t>(N) == L ? g1[d] : a + static_cast<float>(N) * step;
      } else if (a != 0.0f) {
        for (uint32_t k = 0; k < N; ++k) out[k * C + d] += in[k * S + c] * a;
      }
    }
  }
}

// Every layout a device has, ramped, held, half-ramped and silent on some
// outputs: the output and the gains left in g0 are the pair-by-pair ones to
// the bit, over an output that already holds other sources.
TEST_F(MixerTest, GainsAreThePairByPairSumsOnEveryLayout) {
  struct Case {
    const char* name;
    uint32_t sourceChannels, format;
    std::vector<float> g0, g1;
    int32_t ramp;
    uint32_t count;
  } cases[] = {
      {"mono to stereo, ramped", 1, AL_FORMAT_STEREO_FLOAT32, {0.7f, 0.2f}, {0.1f, 0.9f}, 300, 300},
      {"mono to stereo, half a ramp", 1, AL_FORMAT_STEREO_FLOAT32, {0.7f, 0.2f}, {0.1f, 0.9f}, 300, 170},
      {"mono to stereo, one side ramped", 1, AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.3f}, {0.5f, 0.6f}, 300, 300},
      {"mono to stereo, held", 1, AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.3f}, {0.5f, 0.3f}, 300, 300},
      {"mono to stereo, pending", 1, AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.3f}, {0.9f, 0.1f}, 0, 300},
      {"mono to stereo, one side silent", 1, AL_FORMAT_STEREO_FLOAT32, {0.0f, 0.3f}, {0.0f, 0.8f}, 300, 300},
      {"mono to stereo, ramped to silence", 1, AL_FORMAT_STEREO_FLOAT32, {0.4f, 0.3f}, {0.0f, 0.0f}, 300, 300},
      {"stereo to stereo, ramped", 2, AL_FORMAT_STEREO_FLOAT32, {0.7f, 0.2f}, {0.1f, 0.9f}, 300, 300},
      {"stereo to stereo, held", 2, AL_FORMAT_STEREO_FLOAT32, {0.6f, 0.6f}, {0.6f, 0.6f}, 300, 300},
      {"stereo to mono, ramped", 2, AL_FORMAT_MONO_FLOAT32, {0.8f}, {0.2f}, 300, 250},
      {"mono to mono, ramped", 1, AL_FORMAT_MONO_FLOAT32, {0.8f}, {0.2f}, 300, 300},
      {"stereo to 5.1, ramped",
       2,
       AL_FORMAT_51CHN32,
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
       {0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f},
       300,
       300},
      {"mono to 7.1, held",
       1,
       AL_FORMAT_71CHN32,
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
       300,
       300},
      {"stereo to quad, half a ramp", 2, AL_FORMAT_QUAD32, {0.9f, 0.1f, 0.5f, 0.0f}, {0.2f, 0.7f, 0.5f, 0.4f}, 300, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDevice(c.format);
    const uint32_t S = c.sourceChannels, C = device_->channelCount;
    ASSERT_EQ(c.g0.size(), C);
    std::vector<float> in(static_cast<size_t>(c.count) * S), base(static_cast<size_t>(c.count) * C);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.37f * static_cast<float>(i)) * 0.9f;
    for (size_t i = 0; i < base.size(); ++i) base[i] = std::cos(0.11f * static_cast<float>(i)) * 0.3f;
    std::vector<float> expected = base, out = base;
    float g0e[kMaxChannels] = {}, g0[kMaxChannels] = {}, g1[kMaxChannels] = {};
    std::copy(c.g0.begin(), c.g0.end(), g0e);
    std::copy(c.g0.begin(), c.g0.end(), g0);
    std::copy(c.g1.begin(), c.g1.end(), g1);
    GainsPairByPair(device_, S, in, C, expected, g0e, g1, c.ramp, c.count);
    MixWithGains(device_, S, in.data(), C, out.data(), g0, g1, c.ramp, c.count);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    for (uint32_t d = 0; d < C; ++d) EXPECT_EQ(g0[d], g0e[d]) << "gain " << d;
    TearDown();
    device_ = nullptr;
    context_ = nullptr;
  }
}

}  // namespace
