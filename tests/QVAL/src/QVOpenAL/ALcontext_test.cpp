/*
 * Drives the source and buffer calls of the audio context and checks the error, state and record
 * each one leaves. Calls that fail store an error code, which qvalGetError returns and clears, so
 * a test reads it right after the call it concerns. Play requests only leave a source starting.
 * The tests run MixData and UpdateSourcePositions by hand, so each state change happens at a known
 * step.
 */
#include "QVAL/src/QVOpenAL/ALcontext.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

class ContextTest : public test::AudioDeviceFixture {
 protected:
  // The override hides the base SetUp, so that has to be called explicitly before a device is
  // made.
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    MakeDevice(AL_FORMAT_STEREO_FLOAT32);
  }
  // 4800 samples are 9600 bytes, or 0.1 s of mono at 48000 Hz. The byte counts handed to the
  // buffer calls must not exceed 9600, or they would read past the end.
  std::vector<int16_t> pcm_ = std::vector<int16_t>(4800, 1000);
};

// Both calls fail before the error is read, and the later code replaces the earlier one. Reading
// clears only the pending error, not the copy in lastError.
TEST_F(ContextTest, TheStickyErrorIsTheLatestFailureAndReadingClearsIt) {
  const uint32_t s = Source();
  qvalSourcef(s, AL_PITCH, -1.0f);  // invalid value
  qvalSourcef(s, 0x7777, 1.0f);  // invalid enum
  EXPECT_EQ(qvalGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(qvalGetError(), AL_NO_ERROR);
  EXPECT_EQ(context_->lastError, AL_INVALID_ENUM) << "the context keeps its copy";
}

TEST_F(ContextTest, BufferDataRefusesPartialFramesAndUnmixableFormats) {
  uint32_t b = 0;
  qvalGenBuffers(1, &b);
  // A stereo 16-bit frame and a mono float frame are 4 bytes each, so 1001 and 6 bytes end inside
  // a frame. The 1000 bytes of quad are 125 whole frames, so that refusal is about the format
  // alone.
  struct Case {
    uint32_t format;
    int bytes;
    uint32_t error;
  } cases[] = {
      {AL_FORMAT_STEREO16, 1001, AL_INVALID_VALUE},  {AL_FORMAT_QUAD16, 1000, AL_INVALID_ENUM},
      {AL_FORMAT_MONO16, 0, AL_INVALID_VALUE},       {AL_FORMAT_STEREO16, 1000, AL_NO_ERROR},
      {AL_FORMAT_MONO_FLOAT32, 6, AL_INVALID_VALUE}, {0x1207, 1000, AL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    qvalBufferData(b, c.format, pcm_.data(), c.bytes, 48000);
    EXPECT_EQ(qvalGetError(), c.error) << std::hex << c.format << " " << std::dec << c.bytes;
  }
  // Two refused calls came after the accepted one, so these values also show that a refusal leaves
  // the buffer's earlier contents in place.
  int size = 0, bits = 0, channels = 0;
  qvalGetBufferi(b, AL_SIZE, &size);
  qvalGetBufferi(b, AL_BITS, &bits);
  qvalGetBufferi(b, AL_CHANNELS, &channels);
  EXPECT_EQ(size, 1000);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 2);
  qvalBufferData(0, AL_FORMAT_MONO16, pcm_.data(), 2, 48000);
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
  qvalGetBufferi(b, AL_SIZE, nullptr);
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
  qvalGetBufferi(999, AL_SIZE, &size);
  EXPECT_EQ(qvalGetError(), AL_INVALID_NAME);
}

TEST_F(ContextTest, ABufferCannotBeSwappedUnderAPlayingSource) {
  const uint32_t s = Source();
  const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm_.data(), 9600, 48000);
  const uint32_t other = Buffer(AL_FORMAT_MONO16, pcm_.data(), 4800, 48000);
  qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
  qvalSourcePlay(s);
  // Play alone leaves the source starting, and this pass makes it playing.
  MixData(device_, nullptr, 64, true);
  ASSERT_EQ(State(s), static_cast<int>(AL_PLAYING));
  qvalSourcei(s, AL_BUFFER, static_cast<int>(other));
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Record(s)->currentBuffer->id, b);
}

