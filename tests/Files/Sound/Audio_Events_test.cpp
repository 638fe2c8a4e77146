// The frame tick's events: ended sounds become kind-80 events with their
// map, on the library driven pass by pass without a device thread.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/ConsoleCapture.h"
#include "QVAL/src/Audio_Queues.h"
#include "support/StateGuard.h"

namespace {

// One event's kind and its map's entries by key.
struct Posted {
  int32_t kind;
  // Strings and numbers are kept apart, so a test can compare one whole map and see an extra or a
  // missing key.
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
};
// The dispatcher is a plain function with no context argument, so it records into this shared
// list, which SetUp empties for each test.
std::vector<Posted>& Delivered() {
  static std::vector<Posted> list;
  return list;
}
// Copies the event's map while the event is being delivered, when g_CurrentAsyncMap names it, so
// the tests can look at it later. An event without a map is still recorded, with both lists empty.
void RecordEnded(int32_t kind) {
  Posted p{kind, {}, {}};
  // Held from the lookup to the end of the walk, so that another holder of the lock cannot change
  // or free the map in between.
  DsLockScope lock(g_DsLock);
  if (CDsMap* map = FindDsMap(g_CurrentAsyncMap)) {
    for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
      const std::string key = e->pair.key.pRefString->Text();
      // Whatever is not a string is read as a real.
      if (GetRValueKind(&e->pair.value) == VALUE_STRING) p.texts[key] = e->pair.value.pRefString->Text();
      else p.numbers[key] = e->pair.value.val;
    }
  }
  Delivered().push_back(p);
}

class AudioEventsTest : public test::AudioVoiceFixture {
 protected:
  void SetUp() override {
    AudioVoiceFixture::SetUp();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    Delivered().clear();
    SetAsyncEventDispatcher(&RecordEnded);
  }
  void TearDown() override {
    // Events still waiting are delivered while the recorder is in place, so they cannot reach the
    // next test; only then are the dispatcher and the data structures taken away.
    ProcessAsyncRequests();
    SetAsyncEventDispatcher(nullptr);
    DataStructures_FreeAll();
    AudioVoiceFixture::TearDown();
  }
  test::StateGuard state_;
  test::AudioLayerGuard audio_;
};

TEST_F(AudioEventsTest, AStoppedLoopAndASoundThatPlaysOutEachGiveOneEndedEvent) {
  const int32_t loop = AddTone("loop", 44100);
  const int32_t shortTone = AddTone("short", 100);
  const int32_t looping = Play(loop, 1.0, true);
  const int32_t ending = Play(shortTone);
  // A short pass starts both sounds before the loop is stopped.
  Pass(64);
  Audio_SoundStop(looping);
  // Enough passes for the short tone to play out and for the stopped loop to end; a sound is
  // reported only once it has ended.
  for (int i = 0; i < 8; ++i) Pass(512);
  // The tick only posts the events; ProcessAsyncRequests then delivers them to the recorder.
  Audio_Tick();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 2u);
  using Map = std::map<std::string, double>;
  const Map played{{"sound_id", ending}, {"asset_id", shortTone}, {"was_stopped", 0.0}};
  const Map stopped{{"sound_id", looping}, {"asset_id", loop}, {"was_stopped", 1.0}};
  // The order of the two events is not part of the rule, so the one that played out is found by
  // its contents and the other must be the stopped loop.
  const bool playedFirst = Delivered()[0].numbers == played;
  EXPECT_EQ(Delivered()[playedFirst ? 0 : 1].numbers, played);
  EXPECT_EQ(Delivered()[playedFirst ? 1 : 0].numbers, stopped);
  for (const Posted& p : Delivered()) EXPECT_EQ(p.kind, 80);
  // Nothing is left for the next frame.
  Delivered().clear();
  Audio_Tick();
  ProcessAsyncRequests();
  EXPECT_TRUE(Delivered().empty());
}

