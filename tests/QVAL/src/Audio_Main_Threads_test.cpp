// The library started and stopped with its threads: the silent device, SDL's
// dummy and disk drivers, device changes and capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "support/AudioLibraryFixture.h"
#include "Host/Audio/Audio.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Input.h"
#include "QVAL/src/SyncGroup.h"
#include "QVAL/src/QVOpenAL/ALdevice_wasapi.h"
#include "support/ScratchFolder.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Counting tables over the built-in behaviour: the balance of sample
// memory, and every mutex and thread made against its end.
struct Counts {
  std::mutex lock;
  int64_t bytes = 0;
  std::vector<std::pair<void*, uint64_t>> blocks;
  int mutexes = 0, mutexesFreed = 0, threads = 0, joins = 0;
};
Counts g_Counts;

void* CountedAlloc(uint64_t size) {
  void* p = calloc(1, size);
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  g_Counts.bytes += static_cast<int64_t>(size);
  g_Counts.blocks.push_back({p, size});
  return p;
}
void* CountedAligned(uint64_t, uint64_t size) { return CountedAlloc(size); }
void CountedFree(void* p) {
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  for (size_t i = 0; i < g_Counts.blocks.size(); ++i)
    if (g_Counts.blocks[i].first == p) {
      g_Counts.bytes -= static_cast<int64_t>(g_Counts.blocks[i].second);
      g_Counts.blocks.erase(g_Counts.blocks.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  free(p);
}
QVAL_MutexHandle CountedMutexCreate() {
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  ++g_Counts.mutexes;
  return new std::recursive_mutex;
}
void CountedMutexDestroy(QVAL_MutexHandle m) {
  {
    std::lock_guard<std::mutex> hold(g_Counts.lock);
    ++g_Counts.mutexesFreed;
  }
  delete static_cast<std::recursive_mutex*>(m);
}
void CountedMutexLock(QVAL_MutexHandle m) { static_cast<std::recursive_mutex*>(m)->lock(); }
void CountedMutexUnlock(QVAL_MutexHandle m) { static_cast<std::recursive_mutex*>(m)->unlock(); }

struct CountedThread {
  std::thread thread;
  std::atomic<bool> stop{false};
};
void CountedThreadCreate(QVAL_ThreadHandle* out, QVAL_ThreadFn fn, void* arg) {
  {
    std::lock_guard<std::mutex> hold(g_Counts.lock);
    ++g_Counts.threads;
  }
  auto* t = new CountedThread;
  t->thread = std::thread([fn, arg] { fn(arg); });
  *out = t;
}
void CountedThreadJoin(QVAL_ThreadHandle h) {
  auto* t = static_cast<CountedThread*>(h);
  t->stop = true;
  t->thread.join();
  delete t;
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  ++g_Counts.joins;
}
void CountedSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
bool CountedStop(QVAL_ThreadHandle h) { return static_cast<CountedThread*>(h)->stop.load(); }

void InstallCountingTables() {
  static const QVAL_AllocatorFunctions alloc{CountedAlloc, CountedAligned, CountedFree};
  static const QVAL_MutexFunctions mutex{CountedMutexCreate, CountedMutexDestroy, CountedMutexLock, CountedMutexUnlock};
  static const QVAL_ThreadFunctions thread{CountedThreadCreate, CountedThreadJoin, CountedSleep, CountedStop};
  test::InstallBuiltinAudioTables();
  ASSERT_EQ(QVAL_SetAllocatorFunctions(&alloc), QVAL_OK);
  ASSERT_EQ(QVAL_SetMutexFunctions(&mutex), QVAL_OK);
  ASSERT_EQ(QVAL_SetThreadFunctions(&thread), QVAL_OK);
}

int ThreadsMade() {
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  return g_Counts.threads;
}

// Polls a condition; the limit only stops a broken run.
template <typename Condition>
bool WaitFor(Condition done, int seconds = 20) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class LibraryTest : public ::testing::Test {
 protected:
  test::ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
  void SetUp() override {
    InstallCountingTables();
    test::AudioLog::Get().Clear();
    while (QVAL_TakeDeviceResetRequest()) {}
  }
  void TearDown() override {
    QVAL_Quit();
    host::audio::SetOfferedFormatForTests(nullptr);
    test::InstallBuiltinAudioTables();
  }
  // A buffer on the first voice source, played.
  uint32_t Play(const std::vector<int16_t>& pcm, uint32_t rate, float gain = 1.0f) {
    const uint32_t s = g_AudioTables.sourceNames[0];
    uint32_t b = 0;
    qvalGenBuffers(1, &b);
    qvalBufferData(b, AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), rate);
    qvalSourcei(s, AL_BUFFER, static_cast<int>(b));
    qvalSourcef(s, AL_GAIN, gain);
    qvalSourcePlay(s);
    return s;
  }
  static int State(uint32_t s) {
    int v = 0;
    qvalGetSourcei(s, AL_SOURCE_STATE, &v);
    return v;
  }
  static uint32_t Offset(uint32_t s) {
    ALCcontext* c = qvalcGetCurrentContext();
    std::lock_guard<HostMutex> hold(c->mutex);
    return ALFindSource(c, s)->sampleOffset;
  }
};

TEST_F(LibraryTest, StartAndStopTwiceLeaveNoThreadNoMutexAndNoSampleMemory) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(QVAL_Init(), QVAL_OK);
    EXPECT_NE(Audio_GetDevice(), nullptr);
    EXPECT_EQ(GetVoiceCount(), 128u);
    EXPECT_EQ(QVAL_Tick(), QVAL_OK);
    EXPECT_EQ(QVAL_SubTick(), QVAL_OK);
    EXPECT_EQ(QVAL_Suspend(), QVAL_OK);
    EXPECT_TRUE(IsSuspended());
    EXPECT_EQ(QVAL_Tick(), QVAL_OK);
    EXPECT_EQ(QVAL_Unsuspend(), QVAL_OK);
    EXPECT_FALSE(IsSuspended());
    EXPECT_EQ(QVAL_DevicePause(), QVAL_OK);
    EXPECT_EQ(QVAL_DeviceResume(), QVAL_OK);
    EXPECT_EQ(QVAL_Quit(), QVAL_OK);
    EXPECT_EQ(qvalcGetCurrentContext(), nullptr);
    EXPECT_EQ(Audio_GetMixer(), nullptr);
    std::lock_guard<std::mutex> hold(g_Counts.lock);
    EXPECT_GE(g_Counts.threads, round + 1);
    EXPECT_EQ(g_Counts.threads, g_Counts.joins);
    EXPECT_GT(g_Counts.mutexes, 0);
    EXPECT_EQ(g_Counts.mutexes, g_Counts.mutexesFreed);
    EXPECT_EQ(g_Counts.bytes, 0);
    EXPECT_TRUE(g_Counts.blocks.empty());
  }
}

