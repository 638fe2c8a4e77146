/*
 * Applies settings that hold for the whole engine and copies device and source figures out for the
 * host. A new voice count takes the voice pool down and makes new sources, which ends all sound.
 * The falloff model is a number from 0 to 8 that picks a distance model from a table, and it is
 * stored so that Audio_GetDistanceModel can give it again later. The debug figures are read from
 * the current context's sources under its mutex, the count by one call and the records by the
 * next.
 */
#include "QVAL/src/Audio_Settings.h"

#include <cmath>
#include <mutex>

#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/SyncGroup.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

uint32_t s_FalloffModel = 0;

// The position in this table is the host's model number, so the order must not change: 0 is no
// attenuation and 4 is linear clamped. The tests against 8 elsewhere rely on there being nine
// entries.
constexpr uint32_t kDistanceModels[] = {0,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED,
                                        AL_INVERSE_DISTANCE_SCALED,
                                        AL_EXPONENT_DISTANCE_SCALED};

// The overlay's numbering of source states; others leave the field alone.
bool StateCode(uint32_t state, uint32_t* out) {
  switch (state) {
    case AL_INITIAL: *out = 0; return true;
    case AL_STARTING: *out = 1; return true;
    case AL_PLAYING: *out = 2; return true;
    case AL_PAUSED: *out = 3; return true;
    case AL_STOPPING: *out = 4; return true;
    case AL_STOPPED: *out = 5; return true;
    default: return false;
  }
}

}  // namespace

void Audio_CreateSources(uint32_t count) {
  // At least one entry is allocated even for a count of 0, so a null pointer means that no pool
  // exists. The entries start at 0, which names no source, until the device fills them in.
  g_AudioTables.sourceNames = new uint32_t[count > 0 ? count : 1]();
  qvalGenSources(static_cast<int>(count), g_AudioTables.sourceNames);
  AUDIO_CHECK("Generating sources", "Audio_CreateSources");
}

// The count must be the one the array was made with. The caller's name is passed in so that a
// logged error points to the caller, and clearing the pointer makes a second call do nothing.
void Audio_DeleteSources(uint32_t count, const char* function) {
  if (g_AudioTables.sourceNames == nullptr) return;
  qvalDeleteSources(static_cast<int>(count), g_AudioTables.sourceNames);
  CheckALError("Deleting sources", __FILE__, function, __LINE__);
  delete[] g_AudioTables.sourceNames;
  g_AudioTables.sourceNames = nullptr;
}

void Audio_FreeVoices() {
  for (SoundNoise* v : g_AudioTables.voices) delete v;  // the ramp leaves the fade list first
  g_AudioTables.voices.clear();
}

uint32_t Audio_GetDistanceModel() {
  if (s_FalloffModel > 8) {
    QVAL_Log(2, "Audio falloff is an unknown model\n");
    return 0xFFFFFFFFu;
  }
  return kDistanceModels[s_FalloffModel];
}

namespace {
// Each voice holds a source and half a decoding queue: past this a count
// costs gigabytes and minutes inside the call.
constexpr uint64_t kMaxVoices = 4096;
}  // namespace

// Clamps the count to 0 through 4096, so -3 becomes 0 and 5000 becomes 4096. Only sources are made
// here; the voices are left empty and come back as sounds are played.
int32_t QVAL_EngineSetNumVoices(int32_t count) {
  uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
  if (n > kMaxVoices) {
    QVAL_Log(3, "Warning: Audio channel count %d is more than %d; using %d\n", static_cast<int>(count),
             static_cast<int>(kMaxVoices), static_cast<int>(kMaxVoices));
    n = kMaxVoices;
  }
  const uint64_t previous = GetVoiceCount();
  // An unchanged count returns before the teardown, so it does not interrupt playing sounds.
  if (n == previous) return QVAL_OK;
  QVAL_Log(4, "Setting audio channel count to %d\n", static_cast<int>(n));
  // Sounds and sync groups are stopped while their voices and sources still exist. The old count
  // was read earlier because the sources have to be deleted by it after the new one is stored.
  QVAL_AudioStopAll(true);
  Audio_ForceStopSyncGroups();
  SetVoiceCount(n);
  Audio_DeleteSources(static_cast<uint32_t>(previous), "QVAL_EngineSetNumVoices");
  Audio_FreeVoices();
  if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->FlushAll();
  Audio_CreateSources(static_cast<uint32_t>(n));
  return QVAL_OK;
}

