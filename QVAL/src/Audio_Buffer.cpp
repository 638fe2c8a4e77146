/*
 * Manages the storage of interleaved sample blocks and passes the newest mixed block from the
 * mixer to a reader through two buffers, with a mutex guarding only the choice of buffer.
 */
#include "QVAL/src/Audio_Buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

AudioBuffer::~AudioBuffer() { Audio_FreeSamples(data_); }

void AudioBuffer::Resize(int32_t channels, int32_t frames) {
  const uint32_t c = static_cast<uint32_t>(std::max(channels, 1)), f = static_cast<uint32_t>(std::max(frames, 1));
  // Channels and frames are compared separately, not as a product: going from 2 x 512 to 1 x 1024
  // allocates again although both need 1024 floats.
  if (data_ == nullptr || capacityChannels_ < c || capacityFrames_ < f) {
    Audio_FreeSamples(data_);
    data_ = static_cast<float*>(Audio_AllocSamples(static_cast<uint64_t>(c) * f * sizeof(float)));
    capacityChannels_ = data_ != nullptr ? c : 0;
    capacityFrames_ = data_ != nullptr ? f : 0;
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

void SignalCapture::Write(const AudioBuffer& block) {
  AudioBuffer& into = buffers_[writeIndex_.load(std::memory_order_relaxed)];
  into.Resize(static_cast<int32_t>(block.Channels()), static_cast<int32_t>(block.Frames()));
  if (block.Data() != nullptr && into.Data() != nullptr)
    memcpy(into.Data(), block.Data(), sizeof(float) * block.Channels() * block.Frames());
  std::lock_guard<HostMutex> hold(mutex_);
  // The copy above runs unlocked because Acquire lends the other buffer. While one is lent the
  // index stays put, so later blocks overwrite this same buffer; after Release the next Write
  // flips again.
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
