/*
 * Builds the script-visible effect structs of the mixer and keeps the library's effect instances
 * in step with them. Create passes each initial value through SetParameter, which limits it,
 * stores it in values and sends it to the handles in instances; CreateLibraryEffect later starts a
 * new instance from those stored values. Script reads and writes arrive through accessor
 * functions, which the constructor registers as native properties from per-type tables. The
 * equaliser adds eight sub-effects, which are attached to each library instance it makes and
 * marked for the collector along with it.
 */
#include "Files/Sound/Audio_Effects.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sound/Audio_Guarded.h"
#include "QVAL/src/Audio_Effect.h"
#include "QVAL/src/Audio_Settings.h"

namespace {

// Length of the accessor tables below; PropertiesOf stops here, so a longer descriptor table
// cannot index past them.
constexpr int32_t kMaxParams = 7;

// The script side of each type; its parameters are the library's table.
struct EffectClass {
  const char* className;
  const char* prototypeName;
  // Parameter 1 is a frequency limited by the output rate, not its max.
  bool frequencyRule;
};

// Indexed by the library's type number, so the order is fixed: the band types 3, 4, 7, 8 and 9 in
// kBands land on HPF2, LPF2, PeakEQ, HiShelf and LoShelf, and kAudioEffectEQ on entry 10.
const EffectClass kClasses[kAudioEffectTypes] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype", false},
    {"DelayEffect", "DelayEffectPrototype", false},
    {"GainEffect", "GainEffectPrototype", false},
    {"HPF2Effect", "HPF2EffectPrototype", true},
    {"LPF2Effect", "LPF2EffectPrototype", true},
    {"Reverb1Effect", "Reverb1EffectPrototype", false},
    {"TremoloEffect", "TremoloEffectPrototype", false},
    {"PeakEQEffect", "PeakEQEffectPrototype", true},
    {"HiShelfEffect", "HiShelfEffectPrototype", true},
    {"LoShelfEffect", "LoShelfEffectPrototype", true},
    {"EQEffect", "EQEffectPrototype", false},
    {"CompressorEffect", "CompressorEffectPrototype", false},
};

int32_t CountOf(uint32_t type) {
  int32_t n = 0;
  Audio_EffectParams(type, &n);
  return n;
}

// The EQ's bands: member name, type, and the frequency (or cutoff) and gain
// in decibels set when the member is absent (with and without any init).
struct EQBand {
  const char* member;
  uint32_t type;
  double frequency;
  double gainDbWithoutInit;
  double gainDbWithInit;
};
// Marks a band without a gain. NaN is unequal even to itself, so it has to be tested with
// std::isnan.
constexpr double kNoGain = std::numeric_limits<double>::quiet_NaN();
// A frequency of -1 means the maximum of the band's own parameter 1, which Create looks up.
const EQBand kBands[8] = {
    {"locut", 3, 10, kNoGain, kNoGain},     {"loshelf", 9, 200, 12, 0}, {"eq1", 7, 500, -24, 0},
    {"eq2", 7, 1000, 0, 0},                 {"eq3", 7, 2000, 0, 0},    {"eq4", 7, 3000, 0, 0},
    {"hishelf", 8, 5000, 18, 0},            {"hicut", 4, -1, kNoGain, kNoGain},
};

QVObjectBase* s_Prototypes[kAudioEffectTypes] = {};
// Type, bypass and eight bands fill all ten rows; the other types need at most 1 + 7 = 8. A second
// parameter on the equaliser would need an eleventh row.
QVObjectBase::NativeProperty s_Properties[kAudioEffectTypes][10] = {};

// The kind is tested before the cast, so an accessor called on some other struct, or on null, does
// nothing and leaves result as it came.
AudioEffectStruct* Effect(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(self)
                                                                      : nullptr;
}

void Result(RValue* result, auto set) {
  FreeRValue(result);
  set(result);
}

RValue* GetType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  if (AudioEffectStruct* e = Effect(self)) Result(result, [&](RValue* r) { SetRValueInt32(r, int32_t(e->type)); });
  return result;
}
// Setter for the type and the bands: a script's write is dropped without an error.
RValue* ReadOnly(QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) { return result; }

RValue* GetBypass(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  if (AudioEffectStruct* e = Effect(self)) Result(result, [&](RValue* r) { SetRValueBool(r, e->values[0] != 0.0); });
  return result;
}
RValue* SetBypass(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  if (AudioEffectStruct* e = Effect(self)) e->SetParameter(0, RValueToBool(args[0]) ? 1.0 : 0.0);
  return result;
}

