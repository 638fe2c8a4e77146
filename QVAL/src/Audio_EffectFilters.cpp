/*
 * Filters audio blocks in place, through one second-order section or through an equaliser that
 * chains other effects. Setters clamp a value, store it atomically and move a change count; the
 * next Process sees the count moved and recomputes the coefficients before its first sample, so
 * the trigonometry is not repeated per frame. The equaliser does no filtering of its own: it hands
 * the same buffer to its slots in order, so an effect hears what the one before it left.
 */
#include "QVAL/src/Audio_EffectFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/MathConstants.h"

namespace {
// The filters share their ranges: the peaking band's table stands for all.
constexpr uint32_t kRanges = kEffectPeakEQ;
}  // namespace

// The rate is set in the initialiser list because SetFrequency bounds the value by it. The values
// come as bypass, frequency, Q and gain; the pass kinds do not read the fourth.
BiquadEffect::BiquadEffect(Kind kind, const double* values, const DeviceFormat& format)
    : kind_(kind), sampleRate_(static_cast<int32_t>(Audio_EffectRate(format))) {
  SetBypass(values[0]);
  SetFrequency(values[1]);
  q_.store(Audio_EffectClamp(kRanges, 2, values[2]), std::memory_order_relaxed);
  if (kind_ != Kind::HighPass && kind_ != Kind::LowPass)
    gain_.store(Audio_EffectClamp(kRanges, 3, values[3]), std::memory_order_relaxed);
  k_ = Compute();
  seenChanges_ = changes_.load(std::memory_order_relaxed);
}

// At 48000 Hz the upper bound is 21600 Hz. Staying under half the rate keeps the angle in Compute
// below pi, where its sine is positive.
void BiquadEffect::SetFrequency(double value) {
  // The rate bounds the frequency, not the table's maximum.
  frequency_.store(Audio_ClampParam(value, Audio_EffectParams(kRanges, nullptr)[1].minimum, 0.45 * sampleRate_),
                   std::memory_order_relaxed);
  Changed();
}

void BiquadEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: SetFrequency(value); break;
    case 2:
      q_.store(Audio_EffectClamp(kRanges, 2, value), std::memory_order_relaxed);
      // Comes after the store: the release pairs with the acquire in Process, so a block that sees
      // the new count also sees the new value.
      Changed();
      break;
    case 3:
      if (kind_ == Kind::HighPass || kind_ == Kind::LowPass) break;
      gain_.store(Audio_EffectClamp(kRanges, 3, value), std::memory_order_relaxed);
      Changed();
      break;
    default: break;
  }
}

void BiquadEffect::OnDeviceChanged(const DeviceFormat& format) {
  // The stored frequency is kept, even above the new rate's bound.
  sampleRate_ = static_cast<int32_t>(Audio_EffectRate(format));
  k_ = Compute();
}