int32_t QVAL_EngineSetFalloffModel(uint32_t model) {
  // The check guards the table lookup below: 9 is refused, and both the device and the stored
  // model stay as they were.
  if (model > 8) return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Value does not map to an audio falloff model\n");
  qvalDistanceModel(kDistanceModels[model]);
  AUDIO_CHECK("Setting distance model", "QVAL_EngineSetFalloffModel");
  s_FalloffModel = model;
  return QVAL_OK;
}

int32_t QVAL_EngineGetSampleRate(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCdevice_struct* d = Audio_GetDevice();
  if (d == nullptr) return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio output device has not been initialised\n");
  *out = d->frequency;
  return QVAL_OK;
}

uint32_t QVAL_EngineGetChannelCount() { return Audio_GetDeviceFormat().channels; }

int32_t QVAL_EngineIsAvailable(bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = true;
  return QVAL_OK;
}

int32_t QVAL_EngineGetNumEmitters(int32_t* highest, uint32_t* slots, uint32_t* active) {
  if (highest == nullptr || slots == nullptr || active == nullptr) return Audio_ErrorNullParameter();
  Audio_CountEmitters(highest, slots, active);
  return QVAL_OK;
}

int32_t QVAL_EngineSetDebugMode(bool on) {
  SetDebugFlag(on);
  return QVAL_OK;
}

int32_t QVAL_EngineAcquireDebugSignal(QVAL_DebugSignal* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (!GetDebugFlag()) return QVAL_SetError(QVAL_ERROR_REFUSED, "Debug mode is not enabled\n");
  // The host gets a pointer into the engine's block, not a copy, so it may read the samples only
  // until it releases the signal. Debug mode must stay on until then, because the release is
  // refused without it.
  const AudioBuffer& block = Audio_GetEngine()->signal.Acquire();
  out->samples = block.Data();
  out->channels = block.Channels();
  out->frames = block.Frames();
  return QVAL_OK;
}

int32_t QVAL_EngineReleaseDebugSignal() {
  if (!GetDebugFlag()) return QVAL_SetError(QVAL_ERROR_REFUSED, "Debug mode is not enabled\n");
  Audio_GetEngine()->signal.Release();
  return QVAL_OK;
}

int32_t QVAL_EngineGetDebugInfoCount(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio context has not been initialised\n");
  std::lock_guard<HostMutex> hold(c->mutex);
  *out = static_cast<uint32_t>(c->sources.size());
  return QVAL_OK;
}

// Writes one record for each source, so the array must hold as many as
// QVAL_EngineGetDebugInfoCount reported, and no source may be added between the two calls.
int32_t QVAL_EngineGetDebugInfo(QVAL_DebugInfo* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "The audio context has not been initialised\n");
  std::lock_guard<HostMutex> hold(c->mutex);
  for (const ALsource* s : c->sources) {
    QVAL_DebugInfo& d = *out++;
    const ALbuffer* b = s->currentBuffer;
    d.source = s->id;
    d.buffer = b != nullptr ? static_cast<int32_t>(b->id) : -1;
    // This points into the buffer's own string, so it is good only while that buffer exists and
    // keeps its name.
    d.bufferName = b != nullptr && !b->name.empty() ? b->name.c_str() : "none";
    d.master = s->master != nullptr ? s->master->id : 0xFFFFFFFFu;
    d.buffersQueued = s->buffersQueued;
    // The fraction is cut off, so a gain of 0.5 gives 32,767.
    d.gain = static_cast<int32_t>(s->currentGain * 65535.0f);
    d.position = s->sampleOffset;
    // At frame 22,050 of 88,200 this gives 0.25. No buffer or an empty one gives 0 and avoids a
    // division by zero.
    d.progress = b != nullptr && b->frameCount > 0
                     ? static_cast<float>(s->sampleOffset) / static_cast<float>(b->frameCount)
                     : 0.0f;
    StateCode(s->state, &d.state);
  }
  return QVAL_OK;
}

int32_t QVAL_DbToLin(double db, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = std::pow(10.0, db / 20.0);
  return QVAL_OK;
}

int32_t QVAL_LinToDb(double linear, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = 20.0 * std::log10(linear);
  return QVAL_OK;
}
