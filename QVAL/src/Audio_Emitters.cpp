#include "QVAL/src/Audio_Emitters.h"

#include <deque>
#include <mutex>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

// A deque: voices hold their emitter's address, which growing must not move.
std::deque<AudioEmitter> s_Emitters;

int32_t NoListener() { return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio listener has not been initialised\n"); }

// The context when the listener index names the one listener.
int32_t Listener(int32_t listener, ALCcontext** out) {
  *out = qvalcGetCurrentContext();
  if (*out == nullptr) return NoListener();
  if (listener != 0) return Audio_ErrorBadIndex("Index did not map to an existing audio listener\n");
  return QVAL_OK;
}

int32_t Emitter(int32_t index, AudioEmitter** out) {
  *out = Audio_GetEmitter(index);
  return *out != nullptr ? QVAL_OK : Audio_ErrorBadIndex("Index did not map to an existing audio emitter\n");
}

// Applies a change to every voice the emitter plays.
template <typename Fn>
void EachVoice(const AudioEmitter* e, Fn fn) {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->active && v->emitter == e) fn(v);
}

}  // namespace

AudioEmitter* Audio_GetEmitter(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s_Emitters.size()) return nullptr;
  AudioEmitter* e = &s_Emitters[static_cast<size_t>(index)];
  return e->active ? e : nullptr;
}

void Audio_FreeEmitters() { s_Emitters.clear(); }

int32_t QVAL_ListenerGetGain(int32_t listener, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  std::lock_guard<HostMutex> hold(c->mutex);
  *out = c->listenerGain;
  return QVAL_OK;
}

int32_t QVAL_ListenerSetGain(int32_t listener, float gain) {
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  qvalListenerf(AL_GAIN, gain < 0.0f ? 0.0f : gain);
  return QVAL_OK;
}

int32_t QVAL_ListenerSetPosition(int32_t listener, float x, float y, float z) {
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  qvalListener3f(AL_POSITION, x, y, z);
  return QVAL_OK;
}

int32_t QVAL_ListenerSetVelocity(int32_t listener, float x, float y, float z) {
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  qvalListener3f(AL_VELOCITY, x, y, z);
  return QVAL_OK;
}

int32_t QVAL_ListenerSetOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY,
                                    float upZ) {
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  const float values[6] = {atX, atY, atZ, upX, upY, upZ};
  qvalListenerfv(AL_ORIENTATION, values);
  return QVAL_OK;
}

int32_t QVAL_ListenerGetData(int32_t listener, float out[12]) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCcontext* c = nullptr;
  if (const int32_t r = Listener(listener, &c)) return r;
  std::lock_guard<HostMutex> hold(c->mutex);
  for (int i = 0; i < 3; ++i) {
    out[i] = c->listenerPosition[i];
    out[3 + i] = c->listenerVelocity[i];
    out[6 + i] = c->listenerAt[i];
    out[9 + i] = c->listenerUp[i];
  }
  return QVAL_OK;
}

int32_t QVAL_ListenerGetInfo(int32_t listener, QVAL_ListenerInfo* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (listener != 0) return Audio_ErrorBadIndex("Index did not map to an existing audio listener\n");
  *out = {"default", 1u << listener, listener};
  return QVAL_OK;
}

int32_t QVAL_ListenerGetCount(int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = 1;
  return QVAL_OK;
}

int32_t QVAL_ListenerGetGlobalMask(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCcontext* c = qvalcGetCurrentContext();
  *out = c != nullptr && c->device != nullptr ? c->device->listenerMask : 1;
  return QVAL_OK;
}

int32_t QVAL_ListenerSetGlobalMask(uint32_t mask) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c != nullptr && c->device != nullptr) {
    std::lock_guard<HostMutex> hold(c->mutex);
    c->device->listenerMask = mask;
  }
  return QVAL_OK;
}

int32_t QVAL_EmitterCreate(int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  size_t slot = 0;
  while (slot < s_Emitters.size() && s_Emitters[slot].active) ++slot;
  if (slot == s_Emitters.size()) s_Emitters.emplace_back();
  s_Emitters[slot] = AudioEmitter{};
  s_Emitters[slot].active = 1;
  *out = static_cast<int32_t>(slot);
  return QVAL_OK;
}

int32_t QVAL_EmitterFree(int32_t index) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  EachVoice(e, [](SoundNoise* v) { Audio_StopSoundNoise(v, true); });
  if (AudioMixer* mixer = Audio_GetMixer()) mixer->RouteEmitterToMainBus(e);
  e->active = 0;
  return QVAL_OK;
}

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

int32_t QVAL_EmitterSetPosition(int32_t index, float x, float y, float z) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->position[0] = x;
  e->position[1] = y;
  e->position[2] = z;
  EachVoice(e, [&](SoundNoise* v) { qvalSource3f(Audio_NoiseSource(v), AL_POSITION, x, y, z); });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetVelocity(int32_t index, float out[3]) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  for (int i = 0; i < 3; ++i) out[i] = e->velocity[i];
  return QVAL_OK;
}

int32_t QVAL_EmitterSetVelocity(int32_t index, float x, float y, float z) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->velocity[0] = x;
  e->velocity[1] = y;
  e->velocity[2] = z;
  EachVoice(e, [&](SoundNoise* v) { qvalSource3f(Audio_NoiseSource(v), AL_VELOCITY, x, y, z); });
  return QVAL_OK;
}

int32_t QVAL_EmitterSetFalloff(int32_t index, float referenceDistance, float maxDistance, float factor) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  e->referenceDistance = referenceDistance;
  e->maxDistance = maxDistance;
  e->falloffFactor = factor;
  EachVoice(e, [&](SoundNoise* v) {
    const uint32_t s = Audio_NoiseSource(v);
    qvalSourcef(s, AL_REFERENCE_DISTANCE, referenceDistance);
    qvalSourcef(s, AL_MAX_DISTANCE, maxDistance);
    qvalSourcef(s, AL_ROLLOFF_FACTOR, factor);
  });
  return QVAL_OK;
}

int32_t QVAL_EmitterGetGain(int32_t index, float* out) {
  AudioEmitter* e = nullptr;
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (const int32_t r = Emitter(index, &e)) return r;
  *out = e->gain;
  return QVAL_OK;
}

int32_t QVAL_EmitterSetGain(int32_t index, int32_t, float gain) {
  AudioEmitter* e = nullptr;
  if (const int32_t r = Emitter(index, &e)) return r;
  // The frame update sends every voice's gain, the emitter's included.
  e->gain = gain < 0.0f ? 0.0f : gain;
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
  e->pitch = pitch;
  EachVoice(e, [](SoundNoise* v) { qvalSourcef(Audio_NoiseSource(v), AL_PITCH, GetPitch(v)); });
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
  EachVoice(e, [&](SoundNoise* v) { qvalSetSourceListenerMask(Audio_NoiseSource(v), mask); });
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
  mixer->MoveEmitterToBus(e, to);
  return QVAL_OK;
}

void Audio_CountEmitters(int32_t* highest, uint32_t* slots, uint32_t* active) {
  *highest = -1;
  *active = 0;
  for (size_t i = 0; i < s_Emitters.size(); ++i) {
    if (!s_Emitters[i].active) continue;
    *highest = static_cast<int32_t>(i);
    ++*active;
  }
  *slots = static_cast<uint32_t>(s_Emitters.size());
}