// The events let go only of holds the host took when it queued a buffer:
// buffers queued on the library directly keep their counts, whatever their
// index holds now.
TEST_F(AudioEventsTest, QueueEventsLetGoOnlyOfTheHoldsTheHostTook) {
  const int32_t held = Buffer_Create(16, 0, 1);
  const int32_t unheld = Buffer_Create(16, 0, 1);
  // No buffer has this index, so its event must be made without one to let go of.
  const int32_t missing = 77;
  ASSERT_EQ(Buffer_GetByIndex(missing), nullptr);
  Buffer_GetByIndex(held)->refCount = 1;  // a hold of someone else's
  int32_t queue = -1, voice = -1;
  ASSERT_EQ(QVAL_QueueCreate(2, 22050, 0, true, &queue), QVAL_OK);
  const std::vector<uint8_t> pcm(400, 0);
  for (int32_t host : {held, unheld, missing})
    ASSERT_EQ(QVAL_QueueBuffer(queue, pcm.data(), static_cast<uint32_t>(host), 0, 400, &voice), QVAL_OK);
  // Nothing was played: freeing the queue hands back all three buffers at once, which is why each
  // event says queue_shutdown 1.
  ASSERT_EQ(QVAL_QueueFree(queue), QVAL_OK);
  test::ConsoleCapture console;
  // Called directly and not through the tick, so only the queue's events are generated.
  Audio_GenerateQueueEvents();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 3u);
  const int32_t order[] = {held, unheld, missing};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Delivered()[i].kind, 74);
    EXPECT_EQ(Delivered()[i].numbers,
              (std::map<std::string, double>{{"queue_id", queue}, {"buffer_id", order[i]}, {"queue_shutdown", 1.0}}));
  }
  // Letting go by index alone would take this count from 1 to 0 and the next from 0 to -1.
  EXPECT_EQ(Buffer_GetByIndex(held)->refCount, 1);
  EXPECT_EQ(Buffer_GetByIndex(unheld)->refCount, 0);
  EXPECT_EQ(console.All(), "");
  // The test gives back its own hold before the buffers are freed.
  Buffer_GetByIndex(held)->refCount = 0;
  Buffer_FreeAll();
}

TEST_F(AudioEventsTest, BuffersAQueuePlayedOutInOneFrameGiveOneEventEachInTheLibrarysOrder) {
  // Made through the host's wrapper this time, so queueing a buffer takes a hold on it and the
  // event must give that hold back.
  const int32_t queue = Audio_QueueCreate(4, 22050, 0, true);
  ASSERT_GE(queue, 0);
  std::vector<int32_t> buffers;
  for (int i = 0; i < 3; ++i) {
    buffers.push_back(Buffer_Create(200, 0, 1));
    // Nothing was written to the buffer, so its used size is set by hand to the 200 bytes queued
    // below.
    Buffer_GetByIndex(buffers.back())->usedSize = 200;
  }
  // Queued out of index order, so the order seen is the queue's.
  for (int32_t b : {buffers[2], buffers[0], buffers[1]}) ASSERT_GE(Audio_QueueBuffer(queue, b, 0, 200), 0);
  ASSERT_GT(Play(queue), 0);
  // All three buffers play out before the first tick, so a single tick has three to report.
  for (int i = 0; i < 4; ++i) Pass(512);
  for (int32_t b : buffers) ASSERT_EQ(Buffer_GetByIndex(b)->refCount, 1) << "held until the frame reports it";
  Audio_Tick();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 3u);
  const int32_t order[] = {buffers[2], buffers[0], buffers[1]};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Delivered()[i].kind, 74);
    EXPECT_EQ(Delivered()[i].numbers,
              (std::map<std::string, double>{{"queue_id", queue}, {"buffer_id", order[i]}, {"queue_shutdown", 0.0}}));
  }
  // The event let go of the host's hold, so each count goes from 1 to 0.
  for (int32_t b : buffers) EXPECT_EQ(Buffer_GetByIndex(b)->refCount, 0);
  EXPECT_TRUE(Audio_QueueFree(queue));
  Buffer_FreeAll();
}

