// Sounds made at run time and sets of sounds through the engine's wrappers:
// group data files and their checks, buffer sounds and play queues with the
// references they hold on binary buffers, streams, sync groups and the
// recorder information, over the library on a device without a thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Audio/Audio.h"
#include "Platform/MemoryManager.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Groups.h"
#include "QVAL/src/Audio_Input.h"
#include "QVAL/src/SyncGroup.h"
#include "support/AudioGroupFile.h"
#include "support/AudioLayerGuard.h"
#include "support/BuiltinCall.h"
#include "support/AudioLibraryFixture.h"
#include "support/ConsoleCapture.h"
#include "support/GameFolders.h"
#include "support/StateGuard.h"

namespace {

// Adds the engine's wrappers to the voice fixture. Reports go to the console and are not raised,
// so a test reads them with TakeConsole and can also show that nothing was said.
class AudioRuntimeTest : public test::AudioVoiceFixture {
 protected:
  void SetUp() override {
    AudioVoiceFixture::SetUp();
    Audio_ResetGroups();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    g_AudioThrowOnError = false;
    console_.Clear();
  }
  // Order matters: inputs are freed before the fake capture devices go, and queued events run
  // before the maps and buffers they refer to are freed. The base fixture, set up first, is torn
  // down last.
  void TearDown() override {
    Audio_FreeInputs();
    host::audio::SetFakeCaptureForTests(nullptr);
    Audio_ResetGroups();
    ProcessAsyncRequests();
    DataStructures_FreeAll();
    Buffer_FreeAll();
    AudioVoiceFixture::TearDown();
  }
  // A buffer of the type with used bytes.
  static int32_t NewBuffer(int32_t type, int32_t used) {
    // With used 0 the buffer still gets 16 bytes of room, so it is an empty buffer and not one of
    // size zero.
    const int32_t index = Buffer_Create(used > 0 ? used : 16, type, 1);
    Buffer_GetByIndex(index)->usedSize = used;
    return index;
  }
  static std::string StreamPath(int32_t stream) {
    return g_AudioTables.streams.at(static_cast<size_t>(stream - QVAL_STREAM_BASE))->path;
  }
  static int32_t Refs(int32_t buffer) { return Buffer_GetByIndex(buffer)->refCount; }
  // The library moves a group between its states only in its tick; the
  // limit only stops a broken run.
  static bool TickUntilGroupState(uint32_t group, uint32_t wanted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // 9 is none of the states the tests wait for, so a query that fails at once cannot pass for a
    // reached state.
    uint32_t state = 9;
    while (QVAL_GroupGetLoadState(group, &state) == QVAL_OK && state != wanted &&
           std::chrono::steady_clock::now() < limit) {
      Audio_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return state == wanted;
  }
  // Reading clears the console, so each expectation covers just the text written since the last
  // call.
  std::string TakeConsole() {
    std::string text = console_.All();
    console_.Clear();
    return text;
  }
  test::StateGuard state_;
  test::AudioLayerGuard audio_;
  test::ConsoleCapture console_;
};

TEST_F(AudioRuntimeTest, AGroupFileIsCheckedWholeBeforeAnythingIsHandedOver) {
  test::AudioGroupFile file;
  // Layout of the good file: a 16-byte header with the chunk size at 12, the count at 16, three
  // offsets at 20, 24 and 28, then the entries. Entry 0 takes 4 + 4 bytes at 32, the empty one
  // none, the last 4 + 2 at 40. That makes 46 bytes and a chunk size of 30, the 1e in the reports.
  file.entries = {test::AudioGroupFile::Sized({1, 2, 3, 4}), {}, test::AudioGroupFile::Sized({5, 6})};
  const std::string good = file.Bytes();
  // The last entry's length word sits 6 bytes before the end; its data end the
  // file with no zero byte after.
  const size_t lastLength = good.size() - 6;
  // The report prints the tag as a little-endian word, last character first: AUDO gives 4f445541
  // and AUDX 58445541.
  test::AudioGroupFile tagged = file;
  memcpy(tagged.tag, "AUDX", 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
    std::string report;
  };
  // The report names only the file and two header fields. An error inside an entry therefore
  // prints the same line as one in the table, with the header's true size of 1e.
  const std::string sizeWord = "Format error loading g.dat, id=4f445541, size=0000001e\n";
  // Some rows aim at sums that wrap in 32 bits: a count of 0x40000000 times 4 is 2^32, and a
  // length of 0xFFFFFFFC plus its own 4 bytes is 2^32 too, so both would look like 0. A last
  // length of 3 ends at 40 + 4 + 3 = 47, one past the 46 bytes, and an entry at 44 leaves 2 bytes
  // for a 4-byte length.
  const std::vector<Case> cases = {
      {"good", good, true, ""},
      {"wrong tag", tagged.Bytes(), false, "Format error loading g.dat, id=58445541, size=0000001e\n"},
      {"short of its table", good.substr(0, 24), false, "Format error loading g.dat, id=4f445541, size=0000001e\n"},
      {"shorter than a header", good.substr(0, 10), false, "Format error loading g.dat, id=00000000, size=00000000\n"},
      {"entry offset outside", test::AudioGroupFile::WithWord(good, 28, uint32_t(good.size())), false,
       "Format error loading g.dat, id=4f445541, size=0000001e\n"},
      {"count past the end", test::AudioGroupFile::WithWord(good, 16, 0x40000000), false,
       "Format error loading g.dat, id=4f445541, size=0000001e\n"},
      {"chunk past the end", test::AudioGroupFile::WithWord(good, 12, 0x1000), false,
       "Format error loading g.dat, id=4f445541, size=00001000\n"},
      {"chunk size 0", test::AudioGroupFile::WithWord(good, 12, 0), false,
       "Format error loading g.dat, id=4f445541, size=00000000\n"},
      {"entry's data one byte past the end", test::AudioGroupFile::WithWord(good, lastLength, 3), false, sizeWord},
      {"entry claiming 64 MB", test::AudioGroupFile::WithWord(good, lastLength, 64u << 20), false, sizeWord},
      {"entry length near 2^32", test::AudioGroupFile::WithWord(good, lastLength, 0xFFFFFFFCu), false, sizeWord},
      {"entry with no room for its length", test::AudioGroupFile::WithWord(good, 28, uint32_t(good.size() - 2)), false,
       sizeWord},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool accepted =
        Audio_CheckGroupFile("g.dat", reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()));
    fflush(stdout);
    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report) << c.what;
  }
}