TEST_F(LibraryTest, WithNoWorkingOutputTheSilentDeviceStillPlaysSoundsToTheirEnd) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_EQ(QVAL_Init(), QVAL_OK);
  EXPECT_EQ(
      test::AudioLog::Get().Count("Warning: Could not initialize audio output device. Falling back to dummy device.\n"),
      1u);
  EXPECT_EQ(test::AudioLog::Get().Count("Note: No audio will be heard.\n"), 1u);
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(Audio_GetDevice()), nullptr);
  const std::vector<int16_t> pcm(4800, 1000);  // 100 ms
  const uint32_t s = Play(pcm, 48000);
  ASSERT_TRUE(WaitFor([&] { return State(s) == static_cast<int>(AL_STOPPED); }));
  EXPECT_EQ(QVAL_Quit(), QVAL_OK);
  std::lock_guard<std::mutex> hold(g_Counts.lock);
  EXPECT_EQ(g_Counts.threads, g_Counts.joins);
  EXPECT_EQ(g_Counts.bytes, 0);
}

TEST_F(LibraryTest, TwoDeviceChangesBeforeATickReopenTheDeviceOnce) {
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  const int made = ThreadsMade();
  QVAL_RequestDeviceReset();
  QVAL_RequestDeviceReset();
  QVAL_Tick();
  EXPECT_EQ(ThreadsMade(), made + 1) << "one new device thread";
  QVAL_Tick();
  EXPECT_EQ(ThreadsMade(), made + 1);
}

