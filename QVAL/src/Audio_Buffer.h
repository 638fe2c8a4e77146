#pragma once
// The sample blocks that buses and effects work on, the device format the
// effects follow, and the last mixed block kept for the debug overlay.
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_HostTables.h"

struct DeviceFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

// Interleaved floats: sample (c, f) is data[c + channels * f]. Storage from
// the allocator table, kept while it is large enough.
class AudioBuffer {
 public:
  AudioBuffer() = default;
  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // Both counts at least 1; the block is cleared to 0. A failed allocation
  // leaves no storage, and the next resize tries again.
  virtual void Resize(int32_t channels, int32_t frames);
  float Get(uint32_t channel, uint32_t frame) const;
  void Set(uint32_t channel, uint32_t frame, float value);
  float* Data() { return data_; }
  const float* Data() const { return data_; }
  uint32_t Channels() const { return channels_; }
  uint32_t Frames() const { return frames_; }

 private:
  float* data_ = nullptr;
  uint32_t capacityChannels_ = 0;
  uint32_t capacityFrames_ = 0;
  uint32_t channels_ = 0;
  uint32_t frames_ = 0;
};

// The last mixed block for the debug overlay: the mixer writes one buffer
// while the other may be lent out for reading; the write side flips only
// while nothing is lent.
class SignalCapture {
 public:
  void Write(const AudioBuffer& block);
  const AudioBuffer& Acquire();
  void Release();

 private:
  AudioBuffer buffers_[2];
  HostMutex mutex_;
  int32_t readIndex_ = -1;
  std::atomic<int32_t> writeIndex_{0};
};
