/*
 * Covers sounds made from host memory, the queues that play such sounds in a row, and the pool of
 * chunked buffer queues behind decoded voices. Queuing a buffer makes a buffer sound and ties it
 * to the queue until it has played or the queue is freed; an event then returns the host's buffer
 * number. Finished buffers are reported and freed at QVAL_Tick, so tests mix with Pass first and
 * tick afterwards.
 */
#include "QVAL/src/Audio_Queues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"

namespace {

class QueueTest : public test::AudioVoiceFixture {
 protected:
  void TearDown() override {
    // Queue events are kept outside the fixture, so leftovers would show up in the next test.
    Audio_ClearQueueEvents();
    test::AudioVoiceFixture::TearDown();
  }
  // By default 1000 bytes of stereo with 2 bytes per sample, which is 250 frames. bytes must not
  // exceed the 4000 that pcm_ holds.
  int32_t BufferSound(uint32_t host, uint32_t bytes = 1000, uint32_t channelCode = 1, uint32_t bits = 2) {
    int32_t id = -1;
    EXPECT_EQ(QVAL_BufferSoundCreate(pcm_.data(), host, bits, 22050, 0, bytes, channelCode, &id), QVAL_OK);
    return id;
  }
  // Asks for the count first, because the second call is given no capacity and fills as many
  // entries as there are events. Taking them empties the list.
  std::vector<QVAL_QueueEvent> QueueEvents() {
    uint32_t n = 0;
    EXPECT_EQ(QVAL_QueueGetNumEvents(&n), QVAL_OK);
    std::vector<QVAL_QueueEvent> out(n);
    if (n > 0) EXPECT_EQ(QVAL_QueueGetEvents(out.data()), QVAL_OK);
    return out;
  }
  // A member, so that the memory outlives the sounds that read it.
  std::vector<uint8_t> pcm_ = std::vector<uint8_t>(4000, 0x10);
};

TEST_F(QueueTest, BufferSoundsReuseTheLowestFreeIdAndKnowTheirFrames) {
  EXPECT_EQ(BufferSound(7), 100000);
  EXPECT_EQ(BufferSound(8), 100001);
  EXPECT_EQ(BufferSound(9), 100002);
  uint32_t host = 0;
  EXPECT_EQ(QVAL_BufferSoundFree(100001, &host), QVAL_OK);
  EXPECT_EQ(host, 8u);
  EXPECT_EQ(QVAL_BufferSoundFree(100001, &host), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing buffer sound\n");
  // The gap at 100001 is filled before 100003 is handed out.
  EXPECT_EQ(BufferSound(10), 100001);
  // Code 1 means two channels, 0 and 2 mean one. Frames are bytes / (channels * bytesPerSample):
  // 1000 / (2 * 2) = 250, 1000 / (1 * 2) = 500 and 1000 / (1 * 1) = 1000.
  struct Case {
    uint32_t bytes, channelCode, bytesPerSample;
    int32_t channels;
    double duration;
  } cases[] = {{1000, 1, 2, 2, 250.0 / 22050.0}, {1000, 2, 2, 1, 500.0 / 22050.0}, {1000, 0, 1, 1, 1000.0 / 22050.0}};
  for (const Case& c : cases) {
    const int32_t id = BufferSound(0, c.bytes, c.channelCode, c.bytesPerSample);
    const AudioAsset* a = Audio_GetAssetFromId(id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->info.channels, c.channels);
    EXPECT_NEAR(a->info.duration, c.duration, 1e-7);
    int format = 0;
    qvalGetBufferi(static_cast<uint32_t>(a->buffer), AL_CHANNELS, &format);
    EXPECT_EQ(format, c.channels);
    const char* name = nullptr;
    // A buffer sound has no name: the call succeeds and gives nullptr.
    EXPECT_EQ(QVAL_AudioGetName(id, &name), QVAL_OK);
    EXPECT_EQ(name, nullptr);
  }
  float seconds = 0.0f;
  EXPECT_EQ(QVAL_AudioGetDuration(100000, &seconds), QVAL_OK);
  EXPECT_NEAR(seconds, 0.01134f, 1e-5f);
}

TEST_F(QueueTest, FreeingAQueuePostsOneShutDownEventPerQueuedBuffer) {
  int32_t q = -1;
  ASSERT_EQ(QVAL_QueueCreate(2, 22050, 0, true, &q), QVAL_OK);
  EXPECT_EQ(q, 200000);
  int32_t voice = -1;
  // The numbers 4, 5 and 6 are the host's own; they come back in the events in the order of
  // queuing.
  for (uint32_t host : {4u, 5u, 6u}) ASSERT_EQ(QVAL_QueueBuffer(q, pcm_.data(), host, 0, 400, &voice), QVAL_OK);
  uint32_t queued = 0;
  EXPECT_EQ(QVAL_QueueGetNumBuffers(q, &queued), QVAL_OK);
  EXPECT_EQ(queued, 3u);
  EXPECT_EQ(QVAL_QueueFree(q), QVAL_OK);
  const auto events = QueueEvents();
  ASSERT_EQ(events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].queueId, 200000u);
    EXPECT_EQ(events[i].buffer, static_cast<int32_t>(4 + i));
    EXPECT_EQ(events[i].shutDown, 1u);
  }
  EXPECT_TRUE(QueueEvents().empty()) << "taking the events empties the list";
  EXPECT_EQ(QVAL_QueueFree(q), QVAL_ERROR_BAD_INDEX);
}