TEST_F(ContextTest, UnqueueingMoreThanWereProcessedUnqueuesNone) {
  const uint32_t s = Source();
  const uint32_t b[2] = {Buffer(AL_FORMAT_MONO16, pcm_.data(), 100, 48000),
                         Buffer(AL_FORMAT_MONO16, pcm_.data(), 100, 48000)};
  qvalSourceQueueBuffers(s, 2, b);
  // Set directly in the record, which spares the test from mixing until the first buffer has run
  // out.
  Record(s)->buffersProcessed = 1;
  uint32_t out[2] = {};
  // Two are asked for and one is processed. The call takes all or nothing, so both buffers stay
  // queued, and the next call for one gets the oldest.
  qvalSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
  int queued = 0;
  qvalGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 2);
  qvalSourceUnqueueBuffers(s, 1, out);
  EXPECT_EQ(out[0], b[0]);
  qvalGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 1);
}

// Freed sources are reused last in, first out: ids[0] is freed before ids[2], so ids[2] returns
// first. A reused record keeps its old settings, such as the pitch of 1.5, so code that generates
// a source must set every property it relies on.
TEST_F(ContextTest, DeletedSourcesComeBackNewestFirstWithTheirIds) {
  uint32_t ids[3] = {};
  qvalGenSources(3, ids);
  qvalSourcef(ids[0], AL_PITCH, 1.5f);
  qvalDeleteSources(1, &ids[0]);
  qvalDeleteSources(1, &ids[2]);
  EXPECT_FALSE(qvalIsSource(ids[0]));
  uint32_t again[3] = {};
  qvalGenSources(3, again);
  EXPECT_EQ(again[0], ids[2]);
  EXPECT_EQ(again[1], ids[0]);
  EXPECT_EQ(again[2], ids[2] + 1) << "a fresh one once none is free";
  float pitch = 0.0f;
  qvalGetSourcef(again[1], AL_PITCH, &pitch);
  EXPECT_EQ(pitch, 1.5f) << "records come back as they were";
}

TEST_F(ContextTest, SourcesOnOneMasterStartInTheSamePass) {
  const uint32_t master = Source(), follower = Source();
  const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm_.data(), 9600, 48000);
  qvalSourcei(follower, AL_MASTER_SOURCE, static_cast<int>(master));
  int linked = 0;
  qvalGetSourcei(follower, AL_MASTER_SOURCE, &linked);
  EXPECT_EQ(linked, static_cast<int>(master));
  qvalSourcei(master, AL_BUFFER, static_cast<int>(b));
  qvalSourcePlay(master);
  qvalSourcePlay(follower);
  // The master is ready, but it waits for its follower. Once the follower has a buffer, the next
  // pass starts both, so neither runs ahead of the other.
  MixData(device_, nullptr, 64, true);
  EXPECT_EQ(State(master), static_cast<int>(AL_STARTING)) << "the follower has no buffer yet";
  EXPECT_EQ(State(follower), static_cast<int>(AL_STARTING));
  qvalSourceQueueBuffers(follower, 1, &b);
  MixData(device_, nullptr, 64, true);
  EXPECT_EQ(State(master), static_cast<int>(AL_PLAYING));
  EXPECT_EQ(State(follower), static_cast<int>(AL_PLAYING));
  EXPECT_EQ(context_->playing.size(), 2u);
}

TEST_F(ContextTest, StateChangesFollowTheTable) {
  const uint32_t s = Source();
  const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm_.data(), 9600, 48000);
  qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
  qvalSourcePlay(s);
  int pending = 0;
  qvalGetSourcei(s, AL_PENDING_STATE, &pending);
  EXPECT_EQ(State(s), static_cast<int>(AL_STARTING));
  EXPECT_EQ(pending, static_cast<int>(AL_PLAYING));
  // A pause and a new play before the start completes: it still plays.
  qvalSourcePause(s);
  qvalSourcePlay(s);
  MixData(device_, nullptr, 64, true);
  EXPECT_EQ(State(s), static_cast<int>(AL_PLAYING));
  // Fading out ignores new gains; the gain read is the ramped one.
  bool stopped = true;
  // The flag starts out true, so reading false proves that the call wrote it and that the source
  // is still fading.
  qvalSourceStopWithFade(s, &stopped);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(State(s), static_cast<int>(AL_STOPPING));
  // The new gain is dropped without an error, so a caller cannot learn from qvalGetError that it
  // had no effect.
  qvalSourcef(s, AL_GAIN, 0.5f);
  EXPECT_EQ(qvalGetError(), AL_NO_ERROR);
  float gain = 0.0f;
  qvalGetSourcef(s, AL_GAIN, &gain);
  EXPECT_EQ(gain, 1.0f);
  EXPECT_EQ(Record(s)->targetGain, 0.0f);
  // Into the playing set while fading; the pass ramps to 0 and the update stops it.
  context_->playing.insert(Record(s));
  MixData(device_, nullptr, 64, true);
  UpdateSourcePositions(device_, 64);
  EXPECT_EQ(State(s), static_cast<int>(AL_STOPPED));
  EXPECT_EQ(context_->playing.count(Record(s)), 0u);
}

