/*
 * Crushes or modulates audio blocks in place. A block takes new settings once at its start, the
 * smoothed ones through Begin and the oscillators' through Apply. In the tremolo a channel has its
 * own oscillator, which walks a phase from 0 to 1 over a shared table and scales the channel by
 * what it reads. A bypassed block leaves the samples alone but still advances the smoothers, the
 * hold and the phases, so the timing carries on.
 */
#include "QVAL/src/Audio_EffectModulation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Platform/MathConstants.h"

namespace {

double s_Tables[5][Lfo::kTableSize];
std::once_flag s_TablesBuilt;

void BuildTables() {
  for (int32_t i = 0; i < Lfo::kTableSize; ++i) {
    // The step is 1/512, so x runs from 0 to 511/512. All five shapes stay within 0 to 1, so an
    // oscillator can lower a sample but not flip its sign.
    const double x = i * 0.001953125;
    s_Tables[0][i] = 1.0 - x;
    s_Tables[1][i] = x;
    s_Tables[2][i] = (std::sin(kTwoPi * x - kHalfPi) + 1.0) * 0.5;
    s_Tables[3][i] = x < 0.5 ? 0.0 : 1.0;
    s_Tables[4][i] = x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
  }
}

int32_t TruncClamp(uint32_t type, int32_t index, double v) {
  return static_cast<int32_t>(Audio_EffectClamp(type, index, v));
}

}  // namespace

const double* Audio_LfoTable(int32_t shape) {
  std::call_once(s_TablesBuilt, BuildTables);
  return shape >= 0 && shape < 5 ? s_Tables[shape] : nullptr;
}

BitcrusherEffect::BitcrusherEffect(const double* values, const DeviceFormat&)
    : gain_(Audio_EffectClamp(kEffectBitcrusher, 1, values[1])),
      mix_(static_cast<float>(Audio_EffectClamp(kEffectBitcrusher, 4, values[4]))) {
  SetBypass(values[0]);
  factor_.store(TruncClamp(kEffectBitcrusher, 2, values[2]), std::memory_order_relaxed);
  resolution_.store(TruncClamp(kEffectBitcrusher, 3, values[3]), std::memory_order_relaxed);
}

void BitcrusherEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: gain_.SetTarget(Audio_EffectClamp(kEffectBitcrusher, 1, value)); break;
    case 2: factor_.store(TruncClamp(kEffectBitcrusher, 2, value), std::memory_order_relaxed); break;
    case 3: resolution_.store(TruncClamp(kEffectBitcrusher, 3, value), std::memory_order_relaxed); break;
    case 4: mix_.SetTarget(static_cast<float>(Audio_EffectClamp(kEffectBitcrusher, 4, value))); break;
    default: break;
  }
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
  gain_.Begin();
  mix_.Begin();
  const bool bypassed = Bypassed();
  const int32_t factor = Factor();
  // A resolution of 8 gives 128 levels: positive samples scale by 127 and the rest by 128, the
  // range of a signed 8-bit sample. A held 0.5 becomes round(63.5) / 127, about 0.504.
  const double levels = std::ldexp(1.0, Resolution() - 1);
  const int32_t n = std::min(channels, kMaxChannels);
  for (int32_t f = 0; f < frames; ++f) {
    const double g = gain_.Next();
    const float m = mix_.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float x = frame[c];
      // The counter moves once per frame, so the channels are sampled together: a factor of 4
      // takes frames 0, 4 and 8 and holds them in between. Sampling goes on while bypassed, so
      // leaving bypass finds a recent value.
      if (holdCounter_ == 0) held_[c] = std::clamp(static_cast<double>(x) * g, -1.0, 1.0);
      if (bypassed) continue;
      const double s = held_[c] > 0.0 ? levels - 1.0 : levels;
      held_[c] = std::round(held_[c] * s) / s;
      frame[c] = static_cast<float>(static_cast<double>(x * (1.0f - m)) + held_[c] * m);
    }
    holdCounter_ = (holdCounter_ + 1) % factor;
  }
}

// Builds the tables now, so the first Next on the device thread need not.
Lfo::Lfo() { Audio_LfoTable(0); }

// The increment is in cycles per frame: 6 Hz at 48000 gives 0.000125. It starts at 0 and Apply
// recomputes it only when the rate changes, so without this call an oscillator left at the default
// rate of 1 would stand still.
void Lfo::SetSampleRate(int32_t rate) {
  sampleRate_ = rate > 0 ? rate : 48000;
  increment_ = rate_ / sampleRate_;
}

