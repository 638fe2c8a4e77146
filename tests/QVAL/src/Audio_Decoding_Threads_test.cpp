/*
 * Checks how streamed and compressed sounds get from a decoding task to audible output. Tasks are
 * built directly or by playing a sound, then handed to the decoding manager's workers, which open
 * and decode the stream and park finished tasks until someone collects them. The test thread plays
 * the host's part: it renders passes, ticks the library and polls shared state, so progress is
 * waited for and not assumed after a fixed delay. Where a test needs a fixed order between
 * threads, it suspends the workers or holds one inside a hook.
 */
#include "QVAL/src/Audio_Decoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/CompressedAudioStream.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"
#include "support/ScratchFolder.h"

namespace {

// Waits for a condition the workers bring about, with a limit far beyond
// any pass; the limit only keeps a broken build from hanging.
bool WaitFor(const std::function<bool()>& done) {
  // A steady clock keeps the limit valid when the system time is changed during the run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is tested before the limit, so one that already holds returns at once. It runs
  // on the calling thread, which lets callers render a pass or tick the library inside it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Adds files on disk to the voice fixture, since streams are created from a path and not from
// bytes in memory.
class DecodingTest : public test::AudioVoiceFixture {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_.Path(name);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
  // Creation is expected to succeed even for a path with no file behind it; the failure appears
  // only once a worker tries to open the stream.
  int32_t Streamed(const std::string& path) {
    uint32_t id = 0;
    EXPECT_EQ(QVAL_StreamCreate(path.c_str(), false, &id), QVAL_OK);
    return static_cast<int32_t>(id);
  }
  DecodingTaskManager& Manager() { return *Audio_GetDecodingManager(); }
  // A task whose stream cannot open: it fails on its first passes.
  DecodingTask* FailingTask(uint32_t voiceId) {
    // The queue comes from the engine's pool, as it would for a played voice, and the voice id
    // need not belong to any voice. Once the task is finished and taken back from the manager, the
    // test deletes it.
    auto* t = new DecodingTask;
    t->voiceId = voiceId;
    t->stream = new WavFileStream(folder_.Path("missing.wav").c_str());
    t->queue = Audio_GetEngine()->bufferQueues->Acquire();
    return t;
  }
  test::ScratchFolder folder_;
};

TEST_F(DecodingTest, ATaskStartsWithTheVoicesLoopPointsAndItsStartPosition) {
  test::WavFile w;
  w.pcm = test::ConstantPcm16(1, 22050 * 4);
  const int32_t sound = Streamed(Write("a.wav", w.Bytes()));
  AudioAsset* a = Audio_GetAssetFromId(sound);
  // A positive offset is the seek target (2.5). An offset of zero posts no seek, even with an
  // asset start of 1.0. A negative offset falls back on the asset's start position, here 1.0. The
  // loop messages come before the seek in each case.
  struct Case {
    float offset;
    float assetStart;
    std::vector<uint32_t> kinds;
    double seek;
  } cases[] = {{2.5f, 0.0f, {kLoopState, kLoopStart, kLoopEnd, kSeek}, 2.5},
               {0.0f, 1.0f, {kLoopState, kLoopStart, kLoopEnd}, 0.0},
               {-1.0f, 1.0f, {kLoopState, kLoopStart, kLoopEnd, kSeek}, 1.0}};
  for (const Case& c : cases) {
    SoundNoise v;
    v.sourceSlot = 0;
    v.voiceId = 77;
    v.looping = 1;
    v.loopStart = 0.5;
    v.loopEnd = 3.0;
    v.startOffset = c.offset;
    a->startPosition = c.assetStart;
    DecodingTask* t = CreateDecodingTask(a, &v);
    ASSERT_EQ(t->messages.size(), c.kinds.size()) << c.offset;
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(t->messages[i].kind, c.kinds[i]) << c.offset;
    // The loop state carries the voice's looping flag as a number, so 1 becomes 1.0.
    EXPECT_DOUBLE_EQ(t->messages[0].value, 1.0);
    EXPECT_DOUBLE_EQ(t->messages[1].value, 0.5);
    EXPECT_DOUBLE_EQ(t->messages[2].value, 3.0);
    // The case without a seek has three messages, so index 3 may be read only when there are four.
    if (c.kinds.size() == 4) {
      EXPECT_DOUBLE_EQ(t->messages[3].value, c.seek);
    }
    // The source is detached from the queue before the queue returns to the pool, because the next
    // case uses the same source slot and must not find it still pointing at a released queue.
    qvalSourcep(g_AudioTables.sourceNames[0], AL_SOURCE_BUFFER_QUEUE, nullptr);
    Audio_GetEngine()->bufferQueues->Release(t->queue);
    delete t;
  }
}

TEST_F(DecodingTest, TasksGoToTheLeastLoadedWorkerTiesToTheEarlier) {
  QVAL_Suspend();  // nothing moves while the tasks are handed out
  std::vector<int> workers;
  // Five tasks for four idle workers: the first four raise the loads to 1, 1, 1, 1, and the fifth
  // meets a tie that the earliest worker, 0, wins.
  for (int i = 0; i < 5; ++i) {
    workers.push_back(Manager().AddTask(FailingTask(500 + static_cast<uint32_t>(i))));
  }
  EXPECT_EQ(workers, (std::vector<int>{0, 1, 2, 3, 0}));
  QVAL_Suspend();
  // The count is one per worker, so a second suspend that paused again would show as more than 4.
  EXPECT_EQ(Manager().PausedCount(), 4u) << "suspending twice pauses once";
  QVAL_Unsuspend();
}

TEST_F(DecodingTest, MessagesForFinishedOrUnknownTasksAreLogged) {
  Manager().AddTask(FailingTask(9001));
  std::vector<DecodingTask*> finished;
  ASSERT_TRUE(WaitFor([&] {
    // Peek without taking: the warning needs the task still listed.
    for (int i = 0; i < DecodingTaskManager::kWorkers; ++i) {
      // The worker moves tasks into this list from its own thread, so even a look at it needs the
      // worker's lock.
      std::lock_guard<HostMutex> hold(Manager().Worker(i).lock);
      if (!Manager().Worker(i).finishedTasks.empty()) return true;
    }
    return false;
  }));
  // Clearing after the wait leaves out whatever was logged while the task was failing.
  test::AudioLog::Get().Clear();
  Manager().PostWorkerMessage(9001, kLoopStart, 1.0);
  EXPECT_EQ(
      test::AudioLog::Get().Count("Warning: Message for sound with id 9001 was rejected as it has finished and is "
                                  "waiting to deinitialise\n"),
      1u);
  // No task was ever added under 9002, so this takes the error path and not the warning for a
  // finished task.
  Manager().PostWorkerMessage(9002, kLoopStart, 1.0);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Could not find decoding task for sound with id 9002\n"), 1u);
  finished = Manager().TakeFinishedTasks();
  ASSERT_EQ(finished.size(), 1u);
  // A failed task ends in state 4, and its stream still holds the error text for whoever collects
  // it.
  EXPECT_EQ(finished[0]->state, 4u);
  EXPECT_STREQ(finished[0]->stream->GetErrorText(), "Failed to open file stream\n");
  // Taking the finished tasks passes them to the caller, which has to delete them.
  for (DecodingTask* f : finished) delete f;
}

TEST_F(DecodingTest, AStreamedWavPlaysThroughTheWorkersAndABrokenOneStopsOnlyItsVoice) {
  test::WavFile w;
  w.pcm = test::ConstantPcm16(16384, 22050);  // half scale, 1 s
  const int32_t good = Streamed(Write("good.wav", w.Bytes()));
  test::WavFile cut = w;
  // A plain WAV has 12 bytes of RIFF header and 24 of format chunk, so a cut after 36 ends the
  // file just where the data chunk would begin.
  cut.cutAfter = 36;
  const int32_t broken = Streamed(Write("cut.wav", cut.Bytes()));
  const int32_t missing = Streamed(folder_.Path("none.wav"));
  const int32_t v = Play(good);
  const int32_t b = Play(broken);
  const int32_t m = Play(missing);
  ASSERT_GT(v, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(m, 0);
  const uint32_t source = Audio_NoiseSource(Audio_GetNoiseFromId(v));
  std::vector<float> out;
  // Rendering is part of the wait: the source starts only when a pass finds decoded data for it.
  ASSERT_TRUE(WaitFor([&] {
    out = Pass(256);
    return State(source) == static_cast<int>(AL_PLAYING);
  }));
  out = Pass(256);
  // Half scale times the centre pan gain is 0.5 x 0.7071, about 0.354.
  EXPECT_NEAR(out[0], 0.5f * std::sqrt(0.5f), 0.02f) << "half scale, panned to the centre";
  test::AudioLog::Get().Clear();
  ASSERT_TRUE(WaitFor([&] {
    // The tick belongs inside the loop, as the failed voices are stopped on this thread and not by
    // the worker. Both flags start true, so a query that wrote nothing would count as still
    // playing.
    QVAL_Tick();
    bool a = true, c = true;
    QVAL_AudioIsPlaying(b, &a);
    QVAL_AudioIsPlaying(m, &c);
    return !a && !c;
  }));
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to find 'data' subchunk\n"), 1u);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to open file stream\n"), 1u);
  QVAL_Tick();
  QVAL_EndOfPlaybackEvent e{};
  int stopped = 0;
  while (QVAL_AudioGetEndOfPlaybackEvent(&e) == QVAL_OK) stopped += e.wasStopped;
  // The two failed voices each report a stop; the good one adds nothing.
  EXPECT_EQ(stopped, 2);
  bool playing = false;
  QVAL_AudioIsPlaying(v, &playing);
  EXPECT_TRUE(playing) << "the good sound plays on";
  out = Pass(256);
  EXPECT_NEAR(out[0], 0.5f * std::sqrt(0.5f), 0.02f);
}

TEST_F(DecodingTest, AVoiceCountRestartsTheWorkersAndResizesThePool) {
  EXPECT_EQ(QVAL_EngineSetNumVoices(40), QVAL_OK);
  EXPECT_EQ(Audio_GetEngine()->bufferQueues->Size(), 32u);
  // Changing the voice count must leave no worker stopped, or tasks given to it would never be
  // decoded.
  for (int i = 0; i < DecodingTaskManager::kWorkers; ++i) EXPECT_TRUE(Manager().Worker(i).thread.Running());
  // The new workers take tasks again.
  test::WavFile w;
  w.pcm = test::ConstantPcm16(100, 2205);
  const int32_t v = Play(Streamed(Write("w.wav", w.Bytes())));
  const uint32_t source = Audio_NoiseSource(Audio_GetNoiseFromId(v));
  EXPECT_TRUE(WaitFor([&] {
    Pass(64);
    return State(source) == static_cast<int>(AL_PLAYING);
  }));
}

TEST_F(DecodingTest, ACompressedOggPlaysWhileDecodedAndLoopsWithoutAGap) {
  const OggFixture& f = test::OggFixtureNamed("tone300_mono_44100_long");  // 600 whole cycles
  const int32_t sound = AddSound("ogg", test::OggFixtureFile(f.name), 102, 2.0f);
  const int32_t v = Play(sound, 1.0, true);
  ASSERT_GT(v, 0);
  const uint32_t id = Audio_NoiseSource(Audio_GetNoiseFromId(v));
  ALsource* source = Record(id);
  // Each pass waits until both chunks are decoded, so that no pass runs dry
  // however the workers are scheduled.
  auto ready = [&] {
    BufferQueue* q = source->bufferQueue;
    // Counts the chunks still to be played: those on the source but not yet processed, plus those
    // decoded and waiting in the queue. With 3 queued, 2 processed and 1 filled the sum is 2, and
    // the pass may run.
    return q != nullptr && source->buffersQueued - source->buffersProcessed + q->FilledCount() >= 2;
  };
  std::vector<float> left;
  for (int pass = 0; pass < 120; ++pass) {
    ASSERT_TRUE(WaitFor(ready)) << pass;
    // Read before the pass, so that the pass in which the source starts, which may begin with
    // silence, is left out of the measurement.
    const bool wasPlaying = State(id) == static_cast<int>(AL_PLAYING);
    const std::vector<float> out = Pass(1024);
    if (!wasPlaying) continue;
    for (size_t i = 0; i < 1024; ++i) left.push_back(out[2 * i]);
  }
  // The tone lasts 600 / 300 = 2 s, or 88,200 frames at 44,100 Hz, so more than 100,000 collected
  // frames must include the seam. The 120 passes give at most 122,880.
  ASSERT_GT(left.size(), 100000u) << "past the loop point";
  double sum = 0;
  size_t crossings = 0;
  float jump = 0.0f;
  for (size_t i = 1; i < left.size(); ++i) {
    sum += left[i] * left[i];
    crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f) ? 1 : 0;
    jump = std::max(jump, std::fabs(left[i] - left[i - 1]));
  }
  const double gain = 1.0 / std::sqrt(2.0);  // mono at the centre
  EXPECT_NEAR(std::sqrt(sum / left.size()), f.amplitude / std::sqrt(2.0) * gain, 0.02);
  // A sine changes sign twice per cycle, so crossings per second are halved to get hertz.
  EXPECT_NEAR(static_cast<double>(crossings) / left.size() * f.rate / 2.0, f.hz, 3.0);
  // The steepest step of a sine between two samples is its angular step times its peak. A gap or a
  // wrong seam at the loop would jump further than that.
  const double step = 2.0 * M_PI * f.hz / f.rate * f.amplitude * gain;
  EXPECT_LT(jump, step * 1.5) << "no sample jumps further than the tone itself";
}