// A native property holds a bare function pointer with no room for an index, so the index is a
// template argument and each parameter gets a function of its own.
template <int32_t I>
RValue* GetParam(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  AudioEffectStruct* e = Effect(self);
  if (e != nullptr && I < e->ParamCount()) Result(result, [&](RValue* r) { SetRValueReal(r, e->values[I]); });
  return result;
}
template <int32_t I>
RValue* SetParam(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  AudioEffectStruct* e = Effect(self);
  if (e == nullptr || I >= e->ParamCount()) return result;
  const double v = GetRValueKind(args[0]) == VALUE_REAL ? args[0]->val : RValueToReal(args[0]);
  // Narrowed to float before it is stored as a double: a script that writes 0.1 into a range that
  // allows it reads back about 0.1000000015.
  e->SetParameter(I, static_cast<float>(v));
  return result;
}

template <int32_t K>
RValue* GetBand(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  AudioEffectStruct* e = Effect(self);
  if (e != nullptr && e->type == kAudioEffectEQ)
    Result(result, [&](RValue* r) { SetRValueObject(r, static_cast<AudioEQStruct*>(e)->bands[K]); });
  return result;
}

using Accessor = RValue* (*)(QVObjectBase*, QVObjectBase*, RValue*, int32_t, RValue**);
const Accessor kParamGetters[kMaxParams] = {GetBypass, GetParam<1>, GetParam<2>, GetParam<3>,
                                            GetParam<4>, GetParam<5>, GetParam<6>};
const Accessor kParamSetters[kMaxParams] = {SetBypass, SetParam<1>, SetParam<2>, SetParam<3>,
                                            SetParam<4>, SetParam<5>, SetParam<6>};
const Accessor kBandGetters[8] = {GetBand<0>, GetBand<1>, GetBand<2>, GetBand<3>,
                                  GetBand<4>, GetBand<5>, GetBand<6>, GetBand<7>};

// Type, bypass, then the parameters (or the EQ's bands) in order.
int32_t PropertiesOf(uint32_t type) {
  // The rows are static, so they outlive the constructor that passes them on; each new struct of
  // the type refills them with the same contents.
  QVObjectBase::NativeProperty* p = s_Properties[type];
  int32_t count = 0;
  const AudioParamDesc* params = Audio_EffectParams(type, &count);
  int32_t n = 0;
  p[n++] = {"type", reinterpret_cast<void*>(&GetType), reinterpret_cast<void*>(&ReadOnly)};
  for (int32_t i = 0; i < count && i < kMaxParams; ++i)
    p[n++] = {params[i].name, reinterpret_cast<void*>(kParamGetters[i]), reinterpret_cast<void*>(kParamSetters[i])};
  if (type == kAudioEffectEQ)
    for (int32_t k = 0; k < 8; ++k)
      p[n++] = {kBands[k].member, reinterpret_cast<void*>(kBandGetters[k]), reinterpret_cast<void*>(&ReadOnly)};
  return n;
}

// A member of init by name, along its prototype chain; null when absent.
const RValue* InitMember(QVObjectBase* init, const char* name) {
  // An unset member does not end the search: a prototype further along can still supply the value.
  // A null init skips the loop and counts as absent.
  for (QVObjectBase* o = init; o != nullptr; o = o->m_prototype) {
    const RValue* v = QVObjectBase::FindMember(o, name);
    if (v != nullptr && GetRValueKind(v) != VALUE_UNSET) return v;
  }
  return nullptr;
}

float ReadInitValue(QVObjectBase* init, const char* name, float fallback) {
  const RValue* v = InitMember(init, name);
  if (v == nullptr) return fallback;
  return static_cast<float>(GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v));
}

// If the query leaves rate untouched, 48000 stands and the limit is 21600; an output rate of 44100
// gives 19845.
double FrequencyLimit() {
  uint32_t rate = 48000;
  Audio_CheckResult(QVAL_EngineGetSampleRate(&rate));
  return rate * 0.45;
}

}  // namespace

AudioEffectStruct::AudioEffectStruct(uint32_t effectType)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_AUDIO_EFFECT), type(effectType) {
  const int32_t n = PropertiesOf(type);
  QVObjectBase::InitNativeStruct(this, &s_Prototypes[type], kClasses[type].className, kClasses[type].prototypeName,
                                 s_Properties[type], n);
  // Sized from the library's own count, because ParamCount reads this size and the library is
  // later given the bare array without a length.
  values.assign(static_cast<size_t>(CountOf(type)), 0.0);
}

AudioEffectStruct::~AudioEffectStruct() {
  // The library ignores handles of a mixer that is gone.
  for (uint32_t h : instances) QVAL_EffectFree(h);
}

const AudioParamDesc* AudioEffectStruct::GetParamDescs() const { return Audio_EffectParams(type, nullptr); }
int32_t AudioEffectStruct::ParamCount() const { return static_cast<int32_t>(values.size()); }

