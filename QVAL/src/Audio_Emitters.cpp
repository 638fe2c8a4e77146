/*
 * Keeps the emitters in a table of reusable slots and carries their settings to the OpenAL sources
 * of the voices that play on them. A call resolves its index through Emitter, changes the struct,
 * and for falloff, gain, pitch and listener mask uses EachVoice to update voices already sounding.
 * Position and velocity are only stored, and the tick sends them through
 * Audio_UpdateEmitterVoices. Which bus lists an emitter is left to the mixer, so creating one
 * needs the mixer to exist.
 */
#include "QVAL/src/Audio_Emitters.h"

#include <cfloat>
#include <deque>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

// A deque: voices hold their emitter's address, which growing must not move.
std::deque<AudioEmitter> s_Emitters;

// Callers test the result as a condition and return it when it is not zero, so QVAL_OK has to be
// zero. A freed slot fails just like an index out of range.
int32_t Emitter(int32_t index, AudioEmitter** out) {
  *out = Audio_GetEmitter(index);
  return *out != nullptr ? QVAL_OK : Audio_ErrorBadIndex("Index did not map to an existing audio emitter\n");
}

// Applies a change to every voice that plays on the emitter and is still
// heard as it was started: active, not fading out, with a source.
template <typename Fn>
void EachVoice(const AudioEmitter* e, Fn fn) {
  // A voice that is fading out keeps the settings it had, so a late change to the emitter is not
  // heard in its tail.
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->active && !v->finishing && v->sourceSlot >= 0 && v->emitter == e) fn(v);
}

uint32_t MainBusHandle() {
  AudioMixer* mixer = Audio_GetMixer();
  return mixer != nullptr ? mixer->GetMainBus()->handle : 0;
}

// Slots are reused, so whatever the last user set must be overwritten here. The active flag and
// the index are left to QVAL_EmitterCreate.
void Reset(AudioEmitter* e) {
  for (int i = 0; i < 3; ++i) e->position[i] = e->velocity[i] = 0.0f;
  e->referenceDistance = 100.0f;
  e->maxDistance = 100000.0f;
  e->falloffFactor = 1.0f;
  e->gain.Set(0, 1.0f);
  e->pitch = 1.0f;
  e->listenerMask = Audio_GetGlobalListenerMask();
  // Voices still fading out from the slot's last use no longer follow it.
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->emitter == e) v->emitter = nullptr;
  e->bus = MainBusHandle();
}

}  // namespace

AudioEmitter* Audio_GetEmitter(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s_Emitters.size()) return nullptr;
  AudioEmitter* e = &s_Emitters[static_cast<size_t>(index)];
  return e->active ? e : nullptr;
}

void Audio_FreeEmitters() {
  // The mixer lets go while the emitters still exist, because clear destroys them.
  if (AudioMixer* mixer = Audio_GetMixer()) mixer->ForgetEmitters();
  s_Emitters.clear();
}

void Audio_UpdateEmitterVoices() {
  for (SoundNoise* v : g_AudioTables.voices) {
    const auto* e = v != nullptr ? static_cast<const AudioEmitter*>(v->emitter) : nullptr;
    // Voices of a freed emitter stay where they were last placed. Unlike EachVoice, this does not
    // pass over voices that are fading out, so they keep moving with a live emitter.
    if (e == nullptr || !e->active) continue;
    const uint32_t s = Audio_NoiseSource(v);
    qvalSource3f(s, AL_POSITION, e->position[0], e->position[1], e->position[2]);
    AUDIO_CHECK("Setting source position", "QVAL_Tick");
    qvalSource3f(s, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
    AUDIO_CHECK("Setting source velocity", "QVAL_Tick");
  }
}

int32_t QVAL_EmitterCreate(int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (Audio_GetMixer() == nullptr)
    return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio mixer has not been initialised\n");
  // The first free slot wins: with slots 0 to 2 in use and 1 freed, the next emitter gets 1. An
  // index kept after freeing may therefore come to name a new emitter.
  size_t slot = 0;
  while (slot < s_Emitters.size() && s_Emitters[slot].active) ++slot;
  if (slot == s_Emitters.size()) s_Emitters.emplace_back();
  AudioEmitter* e = &s_Emitters[slot];
  Reset(e);
  // Set before routing, since the mixer takes an inactive emitter off its bus's list, which
  // QVAL_EmitterFree relies on.
  e->active = 1;
  e->index = static_cast<int32_t>(slot);
  Audio_GetMixer()->RouteEmitterToMainBus(e);  // listed there
  *out = static_cast<int32_t>(slot);
  return QVAL_OK;
}

int32_t QVAL_EmitterFree(int32_t index) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  // Voices already fading out are passed over and end on their own. One that still names this
  // emitter later is detached by Reset when the slot is reused.
  EachVoice(e, [](SoundNoise* v) { QVAL_AudioStop(static_cast<int32_t>(v->voiceId)); });
  e->active = 0;
  // Inactive, it leaves its bus's list.
  if (AudioMixer* mixer = Audio_GetMixer()) mixer->RouteEmitterToMainBus(e);
  return QVAL_OK;
}

// An unknown or freed index is a normal answer of false here, not an error.
int32_t QVAL_EmitterExists(int32_t index, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = Audio_GetEmitter(index) != nullptr;
  return QVAL_OK;
}

