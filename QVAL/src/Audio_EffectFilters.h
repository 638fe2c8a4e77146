#pragma once
// Second-order filters (high- and low-pass, peaking band, high and low
// shelf) and the equaliser that runs up to eight effects in series.
#include <atomic>
#include <cstdint>
#include <memory>

#include "QVAL/src/Audio_Effect.h"

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

class BiquadEffect : public AudioEffect {
 public:
  enum class Kind { HighPass, LowPass, Peak, HighShelf, LowShelf };
  static constexpr int32_t kMaxChannels = 8;

  BiquadEffect(Kind kind, const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat& format) override;
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;

  double Frequency() const { return frequency_.load(std::memory_order_relaxed); }
  double Q() const { return q_.load(std::memory_order_relaxed); }
  double Gain() const { return gain_.load(std::memory_order_relaxed); }
  int32_t SampleRate() const { return sampleRate_; }
  // The coefficients for the current parameters and rate.
  BiquadCoefficients Compute() const;

 private:
  void SetFrequency(double value);
  void Changed() { changes_.fetch_add(1, std::memory_order_release); }

  const Kind kind_;
  int32_t sampleRate_;
  std::atomic<double> frequency_{10.0}, q_{1.0}, gain_{1.0};
  // The device thread recomputes its coefficients when the count moves.
  std::atomic<uint32_t> changes_{0};
  uint32_t seenChanges_ = 0;
  BiquadCoefficients k_;
  float state_[kMaxChannels][4] = {};  // x1, x2, y1, y2
};

struct HPF2Effect : BiquadEffect {
  HPF2Effect(const double* v, const DeviceFormat& f) : BiquadEffect(Kind::HighPass, v, f) {}
};
struct LPF2Effect : BiquadEffect {
  LPF2Effect(const double* v, const DeviceFormat& f) : BiquadEffect(Kind::LowPass, v, f) {}
};
struct PeakEQEffect : BiquadEffect {
  PeakEQEffect(const double* v, const DeviceFormat& f) : BiquadEffect(Kind::Peak, v, f) {}
};
struct HiShelfEffect : BiquadEffect {
  HiShelfEffect(const double* v, const DeviceFormat& f) : BiquadEffect(Kind::HighShelf, v, f) {}
};
struct LoShelfEffect : BiquadEffect {
  LoShelfEffect(const double* v, const DeviceFormat& f) : BiquadEffect(Kind::LowShelf, v, f) {}
};

// Its slots hold weak references: a sub-effect freed by the host and held
// by no bus slot is skipped from the next block on.
class EQEffect : public AudioEffect {
 public:
  static constexpr int32_t kSlots = 8;
  EQEffect(const double* values, const DeviceFormat& format);
  void OnDeviceChanged(const DeviceFormat&) override {}
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  // Under the mixer lock when the EQ may be running. The EQ itself is refused.
  void SetSubEffect(int32_t slot, const std::shared_ptr<AudioEffect>& effect);

 private:
  std::weak_ptr<AudioEffect> slots_[kSlots];
  AudioBuffer dry_;
  bool running_ = false;  // an EQ reached again through its own chain does nothing
};