TEST_F(QueueTest, AQueuePlaysOnOneVoiceNeverLoopingAndReportsBuffersAsTheyFinish) {
  int32_t q = -1;
  ASSERT_EQ(QVAL_QueueCreate(2, 22050, 0, true, &q), QVAL_OK);
  test::AudioLog::Get().Clear();
  EXPECT_EQ(Play(q), -1) << "nothing queued yet";
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Audio queue has no queued buffers\n"), 1u);
  int32_t voice = -1;
  ASSERT_EQ(QVAL_QueueBuffer(q, pcm_.data(), 1, 0, 200, &voice), QVAL_OK);
  ASSERT_EQ(QVAL_QueueBuffer(q, pcm_.data(), 2, 0, 200, &voice), QVAL_OK);
  // Asks for a loop on purpose, to show below that a queue ignores it.
  const int32_t playing = Play(q, 1.0, true);
  ASSERT_GT(playing, 0);
  bool loop = true;
  EXPECT_EQ(QVAL_AudioGetLoopState(playing, &loop), QVAL_OK);
  EXPECT_FALSE(loop) << "a queue never loops";
  Pass(64);
  test::AudioLog::Get().Clear();
  EXPECT_EQ(Play(q), -1);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Can only play one instance of each audio queue\n"), 1u);
  // With the 64 before, 320 frames are mixed. Each buffer of 100 frames takes 200 at the device
  // rate, so the first is done and the second, due at 400, is not.
  Pass(256);  // the first buffer (100 frames) is done
  QVAL_Tick();
  const auto events = QueueEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].buffer, 1);
  EXPECT_EQ(events[0].shutDown, 0u);
  EXPECT_EQ(Audio_GetAssetFromId(100000), nullptr) << "the finished buffer sound is freed";
}