// The open output device going away reaches the library through Host/Audio;
// the next tick reopens, in the format the new device offers, and the
// playing source keeps its place and goes on.
TEST_F(LibraryTest, ARemovedOutputDeviceIsReplacedAtTheNextTick) {
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  auto* device = dynamic_cast<ALCdevice_wasapi*>(Audio_GetDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
  const std::vector<int16_t> pcm(48000 * 4, 1000);
  const uint32_t s = Play(pcm, 48000);
  ASSERT_TRUE(WaitFor([&] { return Offset(s) > 0; }));
  const uint32_t before = Offset(s);

  const host::audio::Format offered{22050, 1, host::audio::Sample::Int16};
  host::audio::SetOfferedFormatForTests(&offered);
  host::audio::NoteDeviceEvent(false, device->endpoint + 1000, false);  // another device: no news
  EXPECT_FALSE(QVAL_TakeDeviceResetRequest());
  host::audio::NoteDeviceEvent(false, device->endpoint, false);
  QVAL_Tick();
  auto* replaced = dynamic_cast<ALCdevice_wasapi*>(Audio_GetDevice());
  ASSERT_NE(replaced, nullptr);
  EXPECT_FALSE(QVAL_DevicePresentFlag()) << "a device made now catches up";
  EXPECT_EQ(replaced->format, AL_FORMAT_MONO16);
  const DeviceFormat format = Audio_GetDeviceFormat();
  EXPECT_EQ(format.sampleRate, 22050u);
  EXPECT_EQ(format.channels, 1u);
  EXPECT_GE(Offset(s), before);
  ASSERT_TRUE(WaitFor([&] { return replaced->catchUp.load() == 0; }));
  ASSERT_TRUE(WaitFor([&] { return Offset(s) > before; }));
  EXPECT_EQ(State(s), static_cast<int>(AL_PLAYING));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<HostMutex> hold(Audio_GetMixer()->lock);
    return Audio_GetMixer()->GetMainBus()->buffer.Channels() == 1;
  }));
}

TEST_F(LibraryTest, AnOutputDeviceArrivingWhileSilentIsTried) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  const int made = ThreadsMade();
  host::audio::NoteDeviceEvent(true, 0, true);  // a microphone: no news
  EXPECT_FALSE(QVAL_TakeDeviceResetRequest());
  host::audio::NoteDeviceEvent(true, 0, false);
  QVAL_Tick();
  EXPECT_EQ(ThreadsMade(), made + 1);
  EXPECT_EQ(test::AudioLog::Get().Count("Note: No audio will be heard.\n"), 2u);
}

// SDL's disk driver writes the mix as it reaches the device: a 440 Hz sine
// at the listener comes out as the sampler's own signal times the ambient
// share on both channels, at 440 Hz.
TEST_F(LibraryTest, TheMixReachesTheDeviceAsTheSamplerMadeIt) {
  test::ScratchFolder folder;
  const std::string file = folder.Path("mix.raw");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  std::vector<int16_t> pcm(44100 / 2);  // half a second
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(0.8 * 32767 * std::sin(kTwoPi * 440 * i / 44100 + 0.3)));
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(Audio_GetDevice()), nullptr);
  QVAL_Tick();
  const uint32_t s = Play(pcm, 44100, 0.5f);
  ASSERT_TRUE(WaitFor([&] { return State(s) == static_cast<int>(AL_STOPPED); }));
  // The last 20 ms or so may still be queued and never written.
  QVAL_Quit();
  EXPECT_TRUE(test::AudioLog::Get().Lines().empty()) << test::AudioLog::Get().Lines()[0].second;
  {
    std::lock_guard<std::mutex> hold(g_Counts.lock);
    EXPECT_EQ(g_Counts.threads, g_Counts.joins);
    EXPECT_EQ(g_Counts.bytes, 0);
  }

  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<float> mix;
  float frame[2];
  while (fread(frame, sizeof frame, 1, f) == 1) mix.insert(mix.end(), frame, frame + 2);
  fclose(f);
  size_t at = 0;
  while (at < mix.size() / 2 && mix[2 * at] == 0.0f) ++at;
  ASSERT_LT(at, mix.size() / 2) << "no signal in the file";

  const uint32_t step = 15052;  // 44,100 / 48,000 in 14-bit fixed point
  const float share = 0.5f * 0.70710678f;
  uint64_t position = 0;
  size_t compared = 0, crossings = 0;
  float last = 0.0f;
  for (size_t k = at; k < mix.size() / 2 && (position >> 14) + 1 < pcm.size(); ++k) {
    const uint64_t cur = position >> 14;
    const float t = static_cast<float>(position & 0x3FFF) / 16384.0f;
    const float expected = ((1 - t) * pcm[cur] / 32768.0f + t * pcm[cur + 1] / 32768.0f) * share;
    // A late refill makes the device play silence: the signal resumes
    // where it left off.
    if (mix[2 * k] == 0.0f && mix[2 * k + 1] == 0.0f && std::fabs(expected) > 1e-3f) continue;
    ASSERT_NEAR(mix[2 * k], expected, 1e-3) << "frame " << compared;
    ASSERT_NEAR(mix[2 * k + 1], expected, 1e-3) << "frame " << compared;
    if ((last < 0) != (mix[2 * k] < 0) && compared > 0) ++crossings;
    last = mix[2 * k];
    position += step;
    ++compared;
  }
  EXPECT_GT(compared, 20000u);
  const double seconds = compared / 48000.0;
  EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 1.0);
}