// The points are stored in the buffer record and not in the source, in frames at 48000 Hz: 0.05 s
// gives 2400. An end of 0.01 s would be frame 480, before the start, and becomes 2401.
TEST_F(ContextTest, LoopPointsKeepAtLeastOneFrameAndZeroMeansTheWholeBuffer) {
  const uint32_t s = Source();
  const uint32_t b = Buffer(AL_FORMAT_MONO16, pcm_.data(), 9600, 48000);  // 4,800 frames
  qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
  ALbuffer* buffer = Record(s)->currentBuffer;
  qvalSourced(s, AL_LOOP_START_TIME, 0.05);
  EXPECT_EQ(buffer->loopStart, 2400u);
  qvalSourced(s, AL_LOOP_END_TIME, 0.01);
  EXPECT_EQ(buffer->loopEnd, 2401u);
  qvalSourced(s, AL_LOOP_END_TIME, 0.0);
  EXPECT_EQ(buffer->loopEnd, 4800u);
  // One second is frame 48000, far past the 4800 in the buffer, so the start is held at the last
  // frame, 4799.
  qvalSourced(s, AL_LOOP_START_TIME, 1.0);
  EXPECT_EQ(buffer->loopStart, 4799u);
}

TEST_F(ContextTest, TheErrorCheckLogsWhereTheErrorWasMetAndClearsIt) {
  const uint32_t s = Source();
  qvalSourcef(s, AL_MIN_GAIN, 2.0f);
  // Returns the code it found as well as logging it. The log line shows that code in decimal:
  // 40963 is 0xA003.
  EXPECT_EQ(CheckALError("Setting source gain", "QVAL/src/Audio_Main", "QVAL_Tick", 42), AL_INVALID_VALUE);
  const auto lines = test::AudioLog::Get().Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 2);
  EXPECT_EQ(lines[0].second,
            "OpenAL Error: 40963 (Invalid value)\n    After: Setting source gain\n    In file: QVAL/src/Audio_Main\n"
            "    In function: QVAL_Tick\n    On line: 42\n");
  // The first check cleared the error, so this one returns 0 and adds no line to the log.
  EXPECT_EQ(CheckALError("again", "f", "g", 1), 0u);
  EXPECT_EQ(test::AudioLog::Get().Lines().size(), 1u);
  EXPECT_STREQ(qvalGetErrorName(0xA004), "Invalid operation");
  EXPECT_STREQ(qvalGetErrorName(0xBEEF), "Unknown error");
}

// The float setter ignores an unknown source without an error, while the getter, the pointer
// setter and the invalidate call report the bad name. Silence from qvalSourcef is therefore no
// proof that the source exists.
TEST_F(ContextTest, UnknownSourcesAreSkippedBySettersAndNamedByGetters) {
  qvalSourcef(999, AL_GAIN, 0.5f);
  EXPECT_EQ(qvalGetError(), AL_NO_ERROR);
  int v = 0;
  qvalGetSourcei(999, AL_SOURCE_STATE, &v);
  EXPECT_EQ(qvalGetError(), AL_INVALID_NAME);
  qvalSourcep(999, AL_SOURCE_BUS, nullptr);
  EXPECT_EQ(qvalGetError(), AL_INVALID_NAME);
  qvalSourceInvalidateBuffers(999);
  EXPECT_EQ(qvalGetError(), AL_INVALID_NAME);
  qvalDistanceModel(0xD009);
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
  qvalListenerf(AL_GAIN, -1.0f);
  EXPECT_EQ(qvalGetError(), AL_INVALID_VALUE);
}

}  // namespace