// The buffer sounds a queue made are easy to guess; while the queue's source
// holds them, freeing one would leave the mixer reading a deleted buffer.
TEST_F(QueueTest, ABufferSoundOnAQueueIsFreedOnlyByItsQueueEvent) {
  int32_t q = -1;
  ASSERT_EQ(QVAL_QueueCreate(2, 22050, 0, true, &q), QVAL_OK);
  int32_t voice = -1;
  ASSERT_EQ(QVAL_QueueBuffer(q, pcm_.data(), 1, 0, 200, &voice), QVAL_OK);
  ASSERT_EQ(QVAL_QueueBuffer(q, pcm_.data(), 2, 0, 200, &voice), QVAL_OK);
  // A mark that a refused call must leave untouched.
  uint32_t host = 99;
  EXPECT_EQ(QVAL_BufferSoundFree(100000, &host), QVAL_ERROR_REFUSED) << "queued, not yet played";
  ASSERT_GT(Play(q), 0);
  Pass(64);
  // By now the first buffer is being read and the second is waiting; both are refused alike.
  for (int32_t id : {100000, 100001}) {
    EXPECT_EQ(QVAL_BufferSoundFree(id, &host), QVAL_ERROR_REFUSED) << id;
    EXPECT_STREQ(QVAL_GetLastErrorText(), "Buffer sound is queued on an audio queue\n");
    EXPECT_NE(Audio_GetAssetFromId(id), nullptr) << id;
  }
  EXPECT_EQ(host, 99u) << "a refusal hands back no host buffer";
  Pass(512);  // both buffers (100 frames each at half the device rate) play out
  // Until this tick the two sounds still exist, though the mixer has finished with them.
  QVAL_Tick();
  const auto events = QueueEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].buffer, 1);
  EXPECT_EQ(events[1].buffer, 2);
  for (int32_t id : {100000, 100001}) EXPECT_EQ(Audio_GetAssetFromId(id), nullptr) << id;
  // Freed once unqueued: a buffer sound played on its own is stopped and freed.
  const int32_t own = BufferSound(3, 200);
  ASSERT_GT(Play(own), 0);
  EXPECT_EQ(QVAL_BufferSoundFree(own, &host), QVAL_OK);
  EXPECT_EQ(host, 3u);
  Pass(64);
}

// A queue call that finds no voice keeps nothing: the host takes no
// reference on its buffer for a failed call, so a kept buffer sound would
// read memory the host may free.
TEST_F(QueueTest, AQueueCallThatFindsNoVoiceLeavesNoBufferSound) {
  ASSERT_EQ(QVAL_EngineSetNumVoices(1), QVAL_OK);
  const int32_t tone = AddTone("held");
  // Loops at a high priority, so the single voice neither ends nor can be stolen by the queue.
  ASSERT_GT(Play(tone, 100.0, true), 0);
  int32_t q = -1;
  ASSERT_EQ(QVAL_QueueCreate(2, 22050, 0, true, &q), QVAL_OK);
  int32_t voice = -1;
  EXPECT_EQ(QVAL_QueueBuffer(q, pcm_.data(), 1, 0, 200, &voice), QVAL_ERROR_FAILED);
  EXPECT_EQ(voice, -1);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Failed to reserve a voice for an audio queue\n");
  EXPECT_EQ(Audio_GetAssetFromId(100000), nullptr);
  EXPECT_EQ(BufferSound(2, 200), 100000) << "the slot is free again";
  // Frees the one voice before the count goes back to the usual 128.
  QVAL_AudioStopAll(true);
  EXPECT_EQ(QVAL_EngineSetNumVoices(128), QVAL_OK);
}