void AudioEffectStruct::SetParameter(int32_t index, double value) {
  if (index < 0 || index >= ParamCount()) return;
  const AudioParamDesc& d = GetParamDescs()[index];
  // The descriptor's maximum is not used for these frequencies. The limit is worked out anew at
  // each write, so a stored value follows a changed output rate only when it is next set.
  if (kClasses[type].frequencyRule && index == 1) {
    const double limit = FrequencyLimit();
    if (limit < value) value = limit;
    if (!(d.minimum < value)) value = d.minimum;
    values[1] = value;
  } else {
    if (d.maximum < value) value = d.maximum;
    // Written as a negated test so that NaN, which fails every comparison, ends up at the minimum.
    if (!(d.minimum < value)) value = d.minimum;
    values[index] = value;
    // Rounds down after the clamp, and the instances get the rounded value too: 2.7 within range
    // is stored and sent as 2.
    if (d.integer != 0) values[index] = value = std::floor(value);
  }
  for (uint32_t h : instances) QVAL_EffectSetParameter(h, index, value);
}

uint32_t AudioEffectStruct::CreateLibraryEffect() {
  uint32_t h = UINT32_MAX;
  if (Audio_CheckResult(QVAL_EffectCreate(type, values.data(), &h)) == 0) instances.push_back(h);
  return h;
}

// Makes no library call. Once the handle is out of the list, SetParameter no longer writes to it
// and the destructor does not free it again.
bool AudioEffectStruct::ForgetInstance(uint32_t handle) {
  for (size_t i = 0; i < instances.size(); ++i) {
    if (instances[i] != handle) continue;
    instances.erase(instances.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  return false;
}

AudioEffectStruct* AudioEffectStruct::Create(int32_t type, QVObjectBase* init) {
  // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295.
  if (static_cast<uint32_t>(type) >= kAudioEffectTypes) return nullptr;
  AudioEffectStruct* e = type == kAudioEffectEQ ? new AudioEQStruct() : new AudioEffectStruct(static_cast<uint32_t>(type));
  if (e == nullptr) return nullptr;
  const AudioParamDesc* d = e->GetParamDescs();
  // Defaults take the same clamped path as given values; instances is still empty, so nothing is
  // sent yet.
  for (int32_t i = 0; i < e->ParamCount(); ++i)
    e->SetParameter(i, ReadInitValue(init, d[i].name, static_cast<float>(d[i].defaultValue)));
  if (type != kAudioEffectEQ) return e;
  auto* eq = static_cast<AudioEQStruct*>(e);
  for (int32_t k = 0; k < 8; ++k) {
    const EQBand& band = kBands[k];
    const RValue* member = InitMember(init, band.member);
    QVObjectBase* given = member != nullptr && GetRValueKind(member) == VALUE_OBJECT ? member->pObj : nullptr;
    // Recurses one level only, since no band has the equaliser's type. A member that is not an
    // object counts as absent, and the band then starts from its defaults.
    AudioEffectStruct* sub = Create(static_cast<int32_t>(band.type), given);
    eq->bands[k] = sub;
    if (sub == nullptr) continue;
    GC_WriteBarrier(eq, sub);
    // A band described by init keeps its own values; the presets below are only for absent ones.
    // With no init at all loshelf gets 12 dB, while an init that lacks loshelf gives it 0 dB.
    if (given != nullptr) continue;
    sub->SetParameter(1, band.frequency < 0 ? sub->GetParamDescs()[1].maximum : band.frequency);
    const double gainDb = init == nullptr ? band.gainDbWithoutInit : band.gainDbWithInit;
    if (std::isnan(gainDb)) sub->SetParameter(2, 1.0);  // the cuts' q
    else sub->SetParameter(3, Audio_DbToLin(gainDb));
  }
  return e;
}

AudioEQStruct::AudioEQStruct() : AudioEffectStruct(kAudioEffectEQ) {}

bool AudioEQStruct::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (AudioEffectStruct* band : bands)
    if (band != nullptr) GC_AddToMarkList(band, false);
  return true;
}

uint32_t AudioEQStruct::CreateLibraryEffect() {
  const uint32_t h = AudioEffectStruct::CreateLibraryEffect();
  // Only a successful create puts h at the back of the list, so this skips the bands when the
  // library refused. Each container instance gets fresh band instances: after two calls a band
  // holds two handles, and a write to it reaches both.
  if (instances.empty() || instances.back() != h) return h;
  for (int32_t k = 0; k < 8; ++k)
    if (bands[k] != nullptr) QVAL_EffectSetSubEffect(h, k, bands[k]->CreateLibraryEffect());
  return h;
}

AudioEffectStruct* Audio_EffectStructCreate(int32_t type, QVObjectBase* init) {
  if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
  return AudioEffectStruct::Create(type, init);
}

double Audio_DbToLin(double decibels) {
  return Audio_GuardedGet<double>("Audio_DbToLin", 0.0, [&](double* out) { return QVAL_DbToLin(decibels, out); });
}

double Audio_LinToDb(double linear) {
  return Audio_GuardedGet<double>("Audio_LinToDb", -std::numeric_limits<double>::infinity(),
                                  [&](double* out) { return QVAL_LinToDb(linear, out); });
}