TEST_F(LibraryTest, ACaptureDeviceDeliversItsStreamAsMono16) {
  test::ScratchFolder folder;
  const std::string in = folder.Path("in.raw");
  std::vector<float> signal(48000);  // three seconds
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(i % 200) / 400.0f - 0.25f;
  FILE* f = fopen(in.c_str(), "wb");
  fwrite(signal.data(), sizeof(float), signal.size(), f);
  fclose(f);
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv input("SDL_DISKAUDIOFILEIN", in.c_str());
  test::ScopedEnv output("SDL_DISKAUDIOFILE", folder.Path("out.raw").c_str());
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  const char* list = qvalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(*list, '\0');
  ALCdevice_struct* capture = qvalcCaptureOpenDevice(list);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(
      test::AudioLog::Get().Count("Using audio input with stream format: 16000 Hz - 1 channel(s) - 32 bits/sample\n"),
      1u);
  qvalcCaptureStart(capture);
  // Packets taken before the start reach the ring as silence.
  std::vector<int16_t> got;
  size_t k = 0;
  ASSERT_TRUE(WaitFor([&] {
    int n = 0;
    qvalcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &n);
    std::vector<int16_t> more(static_cast<size_t>(n));
    EXPECT_EQ(qvalcCaptureSamples(capture, more.data(), static_cast<uint32_t>(n)), static_cast<uint32_t>(n) * 2);
    got.insert(got.end(), more.begin(), more.end());
    while (k < got.size() && got[k] == 0) ++k;
    return got.size() >= k + 1600;
  }));
  qvalcCaptureCloseDevice(capture);
  delete capture;
  // The signal follows packet by packet (160 frames at 16 kHz), each
  // packet's last frame uncounted; the first sample heard opens a packet.
  size_t index = 0;
  while (index < signal.size() && static_cast<int16_t>(signal[index] * 32767.0f) != got[k]) index += 160;
  ASSERT_LT(index, signal.size());
  for (size_t j = k; j < got.size() && index < signal.size(); ++j) {
    ASSERT_EQ(got[j], static_cast<int16_t>(signal[index] * 32767.0f)) << j;
    index += index % 160 == 158 ? 2 : 1;
  }
}

