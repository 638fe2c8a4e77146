#pragma once
// The audio library under test: its five tables installed (the built-in
// sets, or counting ones), its log gathered, and a current context on a
// device without a thread, so tests drive the mixer pass by pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Settings.h"
#include "QVAL/src/SyncGroup.h"
#include "support/AudioFiles.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace test {

// The library's log lines, from any thread.
class AudioLog {
 public:
  static AudioLog& Get() {
    static AudioLog log;
    return log;
  }
  static void Write(int32_t level, const char* text) {
    AudioLog& log = Get();
    std::lock_guard<std::mutex> hold(log.mutex_);
    log.lines_.push_back({level, text});
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }
  std::vector<std::pair<int32_t, std::string>> Lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (const auto& line : Lines()) n += line.second == text ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int32_t, std::string>> lines_;
};

inline void InstallBuiltinAudioTables() {
  QVAL_SetAllocatorFunctions(nullptr);
  QVAL_SetFilesystemFunctions(nullptr);
  QVAL_SetMutexFunctions(nullptr);
  QVAL_SetThreadFunctions(nullptr);
  static const QVAL_LoggingFunctions kLog{AudioLog::Write};
  QVAL_SetLoggingFunction(&kLog);
}

// Sets an environment variable for the scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A device of the given format with its panning set up, never started, in
// a current context with the bus mixer.
class AudioDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallBuiltinAudioTables();
    AudioLog::Get().Clear();
    qvalGetError();
    Audio_SetTickTime(0);
    Audio_SetLastMixTime(0);
  }
  void TearDown() override {
    if (context_ != nullptr) {
      qvalcMakeContextCurrent(nullptr);
      qvalcDestroyContext(context_);
    }
    delete device_;
    Audio_DestroyMixer();
    Audio_DestroyEventTracker();
    Audio_SetLastMixTime(0);
    Audio_SetTickTime(0);
    qvalGetError();
  }
  void MakeDevice(uint32_t format, uint32_t frequency = 48000) {
    device_ = new ALCdevice_struct;
    device_->format = format;
    device_->frequency = frequency;
    InitPanning(device_);
    context_ = qvalcCreateContext(device_);
    qvalcMakeContextCurrent(context_);
    Audio_CreateMixer();
  }
  uint32_t Source() {
    uint32_t id = 0;
    qvalGenSources(1, &id);
    return id;
  }
  uint32_t Buffer(uint32_t format, const void* data, int bytes, uint32_t frequency) {
    uint32_t id = 0;
    qvalGenBuffers(1, &id);
    qvalBufferData(id, format, data, bytes, frequency);
    return id;
  }
  ALsource* Record(uint32_t id) { return ALFindSource(context_, id); }
  int State(uint32_t id) {
    int state = 0;
    qvalGetSourcei(id, AL_SOURCE_STATE, &state);
    return state;
  }

  ALCdevice_struct* device_ = nullptr;
  ALCcontext* context_ = nullptr;
};

// The library as QVAL_Init leaves it, on a device without a thread: the
// core record, the voice pool's sources and the event tracker, with a clock
// for the fades that moves only when told to. Sounds are registered from
// in-memory images and prepared at once.
class AudioVoiceFixture : public AudioDeviceFixture {
 protected:
  static int64_t& Now() {
    static int64_t now = 1000000000;
    return now;
  }
  static int64_t ReadNow() { return Now(); }
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    Now() = 1000000000;
    Audio_SetFadeClock(ReadNow);
    MakeDevice(AL_FORMAT_STEREO_FLOAT32, 44100);
    CreateAudioEngine();
    Audio_CreateSources(128);
    Audio_CreateEventTracker();
    Audio_CreateListener();
  }
  void TearDown() override {
    QVAL_AudioStopAll(true);
    Audio_FreeSyncGroups();
    Audio_DeleteSources(static_cast<uint32_t>(GetVoiceCount()), "test");
    QVAL_FreeAssets();
    Audio_FreeVoices();
    Audio_FreeEmitters();
    Audio_DestroyListener();
    DestroyAudioEngine();
    Audio_SetFadeClock(nullptr);
    AudioDeviceFixture::TearDown();
  }
  void AdvanceMs(int64_t ms) { Now() += ms * 1000000; }
  // Registers a sound of the given type over a file image that the fixture
  // keeps, and prepares it.
  int32_t AddSound(const char* name, const std::vector<uint8_t>& file, int32_t type = 0, float duration = -1.0f,
                   uint32_t group = 0) {
    images_.push_back(FileImage(file));
    const AudioAssetDesc desc{name, nullptr, type, 1.0f, group, 0, duration};
    int32_t index = -1;
    EXPECT_EQ(QVAL_AudioCreate(&desc, &index), QVAL_OK);
    AudioAsset* a = Audio_GetAssetFromId(index);
    a->fileImage = images_.back().data();
    Prepare(a);
    return index;
  }
  int32_t AddTone(const char* name, uint32_t frames = 4410, int16_t level = 8000) {
    WavFile w;
    w.pcm = ConstantPcm16(level, frames);
    return AddSound(name, w.Bytes(), 0, static_cast<float>(frames) / 22050.0f);
  }
  static SoundPlayDesc Plain(int32_t sound, double priority = 1.0, bool loop = false) {
    SoundPlayDesc d{};
    d.kind = 0;
    d.soundId = sound;
    d.priority = priority;
    d.loop = loop ? 1 : 0;
    d.gain = 1.0;
    d.startOffset = -1.0;
    d.pitch = 1.0;
    d.listenerMask = 1;
    d.emitterIndex = -1;
    return d;
  }
  int32_t Play(int32_t sound, double priority = 1.0, bool loop = false) {
    const SoundPlayDesc d = Plain(sound, priority, loop);
    int32_t voice = -2;
    EXPECT_EQ(QVAL_AudioPlay(&d, &voice), QVAL_OK);
    return voice;
  }
  // One mixing pass and the position update, as the device thread runs them.
  std::vector<float> Pass(uint32_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * device_->channelCount);
    MixData(device_, out.data(), frames, true);
    UpdateSourcePositions(device_, frames);
    return out;
  }
  std::vector<std::vector<uint8_t>> images_;
};

}  // namespace test
