#pragma once
// Effects that buses run on their blocks, addressed by parameter index
// (0 is bypass for every type). Values are clamped, never refused. The
// parameter setters run on the API thread while Process runs on the
// device thread without a lock: every setter is a single atomic store,
// which Process picks up at its next block.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "QVAL/src/Audio_Buffer.h"

enum AudioEffectType : uint32_t {
  kEffectBitcrusher = 0,
  kEffectDelay = 1,
  kEffectGain = 2,
  kEffectHPF2 = 3,
  kEffectLPF2 = 4,
  kEffectReverb1 = 5,
  kEffectTremolo = 6,
  kEffectPeakEQ = 7,
  kEffectHiShelf = 8,
  kEffectLoShelf = 9,
  kEffectEQ = 10,
  kEffectCompressor = 11,
  kEffectTypeCount = 12,
};

struct EffectParamDesc {
  const char* name;
  double minimum;
  double maximum;
  double defaultValue;
  uint8_t integer;
};

constexpr double kEffectMax = std::numeric_limits<double>::max();

// The parameter table of a type (null for an unknown type) and its length.
const EffectParamDesc* Audio_EffectParams(uint32_t type, int32_t* count);

// A value into [lo, hi]; infinities clamp to their end and NaN takes the
// minimum, so no NaN reaches a signal through a parameter.
double Audio_ClampParam(double value, double lo, double hi);
// A value into the range the type's table gives the parameter; the one
// place the ranges live.
double Audio_EffectClamp(uint32_t type, int32_t index, double value);

// The rate the rate-dependent effects work at: the device's, or 48 kHz
// while there is no device (a zero rate would make their arithmetic blow up).
uint32_t Audio_EffectRate(const DeviceFormat& format);

class DeviceDependent {
 public:
  virtual void OnDeviceChanged(const DeviceFormat& format) = 0;

 protected:
  ~DeviceDependent() = default;
};

class AudioEffect : public DeviceDependent {
 public:
  AudioEffect();
  virtual ~AudioEffect() = default;
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  // One block in place: interleaved floats, frame by frame.
  virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
  virtual void SetParameter(int32_t index, double value) = 0;

  // Any value above 0 sets the bypass.
  void SetBypass(double value);
  bool Bypassed() const { return bypass_.load(std::memory_order_relaxed) != 0; }
  uint32_t GetId() const { return id_; }

 private:
  uint32_t id_;
  std::atomic<uint8_t> bypass_{0};
};

// The class of the type built from its parameter values (the type's
// defaults when values is null); none for a type of 12 or more.
std::shared_ptr<AudioEffect> CreateAudioEffect(uint32_t type, const double* values, const DeviceFormat& format);

// value <- (1 - c) * target + c * value per frame. The target is set from
// the API thread; Begin takes it for the next block.
class OnePoleSmoother {
 public:
  static const double kCoefficient;
  explicit OnePoleSmoother(double value = 0.0);
  void SetTarget(double target) { target_.store(target, std::memory_order_relaxed); }
  // Target and value together: no fade.
  void Jump(double value);
  double Target() const { return target_.load(std::memory_order_relaxed); }
  double Value() const { return value_; }
  void Begin();
  double Next() {
    value_ = oneMinusC_ * blockTarget_ + c_ * value_;
    return value_;
  }

 private:
  std::atomic<double> target_;
  std::atomic<uint32_t> jumps_{0};
  uint32_t seenJumps_ = 0;
  double blockTarget_;
  double oneMinusC_, c_;
  double value_;
};

// A straight ramp to each new target over 720 frames, in floats.
class LinearRamp {
 public:
  static constexpr int32_t kLength = 720;
  explicit LinearRamp(float value = 0.0f);
  void SetTarget(float target);
  float Target() const { return target_.load(std::memory_order_relaxed); }
  float Current() const { return current_; }
  void Begin();
  float Next() {
    if (remaining_ > 0) {
      current_ += step_;
      --remaining_;
    } else {
      current_ = blockTarget_;
      step_ = 0.0f;
    }
    return current_;
  }

 private:
  std::atomic<float> target_;
  std::atomic<uint32_t> serial_{0};
  uint32_t seenSerial_ = 0;
  float blockTarget_;
  float current_;
  float step_ = 0.0f;
  int32_t remaining_ = 0;
};

// A level follower with separate attack and release times.
class AttackReleaseEnvelope {
 public:
  AttackReleaseEnvelope(int32_t rate, double attack, double release);
  void SetAttack(double seconds);
  void SetRelease(double seconds);
  double AttackCoefficient() const { return attackCoefficient_; }
  double ReleaseCoefficient() const { return releaseCoefficient_; }
  double Next(double x, double y) const {
    return x > y ? (y - x) * attackCoefficient_ + x : (y - x) * releaseCoefficient_ + x;
  }

 private:
  double attackCoefficient_ = 0.0, releaseCoefficient_ = 0.0;
  int32_t attackRate_, releaseRate_;
  double attack_ = -1.0, release_ = -1.0;
};

// The public effect calls.
int32_t QVAL_EffectCreate(uint32_t type, const double* values, uint32_t* outHandle);
int32_t QVAL_EffectFree(uint32_t handle);
int32_t QVAL_EffectSetParameter(uint32_t handle, int32_t index, double value);
int32_t QVAL_EffectSetSubEffect(uint32_t eqHandle, int32_t slot, uint32_t subEffectHandle);