TEST_F(AudioRuntimeTest, GroupLoadsAreRefusedOutsideTheUnloadedGroupsAndABadFileLeavesItUnloaded) {
  test::ScratchGameFolders folders;
  int32_t id = -1;
  // The default group takes index 0, so music becomes group 1, the number used below.
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &id), QVAL_OK);
  ASSERT_EQ(QVAL_GroupCreate("music", "music.dat", &id), QVAL_OK);
  const int32_t member = AddSound("in_music", test::WavFile{}.Bytes(), 0, 0.1f, 1);
  test::AudioGroupFile file;
  file.entries = {test::WavFile{}.Bytes()};
  memcpy(file.tag, "JUNK", 4);
  char size[9];
  snprintf(size, sizeof size, "%08x", uint32_t(file.Bytes().size() - 16));
  testing::internal::CaptureStdout();
  // Group 0, index 2 past the end and -1 are refused without output. Group 1 is valid but its file
  // is not there yet, which gives the one "Failed to load" line.
  const bool refused[] = {Audio_GroupLoad(0), Audio_GroupLoad(2), Audio_GroupLoad(-1), Audio_GroupLoad(1)};
  test::ScratchGameFolders::Put(folders.game / "music.dat", file.Bytes());
  // True says that the file was read. The format check refuses the data after that, so the group's
  // load state stays 0.
  const bool readButBad = Audio_GroupLoad(1);
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  for (bool r : refused) EXPECT_FALSE(r);
  EXPECT_TRUE(readButBad) << "read, though the library never sees it";
  EXPECT_EQ(out, "Failed to load music.dat\nFormat error loading music.dat, id=4b4e554a, size=" + std::string(size) + "\n");
  EXPECT_FALSE(Audio_GroupIsLoaded(1));
  uint32_t loadState = 9;
  QVAL_GroupGetLoadState(1, &loadState);
  EXPECT_EQ(loadState, 0u);
  EXPECT_EQ(TakeConsole(), "");
  // With audio off the list is empty; with it on, the member is listed although its group is not
  // loaded.
  g_NoAudio = true;
  EXPECT_TRUE(Audio_GroupGetAssetIds(1).empty());
  g_NoAudio = false;
  EXPECT_EQ(Audio_GroupGetAssetIds(1), std::vector<uint32_t>{uint32_t(member)});
  EXPECT_STREQ(Audio_GroupGetName(1), "music");
}