int32_t QVAL_EmitterGetPosition(int32_t index, float out[3]) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  for (int i = 0; i < 3; ++i) out[i] = e->position[i];
  return QVAL_OK;
}

// Takes effect on the sources at the next tick, so several moves between two ticks cost one
// update.
int32_t QVAL_EmitterSetPosition(int32_t index, float x, float y, float z) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->position[0] = x;
  e->position[1] = y;
  e->position[2] = z;
  return QVAL_OK;
}

int32_t QVAL_EmitterGetVelocity(int32_t index, float out[3]) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  for (int i = 0; i < 3; ++i) out[i] = e->velocity[i];
  return QVAL_OK;
}

// Does not move the emitter: OpenAL uses a source's velocity for the Doppler shift alone, and the
// position must be set separately.
int32_t QVAL_EmitterSetVelocity(int32_t index, float x, float y, float z) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->velocity[0] = x;
  e->velocity[1] = y;
  e->velocity[2] = z;
  return QVAL_OK;
}

int32_t QVAL_EmitterSetFalloff(int32_t index, float referenceDistance, float maxDistance, float factor) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->referenceDistance = referenceDistance;
  e->maxDistance = maxDistance;
  e->falloffFactor = factor;
  constexpr const char* kFn = "QVAL_EmitterSetFalloff";
  // Sent now because the tick's emitter update carries position and velocity only. In OpenAL a
  // rolloff factor of 0 turns distance attenuation off.
  EachVoice(e, [&](SoundNoise* v) {
    const uint32_t s = Audio_NoiseSource(v);
    qvalSourcef(s, AL_REFERENCE_DISTANCE, e->referenceDistance);
    AUDIO_CHECK("Setting source reference distance", kFn);
    qvalSourcef(s, AL_MAX_DISTANCE, e->maxDistance);
    AUDIO_CHECK("Setting source max distance", kFn);
    qvalSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
    AUDIO_CHECK("Setting source rolloff factor", kFn);
  });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetGain(int32_t index, float* out) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  *out = e->gain.Get();
  return QVAL_OK;
}

int32_t QVAL_EmitterSetGain(int32_t index, int32_t timeMs, float gain) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  // During a fade the tick sends every voice's gain, the emitter's in it.
  e->gain.Set(timeMs > 0 ? timeMs : 0, Audio_SafeGain(gain));
  // A source has a single gain, so the voice's whole gain is sent; the emitter's alone would wipe
  // out the voice's other factors.
  EachVoice(e, [](SoundNoise* v) {
    qvalSourcef(Audio_NoiseSource(v), AL_GAIN, GetGain(v));
    AUDIO_CHECK("Setting source gain", "QVAL_EmitterSetGain");
  });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetPitch(int32_t index, float* out) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  *out = e->pitch;
  return QVAL_OK;
}

int32_t QVAL_EmitterSetPitch(int32_t index, float pitch) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  // Zero and below are kept as the smallest positive double, which is 0
  // as a float; the voices' pitch clip then holds them at its floor.
  const double raised = static_cast<double>(pitch) > DBL_MIN ? static_cast<double>(pitch) : DBL_MIN;
  // A pitch of -2 becomes DBL_MIN and then 0 in the narrowing, and QVAL_EmitterGetPitch reports
  // that 0. A NaN fails the comparison above and ends the same way.
  e->pitch = static_cast<float>(raised);
  EachVoice(e, [](SoundNoise* v) {
    qvalSourcef(Audio_NoiseSource(v), AL_PITCH, GetPitch(v));
    AUDIO_CHECK("Setting source pitch", "QVAL_EmitterSetPitch");
  });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetListenerMask(int32_t index, uint32_t* out) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  *out = e->listenerMask;
  return QVAL_OK;
}

int32_t QVAL_EmitterSetListenerMask(int32_t index, uint32_t mask) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->listenerMask = mask;
  EachVoice(e, [&](SoundNoise* v) {
    // Unlike gain and pitch, the mask is copied into the voice, replacing the one it had. The copy
    // comes first because GetListenerMask works from the voice.
    v->listenerMask = e->listenerMask;
    qvalSetSourceListenerMask(Audio_NoiseSource(v), GetListenerMask(v));
    AUDIO_CHECK("Setting source listener mask", "QVAL_EmitterSetListenerMask");
  });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetBus(int32_t index, uint32_t* out) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  *out = e->bus;
  return QVAL_OK;
}

int32_t QVAL_EmitterSetBus(int32_t index, uint32_t bus) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio mixer has not been initialised\n");
  MixerBus* to = mixer->FindBus(bus);
  if (to == nullptr) return Audio_ErrorBadIndex("Handle did not map to an existing audio bus\n");
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  // Reached once mixer, bus and emitter have all been found, so a failed call leaves the emitter
  // on its old bus.
  mixer->MoveEmitterToBus(e, to);
  return QVAL_OK;
}

void Audio_CountEmitters(int32_t* highest, uint32_t* slots, uint32_t* active) {
  *highest = -1;
  *active = 0;
  // Slots are walked upwards, so the last active one found is the highest. With four slots and 1
  // and 3 freed, the results are highest 2, slots 4 and active 2.
  for (size_t i = 0; i < s_Emitters.size(); ++i) {
    if (!s_Emitters[i].active) continue;
    *highest = static_cast<int32_t>(i);
    ++*active;
  }
  *slots = static_cast<uint32_t>(s_Emitters.size());
}
