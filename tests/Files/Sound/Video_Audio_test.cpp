// The video's sound: blocks of 16-bit PCM copied into sixteen fast buffers
// of the buffer table and queued on one play queue that one voice plays,
// over the library on a device without a thread.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Sound/Video_Player.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/BuiltinCall.h"
#include "support/ObjectTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/StateGuard.h"

namespace {

// Drives the one shared video sound player from creation to release and reads the result back from
// its fields, the buffer table, the play queue and the voice. Submit hands over a block of one
// repeated byte, and the tests follow it into the next buffer in turn and on to the queue. The
// audio switches set in SetUp let a queue be made; a test may change them before it submits. The
// player holds references to buffers that live in the table, so it is released before the table is
// emptied.
class VideoAudioTest : public test::AudioVoiceFixture {
 protected:
  void SetUp() override {
    AudioVoiceFixture::SetUp();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    g_AudioThrowOnError = false;
  }
  void TearDown() override {
    // Runs even after a test that has already freed the player, so a call with no player has to do
    // nothing.
    VideoAudio_Free();
    Buffer_FreeAll();
    AudioVoiceFixture::TearDown();
  }
  static void Submit(size_t bytes, uint8_t fill, uint32_t rate = 22050, uint16_t channels = 2) {
    // The block dies when this helper returns, so later checks of a buffer's data pass only if the
    // player copied the bytes. With the defaults one frame is 4 bytes (2 channels of 16 bits), so
    // 100 bytes make 25 frames.
    const std::vector<uint8_t> block(bytes, fill);
    VideoAudio_Submit(block.data(), static_cast<uint32_t>(bytes), rate, channels);
  }
  test::StateGuard state_;
  test::AudioLayerGuard audio_;
  test::ConsoleCapture console_;
};

TEST_F(VideoAudioTest, BlocksGoThroughTheTablesBuffersOntoOneQueueThatOneVoicePlays) {
  VideoAudio* out = VideoAudio_Create();
  ASSERT_EQ(out, g_VideoAudio);
  EXPECT_EQ(VideoAudio_Create(), out) << "one output";
  // A set drops repeats, so its size matches the buffer count only if no table entry serves two
  // slots. The indices are needed again at the end, when the player they came from is gone.
  std::set<int32_t> indices;
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i) {
    IBuffer* b = Buffer_GetByIndex(out->bufferIndices[i]);
    ASSERT_EQ(b, out->buffers[i]);
    EXPECT_EQ(b->type, BUFFER_FAST);
    EXPECT_EQ(b->size, kVideoAudioBufferBytes);
    indices.insert(out->bufferIndices[i]);
  }
  EXPECT_EQ(indices.size(), size_t(kVideoAudioBuffers));

  Submit(100, 7);
  ASSERT_GE(out->queue, 200000);
  ASSERT_GE(out->voice, 0);
  EXPECT_TRUE(Audio_SoundIsPlaying(out->voice));
  EXPECT_EQ(Audio_QueueGetNumBuffers(out->queue), 1u);
  EXPECT_EQ(out->buffers[0]->usedSize, 100);
  EXPECT_EQ(out->buffers[0]->data[99], 7);
  EXPECT_EQ(out->buffers[0]->refCount, 2) << "the player and the queue hold it";
  const int32_t voice = out->voice;
  Submit(6000, 8);
  EXPECT_EQ(out->buffers[1]->usedSize, kVideoAudioBufferBytes) << "the tail is cut off";
  EXPECT_EQ(out->voice, voice) << "the playing voice goes on";
  // Two blocks are in already; these fill the remaining buffers, so the next position wraps from
  // the last one to 0.
  for (int i = 2; i < kVideoAudioBuffers; ++i) Submit(64, 9);
  EXPECT_EQ(out->nextBuffer, 0);
  EXPECT_EQ(Audio_QueueGetNumBuffers(out->queue), uint32_t(kVideoAudioBuffers));
  // One block more than there are buffers: buffer 0 is still queued, so it must keep its 7s and
  // not take the 10s.
  Submit(64, 10);
  EXPECT_EQ(out->freeBuffers, 0);
  EXPECT_EQ(out->nextBuffer, 0) << "dropped while every buffer is queued";
  EXPECT_EQ(out->buffers[0]->data[0], 7);
  EXPECT_EQ(Audio_QueueGetNumBuffers(out->queue), uint32_t(kVideoAudioBuffers));