TEST_F(AudioRuntimeTest, AGroupIsNotLoadedAgainWhileItLoadsIsLoadedOrUnloads) {
  test::ScratchGameFolders folders;
  int32_t id = -1;
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &id), QVAL_OK);
  ASSERT_EQ(QVAL_GroupCreate("music", "music.dat", &id), QVAL_OK);
  AddSound("in_music", test::WavFile{}.Bytes(), 0, 0.1f, 1);
  test::AudioGroupFile file;
  file.entries = {test::AudioGroupFile::Sized(test::WavFile{}.Bytes())};
  test::ScratchGameFolders::Put(folders.game / "music.dat", file.Bytes());
  auto tickUntil = [](uint32_t wanted) { return TickUntilGroupState(1, wanted); };
  const std::string refusal = "audio_group_load() -> Group 'music' is ";
  // No tick has run after this load, so the group is still loading when the first step asks again.
  ASSERT_TRUE(Audio_GroupLoad(1));
  struct Step {
    const char* what;
    std::function<void()> before;
    std::string report;
  };
  // The steps form a chain: each before moves the group on from the state the previous step left,
  // so they cannot be reordered. State 2 is loaded; the unload is then caught before a tick can
  // finish it.
  const Step steps[] = {
      {"loading", [] {}, refusal + "currently loading\n"},
      {"loaded", [&] { ASSERT_TRUE(tickUntil(2)); }, refusal + "already loaded\n"},
      {"unloading", [] { ASSERT_TRUE(Audio_GroupUnload(1)); }, refusal + "currently unloading\n"},
  };
  for (const Step& s : steps) {
    s.before();
    TakeConsole();
    EXPECT_FALSE(Audio_GroupLoad(1)) << s.what;
    EXPECT_EQ(TakeConsole(), s.report) << s.what;
  }
  ASSERT_TRUE(tickUntil(0));
  EXPECT_TRUE(Audio_GroupLoad(1)) << "unloaded, it loads again";
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_TRUE(tickUntil(2));
  // Unloaded, the library hands the block back for the frame to free.
  EXPECT_TRUE(Audio_GroupUnload(1));
  EXPECT_TRUE(tickUntil(0));
}