void Lfo::SetRate(double rate) {
  rateSet_.store(Audio_EffectClamp(kEffectTremolo, 1, rate), std::memory_order_relaxed);
}

void Lfo::SetShape(int32_t shape) { shapeSet_.store(TruncClamp(kEffectTremolo, 4, shape), std::memory_order_relaxed); }

void Lfo::SetOffset(double offset) {
  offsetSet_.store(Audio_EffectClamp(kEffectTremolo, 3, offset), std::memory_order_relaxed);
}

void Lfo::Apply() {
  const double rate = rateSet_.load(std::memory_order_relaxed);
  if (rate != rate_) {
    rate_ = rate;
    increment_ = rate_ / sampleRate_;
  }
  shape_ = shapeSet_.load(std::memory_order_relaxed);
  const double offset = offsetSet_.load(std::memory_order_relaxed);
  if (offset != offset_) {
    // Moves by the difference, so applying the same offset again shifts nothing. From phase 0.9 a
    // change of 0.25 gives 1.15, and taking off the floor leaves 0.15; a sum of -0.15 becomes
    // 0.85.
    phase_ += offset - offset_;
    phase_ -= std::floor(phase_);
    offset_ = offset;
  }
}

void Lfo::Sync(bool applyOffset, double phase) {
  double p = applyOffset ? phase + offset_ : phase;
  p -= std::trunc(p);
  if (p < 0.0) p += 1.0;
  phase_ = p;
}

double Lfo::Next() {
  const double* t = Audio_LfoTable(shape_);
  if (t == nullptr) return 1.0;
  // A phase of 0.3 gives 153.6, so entry 153 weighs 0.4 and entry 154 weighs 0.6. The modulo below
  // joins the last entry to the first.
  const double pos = phase_ * kTableSize;
  const int32_t i = static_cast<int32_t>(pos);
  const double f = pos - i;
  const double a = t[i % kTableSize], b = t[(i + 1) % kTableSize];
  phase_ += increment_;
  while (phase_ >= 1.0) phase_ -= 1.0;
  return a + (b - a) * f;
}

TremoloEffect::TremoloEffect(const double* values, const DeviceFormat& format) {
  const int32_t rate = static_cast<int32_t>(Audio_EffectRate(format));
  for (Lfo& o : oscillators_) o.SetSampleRate(rate);
  for (Lfo& o : oscillators_) o.Sync(true, oscillators_[0].GetPhase());
  SetBypass(values[0]);
  for (int32_t c = 0; c < kMaxChannels; ++c) {
    oscillators_[c].SetRate(values[1]);
    if (c % 2 == 1) oscillators_[c].SetOffset(values[3]);
    oscillators_[c].SetShape(TruncClamp(kEffectTremolo, 4, values[4]));
    oscillators_[c].Apply();
  }
  intensity_.Jump(Audio_EffectClamp(kEffectTremolo, 2, values[2]));
  intensity_.Begin();
}

void TremoloEffect::OnDeviceChanged(const DeviceFormat& format) {
  const int32_t rate = static_cast<int32_t>(Audio_EffectRate(format));
  for (Lfo& o : oscillators_) {
    // Pending settings go in first: SetSampleRate works from the applied rate and Sync from the
    // applied offset. The channels then restart from the first one's phase, with their own offsets
    // added.
    o.Apply();
    o.SetSampleRate(rate);
  }
  const double phase = oscillators_[0].GetPhase();
  for (Lfo& o : oscillators_) o.Sync(true, phase);
}

void TremoloEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1:
      for (Lfo& o : oscillators_) o.SetRate(value);
      break;
    case 2: intensity_.SetTarget(Audio_EffectClamp(kEffectTremolo, 2, value)); break;
    case 3:
      for (int32_t c = 1; c < kMaxChannels; c += 2) oscillators_[c].SetOffset(value);
      break;
    case 4:
      for (Lfo& o : oscillators_) o.SetShape(TruncClamp(kEffectTremolo, 4, value));
      break;
    default: break;
  }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
  intensity_.Begin();
  for (Lfo& o : oscillators_) o.Apply();
  const bool bypassed = Bypassed();
  const int32_t n = std::min(channels, kMaxChannels);
  for (int32_t f = 0; f < frames; ++f) {
    const double d = intensity_.Next();
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const double l = oscillators_[c].Next();
      if (bypassed) continue;
      const float x = frame[c];
      // At intensity 0 the sample is unchanged and at 1 it follows the oscillator fully; at 0.5,
      // with the oscillator at 0, half of it is left.
      frame[c] = static_cast<float>(x * l * d + static_cast<double>(static_cast<float>(x * (1.0 - d))));
    }
  }
}
