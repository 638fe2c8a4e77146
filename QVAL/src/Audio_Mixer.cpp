#include "QVAL/src/Audio_Mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {
// Every bus takes the next handle; the counter is never reset.
uint32_t s_BusCounter = 0;
std::atomic<AudioMixer*> s_Mixer{nullptr};
}  // namespace

AudioBuffer::~AudioBuffer() { Audio_FreeSamples(data_); }

void AudioBuffer::Resize(int32_t channels, int32_t frames) {
  const uint32_t c = static_cast<uint32_t>(std::max(channels, 1)), f = static_cast<uint32_t>(std::max(frames, 1));
  if (capacityChannels_ < c || capacityFrames_ < f) {
    Audio_FreeSamples(data_);
    data_ = static_cast<float*>(Audio_AllocSamples(static_cast<uint64_t>(c) * f * sizeof(float)));
    capacityChannels_ = c;
    capacityFrames_ = f;
  }
  channels_ = c;
  frames_ = f;
  if (data_ != nullptr) memset(data_, 0, static_cast<size_t>(c) * f * sizeof(float));
}

float AudioBuffer::Get(uint32_t channel, uint32_t frame) const {
  if (data_ == nullptr || channel >= channels_ || frame >= frames_) return 0.0f;
  return data_[channel + channels_ * frame];
}

void AudioBuffer::Set(uint32_t channel, uint32_t frame, float value) {
  if (data_ != nullptr && channel < channels_ && frame < frames_) data_[channel + channels_ * frame] = value;
}

AudioMixer::AudioMixer() { mainBus_.handle = s_BusCounter++; }

void AudioMixer::ResizeBuffers(uint32_t channelsA, uint32_t channelsB, uint32_t frames) {
  output_.Resize(static_cast<int32_t>(channelsA), static_cast<int32_t>(frames));
  mainBus_.buffer.Resize(static_cast<int32_t>(channelsB), static_cast<int32_t>(frames));
}

void AudioMixer::ProcessBus(MixerBus&) {
  // The main bus has no effect slots yet and its gain stage is unity.
}

void AudioMixer::Mix(float* output, uint32_t channels, uint32_t frames) {
  ProcessBus(mainBus_);
  const float* in = mainBus_.buffer.Data();
  if (in == nullptr || output == nullptr) return;
  const size_t n =
      static_cast<size_t>(std::min(channels, mainBus_.buffer.Channels())) * std::min(frames, mainBus_.buffer.Frames());
  for (size_t i = 0; i < n; ++i) output[i] += in[i];
}

void AudioMixer::DeviceChanged(const DeviceFormat&) {
  std::lock_guard<HostMutex> hold(lock);
  // The bus buffers take the new channel count at the next pass.
}

AudioMixer* Audio_GetMixer() { return s_Mixer.load(std::memory_order_acquire); }

void Audio_CreateMixer() {
  if (Audio_GetMixer() == nullptr) s_Mixer.store(new AudioMixer, std::memory_order_release);
}

void Audio_DestroyMixer() { delete s_Mixer.exchange(nullptr); }

void SignalCapture::Write(const AudioBuffer& block) {
  AudioBuffer& into = buffers_[writeIndex_.load(std::memory_order_relaxed)];
  into.Resize(static_cast<int32_t>(block.Channels()), static_cast<int32_t>(block.Frames()));
  if (block.Data() != nullptr && into.Data() != nullptr)
    memcpy(into.Data(), block.Data(), sizeof(float) * block.Channels() * block.Frames());
  std::lock_guard<HostMutex> hold(mutex_);
  if (readIndex_ == -1) writeIndex_.store(writeIndex_.load(std::memory_order_relaxed) ^ 1, std::memory_order_relaxed);
}

const AudioBuffer& SignalCapture::Acquire() {
  std::lock_guard<HostMutex> hold(mutex_);
  readIndex_ = writeIndex_.load(std::memory_order_relaxed) ^ 1;
  return buffers_[readIndex_];
}

void SignalCapture::Release() {
  std::lock_guard<HostMutex> hold(mutex_);
  readIndex_ = -1;
}
