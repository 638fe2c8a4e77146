#pragma once
// The bus mixer: sources mix into their bus's buffer, the buses sum into
// the main bus and the main bus into the output block. Effect slots and
// created buses join it later; today every source feeds the main bus.
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_HostTables.h"

// Interleaved floats: sample (c, f) is data[c + channels * f]. Storage from
// the allocator table, kept while it is large enough.
class AudioBuffer {
 public:
  AudioBuffer() = default;
  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // Both counts at least 1; the block is cleared to 0.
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

struct DeviceFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

struct MixerBus {
  uint32_t handle = 0;
  uint8_t bypass = 0;
  AudioBuffer buffer;
};

class AudioMixer {
 public:
  AudioMixer();
  HostMutex lock;

  MixerBus* GetMainBus() { return &mainBus_; }
  AudioBuffer& Output() { return output_; }
  // Output to channelsA x frames, every bus to channelsB x frames.
  void ResizeBuffers(uint32_t channelsA, uint32_t channelsB, uint32_t frames);
  // Runs the buses and adds the main bus into the output.
  void Mix(float* output, uint32_t channels, uint32_t frames);
  // The output device was replaced; effects adapt to its format.
  void DeviceChanged(const DeviceFormat& format);

 private:
  void ProcessBus(MixerBus& bus);
  MixerBus mainBus_;
  AudioBuffer output_;
};

AudioMixer* Audio_GetMixer();
void Audio_CreateMixer();
void Audio_DestroyMixer();