// Holds the worker that calls it until the test lets it go.
struct WorkerHold {
  // Guards both flags. One condition variable serves both directions: the worker announces that it
  // is held, the test that it is released.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
};
WorkerHold g_Hold;
void HoldWorker() {
  std::unique_lock<std::mutex> l(g_Hold.lock);
  g_Hold.held = true;
  g_Hold.changed.notify_all();
  // Waiting gives up the lock, which is what lets the test see the held flag. The predicate covers
  // spurious wakeups and a release that comes before the wait.
  g_Hold.changed.wait(l, [] { return g_Hold.released; });
}

// A worker held between taking a new task and opening its stream: an
// immediate stop, or the freeing of every sound after a fading stop, returns
// without waiting for it, and once let go it leaves the freed bytes alone.
TEST_F(DecodingTest, AWorkerHeldBeforeOpeningNeverReadsTheBytesOfASoundStoppedOrFreedMeanwhile) {
  for (const bool freeAll : {false, true}) {
    SCOPED_TRACE(freeAll ? "faded and freed" : "stopped at once");
    {
      std::lock_guard<std::mutex> l(g_Hold.lock);
      // The second round needs fresh flags before the hook is installed; a release left over from
      // the first would let the worker straight through.
      g_Hold.held = g_Hold.released = false;
    }
    const int32_t sound = AddSound("ogg", test::OggFixtureFile("tone440_mono_22050"), 102, 1.0f);
    Audio_SetDecodingTaskHook(HoldWorker);
    ASSERT_GT(Play(sound), 0);
    {
      std::unique_lock<std::mutex> l(g_Hold.lock);
      g_Hold.changed.wait(l, [] { return g_Hold.held; });
    }
    // Removed while the worker is still inside it, so that no later task is held.
    Audio_SetDecodingTaskHook(nullptr);
    // Both branches must return while the worker is still held. The release comes further down on
    // this same thread, so a call that waited for the worker would never come back.
    if (freeAll) {
      QVAL_AudioStopAll(false);
      QVAL_FreeAssets();
    } else {
      QVAL_AudioStopAll(true);
    }
    // Swapping with an empty vector gives the memory back, where clear() would keep the allocation
    // and a late read of it would go unnoticed.
    std::vector<uint8_t>().swap(images_.back());  // the sound's bytes are gone
    {
      std::lock_guard<std::mutex> l(g_Hold.lock);
      g_Hold.released = true;
      g_Hold.changed.notify_all();
    }
    // A total load of zero means that the released worker has dealt with its cancelled task, so
    // the check below does not run ahead of it.
    ASSERT_TRUE(WaitFor([&] {
      size_t load = 0;
      for (int w = 0; w < DecodingTaskManager::kWorkers; ++w) load += Manager().Worker(w).Load();
      return load == 0;
    }));
    test::AudioLog::Get().Clear();
    Audio_HandleFinishedTasks();
    EXPECT_TRUE(test::AudioLog::Get().Lines().empty()) << "a cancelled task is no failure";
  }
}

}  // namespace
