// The public bus calls over the mixer's bus graph.
#include <mutex>

#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Mixer.h"

namespace {

int32_t NoMixer() { return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio mixer has not been initialised\n"); }
int32_t NoBus() { return Audio_ErrorBadIndex("Handle did not map to an existing audio bus\n"); }

// 0 with the mixer and the bus, or the code of what is missing.
int32_t Lookup(uint32_t handle, AudioMixer** mixer, MixerBus** bus) {
  *mixer = Audio_GetMixer();
  if (*mixer == nullptr) return NoMixer();
  *bus = (*mixer)->FindBus(handle);
  return *bus != nullptr ? QVAL_OK : NoBus();
}

// Calls fn with the index and record of every active emitter on the bus,
// in table order.
template <typename Fn>
void EachEmitterOn(const MixerBus* bus, Fn fn) {
  int32_t highest = -1;
  uint32_t slots = 0, active = 0;
  Audio_CountEmitters(&highest, &slots, &active);
  for (int32_t i = 0; i <= highest; ++i)
    if (AudioEmitter* e = Audio_GetEmitter(i); e != nullptr && e->bus == bus->handle) fn(i, e);
}

}  // namespace

int32_t QVAL_BusCreate(uint32_t* outHandle) {
  if (outHandle == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  *outHandle = mixer->CreateBus();
  return QVAL_OK;
}

int32_t QVAL_BusFree(uint32_t handle) {
  if (handle == 0) return QVAL_SetError(QVAL_ERROR_REFUSED, "Cannot free main audio bus\n");
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return QVAL_OK;
  MixerBus* bus = mixer->FindBus(handle);
  if (bus == nullptr) return NoBus();
  mixer->DestroyBus(bus);
  return QVAL_OK;
}

int32_t QVAL_BusGetParameter(uint32_t handle, int32_t parameter, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  if (parameter == 0) *out = bus->bypass.load(std::memory_order_relaxed) != 0 ? 1.0 : 0.0;
  else if (parameter == 1) *out = bus->gain.GetGain();
  else return QVAL_SetError(QVAL_ERROR_REFUSED, "Attempted to get unknown bus parameter\n");
  return QVAL_OK;
}

int32_t QVAL_BusSetParameter(uint32_t handle, int32_t parameter, double value) {
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  if (parameter == 0) bus->bypass.store(value != 0.0 ? 1 : 0, std::memory_order_relaxed);
  else if (parameter == 1) bus->gain.SetGain(static_cast<float>(value));
  else return QVAL_SetError(QVAL_ERROR_REFUSED, "Attempted to set unknown bus parameter\n");
  return QVAL_OK;
}

int32_t QVAL_BusGetEffect(uint32_t handle, uint32_t slot, int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  const AudioEffect* effect = slot < MixerBus::kSlots ? bus->slots[slot].get() : nullptr;
  *out = effect != nullptr ? static_cast<int32_t>(effect->GetId()) : -1;
  return QVAL_OK;
}

int32_t QVAL_BusSetEffect(uint32_t handle, uint32_t slot, uint32_t effectId) {
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  std::shared_ptr<AudioEffect> effect = mixer->FindEffect(effectId);
  if (effect == nullptr) return Audio_ErrorBadIndex("Handle did not map to an existing audio effect\n");
  if (slot >= MixerBus::kSlots) return QVAL_OK;
  {
    std::lock_guard<HostMutex> hold(mixer->lock);
    bus->slots[slot].swap(effect);
  }
  return QVAL_OK;  // the previous effect is dropped here, outside the lock
}

int32_t QVAL_BusClearEffect(uint32_t handle, int32_t slot) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  if (slot >= static_cast<int32_t>(MixerBus::kSlots))
    return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Attempted to clear a non-existent effect slot\n");
  MixerBus* bus = mixer->FindBus(handle);
  if (bus == nullptr) return NoBus();
  std::shared_ptr<AudioEffect> taken;
  if (slot >= 0) {
    std::lock_guard<HostMutex> hold(mixer->lock);
    taken.swap(bus->slots[slot]);
  }
  if (taken == nullptr) return QVAL_SetError(QVAL_ERROR_REFUSED, "Attempted to clear an empty bus slot\n");
  return QVAL_OK;
}

int32_t QVAL_BusGetNumEmitters(uint32_t handle, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  uint32_t n = 0;
  EachEmitterOn(bus, [&](int32_t, AudioEmitter*) { ++n; });
  *out = n;
  return QVAL_OK;
}

int32_t QVAL_BusGetEmitterIds(uint32_t handle, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  uint32_t n = 0;
  EachEmitterOn(bus, [&](int32_t index, AudioEmitter*) { out[n++] = static_cast<uint32_t>(index); });
  return QVAL_OK;
}

int32_t QVAL_BusClearEmitters(uint32_t handle) {
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  if (bus == mixer->GetMainBus())
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Cannot clear emitters on the main audio bus\n");
  EachEmitterOn(bus, [&](int32_t, AudioEmitter* e) { mixer->RouteEmitterToMainBus(e); });
  return QVAL_OK;
}
