/*
 * Gives scripts a struct that stands for a mixer bus of the audio library, with its bypass, gain
 * and effect slots as properties. Script writes are checked and limited here and then passed to
 * the library by the bus's handle, while bypass and gain are read back from the library. Effects
 * live twice: as script structs in the bus's slots, which the garbage collector must be told of,
 * and as library effects made from them. A global map leads from a library handle to its struct,
 * from creation until the struct is destroyed.
 */
#include "Files/Sound/Audio_Bus.h"

#include <cfloat>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Guarded.h"
#include "QVAL/src/Audio_Effect.h"
#include "QVAL/src/Audio_Mixer.h"

std::unordered_map<uint32_t, AudioBus*> g_AudioBusMap;

namespace {

// A row's position is the parameter index that the library calls use. A further row also needs the
// index limit in AudioBus::SetParameter and the count in Audio_BusParamDescs raised.
const AudioParamDesc kBusParams[2] = {{"bypass", 0, 1, 0, 1}, {"gain", 0, DBL_MAX, 1, 0}};

QVObjectBase* s_Prototype = nullptr;

// The kind is tested before the cast, so an accessor run on some other struct gets null and
// returns its result untouched.
AudioBus* Bus(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBus*>(self) : nullptr;
}

RValue* GetBypass(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  if (AudioBus* b = Bus(self)) ReplaceRValueBool(result, Audio_BusGetParameter(b, 0) != 0.0);
  return result;
}
RValue* SetBypass(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  if (AudioBus* b = Bus(self)) b->SetParameter(0, RValueToBool(args[0]) ? 1.0 : 0.0);
  return result;
}
RValue* GetGain(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  if (AudioBus* b = Bus(self)) ReplaceRValueReal(result, Audio_BusGetParameter(b, 1));
  return result;
}
RValue* SetGain(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  if (AudioBus* b = Bus(self))
    b->SetParameter(1, GetRValueKind(args[0]) == VALUE_REAL ? args[0]->val : RValueToReal(args[0]));
  return result;
}

// The whole property is a fresh copy on every read.
RValue* GetEffects(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  AudioBus* b = Bus(self);
  if (b == nullptr) return result;
  // The getter finds the index in args[0]; in the setter args[0] is the new value and the index
  // comes in args[1].
  const int64_t index = PropertyArgumentIndex(args[0], ARRAY_INDEX_NONE);
  if (index != ARRAY_INDEX_NONE) {
    if (index >= kAudioBusSlots) {
      QVError("Invalid index %d for array of size %d.", static_cast<int32_t>(index), kAudioBusSlots);
      return result;
    }
    FreeRValue(result);
    // A negative index reads as undefined without an error, unlike one past the last slot.
    if (index < 0 || b->effects[index] == nullptr) SetRValueUndefined(result);
    else SetRValueObject(result, b->effects[index]);
    return result;
  }
  // The result is valid from here on, even if the allocation fails. The array goes into it before
  // it is filled, so a failed resize still returns an array that the result owns.
  ReplaceRValueUndefined(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return result;
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  if (!ResizeRValueArray(array, kAudioBusSlots)) return result;
  for (int32_t i = 0; i < kAudioBusSlots; ++i) {
    if (b->effects[i] != nullptr) SetRValueObject(&array->items[i], b->effects[i]);
    else SetRValueUndefined(&array->items[i]);
  }
  return result;
}

RValue* SetEffects(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  AudioBus* b = Bus(self);
  if (b == nullptr) return result;
  const int64_t index = PropertyArgumentIndex(args[1], ARRAY_INDEX_NONE);
  if (index == ARRAY_INDEX_NONE) {
    QVError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
    return result;
  }
  if (index >= kAudioBusSlots) {
    QVError("Invalid index %d for array of size %d.", static_cast<int32_t>(index), kAudioBusSlots);
    return result;
  }
  const RValue* value = args[0];
  if (GetRValueKind(value) == VALUE_OBJECT && value->pObj != nullptr &&
      value->pObj->m_kind == OBJECT_KIND_AUDIO_EFFECT) {
    // A negative index is ignored without an error, but a value of the wrong type is still
    // reported whatever its sign.
    if (index >= 0) Audio_BusSetEffect(b, static_cast<int32_t>(index), static_cast<AudioEffectStruct*>(value->pObj));
  } else if (GetRValueKind(value) == VALUE_UNDEFINED) {
    if (index >= 0) Audio_BusSetEffect(b, static_cast<int32_t>(index), nullptr);
  } else {
    QVError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  }
  return result;
}

const QVObjectBase::NativeProperty kProperties[] = {
    {"bypass", reinterpret_cast<void*>(&GetBypass), reinterpret_cast<void*>(&SetBypass)},
    {"gain", reinterpret_cast<void*>(&GetGain), reinterpret_cast<void*>(&SetGain)},
    {"effects", reinterpret_cast<void*>(&GetEffects), reinterpret_cast<void*>(&SetEffects)},
};

}  // namespace

AudioBus::AudioBus(uint32_t libraryHandle)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_AUDIO_BUS), handle(libraryHandle) {
  QVObjectBase::InitNativeStruct(this, &s_Prototype, "AudioBus", "AudioBusPrototype", kProperties,
                                 static_cast<int32_t>(sizeof kProperties / sizeof kProperties[0]));
}

AudioBus::~AudioBus() {
  // Must come before g_MainAudioBus is cleared: Audio_BusDestroy compares against it to avoid
  // freeing the main bus in the library.
  Audio_BusDestroy(this);
  if (g_MainAudioBus == this) g_MainAudioBus = nullptr;
}

