/*
 * Holds the parameter ranges of the effect types, builds effects by type and offers the public
 * calls that create, free and change them by handle. Those calls find the effect through the mixer
 * and hand the value on; Audio_EffectClamp brings it into the range of its table. The smoother and
 * the ramp carry a parameter between threads: a setter publishes a target, Begin takes it at the
 * start of a block, and Next then moves towards it frame by frame.
 */
#include "QVAL/src/Audio_Effect.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "QVAL/src/Audio_EffectDynamics.h"
#include "QVAL/src/Audio_EffectFilters.h"
#include "QVAL/src/Audio_EffectModulation.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Mixer.h"

namespace {

// Every effect takes the next id, the bus gain stages included; never reset.
std::atomic<uint32_t> s_EffectCounter{0};

// Fields are name, minimum, maximum, default and integer flag. An entry's place in its array is
// the parameter index callers pass, so reordering entries changes what existing indices mean.
constexpr EffectParamDesc kBypass{"bypass", 0, 1, 0, 1};
constexpr EffectParamDesc kBitcrusher[] = {
    kBypass, {"gain", 0, kEffectMax, 1, 0}, {"factor", 1, 100, 20, 1}, {"resolution", 2, 16, 8, 1}, {"mix", 0, 1, 0.8, 0}};
constexpr EffectParamDesc kDelay[] = {kBypass, {"time", 0, 5, 0.2, 0}, {"feedback", 0, 1, 0.5, 0}, {"mix", 0, 1, 0.35, 0}};
constexpr EffectParamDesc kGain[] = {kBypass, {"gain", 0, kEffectMax, 0.5, 0}};
constexpr EffectParamDesc kHPF2[] = {kBypass, {"cutoff", 10, 21600, 1500, 0}, {"q", 1, 100, 1.5, 0}};
constexpr EffectParamDesc kLPF2[] = {kBypass, {"cutoff", 10, 21600, 500, 0}, {"q", 1, 100, 1.5, 0}};
constexpr EffectParamDesc kReverb1[] = {kBypass, {"size", 0, 1, 0.7, 0}, {"damp", 0, 1, 0.1, 0}, {"mix", 0, 1, 0.35, 0}};
constexpr EffectParamDesc kTremolo[] = {
    kBypass, {"rate", 0, 20, 5, 0}, {"intensity", 0, 1, 1, 0}, {"offset", 0, 1, 0, 0}, {"shape", 0, 4, 0, 1}};
constexpr EffectParamDesc kPeakEQ[] = {
    kBypass, {"freq", 10, 21600, 1500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kEffectMax, 0.01, 0}};
constexpr EffectParamDesc kHiShelf[] = {
    kBypass, {"freq", 10, 21600, 5000, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kEffectMax, 0.01, 0}};
constexpr EffectParamDesc kLoShelf[] = {
    kBypass, {"freq", 10, 21600, 500, 0}, {"q", 1, 100, 1, 0}, {"gain", 0.000001, kEffectMax, 0.01, 0}};
constexpr EffectParamDesc kEQ[] = {kBypass};
// The lower limits keep the compressor's arithmetic finite: threshold goes through a logarithm,
// ratio is a divisor, and attack and release divide inside an exponent.
constexpr EffectParamDesc kCompressor[] = {kBypass,
                                           {"ingain", 0, kEffectMax, 1, 0},
                                           {"threshold", 0.001, 1, 0.125, 0},
                                           {"ratio", 1, kEffectMax, 4, 0},
                                           {"attack", 0.001, 0.1, 0.05, 0},
                                           {"release", 0.01, 1, 0.25, 0},
                                           {"outgain", 0, kEffectMax, 1, 0}};

struct TypeTable {
  const EffectParamDesc* params;
  int32_t count;
};
template <size_t N>
constexpr TypeTable Table(const EffectParamDesc (&p)[N]) {
  return {p, static_cast<int32_t>(N)};
}
// Indexed by AudioEffectType, so the rows must stay in the order of the enum. Table takes each
// count from the array itself.
constexpr TypeTable kTables[kEffectTypeCount] = {Table(kBitcrusher), Table(kDelay),   Table(kGain),    Table(kHPF2),
                                                 Table(kLPF2),       Table(kReverb1), Table(kTremolo), Table(kPeakEQ),
                                                 Table(kHiShelf),    Table(kLoShelf), Table(kEQ),      Table(kCompressor)};

int32_t NoMixer() { return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio mixer has not been initialised\n"); }
int32_t NoEffect() { return Audio_ErrorBadIndex("Handle did not map to an existing audio effect\n"); }

template <typename T>
std::shared_ptr<AudioEffect> Make(const double* values, const DeviceFormat& format) {
  return std::make_shared<T>(values, format);
}

}  // namespace

const EffectParamDesc* Audio_EffectParams(uint32_t type, int32_t* count) {
  if (type >= kEffectTypeCount) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = kTables[type].count;
  return kTables[type].params;
}

double Audio_ClampParam(double value, double lo, double hi) {
  // NaN compares false against both ends, so without this test the next line would return it
  // unchanged.
  if (std::isnan(value)) return lo;
  return value < lo ? lo : value > hi ? hi : value;
}

double Audio_EffectClamp(uint32_t type, int32_t index, double value) {
  // An unknown type borrows the gain table, and an index outside the table returns the value
  // unclamped. A delay time (index 1) of 7 comes back as 5.
  const TypeTable& t = kTables[type < kEffectTypeCount ? type : kEffectGain];
  if (index < 0 || index >= t.count) return value;
  return Audio_ClampParam(value, t.params[index].minimum, t.params[index].maximum);
}

uint32_t Audio_EffectRate(const DeviceFormat& format) { return format.sampleRate != 0 ? format.sampleRate : 48000; }

// fetch_add returns the count before the increment, so ids start at 0. Relaxed order is enough, as
// the ids only have to differ.
AudioEffect::AudioEffect() : id_(s_EffectCounter.fetch_add(1, std::memory_order_relaxed)) {}

void AudioEffect::SetBypass(double value) {
  // Every type's bypass is the same first entry.
  bypass_.store(Audio_EffectClamp(kEffectGain, 0, value) != 0.0 ? 1 : 0, std::memory_order_relaxed);
}

std::shared_ptr<AudioEffect> CreateAudioEffect(uint32_t type, const double* values, const DeviceFormat& format) {
  int32_t count = 0;
  const EffectParamDesc* params = Audio_EffectParams(type, &count);
  if (params == nullptr) return nullptr;
  std::vector<double> defaults;
  // A caller's array needs an entry for each parameter of the type. defaults is declared outside
  // this block because values points into it until the effect is built.
  if (values == nullptr) {
    for (int32_t i = 0; i < count; ++i) defaults.push_back(params[i].defaultValue);
    values = defaults.data();
  }
  switch (type) {
    case kEffectBitcrusher: return Make<BitcrusherEffect>(values, format);
    case kEffectDelay: return Make<DelayEffect>(values, format);
    case kEffectGain: return Make<GainEffect>(values, format);
    case kEffectHPF2: return Make<HPF2Effect>(values, format);
    case kEffectLPF2: return Make<LPF2Effect>(values, format);
    case kEffectReverb1: return Make<Reverb1Effect>(values, format);
    case kEffectTremolo: return Make<TremoloEffect>(values, format);
    case kEffectPeakEQ: return Make<PeakEQEffect>(values, format);
    case kEffectHiShelf: return Make<HiShelfEffect>(values, format);
    case kEffectLoShelf: return Make<LoShelfEffect>(values, format);
    case kEffectEQ: return Make<EQEffect>(values, format);
    case kEffectCompressor: return Make<CompressorEffect>(values, format);
    default: return nullptr;
  }
}

// About 0.974, so each frame covers roughly 2.6% of what is left to the target; after 38 frames
// about 63% of a step is done.
const double OnePoleSmoother::kCoefficient = std::exp(-0.02617993950843811);

OnePoleSmoother::OnePoleSmoother(double value)
    : target_(value), blockTarget_(value), oneMinusC_(1.0 - kCoefficient), c_(kCoefficient), value_(value) {}

// The target is stored before the counter is raised. Begin reads them the other way round, so a
// block that sees the new count also sees this target or a later one.
void OnePoleSmoother::Jump(double value) {
  target_.store(value, std::memory_order_relaxed);
  jumps_.fetch_add(1, std::memory_order_release);
}

void OnePoleSmoother::Begin() {
  const uint32_t jumps = jumps_.load(std::memory_order_acquire);
  blockTarget_ = target_.load(std::memory_order_relaxed);
  // A changed count marks a jump and puts the value on the target. A plain SetTarget leaves the
  // count alone, so Next fades.
  if (jumps != seenJumps_) {
    seenJumps_ = jumps;
    value_ = blockTarget_;
  }
}

LinearRamp::LinearRamp(float value) : target_(value), blockTarget_(value), current_(value) {}

void LinearRamp::SetTarget(float target) {
  target_.store(target, std::memory_order_relaxed);
  serial_.fetch_add(1, std::memory_order_release);
}

// A SetTarget since the last block starts a full ramp, even towards the same target. It begins at
// the current value, so a change in mid-ramp makes no jump: from 0.2 to 0.92 the step is 0.001 a
// frame. Next takes the exact target once the steps are used up, which drops their rounding error.
void LinearRamp::Begin() {
  const uint32_t serial = serial_.load(std::memory_order_acquire);
  if (serial == seenSerial_) return;
  seenSerial_ = serial;
  blockTarget_ = target_.load(std::memory_order_relaxed);
  remaining_ = kLength;
  step_ = (blockTarget_ - current_) / static_cast<float>(kLength);
}

AttackReleaseEnvelope::AttackReleaseEnvelope(int32_t rate, double attack, double release)
    : attackRate_(rate), releaseRate_(rate) {
  SetAttack(attack);
  SetRelease(release);
}

// The coefficient is the share of the gap that remains after one frame: 0.05 s at 48000 gives
// exp(-1/2400), about 0.9996. attack_ starts at -1, so the constructor's call gets past the early
// return.
void AttackReleaseEnvelope::SetAttack(double seconds) {
  if (seconds == attack_) return;
  attack_ = seconds;
  attackCoefficient_ = std::exp(-1.0 / (attackRate_ * seconds));
}

void AttackReleaseEnvelope::SetRelease(double seconds) {
  if (seconds == release_) return;
  release_ = seconds;
  releaseCoefficient_ = std::exp(-1.0 / (releaseRate_ * seconds));
}

int32_t QVAL_EffectCreate(uint32_t type, const double* values, uint32_t* outHandle) {
  if (outHandle == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  if (type >= kEffectTypeCount) return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Unknown audio effect type\n");
  *outHandle = mixer->CreateEffect(type, values);
  return QVAL_OK;
}

// Returns QVAL_OK for any handle and also without a mixer, so the result does not tell whether an
// effect was removed.
int32_t QVAL_EffectFree(uint32_t handle) {
  if (AudioMixer* mixer = Audio_GetMixer()) mixer->RemoveEffect(handle);
  return QVAL_OK;
}

int32_t QVAL_EffectSetParameter(uint32_t handle, int32_t index, double value) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  // The local shared_ptr keeps the effect alive until the setter returns, even if its handle is
  // freed meanwhile.
  const std::shared_ptr<AudioEffect> effect = mixer->FindEffect(handle);
  if (effect == nullptr) return NoEffect();
  effect->SetParameter(index, value);
  return QVAL_OK;
}

int32_t QVAL_EffectSetSubEffect(uint32_t eqHandle, int32_t slot, uint32_t subEffectHandle) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  const std::shared_ptr<AudioEffect> effect = mixer->FindEffect(eqHandle);
  if (effect == nullptr) return NoEffect();
  auto* eq = dynamic_cast<EQEffect*>(effect.get());
  if (eq == nullptr) return QVAL_SetError(QVAL_ERROR_REFUSED, "Audio effect has no sub-effect slots\n");
  if (slot < 0 || slot >= EQEffect::kSlots)
    return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Attempted to set a non-existent sub-effect slot\n");
  // The EQ may already sit in a bus slot: its chain changes between blocks.
  std::lock_guard<HostMutex> hold(mixer->lock);
  // The sub-effect handle is not checked: if it maps to nothing, the EQ is given null for the slot
  // and the call still succeeds.
  eq->SetSubEffect(slot, mixer->FindEffect(subEffectHandle));
  return QVAL_OK;
}