TEST_F(AudioRuntimeTest, ARecordIsQueuedOnlyOnceItsFileIsReadAndApplyingItLeavesItInPlace) {
  test::ScratchGameFolders folders;
  int32_t id = -1;
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &id), QVAL_OK);
  ASSERT_EQ(QVAL_GroupCreate("music", "music.dat", &id), QVAL_OK);
  AddSound("in_music", test::WavFile{}.Bytes(), 0, 0.1f, 1);
  auto* unread = new PendingGroupLoad();
  unread->fileName = "none.dat";
  unread->group = 1;
  testing::internal::CaptureStdout();
  // The record's file does not exist, so the load fails, leaves status at 0 and does not queue the
  // record. Ownership stays with the caller, which is why the record can be deleted below before
  // the pending list is processed.
  EXPECT_FALSE(Audio_GroupFileLoad(unread));
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load none.dat\n");
  EXPECT_EQ(unread->status, 0u);
  delete unread;
  Audio_ProcessPendingGroupLoads();  // the list never held it

  test::AudioGroupFile file;
  file.entries = {test::AudioGroupFile::Sized(test::WavFile{}.Bytes())};
  // The block comes from MemoryManager because Audio_GroupApplyData takes it over, whether the
  // data are refused or accepted, and leaves record.data null.
  auto block = [](const std::string& bytes) {
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    memcpy(data, bytes.data(), bytes.size());
    return data;
  };
  test::AudioGroupFile junk = file;
  memcpy(junk.tag, "JUNK", 4);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t stateAfter;
  };
  // The refused file goes first because it leaves the group unloaded. The accepted one moves it to
  // state 1, loading, where a further load would be refused.
  const Case cases[] = {{"refused", junk.Bytes(), 0}, {"handed over", file.Bytes(), 1}};
  for (const Case& c : cases) {
    // A record on the stack works here because applying neither frees it nor links it to another:
    // status and next are unchanged afterwards.
    PendingGroupLoad record;
    record.fileName = "music.dat";
    record.status = 2;
    record.group = 1;
    record.size = int32_t(c.bytes.size());
    record.data = block(c.bytes);
    testing::internal::CaptureStdout();
    Audio_GroupApplyData(&record);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Format error loading music.dat") == 0, c.stateAfter == 0) << c.what << out;
    EXPECT_EQ(record.data, nullptr) << c.what;
    EXPECT_EQ(record.status, 2u) << c.what;
    EXPECT_EQ(record.next, nullptr) << c.what;
    uint32_t state = 9;
    QVAL_GroupGetLoadState(1, &state);
    EXPECT_EQ(state, c.stateAfter) << c.what;
  }
  // The library hands the block back once the group is loaded and unloaded.
  ASSERT_TRUE(TickUntilGroupState(1, 2));
  ASSERT_TRUE(Audio_GroupUnload(1));
  EXPECT_TRUE(TickUntilGroupState(1, 0));
}

