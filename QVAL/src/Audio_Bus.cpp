// The public bus calls over the mixer's bus graph.
#include <algorithm>
#include <mutex>
#include <vector>

#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_Mixer.h"

namespace {

int32_t NoMixer() { return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio mixer has not been initialised\n"); }
int32_t NoBus() { return Audio_ErrorBadIndex("Handle did not map to an existing audio bus\n"); }

// 0 with the mixer and the bus, or the code of what is missing.
int32_t Lookup(uint32_t handle, AudioMixer** mixer, MixerBus** bus) {
  *mixer = Audio_GetMixer();
  // The mixer is checked first because the bus search runs on it; callers pass a nonzero result
  // straight on.
  if (*mixer == nullptr) return NoMixer();
  *bus = (*mixer)->FindBus(handle);
  return *bus != nullptr ? QVAL_OK : NoBus();
}

// The table indices of the bus's emitters, ascending.
std::vector<uint32_t> EmitterIndices(const MixerBus* bus) {
  std::vector<uint32_t> ids;
  ids.reserve(bus->emitters.size());
  for (const AudioEmitter* e : bus->emitters) ids.push_back(static_cast<uint32_t>(e->index));
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

int32_t QVAL_BusCreate(uint32_t* outHandle) {
  if (outHandle == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  *outHandle = mixer->CreateBus();
  return QVAL_OK;
}

// Handle 0 is refused before the mixer is looked up, so it fails even when there is no mixer.
// Other handles succeed without a mixer, as there is then nothing to free; the other calls here
// report a missing mixer instead.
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
  // Bypass is kept as a flag, so a value of 0.5 that was set reads back as 1.0. An unknown
  // parameter leaves the caller's value unwritten.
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
  else if (parameter == 1) bus->gain.SetGain(Audio_SafeGain(value));
  else return QVAL_SetError(QVAL_ERROR_REFUSED, "Attempted to set unknown bus parameter\n");
  return QVAL_OK;
}

int32_t QVAL_BusGetEffect(uint32_t handle, uint32_t slot, int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  // The bounds check comes before the index, and -1 stands both for an empty slot and for a slot
  // number past the end.
  const AudioEffect* effect = slot < MixerBus::kSlots ? bus->slots[slot].get() : nullptr;
  *out = effect != nullptr ? static_cast<int32_t>(effect->GetId()) : -1;
  return QVAL_OK;
}

int32_t QVAL_BusSetEffect(uint32_t handle, uint32_t slot, uint32_t effectId) {
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  // The effect is looked up before the slot is checked, so a bad id is reported even for a slot
  // past the end. With a good id such a slot changes nothing and still returns QVAL_OK, while
  // QVAL_BusClearEffect reports it as a bad value.
  std::shared_ptr<AudioEffect> effect = mixer->FindEffect(effectId);
  if (effect == nullptr) return Audio_ErrorBadIndex("Handle did not map to an existing audio effect\n");
  if (slot >= MixerBus::kSlots) return QVAL_OK;
  {
    // The lock covers just the pointer exchange. After the swap the local pointer holds what the
    // slot held before, which may be null.
    std::lock_guard<HostMutex> hold(mixer->lock);
    bus->slots[slot].swap(effect);
  }
  return QVAL_OK;  // the previous effect is dropped here, outside the lock
}

int32_t QVAL_BusClearEffect(uint32_t handle, int32_t slot) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return NoMixer();
  // Compared as signed numbers, so -1 passes here, skips the swap below and gets the same answer
  // as an empty slot.
  if (slot >= static_cast<int32_t>(MixerBus::kSlots))
    return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Attempted to clear a non-existent effect slot\n");
  MixerBus* bus = mixer->FindBus(handle);
  if (bus == nullptr) return NoBus();
  // Declared outside the locked block so that, if this turns out to be the last owner, the effect
  // is destroyed after the lock is released.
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
  *out = static_cast<uint32_t>(bus->emitters.size());
  return QVAL_OK;
}

// The caller's array must have room for the count that QVAL_BusGetNumEmitters reports, since
// nothing here limits the copy.
int32_t QVAL_BusGetEmitterIds(uint32_t handle, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  const std::vector<uint32_t> ids = EmitterIndices(bus);
  std::copy(ids.begin(), ids.end(), out);
  return QVAL_OK;
}

int32_t QVAL_BusClearEmitters(uint32_t handle) {
  AudioMixer* mixer = nullptr;
  MixerBus* bus = nullptr;
  if (const int32_t r = Lookup(handle, &mixer, &bus)) return r;
  // Cleared emitters are moved to the main bus, so the main bus itself has nowhere to send them.
  if (bus == mixer->GetMainBus())
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Cannot clear emitters on the main audio bus\n");
  // A copy: each move takes the emitter off the list.
  const std::vector<AudioEmitter*> leaving = bus->emitters;
  for (AudioEmitter* e : leaving) mixer->RouteEmitterToMainBus(e);
  return QVAL_OK;
}