  EXPECT_EQ(VideoAudio_GetVolume(), 1.0);
  VideoAudio_SetVolume(0.25);
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(voice), 0.25f);
  EXPECT_EQ(VideoAudio_GetVolume(), 0.25);
  EXPECT_EQ(console_.All(), "");

  VideoAudio_Free();
  EXPECT_EQ(g_VideoAudio, nullptr);
  EXPECT_FALSE(Audio_SoundIsPlaying(voice));
  for (int32_t index : indices) EXPECT_EQ(Buffer_GetByIndex(index), nullptr) << index;
}

TEST_F(VideoAudioTest, WithoutAQueueTheBlocksAreKeptButNothingIsQueuedOrPlayed) {
  struct Case {
    const char* what;
    bool noAudio;
    int32_t state;
    uint32_t rate;
    std::string reportEach;
  };
  const Case cases[] = {
      {"audio off", true, kAudioRunning, 22050, ""},
      {"library down", false, kAudioShutDown, 22050,
       "Warning: Prevented call into an uninitialised qval from Audio_QueueCreate\n"},
      {"rate too high", false, kAudioRunning, 96000,
       "Error: audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
  };
  for (const Case& c : cases) {
    g_NoAudio = c.noAudio;
    g_AudioState = c.state;
    VideoAudio* out = VideoAudio_Create();
    console_.Clear();
    for (int i = 0; i < 3; ++i) Submit(32, static_cast<uint8_t>(i + 1), c.rate);
    // In the cases that report, the text comes once per block: the queue is tried again at each
    // submission, not given up after the first failure.
    EXPECT_EQ(console_.All(), c.reportEach + c.reportEach + c.reportEach) << c.what;
    EXPECT_EQ(out->queue, -1) << c.what;
    EXPECT_EQ(out->voice, -1) << c.what;
    EXPECT_EQ(out->nextBuffer, 3) << c.what;
    EXPECT_EQ(out->buffers[2]->data[0], 3) << c.what;
    EXPECT_EQ(out->buffers[2]->refCount, 1) << c.what << ": only the player holds it";
    EXPECT_EQ(VideoAudio_GetVolume(), 0.0) << c.what;
    // Create hands back a living player, so without this the next case would start at buffer 3
    // instead of 0.
    VideoAudio_Free();
  }
}

// The player's blocks are in the script's table, so a script can name them:
// it can neither delete nor resize one while the player lives, and the
// player's blocks go with it.
TEST_F(VideoAudioTest, TheScriptCannotDeleteOrResizeThePlayersBlocks) {
  Function_ResetRegistry();
  Buffer_InitFunctions();
  test::BuiltinCaller call;
  VideoAudio* out = VideoAudio_Create();
  const int32_t first = out->bufferIndices[0], second = out->bufferIndices[1];
  // Before anything was queued: only the player holds them.
  call.Call("buffer_delete", {objtest::Number(first)});
  call.Call("buffer_resize", {objtest::Number(second), objtest::Number(16)});
  EXPECT_EQ(call.TakeErrors(),
            "Cannot delete buffer, it's in use by 1 others|Cannot resize buffer, it's in use by 1 others");
  ASSERT_EQ(Buffer_GetByIndex(first), out->buffers[0]);
  // The refused calls must leave both blocks usable: these 200 bytes would not fit if the second
  // had shrunk to 16.
  Submit(100, 7);
  Submit(200, 8);
  EXPECT_EQ(out->buffers[0]->data[99], 7);
  EXPECT_EQ(out->buffers[1]->size, kVideoAudioBufferBytes);
  EXPECT_EQ(out->buffers[1]->data[199], 8);
  VideoAudio_Free();
  EXPECT_EQ(Buffer_GetByIndex(second), nullptr) << "the player's blocks go with it";
  Function_ResetRegistry();
}

}  // namespace