TEST_F(AudioRuntimeTest, BufferSoundArgumentsAreCheckedInOrderAndTheSizeCheckCannotWrap) {
  const int32_t buffer = NewBuffer(0, 100);
  const int32_t grow = NewBuffer(1, 100);
  const int32_t empty = NewBuffer(0, 0);
  struct Case {
    int32_t buffer, format, rate, offset, length, channels;
    std::string report;
  };
  const std::string p = "Error: audio_create_buffer_sound: ";
  // Offset 50 with length 50 fits the 100 used bytes exactly and 51 is one too many. Adding 1 to
  // INT32_MAX in 32 bits could turn negative and seem to fit, so the check must not rely on that
  // sum. The row with format 2, rate 99 and channels 9 breaks three rules and reports the format,
  // which shows that it is checked first of the three.
  const Case cases[] = {
      {buffer, 4, 48000, 50, 50, 0, ""},
      {buffer, 1, 8000, 0, 100, 2, ""},
      {buffer, 4, 48001, 0, 10, 0, p + "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {buffer, 4, 7999, 0, 10, 0, p + "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {buffer, 4, 44100, 50, 51, 0, p + "not enough data in buffer to create sound with offset 50 length 51\n"},
      {buffer, 4, 44100, 1, INT32_MAX, 0,
       p + "not enough data in buffer to create sound with offset 1 length 2147483647\n"},
      {buffer, 4, 44100, INT32_MAX, INT32_MAX, 0,
       p + "not enough data in buffer to create sound with offset 2147483647 length 2147483647\n"},
      {buffer, 4, 44100, 0, 0, 0, p + "length must be greater than zero\n"},
      {buffer, 4, 44100, 0, 10, -1, p + "channels should be audio_mono, audio_stereo, or audio_3d\n"},
      {buffer, 2, 99, 0, 10, 9, p + "unsupported format (use buffer_u8 or buffer_s16)\n"},
      {buffer, 4, 44100, -1, 10, 0, p + "offset cannot be a negative value\n"},
      {77, 4, 44100, 0, 10, 0, p + "invalid buffer id: 77\n"},
      {grow, 4, 44100, 0, 10, 0, p + "unsupported buffer type (buffer_grow)\n"},
      {empty, 4, 44100, 0, 10, 0, p + "buffer with index " + std::to_string(empty) + " is empty\n"},
  };
  std::vector<int32_t> made;
  for (const Case& c : cases) {
    const int32_t sound = Audio_BufferSoundCreate(c.buffer, c.format, c.rate, c.offset, c.length, c.channels);
    EXPECT_EQ(TakeConsole(), c.report) << c.offset << " " << c.length;
    EXPECT_EQ(sound == -1, !c.report.empty());
    if (sound != -1) made.push_back(sound);
  }
  ASSERT_EQ(made.size(), 2u);
  EXPECT_GE(made[0], 100000);
  EXPECT_EQ(Refs(buffer), 2) << "each sound holds the buffer";
  // Each free drops one hold, from 2 to 1 to 0. Freeing the same id a second time is refused.
  EXPECT_TRUE(Audio_BufferSoundFree(made[0]));
  EXPECT_EQ(Refs(buffer), 1);
  EXPECT_TRUE(Audio_BufferSoundFree(made[1]));
  EXPECT_EQ(Refs(buffer), 0);
  EXPECT_FALSE(Audio_BufferSoundFree(made[1]));
  EXPECT_NE(TakeConsole(), "") << "the library's refusal is reported";
}

// A looping sound over a buffer: the mixer reads the buffer's bytes in place
// on every pass, so they must stay where they are for as long as it plays.
class BufferSoundHoldTest : public AudioRuntimeTest {
 protected:
  static constexpr int32_t kBytes = 4096;
  // Fills the buffer, starts the sound and mixes a little, so that the mixer is already reading
  // the bytes when the test goes on to disturb them. A failed assertion ends this helper alone.
  void PlayLooping(int32_t index) {
    IBuffer* buffer = Buffer_GetByIndex(index);
    ASSERT_NE(buffer, nullptr);
    for (int32_t i = 0; i < kBytes; i += 2) buffer->data[i + 1] = 0x10;  // 16-bit samples of 4096
    buffer->usedSize = kBytes;
    const int32_t sound = Audio_BufferSoundCreate(index, BUFFER_S16, 44100, 0, kBytes, 0);
    ASSERT_GE(sound, 0);
    lastSound_ = sound;
    ASSERT_GE(Play(sound, 1.0, true), 0);
    Pass(256);
  }
  // Two passes over the whole sound read every byte of it again.
  void ExpectHeard() {
    // 4096 bytes are 2048 samples, so 4096 mixed frames run through the sound twice.
    const std::vector<float> out = Pass(kBytes);
    // The samples are positive, so one value above zero proves that the sound is still heard;
    // silence leaves the start value of 0.
    float loudest = 0;
    for (float f : out) loudest = std::max(loudest, f);
    EXPECT_GT(loudest, 0.0f);
  }
  test::BuiltinCaller errors_;
  int32_t lastSound_ = -1;
};

TEST_F(BufferSoundHoldTest, AResizeOfItsBufferIsRefused) {
  const int32_t index = NewBuffer(BUFFER_FIXED, kBytes);
  PlayLooping(index);
  // The 1 in the message is the playing sound's hold. The refusal leaves the size at 4096 and the
  // bytes in place.
  Buffer_GetByIndex(index)->Resize(16);  // what buffer_resize does
  EXPECT_EQ(errors_.TakeErrors(), "Cannot resize buffer, it's in use by 1 others");
  EXPECT_EQ(Buffer_GetByIndex(index)->size, kBytes);
  ExpectHeard();
}

// The buffer of a network data event, deleted by the script; the sound's
// buffer takes its index before the event ends.
TEST_F(BufferSoundHoldTest, AnEventsBufferTheScriptDeletedTakesNotTheBufferAfterIt) {
  const int32_t received = NewBuffer(BUFFER_FIXED, 64);
  // The event releases its buffer once it has been dispatched. By then the index belongs to
  // another buffer, so the release must not go by index alone.
  PostAsyncEventWithBuffer(CreateDsMap(1, "size", 64.0, nullptr), received, ASYNC_EVENT_NETWORKING);
  EXPECT_TRUE(buffer_delete(received));
  const int32_t index = NewBuffer(BUFFER_FIXED, kBytes);
  // The case depends on index reuse: the new buffer has to take the slot of the deleted one.
  ASSERT_EQ(index, received);
  PlayLooping(index);
  ProcessAsyncRequests();
  ExpectHeard();
  ASSERT_NE(Buffer_GetByIndex(index), nullptr);
  EXPECT_EQ(Refs(index), 1);
  EXPECT_EQ(errors_.TakeErrors(), "");
}

// A sound over the event's own buffer holds it past the event: the buffer
// leaves the table with the event and stays the sound's, and freeing the
// sound lets go of that buffer, not of the one that took its index.
TEST_F(BufferSoundHoldTest, ASoundOverAnEventsBufferLetsGoOfThatBufferOnly) {
  const int32_t received = NewBuffer(BUFFER_FIXED, kBytes);
  PostAsyncEventWithBuffer(CreateDsMap(1, "size", 64.0, nullptr), received, ASYNC_EVENT_NETWORKING);
  PlayLooping(received);
  ProcessAsyncRequests();
  EXPECT_EQ(Buffer_GetByIndex(received), nullptr) << "gone from the table with its event";
  ExpectHeard();
  // The event freed the index, so the next buffer takes it while the sound still plays the old
  // one. A release by index would bring this buffer's count to -1.
  const int32_t later = NewBuffer(BUFFER_FIXED, 16);
  ASSERT_EQ(later, received);
  EXPECT_TRUE(Audio_BufferSoundFree(lastSound_));
  EXPECT_EQ(Refs(later), 0) << "the new buffer was never held";
  EXPECT_EQ(TakeConsole(), "");
}

// A play queue holds the event's own buffer past the event the same way: its
// queue event lets go of that buffer, not of the one that took its index.
TEST_F(BufferSoundHoldTest, AQueueOverAnEventsBufferLetsGoOfThatBufferOnly) {
  const int32_t received = NewBuffer(BUFFER_FIXED, 64);
  PostAsyncEventWithBuffer(CreateDsMap(1, "size", 64.0, nullptr), received, ASYNC_EVENT_NETWORKING);
  // The last argument asks for queue events, so the hold is let go through such an event when the
  // queue is freed.
  const int32_t queue = Audio_QueueCreate(4, 22050, 0, true);
  ASSERT_GE(queue, 0);
  ASSERT_GE(Audio_QueueBuffer(queue, received, 0, 32), 0);
  ProcessAsyncRequests();
  EXPECT_EQ(Buffer_GetByIndex(received), nullptr) << "gone from the table with its event";
  const int32_t later = NewBuffer(BUFFER_FIXED, 16);
  ASSERT_EQ(later, received);
  EXPECT_TRUE(Audio_QueueFree(queue));
  EXPECT_EQ(Refs(later), 0) << "the new buffer was never held";
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_EQ(errors_.TakeErrors(), "");
}

// A queue made without events (the video player's) posts nothing for its
// finished buffers: freeing it lets go of every buffer it still holds.
TEST_F(AudioRuntimeTest, AQueueWithoutEventsLetsGoOfItsBuffersWhenFreed) {
  const int32_t queue = Audio_QueueCreate(4, 22050, 0, false);
  ASSERT_GE(queue, 0);
  const int32_t a = NewBuffer(0, 64), b = NewBuffer(0, 64);
  ASSERT_GE(Audio_QueueBuffer(queue, a, 0, 32), 0);
  // Holds are counted per queued piece: two halves of the same buffer make two references.
  ASSERT_GE(Audio_QueueBuffer(queue, a, 32, 32), 0);
  ASSERT_GE(Audio_QueueBuffer(queue, b, 0, 64), 0);
  EXPECT_EQ(Refs(a), 2);
  EXPECT_TRUE(Audio_QueueFree(queue));
  EXPECT_EQ(Refs(a), 0);
  EXPECT_EQ(Refs(b), 0);
  EXPECT_EQ(TakeConsole(), "");
}

TEST_F(AudioRuntimeTest, QueuesCheckChannelsFirstAndEveryQueuedBufferIsHeldUntilReleased) {
  const std::string p = "Error: audio_create_play_queue: ";
  struct Case {
    int32_t format, rate, channels;
    std::string report;
  };
  // Each row clears the error reported by the one before: channels come first, then the rate, then
  // the format. Buffer sounds check the format before these two.
  const Case cases[] = {
      {9, 5, 3, p + "channels should be audio_mono, audio_stereo, or audio_3d\n"},
      {9, 5, 0, p + "unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {9, 8000, 0, p + "unsupported format (use buffer_u8 or buffer_s16)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Audio_QueueCreate(c.format, c.rate, c.channels, true), -1);
    EXPECT_EQ(TakeConsole(), c.report);
  }
  const int32_t queue = Audio_QueueCreate(4, 22050, 0, true);
  ASSERT_GE(queue, 200000);
  const int32_t a = NewBuffer(0, 64), b = NewBuffer(0, 64);
  // 60 + 8 is 68, past the 64 used bytes. The next refused call would wrap if offset and length
  // were added in 32 bits. Neither refusal takes a hold, as the count of 2 below shows.
  EXPECT_EQ(Audio_QueueBuffer(queue, a, 60, 8), -1);
  EXPECT_EQ(TakeConsole(),
            "Error: audio_queue_sound: not enough data in buffer to queue sound with offset 60 and length 8\n");
  EXPECT_EQ(Audio_QueueBuffer(queue, a, 1, INT32_MAX), -1);
  TakeConsole();
  const int32_t voice = Audio_QueueBuffer(queue, a, 0, 32);
  EXPECT_GE(voice, 0);
  // The pieces of one queue play on one voice, so queueing more answers the same id.
  EXPECT_EQ(Audio_QueueBuffer(queue, a, 32, 32), voice);
  EXPECT_EQ(Audio_QueueBuffer(queue, b, 0, 64), voice);
  EXPECT_EQ(Refs(a), 2);
  EXPECT_EQ(Refs(b), 1);
  EXPECT_EQ(Audio_QueueGetNumBuffers(queue), 3u);
  EXPECT_TRUE(Audio_QueueFree(queue));
  EXPECT_EQ(Refs(a), 0) << "the free posts the releases at once";
  EXPECT_EQ(Refs(b), 0);
  EXPECT_EQ(TakeConsole(), "");
}

TEST_F(AudioRuntimeTest, StreamsPreferTheSaveAreaAndOnlyStreamsAreDestroyed) {
  test::ScratchGameFolders folders;
  test::ScratchGameFolders::Put(folders.game / "song.ogg", "game");
  test::ScratchGameFolders::Put(folders.save / "song.ogg", "save");
  test::ScratchGameFolders::Put(folders.game / "only.ogg", "game");
  const int32_t saved = Audio_StreamCreate("song.ogg");
  ASSERT_GE(saved, 300000);
  EXPECT_EQ(StreamPath(saved), (folders.save / "song.ogg").string());
  const int32_t beside = Audio_StreamCreate("only.ogg");
  EXPECT_EQ(StreamPath(beside), (folders.game / "only.ogg").string());
  EXPECT_EQ(Audio_StreamCreate("none.ogg"), -1);
  EXPECT_EQ(TakeConsole(), "Error: audio_create_stream: could not find file 'none.ogg'\n");
  // The first free answers 1; the same id again and the id of a plain sound both answer -1.
  EXPECT_EQ(Audio_StreamFree(saved), 1);
  EXPECT_EQ(Audio_StreamFree(saved), -1);
  EXPECT_EQ(Audio_StreamFree(AddTone("not_a_stream")), -1);
  EXPECT_NE(TakeConsole(), "");
}

TEST_F(AudioRuntimeTest, APausedSyncGroupStillAnswersPlaying) {
  int32_t id = -1;
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &id), QVAL_OK);
  const int32_t tone = AddTone("track", 44100);
  const int32_t group = Audio_SyncGroupCreate(true);
  ASSERT_GE(group, 0);
  // The answer counts up from 0, and the same sound may be added twice: it gives 0, then 1.
  EXPECT_EQ(Audio_SyncGroupAddSound(group, tone), 0);
  EXPECT_EQ(Audio_SyncGroupAddSound(group, tone), 1);
  Audio_SyncGroupPlay(group);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
  Audio_SyncGroupPause(group);
  // Playing means started and not stopped. A caller that wants to know whether the group is
  // advancing has to ask for paused too.
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
  EXPECT_TRUE(Audio_SyncGroupIsPaused(group));
  Audio_SyncGroupStop(group);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
  Audio_SyncGroupFree(group);
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_EQ(Audio_SyncGroupAddSound(group, tone), -1);
  EXPECT_NE(TakeConsole(), "");
}