// Falloff through the whole chain: two emitters on either side of the
// listener, one at the reference distance and one at twice it, each heard
// on its own side of the disk driver's output and the far one at half.
TEST_F(LibraryTest, EmittersAreAttenuatedByDistanceAndPannedToTheirSide) {
  test::ScratchFolder folder;
  const std::string file = folder.Path("mix.raw");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  ASSERT_EQ(QVAL_EngineSetFalloffModel(1), QVAL_OK);
  test::WavFile w;
  w.rate = 48000;
  w.pcm = test::ConstantPcm16(8000, 48000);
  const std::vector<uint8_t> image = test::FileImage(w.Bytes());
  const AudioAssetDesc desc{"snd_hum", nullptr, 0, 1.0f, 0, 0, 1.0f};
  int32_t sound = -1;
  ASSERT_EQ(QVAL_AudioCreate(&desc, &sound), QVAL_OK);
  Audio_GetAssetFromId(sound)->fileImage = image.data();
  Prepare(Audio_GetAssetFromId(sound));
  int32_t near = -1, far = -1;
  ASSERT_EQ(QVAL_EmitterCreate(&near), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterCreate(&far), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetPosition(near, 100, 0, 0), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetPosition(far, -200, 0, 0), QVAL_OK);
  for (int32_t e : {near, far}) {
    SoundPlayDesc d{};
    d.kind = 2;
    d.soundId = sound;
    d.priority = 1;
    d.loop = 1;
    d.gain = 1;
    d.startOffset = -1;
    d.pitch = 1;
    d.listenerMask = 1;
    d.emitterIndex = e;
    int32_t v = -1;
    ASSERT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
    ASSERT_GT(v, 0);
  }
  QVAL_Tick();
  // The mix as the disk driver wrote it so far, and where it is past the
  // gain ramps: a quarter second after the first frame heard. The driver
  // writes silence wherever the mixer was late (a busy machine), so the
  // wait is for enough frames heard past that point, not for a length.
  std::vector<float> mix;
  const auto read = [&] {
    mix.clear();
    FILE* f = fopen(file.c_str(), "rb");
    if (f == nullptr) return;
    float frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1) mix.insert(mix.end(), frame, frame + 2);
    fclose(f);
  };
  const auto heard = [&](size_t k) { return mix[2 * k] != 0.0f || mix[2 * k + 1] != 0.0f; };
  size_t settled = 0;
  const auto loudFrames = [&] {
    const size_t frames = mix.size() / 2;
    size_t first = 0;
    while (first < frames && !heard(first)) ++first;
    settled = first + 12000;
    size_t n = 0;
    for (size_t k = settled; k < frames; ++k) n += heard(k) ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] {
    read();
    return loudFrames() > 2000;
  }));
  QVAL_Quit();
  ASSERT_EQ(QVAL_EngineSetFalloffModel(0), QVAL_OK);

  // What was read while every voice played steadily.
  const float level = 8000.0f / 32768.0f;
  size_t loud = 0;
  for (size_t k = settled; k < mix.size() / 2; ++k) {
    if (!heard(k)) continue;  // a late refill
    const float left = mix[2 * k], right = mix[2 * k + 1];
    // The emitter on +x (the near one) is heard on the left: the listener
    // looks along +z with +y up.
    ASSERT_NEAR(left, level, level * 0.01f) << k;
    ASSERT_NEAR(right, level * 0.5f, level * 0.5f * 0.01f) << k;
    ++loud;
  }
  EXPECT_GT(loud, 2000u);
}

// The stop with a load under way, a sync group playing and an input
// recording: every thread ends and nothing stays allocated.
TEST_F(LibraryTest, QuitEndsALoadASyncGroupAndAnInputAndFreesThemAll) {
  const host::audio::FakeCaptureSet mics{{"Mic"}, {}};
  host::audio::SetFakeCaptureForTests(&mics);
  QVAL_FreeAssets();
  void* back = nullptr;
  while (QVAL_GroupPopReturnedData(&back) == QVAL_OK) {}  // no earlier test's
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  test::WavFile w;
  w.pcm = test::ConstantPcm16(4000, 22050);
  const std::vector<uint8_t> image = test::FileImage(w.Bytes());
  const AudioAssetDesc near{"snd_near", nullptr, 0, 1.0f, 0, 0, 1.0f};
  const AudioAssetDesc far{"snd_far", nullptr, 0, 1.0f, 1, 0, 1.0f};
  int32_t a = -1, b = -1, group = -1;
  ASSERT_EQ(QVAL_AudioCreate(&near, &a), QVAL_OK);
  ASSERT_EQ(QVAL_AudioCreate(&far, &b), QVAL_OK);
  Audio_GetAssetFromId(a)->fileImage = image.data();
  Prepare(Audio_GetAssetFromId(a));
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_default", "", &group), QVAL_OK);
  ASSERT_EQ(QVAL_GroupCreate("audiogroup_far", "far.dat", &group), QVAL_OK);
  ASSERT_EQ(QVAL_GroupSetAssetData(group, 0, image.data()), QVAL_OK);
  auto* block = new uint8_t[64];
  ASSERT_EQ(QVAL_GroupLoad(static_cast<uint32_t>(group), block), QVAL_OK);
  int32_t sync = -1, track = -1, input = -1;
  ASSERT_EQ(QVAL_SyncGroupCreate(1, &sync), QVAL_OK);
  ASSERT_EQ(QVAL_SyncGroupAddSound(sync, a, &track), QVAL_OK);
  ASSERT_EQ(QVAL_SyncGroupPlay(sync), QVAL_OK);
  ASSERT_EQ(QVAL_InputStart(0, &input), QVAL_OK);
  QVAL_Quit();
  {
    std::lock_guard<std::mutex> hold(g_Counts.lock);
    EXPECT_EQ(g_Counts.threads, g_Counts.joins);
    EXPECT_EQ(g_Counts.bytes, 0);
  }
  uint32_t active = 9;
  ASSERT_EQ(QVAL_InputGetNumActive(&active), QVAL_OK);
  EXPECT_EQ(active, 0u);
  // The next run's first input is 0 again, where the host's walk begins.
  host::audio::SetFakeCaptureForTests(&mics);
  ASSERT_EQ(QVAL_InputStart(0, &input), QVAL_OK);
  EXPECT_EQ(input, 0);
  Audio_FreeInputs();
  host::audio::SetFakeCaptureForTests(nullptr);
  ASSERT_EQ(QVAL_GroupPopReturnedData(&back), QVAL_OK) << "the block held by the destroyed group";
  EXPECT_EQ(back, block);
  delete[] static_cast<uint8_t*>(back);
}

