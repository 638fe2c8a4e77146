#pragma once
// The bitcrusher (sample-and-hold plus quantisation, mixed with the dry
// signal) and the tremolo (one low-frequency oscillator a channel).
#include <atomic>
#include <cstdint>

#include "QVAL/src/Audio_Effect.h"

class BitcrusherEffect : public AudioEffect {
 public:
  static constexpr int32_t kMaxChannels = 8;
  BitcrusherEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat&) override {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  int32_t Factor() const { return factor_.load(std::memory_order_relaxed); }
  int32_t Resolution() const { return resolution_.load(std::memory_order_relaxed); }

 private:
  OnePoleSmoother gain_;
  std::atomic<int32_t> factor_{20}, resolution_{8};
  LinearRamp mix_;
  double held_[kMaxChannels] = {};
  int32_t holdCounter_ = 0;
};

// Reads one of five shared wavetables (falling saw, rising saw, sine,
// square, triangle) with linear interpolation. Rate, shape and offset are
// set from the API thread and taken by Apply on the device thread.
class Lfo {
 public:
  static constexpr int32_t kTableSize = 512;
  Lfo();
  void SetSampleRate(int32_t rate);
  void SetRate(double rate);
  void SetShape(int32_t shape);
  void SetOffset(double offset);
  void Sync(bool applyOffset, double phase);
  void Apply();
  double GetPhase() const { return phase_; }
  int32_t Shape() const { return shape_; }
  double Rate() const { return rate_; }
  double Next();

 private:
  std::atomic<double> rateSet_{1.0}, offsetSet_{0.0};
  std::atomic<int32_t> shapeSet_{0};
  int32_t sampleRate_ = 48000;
  int32_t shape_ = 0;
  double rate_ = 1.0;
  double phase_ = 0.0;
  double increment_ = 0.0;
  double offset_ = 0.0;
};

// The wavetable of a shape 0-4, built once for the process.
const double* Audio_LfoTable(int32_t shape);

class TremoloEffect : public AudioEffect {
 public:
  static constexpr int32_t kMaxChannels = 8;
  TremoloEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat& format) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  const Lfo& Oscillator(int32_t c) const { return oscillators_[c]; }

 private:
  OnePoleSmoother intensity_;
  Lfo oscillators_[kMaxChannels];
};
