#include "QVAL/src/Audio_Main.h"

#include <cstdarg>
#include <cstdio>

#include "Host/Audio/Audio.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

AudioTables g_AudioTables;

namespace {

char s_LastError[1024] = {};
int64_t s_StartTime = 0;
constexpr uint32_t kSourceCount = 128;

#define AUDIO_CHECK(step, function) CheckALError(step, __FILE__, function, __LINE__)

void Audio_CreateSources(uint32_t count) {
  g_AudioTables.sourceNames = new uint32_t[count]();
  qvalGenSources(static_cast<int>(count), g_AudioTables.sourceNames);
  AUDIO_CHECK("Generating sources", "Audio_CreateSources");
}

void Audio_DeleteSources() {
  if (g_AudioTables.sourceNames == nullptr) return;
  qvalDeleteSources(static_cast<int>(GetVoiceCount()), g_AudioTables.sourceNames);
  AUDIO_CHECK("Deleting sources", "Audio_DeleteSources");
  delete[] g_AudioTables.sourceNames;
  g_AudioTables.sourceNames = nullptr;
}

template <typename Table>
AudioAsset* At(const Table& table, int32_t index) {
  return static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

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

AudioAsset* Audio_GetAssetFromId(int32_t id) {
  if (id < 0) return nullptr;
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
    if (v != nullptr && v->voiceId == id) return v;
  return nullptr;
}

int32_t Audio_RequireVoice(int32_t id, SoundNoise** out) {
  SoundNoise* v = Audio_IsVoiceId(id) ? Audio_FindVoice(id) : nullptr;
  if (v == nullptr) return Audio_ErrorBadInstance();
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = v;
  return QVAL_OK;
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
  host::audio::SetDeviceListener(QVAL_RequestDeviceReset);
  ALCdevice_struct* device = qvalcOpenDevice(nullptr);
  ALCcontext* context = qvalcCreateContext(device);
  qvalcMakeContextCurrent(context);
  CreateAudioEngine();
  Audio_CreateMixer();
  Audio_CreateSources(kSourceCount);
  qvalDistanceModel(AL_INVERSE_DISTANCE);
  AUDIO_CHECK("Setting distance model", "QVAL_Init");
  // The listener's pose comes with the listener record; until there is one
  // both steps only note that it is missing.
  QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio listener has not been initialised\n");
  QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio listener has not been initialised\n");
  Audio_CreateEventTracker();
  return QVAL_OK;
}

int32_t QVAL_Quit() {
  ALCcontext* context = qvalcGetCurrentContext();
  if (context != nullptr && context->device != nullptr) {
    qvalcCloseDevice(context->device);
    qvalcSetContextDevice(context, nullptr);
  }
  host::audio::SetDeviceListener(nullptr);
  Audio_DeleteSources();
  DestroyAudioEngine();
  if (context != nullptr) {
    qvalcMakeContextCurrent(nullptr);
    qvalcDestroyContext(context);
  }
  for (SoundNoise* v : g_AudioTables.voices) delete v;
  g_AudioTables.voices.clear();
  Audio_DestroyMixer();
  Audio_DestroyEventTracker();
  return QVAL_OK;
}

int32_t QVAL_Tick() {
  if (IsSuspended()) return QVAL_OK;
  ALCcontext* context = qvalcGetCurrentContext();
  if (QVAL_TakeDeviceResetRequest() && context != nullptr && context->device != nullptr) {
    qvalcCloseDevice(context->device);
    qvalcSetContextDevice(context, nullptr);
    qvalcSetContextDevice(context, qvalcOpenDevice(nullptr));
    if (AudioMixer* mixer = Audio_GetMixer()) mixer->DeviceChanged(Audio_GetDeviceFormat());
  }
  if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->CollectEvents();
  const int64_t now = Audio_SteadyNanoseconds();
  if (s_StartTime == 0) s_StartTime = now;
  Audio_SetTickTime(static_cast<uint64_t>(now));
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