// A sync group through the disk driver: the drone must not start before the
// compressed track's first decoded chunk, so the first frame written
// already carries the tone.
TEST_F(LibraryTest, SyncGroupTracksReachTheDeviceOnTheSameFrame) {
  test::ScratchFolder folder;
  const std::string file = folder.Path("mix.raw");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  QVAL_FreeAssets();
  ASSERT_EQ(QVAL_Init(), QVAL_OK);
  const std::vector<uint8_t> ogg = test::FileImage(test::OggFixtureFile("tone1000_stereo_44100"));
  ASSERT_GT(ogg.size(), 4u);
  test::WavFile w;
  w.rate = 48000;
  w.pcm = test::ConstantPcm16(8000, 48000);
  const std::vector<uint8_t> wav = test::FileImage(w.Bytes());
  const AudioAssetDesc music{"snd_music", nullptr, 102, 1.0f, 0, 0, 0.5f};
  const AudioAssetDesc drone{"snd_drone", nullptr, 0, 1.0f, 0, 1, 1.0f};
  int32_t m = -1, d = -1;
  ASSERT_EQ(QVAL_AudioCreate(&music, &m), QVAL_OK);
  ASSERT_EQ(QVAL_AudioCreate(&drone, &d), QVAL_OK);
  Audio_GetAssetFromId(m)->fileImage = ogg.data();
  Audio_GetAssetFromId(d)->fileImage = wav.data();
  Prepare(Audio_GetAssetFromId(m));
  Prepare(Audio_GetAssetFromId(d));
  int32_t g = -1, track = -1;
  ASSERT_EQ(QVAL_SyncGroupCreate(0, &g), QVAL_OK);
  ASSERT_EQ(QVAL_SyncGroupAddSound(g, d, &track), QVAL_OK);
  ASSERT_EQ(QVAL_SyncGroupAddSound(g, m, &track), QVAL_OK);
  QVAL_Tick();
  ASSERT_EQ(QVAL_SyncGroupPlay(g), QVAL_OK);
  // The left channel written so far, and where the first sound in it is.
  const auto written = [&] {
    std::vector<float> left;
    if (FILE* f = fopen(file.c_str(), "rb")) {
      float frame[2];
      while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
      fclose(f);
    }
    return left;
  };
  const auto firstSound = [](const std::vector<float>& left) {
    size_t at = 0;
    while (at < left.size() && left[at] == 0.0f) ++at;
    return at;
  };
  // However long the compressed track takes to start: until 40 frames of
  // sound follow the first one.
  ASSERT_TRUE(WaitFor([&] {
    QVAL_Tick();
    const std::vector<float> left = written();
    return firstSound(left) + 40 < left.size();
  })) << "nothing was heard";
  QVAL_Quit();
  const std::vector<float> left = written();
  const size_t at = firstSound(left);
  ASSERT_LT(at + 40, left.size()) << "nothing was heard";
  float swing = 0.0f;
  for (size_t k = at + 1; k < at + 40; ++k) swing = std::max(swing, std::fabs(left[k] - left[at]));
  EXPECT_GT(swing, 0.05f) << "the drone started alone";
}

}  // namespace
