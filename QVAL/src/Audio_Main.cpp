/*
 * Starts, stops and drives the audio library, and turns the host's ids into assets and voices.
 * QVAL_Init builds device, context, engine, mixer, sources and listener in order of need, and
 * QVAL_Quit stops the sounds and takes them down. QVAL_Tick is the per-frame pass: it reopens a
 * changed device, frees voices that ended, advances groups, emitters and fades, and then writes
 * the gains to the sources. Id lookups go by number range into g_AudioTables. Failures leave their
 * text in one common buffer.
 */
#include "QVAL/src/Audio_Main.h"

#include <cstdarg>
#include <cstdio>

#include "Host/Audio/Audio.h"
#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Input.h"
#include "QVAL/src/Audio_Listener.h"
#include "QVAL/src/Audio_Queues.h"
#include "QVAL/src/Audio_Settings.h"
#include "QVAL/src/SyncGroup.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

AudioTables g_AudioTables;

namespace {

char s_LastError[1024] = {};
int64_t s_StartTime = 0;
constexpr uint32_t kSourceCount = 128;

// A slot can be empty as well as out of range; both give null. A negative index becomes a huge
// unsigned number and fails the size test.
template <typename Table>
AudioAsset* At(const Table& table, int32_t index) {
  return static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// Returning the code lets a caller report and return in one statement. Text beyond 1,023
// characters is cut, and the next failure overwrites the buffer.
int32_t QVAL_SetError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(s_LastError, sizeof s_LastError, format, args);
  va_end(args);
  return code;
}

const char* QVAL_GetLastErrorText() { return s_LastError; }

int32_t Audio_ErrorNullParameter() {
  return QVAL_SetError(QVAL_ERROR_INVALID_ARGUMENT, "A given parameter was nullptr\n");
}

int32_t Audio_ErrorBadIndex(const char* text) { return QVAL_SetError(QVAL_ERROR_BAD_INDEX, "%s", text); }

int32_t Audio_ErrorBadInstance() {
  return QVAL_SetError(QVAL_ERROR_BAD_INSTANCE, "Index did not map to an existing sound instance\n");
}

int32_t Audio_ErrorNoVoiceAsset() {
  return QVAL_SetError(QVAL_ERROR_FAILED, "Sound instance did not map to a valid audio asset\n");
}

int32_t Audio_ErrorNoAsset() { return Audio_ErrorBadIndex("Index did not map to an existing audio asset\n"); }

AudioAsset* Audio_GetAssetFromId(int32_t id) {
  if (id < 0) return nullptr;
  // The remainder is the slot inside the range: 200005 gives slot 5 of the queues. Voice ids have
  // to be sorted out before this call, because 400003 would fall through to slot 3 of the assets.
  const int32_t index = id % QVAL_BUFFER_SOUND_BASE;
  if (id >= QVAL_BUFFER_SOUND_BASE && id < QVAL_QUEUE_BASE) return At(g_AudioTables.bufferSounds, index);
  if (id >= QVAL_QUEUE_BASE && id < QVAL_STREAM_BASE) return At(g_AudioTables.queues, index);
  if (id >= QVAL_STREAM_BASE && id < QVAL_VOICE_BASE) return At(g_AudioTables.streams, index);
  return At(g_AudioTables.assets, index);
}

bool Audio_IsQueueId(int32_t id) { return id >= QVAL_QUEUE_BASE && id < QVAL_STREAM_BASE; }

bool Audio_IsVoiceId(int32_t id) { return id >= QVAL_VOICE_BASE; }

SoundNoise* Audio_FindVoice(int32_t id) {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->voiceId == static_cast<uint32_t>(id)) return v;
  return nullptr;
}

int32_t Audio_RequireVoice(int32_t id, SoundNoise** out) {
  SoundNoise* v = Audio_IsVoiceId(id) ? Audio_FindVoice(id) : nullptr;
  if (v == nullptr) return Audio_ErrorBadInstance();
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = v;
  return QVAL_OK;
}

int32_t Audio_ResolveVoiceOrAsset(int32_t id, SoundNoise** voice, AudioAsset** asset) {
  *voice = nullptr;
  *asset = nullptr;
  // Both results are cleared by now, so on success the one that is set tells the caller which kind
  // the id was.
  if (Audio_IsVoiceId(id)) {
    *voice = Audio_GetNoiseFromId(id);
    return *voice != nullptr ? QVAL_OK : Audio_ErrorBadInstance();
  }
  *asset = Audio_GetAssetFromId(id);
  return *asset != nullptr ? QVAL_OK : Audio_ErrorNoAsset();
}

ALCdevice_struct* Audio_GetDevice() {
  ALCcontext* c = qvalcGetCurrentContext();
  return c != nullptr ? c->device : nullptr;
}

DeviceFormat Audio_GetDeviceFormat() {
  ALCdevice_struct* d = Audio_GetDevice();
  if (d == nullptr) return {};
  return {d->frequency, d->channelCount};
}