TEST_F(QueueTest, ThePoolGrowsOnDemandAndChunksCycleThroughTheQueue) {
  BufferQueuePool& pool = *Audio_GetEngine()->bufferQueues;
  // Half of the 128 voices.
  EXPECT_EQ(pool.Size(), 64u);
  std::vector<BufferQueue*> taken;
  // The 65th request finds no free queue, so the pool makes one rather than return nothing.
  for (int i = 0; i < 65; ++i) taken.push_back(pool.Acquire());
  EXPECT_EQ(pool.Size(), 65u);
  BufferQueue* q = taken.back();
  PCMChunk* a = q->TakeFreeChunk();
  PCMChunk* b = q->TakeFreeChunk();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(q->TakeFreeChunk(), nullptr) << "two chunks only";
  a->Advance(100);
  a->AddPositionMarker(0, 5);
  q->SubmitChunk(a);
  EXPECT_EQ(q->TakeFilledChunk(), a);
  // From here on a submitted chunk is dropped: b goes straight to the free list with its byte
  // count reset.
  q->SetFlag(BufferQueue::kReleased);
  b->Advance(10);
  q->SubmitChunk(b);
  EXPECT_EQ(q->TakeFilledChunk(), nullptr) << "after release a chunk goes back to the free list";
  EXPECT_EQ(b->WrittenBytes(), 0u);
  // a was taken as filled and is still out; it is found again by its buffer name and loses its
  // markers on the way back.
  q->ReturnChunkForBuffer(a->BufferName());
  EXPECT_EQ(q->FreeCount(), 2u);
  EXPECT_TRUE(a->Markers().empty());
  // Released was set above, so this second flag completes the pair. Either flag alone keeps the
  // queue out of the pool.
  q->SetFlag(BufferQueue::kFinished);
  EXPECT_EQ(q->GetFlags(), 0u) << "the last of both flags resets the queue into the pool";
  EXPECT_EQ(pool.FreeCount(), 1u);
  for (BufferQueue* t : taken)
    if (t != q) pool.Release(t);
  EXPECT_EQ(pool.Size(), 65u) << "the 65th stays";
  // A queue still held (its task dropped with the workers) comes back clean.
  BufferQueue* held = pool.Acquire();
  // Leaves one queue in use with a flag set, so the rebuild has something to reset.
  held->SetFlag(BufferQueue::kReleased);
  EXPECT_EQ(QVAL_EngineSetNumVoices(200), QVAL_OK);  // 100 queues: none is dropped
  // Takes the whole pool, which is sure to include the queue that was held. None is released here;
  // the next change of count takes them back.
  for (size_t i = 0; i < pool.Size(); ++i) EXPECT_EQ(pool.Acquire()->GetFlags(), 0u) << i;
  EXPECT_EQ(QVAL_EngineSetNumVoices(128), QVAL_OK);
  // Counts past 4,096 are held there, with one line each, and the pool follows.
  struct Case {
    int32_t voices;
    uint64_t kept;
    size_t pool;
  } cases[] = {{40, 40, 32},       {10, 10, 10},       {200, 200, 100},         {63, 63, 32}, {64, 64, 32},
               {4096, 4096, 2048}, {5000, 4096, 2048}, {INT32_MAX, 4096, 2048}, {10, 10, 10}};
  for (const Case& c : cases) {
    test::AudioLog::Get().Clear();
    EXPECT_EQ(QVAL_EngineSetNumVoices(c.voices), QVAL_OK);
    EXPECT_EQ(GetVoiceCount(), c.kept) << c.voices;
    EXPECT_EQ(pool.Size(), c.pool) << c.voices;
    EXPECT_EQ(pool.FreeCount(), c.pool) << c.voices;
    const std::string warning =
        "Warning: Audio channel count " + std::to_string(c.voices) + " is more than 4096; using 4096\n";
    // A count that was kept logs nothing: 4096 itself is still accepted, 5000 gives one line.
    EXPECT_EQ(test::AudioLog::Get().Count(warning), c.kept < uint64_t(c.voices) ? 1u : 0u) << c.voices;
  }
}

TEST_F(QueueTest, ChunkFormatsFollowChannelsAndSampleSize) {
  uint8_t bytes[16];
  PCMChunk chunk(bytes, sizeof bytes, 1);
  // Channels and bytes per sample must form a known pair. Three channels, four channels of 8 bytes
  // and samples of 3 bytes do not; they set the format to all ones and log one error each.
  struct Case {
    uint32_t channels, bytesPerSample, format;
  } cases[] = {{1, 1, AL_FORMAT_MONO8}, {2, 2, AL_FORMAT_STEREO16}, {1, 4, AL_FORMAT_MONO_FLOAT32},
               {2, 8, 0x10013},         {6, 2, AL_FORMAT_51CHN16},  {8, 4, AL_FORMAT_71CHN32},
               {3, 2, 0xFFFFFFFFu},     {4, 8, 0xFFFFFFFFu},        {2, 3, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    test::AudioLog::Get().Clear();
    // The same chunk is set again for each case, so a failure must overwrite the format left by
    // the case before.
    chunk.SetFormat(44100, c.channels, c.bytesPerSample);
    EXPECT_EQ(chunk.Format(), c.format) << c.channels << "x" << c.bytesPerSample;
    EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to set buffer format\n"), c.format == 0xFFFFFFFFu ? 1u : 0u);
  }
}

}  // namespace