// The slots are plain pointers that the collector learns of only here; without this, an effect
// referenced by nothing but a bus could be collected while in use. When the base class answers
// false, the effects are not visited.
bool AudioBus::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (AudioEffectStruct* e : effects)
    if (e != nullptr) GC_AddToMarkList(e, false);
  return true;
}

// Limits the value, keeps it in values and sends it on. Other indices are ignored. The value is
// kept even when the guard refuses the library call.
void AudioBus::SetParameter(int32_t index, double value) {
  if (index < 0 || index > 1) return;
  const AudioParamDesc& d = kBusParams[index];
  if (d.maximum < value) value = d.maximum;
  // Written as a negated comparison so that NaN, which fails every comparison, also ends up at the
  // minimum. A gain of -3 becomes 0.
  if (!(d.minimum < value)) value = d.minimum;
  values[index] = value;
  // Rounds down after limiting: a bypass of 0.5 becomes 0, and 7 was already cut to 1.
  if (d.integer != 0) values[index] = value = std::floor(value);
  if (Audio_Guard("Audio_BusSetParameter")) Audio_CheckResult(QVAL_BusSetParameter(handle, index, value));
}

const AudioParamDesc* Audio_BusParamDescs(int32_t* count) {
  *count = 2;
  return kBusParams;
}

AudioBus* Audio_BusCreate() {
  if (!Audio_Guard("Audio_BusCreate")) return nullptr;
  uint32_t h = UINT32_MAX;
  if (Audio_CheckResult(QVAL_BusCreate(&h)) != 0) return nullptr;
  auto* bus = new AudioBus(h);
  if (bus == nullptr) return nullptr;
  g_AudioBusMap[h] = bus;
  return bus;
}

void Audio_BusDestroy(AudioBus* bus) {
  if (g_AudioState == kAudioShutDown || g_NoAudio) return;
  if (!Audio_Guard("Audio_BusDestroy")) return;
  // The main bus is never freed in the library, but its map entry still goes.
  if (bus != g_MainAudioBus) Audio_CheckResult(QVAL_BusFree(bus->handle));
  const auto found = g_AudioBusMap.find(bus->handle);
  // Erases the entry only if it still names this bus, so that a newer bus registered under the
  // same handle stays in the map.
  if (found != g_AudioBusMap.end() && found->second == bus) g_AudioBusMap.erase(found);
}

double Audio_BusGetParameter(const AudioBus* bus, int32_t param) {
  return Audio_GuardedGet<double>("Audio_BusGetParameter", 0.0,
                                  [&](double* out) { return QVAL_BusGetParameter(bus->handle, param, out); });
}

// Sends the value as it is: the limits and the copy in values are the work of
// AudioBus::SetParameter.
void Audio_BusSetParameter(const AudioBus* bus, int32_t param, double value) {
  Audio_GuardedCall("Audio_BusSetParameter", [&] { return QVAL_BusSetParameter(bus->handle, param, value); });
}

// Replaces the effect in a slot, or empties the slot when effect is null. The cast makes negative
// slots huge, so one test refuses both -1 and 8.
void Audio_BusSetEffect(AudioBus* bus, int32_t slot, AudioEffectStruct* effect) {
  if (static_cast<uint32_t>(slot) > 7) return;
  int32_t h = -1;
  Audio_CheckResult(QVAL_BusGetEffect(bus->handle, static_cast<uint32_t>(slot), &h));
  // The library's slot is cleared first, and the library effect is freed only if the old struct's
  // ForgetInstance agrees. This has to happen before the slot is overwritten, as the old struct is
  // found through it.
  if (h != -1) {
    Audio_CheckResult(QVAL_BusClearEffect(bus->handle, slot));
    AudioEffectStruct* old = bus->effects[slot];
    if (old != nullptr && old->ForgetInstance(static_cast<uint32_t>(h))) QVAL_EffectFree(static_cast<uint32_t>(h));
  }
  bus->effects[slot] = effect;
  if (effect == nullptr) return;
  // The collector has to hear of the new reference from bus to effect once it is stored; an
  // emptied slot has none and returned above.
  GC_WriteBarrier(bus, effect);
  // A library effect is asked for on each assignment, even when the same struct goes back into the
  // slot it was just taken from.
  QVAL_BusSetEffect(bus->handle, static_cast<uint32_t>(slot), effect->CreateLibraryEffect());
}

// Asks for the count first, to size the buffer the library then fills. The ids are copied out only
// after the second call succeeds, so any failure gives an empty list and never a run of zeros.
std::vector<uint32_t> Audio_BusGetEmitterIds(const AudioBus* bus) {
  std::vector<uint32_t> ids;
  if (!Audio_Guard("Audio_BusGetEmitterIds")) return ids;
  uint32_t count = 0;
  if (Audio_CheckResult(QVAL_BusGetNumEmitters(bus->handle, &count)) != 0 || count == 0) return ids;
  std::vector<uint32_t> buffer(count);
  if (Audio_CheckResult(QVAL_BusGetEmitterIds(bus->handle, buffer.data())) != 0) return ids;
  ids.assign(buffer.begin(), buffer.end());
  return ids;
}

void Audio_BusClearEmitters(const AudioBus* bus) {
  Audio_GuardedCall("Audio_BusClearEmitters", [&] { return QVAL_BusClearEmitters(bus->handle); });
}