TEST_F(AudioRuntimeTest, RecorderInformationIsAlwaysSixteenBitMonoAtSixteenKilohertz) {
  const host::audio::FakeCaptureSet set{{"Mic A", "Mic B"}, {}};
  host::audio::SetFakeCaptureForTests(&set);
  EXPECT_EQ(Audio_InputGetCount(), 2u);
  // The answer is a map's id. The test does not destroy the map; TearDown frees it with
  // DataStructures_FreeAll.
  const int32_t map = Audio_InputGetInfo(1);
  ASSERT_GE(map, 0);
  CDsMap* m = FindDsMap(map);
  ASSERT_NE(m, nullptr);
  std::map<std::string, std::string> texts;
  std::map<std::string, double> numbers;
  std::vector<std::string> order;
  for (DsMapEntry* e = m->FirstEntry(); e != nullptr; e = m->NextEntry(e)) {
    const std::string key = e->pair.key.pRefString->Text();
    order.push_back(key);
    // Text and number values are kept apart by kind, since the string pointer may be read only
    // from a string value.
    if (GetRValueKind(&e->pair.value) == VALUE_STRING) texts[key] = e->pair.value.pRefString->Text();
    else numbers[key] = e->pair.value.val;
  }
  EXPECT_EQ(texts["name"], "Mic B");
  // The whole map is compared, so an added or missing numeric key fails as well.
  EXPECT_EQ(numbers, (std::map<std::string, double>{{"index", 1}, {"data_format", 4}, {"sample_rate", 16000},
                                                    {"channels", 0}}));
  EXPECT_EQ(Audio_InputGetInfo(5), -1);
  EXPECT_NE(TakeConsole(), "");
  // With audio off the count is 0 and starting is refused, both without a report, though two fake
  // devices are still set.
  g_NoAudio = true;
  EXPECT_EQ(Audio_InputGetCount(), 0u);
  EXPECT_EQ(Audio_InputStart(0), -1);
  EXPECT_EQ(TakeConsole(), "");
}

}  // namespace
