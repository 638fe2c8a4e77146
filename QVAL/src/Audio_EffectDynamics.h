/*
 * Declares four effects behind the AudioEffect interface, and the ring buffer the delay runs on.
 * Parameters set from the API thread sit in atomics, smoothers or ramps, while the envelope, line
 * positions and filter memories are plain fields that Process advances. Gain and compressor ignore
 * device changes; delay and reverb resize their lines on them.
 */
#pragma once
// Gain (also every bus's gain stage), compressor, delay and reverb.
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_Effect.h"

class GainEffect : public AudioEffect {
 public:
  GainEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat&) override {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  double GetGain() const { return gain_.Target(); }
  // Clamped to [0, max] and applied from the next block, without a fade.
  void SetGain(double value);

 private:
  // GetGain reads the clamped target, not the smoothed value.
  OnePoleSmoother gain_;
};

class CompressorEffect : public AudioEffect {
 public:
  CompressorEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat&) override {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  double Envelope() const { return envelope_; }
  const AttackReleaseEnvelope& Follower() const { return follower_; }

 private:
  OnePoleSmoother inGain_, outGain_;
  std::atomic<double> threshold_, ratio_, attack_, release_;
  // Smoothed decibels above the threshold, carried from block to block.
  double envelope_ = 0.0;
  // Brought up to attack_ and release_ at the start of each block.
  AttackReleaseEnvelope follower_;
};

// The delay's line: channels x frames interleaved, one write position a
// channel (from the allocator table), and the rate it was sized for.
class DelayLine : public AudioBuffer {
 public:
  ~DelayLine() override;
  void Resize(int32_t channels, int32_t frames) override;
  int32_t* Positions() { return positions_; }
  uint32_t PositionCount() const { return positionCount_; }
  // In Hz; the delay multiplies its time in seconds by it.
  uint32_t rate = 0;

 private:
  // Index of the newest sample for each channel, kept below the line's frame count by Resize and
  // Process.
  int32_t* positions_ = nullptr;
  uint32_t positionCount_ = 0;
};

class DelayEffect : public AudioEffect {
 public:
  DelayEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat& format) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  const DelayLine& Line() const { return line_; }

 private:
  LinearRamp time_, feedback_, mix_;
  DelayLine line_;
};

class Reverb1Effect : public AudioEffect {
 public:
  static constexpr int32_t kMaxChannels = 8;
  // A feedback delay with a low-pass in its loop. store is the low-pass memory; once built, index
  // stays in [0, size).
  struct Comb {
    float* line = nullptr;
    int32_t size = 0, index = 0;
    float store = 0.0f;
  };
  struct AllPass {
    float* line = nullptr;
    int32_t size = 0, index = 0;
    float feedback = 0.0f;
  };

  Reverb1Effect(const double* values, const DeviceFormat& format);
  ~Reverb1Effect() override;
  void OnDeviceChanged(const DeviceFormat& format) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;

  // What every comb of the channels in use runs with.
  float CombFeedback() const;
  float CombDamp1() const;
  float CombDamp2() const { return 1.0f - CombDamp1(); }
  // i is 8 * channel + comb and must be below 64; for the all-passes it is 4 * channel + stage,
  // below 32.
  const Comb& CombAt(int32_t i) const { return combs_[i]; }
  const AllPass& AllPassAt(int32_t i) const { return allPasses_[i]; }
  int32_t ChannelCount() const { return channelCount_; }
  int32_t SampleRate() const { return sampleRate_; }

 private:
  void BuildChannel(int32_t channel, double scale);
  void FreeChannel(int32_t channel);

  Comb combs_[8 * kMaxChannels];
  AllPass allPasses_[4 * kMaxChannels];
  LinearRamp mix_;
  // Already mapped from the 0 to 1 parameters: after construction roomFeedback_ holds 0.7 to 0.98
  // and damping_ 0 to 0.4.
  std::atomic<float> roomFeedback_{0.0f}, damping_{0.0f};
  int32_t sampleRate_ = 0;
  // Channels below this count have been given lines; at most eight.
  int32_t channelCount_ = 0;
};