// For LowPass at 12000 Hz, rate 48000 and Q 1, cs is 0 and alpha 0.5, so b is 0.5, 1, 0.5 and a is
// 1.5, 0, 0.5. After the division by a0 the b terms sum to 4/3, as do 1, a1 and a2, so a constant
// signal passes unchanged.
BiquadCoefficients BiquadEffect::Compute() const {
  const double w0 = static_cast<double>(kTwoPiF) * Frequency() / sampleRate_;
  const double cs = std::cos(w0), sn = std::sin(w0);
  const double alpha = sn / (2.0 * Q());
  // The gain is linear: 4 gives A = 2, and the peak reaches A * A = 4 at its centre frequency.
  const double A = std::sqrt(Gain());
  const double beta = 2.0 * std::sqrt(A) * alpha;
  double b0, b1, b2, a0, a1, a2;
  switch (kind_) {
    case Kind::HighPass:
      b0 = (1.0 + cs) / 2.0, b1 = -(1.0 + cs), b2 = (1.0 + cs) / 2.0;
      a0 = 1.0 + alpha, a1 = -2.0 * cs, a2 = 1.0 - alpha;
      break;
    case Kind::LowPass:
      b0 = (1.0 - cs) / 2.0, b1 = 1.0 - cs, b2 = (1.0 - cs) / 2.0;
      a0 = 1.0 + alpha, a1 = -2.0 * cs, a2 = 1.0 - alpha;
      break;
    case Kind::Peak:
      b0 = 1.0 + alpha * A, b1 = -2.0 * cs, b2 = 1.0 - alpha * A;
      a0 = 1.0 + alpha / A, a1 = -2.0 * cs, a2 = 1.0 - alpha / A;
      break;
    case Kind::HighShelf:
      b0 = A * ((A + 1) + (A - 1) * cs + beta), b1 = -2.0 * A * ((A - 1) + (A + 1) * cs);
      b2 = A * ((A + 1) + (A - 1) * cs - beta);
      a0 = (A + 1) - (A - 1) * cs + beta, a1 = 2.0 * ((A - 1) - (A + 1) * cs), a2 = (A + 1) - (A - 1) * cs - beta;
      break;
    case Kind::LowShelf:
    default:
      b0 = A * ((A + 1) - (A - 1) * cs + beta), b1 = 2.0 * A * ((A - 1) - (A + 1) * cs);
      b2 = A * ((A + 1) - (A - 1) * cs - beta);
      a0 = (A + 1) + (A - 1) * cs + beta, a1 = -2.0 * ((A - 1) + (A + 1) * cs), a2 = (A + 1) + (A - 1) * cs - beta;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames) {
  const uint32_t changes = changes_.load(std::memory_order_acquire);
  if (changes != seenChanges_) {
    // Noted before computing: a setter that comes in meanwhile moves the count past this value,
    // and the next block computes again.
    seenChanges_ = changes;
    k_ = Compute();
  }
  const bool bypassed = Bypassed();
  const BiquadCoefficients k = k_;
  const int32_t n = std::min(channels, kMaxChannels);
  for (int32_t f = 0; f < frames; ++f) {
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      float* s = state_[c];
      const float x = frame[c];
      const double y = k.b0 * x + k.b1 * s[0] + k.b2 * s[1] - k.a1 * s[2] - k.a2 * s[3];
      // The older entry is overwritten first, or both would end up the same. The history moves on
      // while bypassed too, so filtering resumes from current samples.
      s[1] = s[0];
      s[0] = x;
      s[3] = s[2];
      s[2] = static_cast<float>(y);
      if (!bypassed) frame[c] = static_cast<float>(y);
    }
  }
}

EQEffect::EQEffect(const double* values, const DeviceFormat&) { SetBypass(values[0]); }

void EQEffect::SetParameter(int32_t index, double value) {
  if (index == 0) SetBypass(value);
}

void EQEffect::SetSubEffect(int32_t slot, const std::shared_ptr<AudioEffect>& effect) {
  if (slot < 0 || slot >= kSlots) return;
  slots_[slot] = effect.get() == this ? std::shared_ptr<AudioEffect>() : effect;
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames) {
  // An equaliser in a slot may hold this one in turn; the flag makes the inner call return at once
  // instead of recursing without end.
  if (running_ || channels <= 0 || frames <= 0) return;
  running_ = true;
  const size_t count = static_cast<size_t>(channels) * static_cast<size_t>(frames);
  // The bands still run while bypassed, so their state stays current; the
  // dry copy is only needed then, and one reading rules the whole block.
  const bool bypassed = Bypassed();
  if (bypassed) {
    dry_.Resize(channels, frames);
    if (dry_.Data() != nullptr) memcpy(dry_.Data(), samples, count * sizeof(float));
  }
  for (std::weak_ptr<AudioEffect>& slot : slots_)
    if (const std::shared_ptr<AudioEffect> effect = slot.lock()) effect->Process(samples, channels, frames);
  if (bypassed && dry_.Data() != nullptr) memcpy(samples, dry_.Data(), count * sizeof(float));
  running_ = false;
}