// The queue's buffer sounds have ids a script can guess; a free of one
// while it is queued is refused, and the queue's event frees it as usual.
TEST_F(AudioEventsTest, FreeingABufferSoundAQueueHoldsIsRefusedUntilItsEvent) {
  const int32_t queue = Audio_QueueCreate(4, 22050, 0, true);
  ASSERT_GE(queue, 0);
  std::vector<int32_t> buffers;
  for (int i = 0; i < 2; ++i) {
    buffers.push_back(Buffer_Create(200, 0, 1));
    Buffer_GetByIndex(buffers.back())->usedSize = 200;
    ASSERT_GE(Audio_QueueBuffer(queue, buffers.back(), 0, 200), 0);
  }
  ASSERT_GT(Play(queue), 0);
  // Playback has begun, but neither buffer has been reported yet, so both sounds are still queued.
  Pass(64);
  g_AudioThrowOnError = false;  // reported, not raised: the game goes on
  test::ConsoleCapture console;
  // The two queued buffers have the sounds 100000 and 100001.
  EXPECT_FALSE(Audio_BufferSoundFree(100000));
  EXPECT_FALSE(Audio_BufferSoundFree(100001));
  EXPECT_EQ(console.All(),
            "Error: Buffer sound is queued on an audio queue\nError: Buffer sound is queued on an audio queue\n");
  // A refusal must leave the count alone, or the event would later let go of a hold that is
  // already gone.
  for (int32_t b : buffers) EXPECT_EQ(Buffer_GetByIndex(b)->refCount, 1) << "the queue still holds it";
  for (int i = 0; i < 4; ++i) Pass(512);
  Audio_Tick();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 2u);
  for (int32_t b : buffers) EXPECT_EQ(Buffer_GetByIndex(b)->refCount, 0);
  // False again, but for another reason: the id no longer names a buffer sound.
  EXPECT_FALSE(Audio_BufferSoundFree(100000)) << "the event freed it";
  EXPECT_TRUE(Audio_QueueFree(queue));
  Buffer_FreeAll();
}

TEST_F(AudioEventsTest, TheStatusEventSaysWhetherTheLibraryRuns) {
  Audio_PostSystemStatusEvent();
  // The first event is posted but not yet delivered when the flag changes; it must still say
  // "available", so the status is fixed when it is posted.
  g_NoAudio = true;
  Audio_PostSystemStatusEvent();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 2u);
  EXPECT_EQ(Delivered()[0].kind, 75);
  using Texts = std::map<std::string, std::string>;
  EXPECT_EQ(Delivered()[0].texts, (Texts{{"event_type", "audio_system_status"}, {"status", "available"}}));
  EXPECT_EQ(Delivered()[1].texts["status"], "unavailable");
}

TEST_F(AudioEventsTest, TheTickAndItsGeneratorsAreGuardedByTheirOwnNames) {
  // Shut down while audio is still wanted: each call is stopped with a warning that carries its
  // own name.
  g_AudioState = kAudioShutDown;
  test::ConsoleCapture console;
  Audio_Tick();
  Audio_SubTick();
  EXPECT_EQ(console.All(),
            "Warning: Prevented call into an uninitialised qval from Audio_Tick\n"
            "Warning: Prevented call into an uninitialised qval from Audio_SubTick\n");
  // The state is still shut down, but with audio switched off on purpose the calls return without
  // a warning.
  g_NoAudio = true;
  console.Clear();
  Audio_Tick();
  Audio_GenerateQueueEvents();
  EXPECT_EQ(console.All(), "");
}

TEST_F(AudioEventsTest, WrappersAnswerForEmittersAndNamesThroughTheLibrary) {
  // Both start at 9, which neither answer should be, so an output left unwritten shows. Without
  // emitters the highest index is -1.
  int32_t highest = 9;
  uint32_t slots = 9;
  EXPECT_EQ(Audio_EngineGetNumEmitters(&highest, &slots), 0);
  EXPECT_EQ(highest, -1);
  EXPECT_EQ(slots, 0u);
  const int32_t emitter = Audio_EmitterCreate();
  EXPECT_EQ(emitter, 0);
  // Every mixer takes a new handle for its main bus.
  auto* main = new AudioBus(Audio_GetMixer()->GetMainBus()->handle);
  g_MainAudioBus = main;
  EXPECT_EQ(Audio_EmitterGetBus(emitter), main);
  GC_FreeObjectSlot(main, false);
  EXPECT_EQ(Audio_EngineGetNumEmitters(&highest, &slots), 1);
  EXPECT_EQ(highest, 0);
  Audio_EmitterFree(emitter);
  // An unknown id is the library's failure: logged, and the name answers
  // "<undefined>".
  g_AudioThrowOnError = false;
  test::ConsoleCapture console;
  EXPECT_STREQ(Audio_SoundGetName(77), "<undefined>");
  EXPECT_NE(console.All().find("Error: "), std::string::npos);
  const int32_t tone = AddTone("named");
  EXPECT_STREQ(Audio_SoundGetName(tone), "named");
  // Starts with several bits set, so turning debug mode off is seen to clear them all.
  g_DebugOverlayMask = 0x12345;
  Audio_EngineSetDebugMode(false);
  EXPECT_EQ(g_DebugOverlayMask, 0u);
}

}  // namespace
