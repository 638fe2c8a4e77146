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

#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Main.h"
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

}  // namespace test