int32_t QVAL_Init() {
  // Registered before the device opens, so a change reported during start-up is kept for the first
  // tick.
  host::audio::SetDeviceListener(QVAL_RequestDeviceReset);
  ALCdevice_struct* device = qvalcOpenDevice(nullptr);
  ALCcontext* context = qvalcCreateContext(device);
  // The calls below work on the current context, so it has to be in place before sources, distance
  // model and listener are set up.
  qvalcMakeContextCurrent(context);
  CreateAudioEngine();
  Audio_CreateMixer();
  Audio_CreateSources(kSourceCount);
  qvalDistanceModel(AL_INVERSE_DISTANCE);
  AUDIO_CHECK("Setting distance model", "QVAL_Init");
  Audio_CreateListener();
  Audio_LoadDefaultGroup();
  Audio_CreateEventTracker();
  return QVAL_OK;
}

int32_t QVAL_Quit() {
  QVAL_AudioStopAll(true);
  Audio_FreeInputs();
  ALCcontext* context = qvalcGetCurrentContext();
  if (context != nullptr && context->device != nullptr) {
    qvalcCloseDevice(context->device);
    // The context lets go of the closed device here, so later steps cannot reach it through
    // Audio_GetDevice.
    qvalcSetContextDevice(context, nullptr);
  }
  host::audio::SetDeviceListener(nullptr);
  // Both kinds of group hold voices, sources and buffers: they go first.
  Audio_FreeSyncGroups();
  Audio_FreeGroups();
  Audio_DeleteSources(static_cast<uint32_t>(GetVoiceCount()), "Audio_DeleteSources");
  DestroyAudioEngine();
  if (context != nullptr) {
    qvalcMakeContextCurrent(nullptr);
    qvalcDestroyContext(context);
  }
  Audio_FreeAllAssets();
  Audio_FreeVoices();
  Audio_FreeEmitters();
  Audio_DestroyListener();
  // The mixer goes after sources and emitters, because sources point at its buses and the buses
  // list emitters.
  Audio_DestroyMixer();
  Audio_DestroyEventTracker();
  return QVAL_OK;
}

int32_t QVAL_Tick() {
  // A pending device reset is not taken while suspended; it waits for the first tick afterwards.
  if (IsSuspended()) return QVAL_OK;
  ALCcontext* context = qvalcGetCurrentContext();
  if (QVAL_TakeDeviceResetRequest() && context != nullptr && context->device != nullptr) {
    qvalcCloseDevice(context->device);
    qvalcSetContextDevice(context, nullptr);
    qvalcSetContextDevice(context, qvalcOpenDevice(nullptr));
    // The new device must already be on the context, since Audio_GetDeviceFormat reads rate and
    // channels through it.
    if (AudioMixer* mixer = Audio_GetMixer()) mixer->DeviceChanged(Audio_GetDeviceFormat());
  }
  if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->CollectEvents();
  // A voice whose source stopped on its own is free again.
  for (SoundNoise* v : g_AudioTables.voices) {
    if (!v->active) continue;
    int state = 0;
    qvalGetSourcei(Audio_NoiseSource(v), AL_SOURCE_STATE, &state);
    // Only a stopped source frees its voice; a paused one, or one not yet played, keeps it.
    if (state == static_cast<int>(AL_STOPPED)) Audio_DetachNoise(v);
  }
  UpdateSyncGroups();
  const int64_t now = Audio_SteadyNanoseconds();
  if (s_StartTime == 0) s_StartTime = now;
  Audio_SetTickTime(static_cast<uint64_t>(now));
  QVAL_UpdateGroups();
  if (Listener* listener = Audio_GetListener()) listener->Update();
  Audio_UpdateEmitterVoices();
  Audio_HandleFinishedTasks();
  Audio_AdvanceFades();
  for (SoundNoise* v : g_AudioTables.voices) {
    if (!v->active || v->finishing) continue;
    // Gains are sent after groups and fades have advanced, so a change they made reaches the
    // source in this tick. Finishing voices are left out, so this loop does not override the gain
    // their source has.
    qvalSourcef(Audio_NoiseSource(v), AL_GAIN, GetGain(v));
    AUDIO_CHECK("Setting source gain", "QVAL_Tick");
  }
  Audio_UpdateQueues();
  return QVAL_OK;
}

int32_t QVAL_SubTick() {
  // Decoding runs on its own workers; there is no unthreaded pass to run.
  return QVAL_OK;
}

int32_t QVAL_Suspend() {
  SuspendDecoding();
  return QVAL_OK;
}

int32_t QVAL_Unsuspend() {
  ResumeDecoding();
  return QVAL_OK;
}

int32_t QVAL_DevicePause() {
  qvalcDevicePause();
  return QVAL_OK;
}

int32_t QVAL_DeviceResume() {
  qvalcDeviceResume();
  return QVAL_OK;
}
