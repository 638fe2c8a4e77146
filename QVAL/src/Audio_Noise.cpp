/*
 * Plays sounds on a growing pool of voices, each tied by its slot to one OpenAL source. A play
 * request is validated, given a voice, copied into it, written to the source and started; only a
 * successful start marks the voice active. A stop may fade, and the fading voice stays active with
 * its finishing flag set, which hides it from lookups by id. The public calls accept a voice id or
 * a sound id: the first addresses one voice, the second usually the voices of that sound. Decoded
 * sounds are steered through messages to their decoding task, others through the source directly.
 */
#include "QVAL/src/Audio_Noise.h"

#include <cfloat>

#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Settings.h"
#include "QVAL/src/SyncGroup.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

// Shared by every voice and only counted up here, so a reused voice gets a new id and the ids
// handed out for its earlier sounds stop matching it.
uint32_t s_NextVoiceId = static_cast<uint32_t>(QVAL_VOICE_BASE) + 1;

// Starts from 0, so a query that writes nothing reads as 0.
int SourceInt(uint32_t source, uint32_t param) {
  int value = 0;
  qvalGetSourcei(source, param, &value);
  return value;
}

// Gate of the loop getters and setters: for an idle or fading voice the getters answer zero or
// false and the setters do nothing.
bool Live(const SoundNoise* v) { return v != nullptr && v->active && !v->finishing && v->sourceSlot >= 0; }

// The sound is looked up by id at each use rather than kept as a pointer, so the result can be
// null and callers test it.
AudioAsset* AssetOf(const SoundNoise* v) { return Audio_GetAssetFromId(v->soundId); }

}  // namespace

uint32_t Audio_TakeVoiceId() { return s_NextVoiceId++; }

// The slot indexes the table of source names. 0 stands for no source: a null voice, a negative
// slot or no table yet.
uint32_t Audio_NoiseSource(const SoundNoise* v) {
  if (v == nullptr || v->sourceSlot < 0 || g_AudioTables.sourceNames == nullptr) return 0;
  return g_AudioTables.sourceNames[v->sourceSlot];
}

// Fading voices are skipped, so an id stops answering as soon as its stop is requested, even while
// the fade can still be heard.
SoundNoise* Audio_GetNoiseFromId(int32_t voiceId) {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->active && !v->finishing && v->voiceId == static_cast<uint32_t>(voiceId)) return v;
  return nullptr;
}

// Unlike the lookup by voice id this does not ask for an active voice. Audio_DetachNoise leaves
// soundId in place, so a queue finds the voice it last used although that voice is idle.
SoundNoise* Audio_GetNoiseFromAsset(int32_t soundId) {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->soundId == soundId && !v->finishing) return v;
  return nullptr;
}

// Tries four sources in order: the voice a queue already has, an idle voice, a new voice while the
// list is below GetVoiceCount, and last a voice of lower priority, which is stopped. Returns null
// if none of them gives one, or if the sound is unknown.
SoundNoise* Audio_GetSoundSourceToPlay(int32_t soundId, float priority) {
  std::vector<SoundNoise*>& list = g_AudioTables.voices;
  const size_t n = list.size();
  AudioAsset* a = Audio_GetAssetFromId(soundId);
  if (a == nullptr) return nullptr;
  const bool decodedRequest = Audio_IsDecoded(a);
  // The queued buffers sit on the source of the queue's own voice, so the queue has to start on
  // that voice. If it is already playing or paused the request is refused, not moved to another
  // voice.
  if (a->isQueue) {
    if (SoundNoise* v = Audio_GetNoiseFromAsset(soundId)) {
      if (!Audio_NoiseIsPlaying(v)) return v;
      QVAL_Log(2, "Error: Can only play one instance of each audio queue\n");
      return nullptr;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    SoundNoise* v = list[i];
    // A voice last used by a queue may be idle and still have buffers waiting on its source. It is
    // passed over until they are gone, since handing it out would mix them up with another sound.
    if (Audio_IsQueueId(v->soundId)) {
      const int queued = SourceInt(Audio_NoiseSource(v), AL_BUFFERS_QUEUED);
      AUDIO_CHECK("Getting buffers queued", "Audio_GetSoundSourceToPlay");
      if (queued > 0) continue;
    }
    if (!v->active && !v->finishing) return v;
  }
  // The new voice takes the old list size as its slot, which keeps slot and list index equal: with
  // 5 voices in the list the new one gets slot 5.
  if (GetVoiceCount() > n && g_AudioTables.sourceNames != nullptr) {
    auto* v = new SoundNoise;
    v->sourceSlot = static_cast<int32_t>(n);
    list.push_back(v);
    return v;
  }
  SoundNoise* pick = nullptr;
  // Picks the lowest priority strictly below the request, the first one on a tie. With priorities
  // 5, 2, 2 a request of 3 takes the first 2, while a request of 2 finds nothing. Fading voices
  // were set to -FLT_MAX and so go first. A decoded voice is given up only to a decoded request.
  for (SoundNoise* v : list) {
    if (v->decoded && !decodedRequest) continue;
    if (v->priority < priority && (pick == nullptr || v->priority < pick->priority)) pick = v;
  }
  if (pick == nullptr) return nullptr;
  // Has to be the immediate stop: the caller reconfigures the source right away, so neither a fade
  // nor a decoding task may still be using it.
  Audio_StopSoundNoise(pick, true);
  return pick;
}

// Returns the new voice id, or -1 if the request is refused, no voice is free or the start fails.
int32_t Audio_PlaySound(const SoundPlayRequest& request) {
  if (ValidatePlayRequest(request)) return -1;
  SoundNoise* v = Audio_GetSoundSourceToPlay(static_cast<int32_t>(request.soundId), request.priority);
  if (v == nullptr) return -1;
  // The voice still carries the soundId of its last sound. If that was another queue, the queue's
  // pointer to this voice is cleared, and this must happen before Initialise overwrites soundId.
  if (Audio_IsQueueId(v->soundId) && v->soundId != static_cast<int32_t>(request.soundId)) {
    AudioAsset* old = AssetOf(v);
    if (old != nullptr && old->queueVoice == v) old->queueVoice = nullptr;
  }
  Initialise(v, request);
  // On failure the voice stays inactive, so a later request can pick it up again; the id it was
  // given is simply skipped.
  if (!Audio_StartSoundNoise(request.asset, v)) return -1;
  // Queues are left out of the end-of-playback tracking here, and Audio_StopSoundNoise leaves them
  // out in the same way.
  if (!Audio_IsQueueId(static_cast<int32_t>(request.soundId)))
    if (PlaybackEventTracker* tracker = Audio_GetEventTracker())
      tracker->RecordPlay(Audio_NoiseSource(v), v->voiceId, request.soundId);
  return static_cast<int32_t>(v->voiceId);
}

// Expects a source already set up by ConfigureSource. Sets active only when something was started,
// as an active voice is not handed out as idle.
bool Audio_StartSoundNoise(AudioAsset* a, SoundNoise* v) {
  const uint32_t s = Audio_NoiseSource(v);
  bool started = false;
  if (a->isQueue) {
    const int queued = SourceInt(s, AL_BUFFERS_QUEUED);
    const int processed = SourceInt(s, AL_BUFFERS_PROCESSED);
    // Processed buffers have been played already and do not count. With 3 queued and 1 processed,
    // 2 remain and the source plays; with 3 and 3 nothing remains and the start fails.
    if (queued - processed > 0) {
      qvalSetCurrentListenerMask(v->listenerMask);
      qvalSourcePlay(s);
      AUDIO_CHECK("Playing source", "Audio_StartSoundNoise");
      started = true;
    } else {
      QVAL_Log(2, "Error: Audio queue has no queued buffers\n");
    }
  } else if (Audio_IsDecoded(a)) {
    // The task feeds the source; until its first chunk the source waits in
    // its starting state.
    if (DecodingTask* task = CreateDecodingTask(a, v)) AddDecodingTask(task);
    qvalSourcePlay(s);
    AUDIO_CHECK("Playing source", "Audio_StartSoundNoise");
    started = true;
  } else if (a->buffer > 0) {
    qvalBufferName(static_cast<uint32_t>(a->buffer), a->name.c_str());
    AUDIO_CHECK("Setting source buffer name", "Audio_StartSoundNoise");
    qvalSourcePlay(s);
    AUDIO_CHECK("Playing source", "Audio_StartSoundNoise");
    started = true;
  }
  if (started) {
    v->decoded = Audio_IsDecoded(a) ? 1 : 0;
    v->active = 1;
  } else {
    // Drops the emitter that Initialise stored, so an unused voice keeps no pointer to it.
    v->emitter = nullptr;
  }
  return started;
}

// Makes the voice available again. The ids stay as they were: the lookup by voice id tests active,
// and a queue needs soundId to find its voice.
void Audio_DetachNoise(SoundNoise* v) {
  v->active = 0;
  v->finishing = 0;
  v->emitter = nullptr;
}

// An immediate stop silences the source and frees the voice before returning. Otherwise the source
// is faded, and the voice is freed at once only if there was nothing to fade.
void Audio_StopSoundNoise(SoundNoise* v, bool immediate) {
  if (v == nullptr) return;
  // An idle voice has nothing to stop, except that a queue's voice still goes on to have its
  // source stopped.
  if (!v->active && !Audio_IsQueueId(v->soundId)) return;
  // A second fading stop changes nothing, but an immediate one may cut a running fade short.
  if (!immediate && v->finishing) return;
  // Done on the first stop only. A voice that is already finishing has been marked as stopped and
  // its stream told to close.
  if (!v->finishing) {
    if (!Audio_IsQueueId(v->soundId))
      if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->MarkStopped(Audio_NoiseSource(v));
    if (v->decoded) PostTaskMessage(v->voiceId, kCloseStream, 1.0);
  }
  const uint32_t s = Audio_NoiseSource(v);
  if (immediate) {
    // Returns once no worker reads the sound's data for this voice.
    if (v->decoded) Audio_CancelDecodingTask(v->voiceId);
    qvalSourceStop(s);
    AUDIO_CHECK("Stopping source", "Audio_StopSoundNoise");
    Audio_DetachNoise(v);
    return;
  }
  bool stopped = false;
  qvalSourceStopWithFade(s, &stopped);
  AUDIO_CHECK("Fading source", "Audio_StopSoundNoise");
  if (stopped) {
    Audio_DetachNoise(v);
  } else {
    // The voice stays active during the fade, so the search for idle voices leaves it alone, while
    // the lowest possible priority makes it the first to be taken when a voice must be given up.
    v->finishing = 1;
    v->priority = -FLT_MAX;
  }
}

// A fading voice is ignored, so that its fade runs to the end.
void Audio_PauseSoundNoise(SoundNoise* v) {
  if (v == nullptr || !v->active || v->finishing) return;
  qvalSourcePause(Audio_NoiseSource(v));
  AUDIO_CHECK("Pausing source", "Audio_PauseSoundNoise");
}

void Audio_ResumeSoundNoise(SoundNoise* v) {
  if (v == nullptr || !v->active || v->finishing) return;
  // The mask call names no source, so this voice's mask is made current just before the play call.
  qvalSetCurrentListenerMask(v->listenerMask);
  qvalSourcePlay(Audio_NoiseSource(v));
  AUDIO_CHECK("Getting source state", "Audio_ResumeSoundNoise");
}

// Means started and not ended: a paused source counts, and so does a decoded one still waiting for
// its first chunk. Audio_GetSoundSourceToPlay relies on this to refuse a second start of a paused
// queue.
bool Audio_NoiseIsPlaying(SoundNoise* v) {
  if (v == nullptr || !v->active) return false;
  const int state = SourceInt(Audio_NoiseSource(v), AL_SOURCE_STATE);
  AUDIO_CHECK("Getting source state", "Audio_NoiseIsPlaying");
  return state == static_cast<int>(AL_PLAYING) || state == static_cast<int>(AL_PAUSED) ||
         state == static_cast<int>(AL_STARTING);
}

bool Audio_NoiseIsPaused(SoundNoise* v) {
  if (v == nullptr || !v->active) return false;
  const uint32_t s = Audio_NoiseSource(v);
  const int state = SourceInt(s, AL_SOURCE_STATE);
  AUDIO_CHECK("Getting source state", "Audio_NoiseIsPaused");
  if (state == static_cast<int>(AL_PAUSED)) return true;
  // A source paused while still starting keeps the starting state, and the pause shows only as its
  // pending state.
  if (state != static_cast<int>(AL_STARTING)) return false;
  const int pending = SourceInt(s, AL_PENDING_STATE);
  AUDIO_CHECK("Getting source pending state", "Audio_NoiseIsPaused");
  return pending == static_cast<int>(AL_PAUSED);
}

// Fading voices count as playing, because active stays set until the fade is over.
bool Audio_NoVoicePlaysGroup(uint32_t groupId) {
  for (SoundNoise* v : g_AudioTables.voices) {
    if (v == nullptr || !v->active) continue;
    AudioAsset* a = AssetOf(v);
    if (a != nullptr && a->groupId == groupId) return false;
  }
  return true;
}

// A sound that could not be played is reported through out as -1, while the call itself still
// returns QVAL_OK. Only a null pointer is an error.
int32_t QVAL_AudioPlay(const SoundPlayDesc* d, int32_t* out) {
  if (d == nullptr || out == nullptr) return Audio_ErrorNullParameter();
  SoundPlayRequest r;
  r.kind = d->kind;
  r.soundId = static_cast<uint32_t>(d->soundId);
  r.asset = Audio_GetAssetFromId(d->soundId);
  r.priority = static_cast<float>(d->priority);
  r.emitterIndex = d->emitterIndex;
  // Only kind 2 has an emitter. The lookup may give null, which ValidatePlayRequest then refuses.
  r.emitter = d->kind == 2 ? Audio_GetEmitter(d->emitterIndex) : nullptr;
  r.loop = d->loop;
  r.gain = Audio_SafeGain(d->gain);
  r.startOffset = static_cast<float>(d->startOffset);
  r.pitch = static_cast<float>(d->pitch);
  r.listenerMask = d->listenerMask;
  r.x = d->x;
  r.y = d->y;
  r.z = d->z;
  r.referenceDistance = d->referenceDistance;
  r.maxDistance = d->maxDistance;
  r.falloffFactor = d->falloffFactor;
  *out = Audio_PlaySound(r);
  return QVAL_OK;
}

// Stopping an unknown or already stopped voice id is no error, as the stop ignores null. Pause and
// resume report a bad instance for it.
int32_t QVAL_AudioStop(int32_t id) {
  if (Audio_IsVoiceId(id)) Audio_StopSoundNoise(Audio_GetNoiseFromId(id), false);
  else Audio_ForVoicesOf(id, [](SoundNoise* v) { Audio_StopSoundNoise(v, false); });
  return QVAL_OK;
}

int32_t QVAL_AudioStopAll(bool immediate) {
  for (SoundNoise* v : g_AudioTables.voices) Audio_StopSoundNoise(v, immediate);
  return QVAL_OK;
}

int32_t QVAL_AudioPause(int32_t id) {
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = Audio_GetNoiseFromId(id);
    if (v == nullptr) return Audio_ErrorBadInstance();
    Audio_PauseSoundNoise(v);
  } else {
    Audio_ForVoicesOf(id, Audio_PauseSoundNoise);
  }
  return QVAL_OK;
}

int32_t QVAL_AudioResume(int32_t id) {
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = Audio_GetNoiseFromId(id);
    if (v == nullptr) return Audio_ErrorBadInstance();
    Audio_ResumeSoundNoise(v);
  } else {
    Audio_ForVoicesOf(id, Audio_ResumeSoundNoise);
  }
  return QVAL_OK;
}

// Voices held by a sync group are skipped and paused through their group instead;
// QVAL_AudioResumeAll divides the work the same way.
int32_t QVAL_AudioPauseAll() {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->active && !Audio_SyncGroupsHoldVoice(v)) Audio_PauseSoundNoise(v);
  Audio_PauseSyncGroups();
  return QVAL_OK;
}

int32_t QVAL_AudioResumeAll() {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->active && !Audio_SyncGroupsHoldVoice(v)) Audio_ResumeSoundNoise(v);
  Audio_ResumeSyncGroups();
  return QVAL_OK;
}

// A sound id is playing if at least one of its voices is. An unknown voice id answers false with
// QVAL_OK, whereas QVAL_AudioIsPaused returns an error for it.
int32_t QVAL_AudioIsPlaying(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  bool playing = false;
  if (Audio_IsVoiceId(id)) {
    playing = Audio_NoiseIsPlaying(Audio_GetNoiseFromId(id));
  } else {
    // Audio_NoiseIsPlaying does not look at finishing, so fading voices are excluded here; for a
    // voice id the lookup has already done that.
    Audio_ForVoicesOf(id, [&](SoundNoise* v) { playing = playing || (!v->finishing && Audio_NoiseIsPlaying(v)); });
  }
  *out = playing;
  return QVAL_OK;
}

int32_t QVAL_AudioIsPaused(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  bool paused = false;
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = Audio_GetNoiseFromId(id);
    if (v == nullptr) return Audio_ErrorBadInstance();
    paused = Audio_NoiseIsPaused(v);
  } else {
    Audio_ForVoicesOf(id, [&](SoundNoise* v) { paused = paused || (!v->finishing && Audio_NoiseIsPaused(v)); });
  }
  *out = paused;
  return QVAL_OK;
}

int32_t QVAL_AudioGetIdFromVoice(int32_t voiceId, int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = Audio_IsVoiceId(voiceId) ? Audio_GetNoiseFromId(voiceId) : nullptr;
  if (v == nullptr) return Audio_ErrorBadInstance();
  *out = v->soundId;
  return QVAL_OK;
}

int32_t QVAL_AudioGetListenerMask(int32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (!Audio_IsVoiceId(id)) return QVAL_OK;
  SoundNoise* v = Audio_GetNoiseFromId(id);
  if (v == nullptr) return Audio_ErrorBadInstance();
  *out = v->listenerMask;
  return QVAL_OK;
}

int32_t QVAL_AudioSetListenerMask(int32_t id, uint32_t mask) {
  SoundNoise* v = Audio_IsVoiceId(id) ? Audio_GetNoiseFromId(id) : nullptr;
  if (v == nullptr) return Audio_ErrorBadInstance();
  // Kept in the voice as well as on the source, because resuming and starting a queue make the
  // mask current again from this field.
  v->listenerMask = mask;
  qvalSetSourceListenerMask(Audio_NoiseSource(v), mask);
  AUDIO_CHECK("Setting source listener mask", "QVAL_AudioSetListenerMask");
  return QVAL_OK;
}

// A voice id or queue id asks the source of the voice. A plain sound id gives the position at
// which its next plays start by default.
int32_t QVAL_AudioGetPlaybackPosition(int32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = nullptr;
  if (Audio_IsVoiceId(id)) {
    v = Audio_GetNoiseFromId(id);
  } else if (Audio_IsQueueId(id)) {
    v = Audio_GetNoiseFromAsset(id);
  } else if (id >= 0) {
    AudioAsset* a = Audio_GetAssetFromId(id);
    if (a == nullptr) return Audio_ErrorNoAsset();
    *out = a->startPosition;
    return QVAL_OK;
  }
  if (v == nullptr) return Audio_ErrorBadInstance();
  AudioAsset* a = AssetOf(v);
  if (a == nullptr) return Audio_ErrorNoVoiceAsset();
  const uint32_t s = Audio_NoiseSource(v);
  const int state = SourceInt(s, AL_SOURCE_STATE);
  AUDIO_CHECK("Getting source state", "QVAL_AudioGetPlaybackPosition");
  // A starting source has no position of its own to report yet, so the answer is the position it
  // will begin from: the voice's own offset, or the sound's if that is -1. An offset of -1 with a
  // sound position of 2.5 gives 2.5.
  if (state != static_cast<int>(AL_STARTING)) {
    float seconds = 0.0f;
    qvalGetSourcef(s, AL_SEC_OFFSET, &seconds);
    AUDIO_CHECK("Getting source offset", "QVAL_AudioGetPlaybackPosition");
    *out = seconds;
    return QVAL_OK;
  }
  *out = v->startOffset != -1.0f ? v->startOffset : a->startPosition;
  return QVAL_OK;
}

int32_t QVAL_AudioSetPlaybackPosition(int32_t id, float seconds) {
  // Negative values become 0, and so does NaN, since its comparison is false.
  const float p = seconds > 0.0f ? seconds : 0.0f;
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = Audio_GetNoiseFromId(id);
    if (v == nullptr) return Audio_ErrorBadInstance();
    AudioAsset* a = AssetOf(v);
    if (a == nullptr) return Audio_ErrorNoVoiceAsset();
    // Remembered so that QVAL_AudioGetPlaybackPosition gives the new position while the source is
    // still starting.
    v->startOffset = p;
    const uint32_t s = Audio_NoiseSource(v);
    if (Audio_IsDecoded(a)) {
      // Audio decoded from the old position is dropped first, then the task is told to go on from
      // the new one.
      qvalSourceInvalidateBuffers(s);
      AUDIO_CHECK("Invalidating source buffers", "QVAL_AudioSetPlaybackPosition");
      PostTaskMessage(v->voiceId, kSeek, static_cast<double>(p));
    } else {
      qvalSourcef(s, AL_SEC_OFFSET, p);
      AUDIO_CHECK("Setting source offset", "QVAL_AudioSetPlaybackPosition");
    }
    return QVAL_OK;
  }
  if (Audio_IsQueueId(id)) return Audio_ErrorBadIndex("Audio queues do not support seek operations\n");
  AudioAsset* a = Audio_GetAssetFromId(id);
  if (a == nullptr) return Audio_ErrorNoAsset();
  // The duration is narrowed to float first, so both sides have the same precision. The test is
  // strict: 3 seconds into a sound of 3 seconds is refused.
  if (static_cast<double>(p) < static_cast<double>(static_cast<float>(a->info.duration))) {
    a->startPosition = p;
    return QVAL_OK;
  }
  return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Audio playback position cannot be greater than its duration\n");
}

// Takes one event per call, so a caller repeats it until QVAL_NO_EVENT, which leaves out
// unwritten.
int32_t QVAL_AudioGetEndOfPlaybackEvent(QVAL_EndOfPlaybackEvent* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  PlaybackEventTracker* tracker = Audio_GetEventTracker();
  PlaybackEvent e;
  if (tracker == nullptr || !tracker->TakeReadyEvent(&e)) return QVAL_NO_EVENT;
  out->voiceId = e.voiceId;
  out->soundId = e.assetIndex;
  out->wasStopped = e.wasStopped;
  return QVAL_OK;
}

// Returns true when the request must be refused. The missing sound is tested first because the
// later checks read it.
bool ValidatePlayRequest(const SoundPlayRequest& r) {
  if (r.asset == nullptr) return true;
  if (!QVAL_GroupIsLoaded(r.asset->groupId)) {
    QVAL_Log(2, "Error: Audio group for %s (%d) is not loaded\n", r.asset->name.c_str(),
             static_cast<int>(r.asset->groupId));
    return true;
  }
  if (r.kind == 2 && r.emitter == nullptr) {
    QVAL_Log(2, "Error: No emitter found for index %d\n", r.emitterIndex);
    return true;
  }
  if (r.kind == 2 && !static_cast<const AudioEmitter*>(r.emitter)->active) {
    QVAL_Log(2, "Error: Emitter %d is inactive\n", r.emitterIndex);
    return true;
  }
  return false;
}

// Copies the request into the voice, then configures the source. ConfigureSource must come last,
// as gain, pitch, bus and start offset are worked out from the fields set here. The active flag is
// left to Audio_StartSoundNoise.
void Initialise(SoundNoise* v, const SoundPlayRequest& r) {
  v->finishing = 0;
  v->voiceId = Audio_TakeVoiceId();
  v->soundId = static_cast<int32_t>(r.soundId);
  v->priority = r.priority;
  // A queue is never marked as looping, whatever the request says.
  v->looping = r.asset->isQueue ? 0 : r.loop;
  v->gain.Set(0, r.gain);
  v->startOffset = r.startOffset;
  v->pitch = r.pitch;
  v->listenerMask = r.listenerMask;
  v->emitter = r.emitter;
  v->loopStart = r.asset->loopStart;
  v->loopEnd = r.asset->loopEnd;
  // The pitch limit of the configuration depends on it.
  v->decoded = Audio_IsDecoded(r.asset) ? 1 : 0;
  ConfigureSource(v, r);
}

// Sources are reused, so settings left by the previous sound have to be overwritten. The type of
// sound decides how data reaches the source, and the kind of request decides where it is placed.
void ConfigureSource(SoundNoise* v, const SoundPlayRequest& r) {
  constexpr const char* kFn = "ConfigureSource";
  const uint32_t s = Audio_NoiseSource(v);
  const AudioAsset* a = r.asset;
  int notifications = 0;
  if (Audio_IsDecoded(a)) {
    qvalSourcei(s, AL_SOURCE_TYPE, static_cast<int>(AL_STREAMING));
    AUDIO_CHECK("Setting source type", kFn);
    // Looping is switched off on the source because the decoding task handles it; the loop setters
    // send their changes there. Buffer 0 detaches whatever the last sound left.
    qvalSourcei(s, AL_LOOPING, 0);
    AUDIO_CHECK("Setting source loop state", kFn);
    qvalSourcei(s, AL_BUFFER, 0);
    AUDIO_CHECK("Setting source buffer", kFn);
  } else if (a->isQueue) {
    // AL_BUFFER is left alone here, as setting it would throw away the buffers already queued.
    qvalSourcei(s, AL_SOURCE_TYPE, static_cast<int>(AL_STREAMING));
    AUDIO_CHECK("Setting source type", kFn);
    notifications = 1;
  } else {
    qvalSourcei(s, AL_SOURCE_TYPE, static_cast<int>(AL_STATIC));
    AUDIO_CHECK("Setting source type", kFn);
    qvalSourcei(s, AL_BUFFER, a->buffer);
    AUDIO_CHECK("Setting source buffer", kFn);
    // Comes after the buffer, because the offset applies to the buffer attached at that moment.
    qvalSourcef(s, AL_SEC_OFFSET, GetStartOffset(v));
    AUDIO_CHECK("Setting source offset", kFn);
    qvalSourcei(s, AL_LOOPING, r.loop);
    AUDIO_CHECK("Setting source loop state", kFn);
    qvalSourced(s, AL_LOOP_START_TIME, v->loopStart);
    AUDIO_CHECK("Setting source loop start", kFn);
    qvalSourced(s, AL_LOOP_END_TIME, v->loopEnd);
    AUDIO_CHECK("Setting source loop end", kFn);
  }
  // Written for every type, so a source that last served a queue has its notifications switched
  // off again.
  qvalSourcei(s, AL_BUFFER_NOTIFICATIONS, notifications);
  AUDIO_CHECK("Setting buffer notifications", kFn);
  qvalSourcef(s, AL_GAIN, GetGain(v));
  AUDIO_CHECK("Setting source gain", kFn);
  qvalSourcef(s, AL_PITCH, GetPitch(v));
  AUDIO_CHECK("Setting source pitch", kFn);
  qvalSourcep(s, AL_SOURCE_BUS, GetBus(v));
  AUDIO_CHECK("Setting source bus", kFn);
  // Audio_StartSoundNoise sets the mask itself only for queues; the other sounds start with the
  // one made current here.
  qvalSetCurrentListenerMask(GetListenerMask(v));
  // Relative to the listener and at the origin, the sound sits on the listener, so neither
  // distance nor direction affects it.
  if (r.kind == 0) {
    qvalSourcef(s, AL_MAX_DISTANCE, 100000.0f);
    AUDIO_CHECK("Setting source max distance", kFn);
    qvalSourcei(s, AL_SOURCE_RELATIVE, 1);
    AUDIO_CHECK("Setting source relativity", kFn);
    qvalSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    AUDIO_CHECK("Setting source position", kFn);
    qvalSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    AUDIO_CHECK("Setting source velocity", kFn);
  } else if (r.kind == 1) {
    qvalSourcef(s, AL_MAX_DISTANCE, r.maxDistance);
    AUDIO_CHECK("Setting source max distance", kFn);
    qvalSourcei(s, AL_SOURCE_RELATIVE, 0);
    AUDIO_CHECK("Setting source relativity", kFn);
    qvalSource3f(s, AL_POSITION, r.x, r.y, r.z);
    AUDIO_CHECK("Setting source position", kFn);
    qvalSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    AUDIO_CHECK("Setting source velocity", kFn);
    qvalSourcef(s, AL_REFERENCE_DISTANCE, r.referenceDistance);
    AUDIO_CHECK("Setting source reference distance", kFn);
    qvalSourcef(s, AL_ROLLOFF_FACTOR, r.falloffFactor);
    AUDIO_CHECK("Setting source rolloff factor", kFn);
    qvalSourcei(s, AL_DISTANCE_MODEL, static_cast<int>(Audio_GetDistanceModel()));
    AUDIO_CHECK("Setting source distance model", kFn);
  } else if (const auto* e = static_cast<const AudioEmitter*>(r.emitter)) {
    // The emitter's values are copied as they are at this moment. Its gain, pitch and bus were
    // already included above.
    qvalSourcef(s, AL_MAX_DISTANCE, e->maxDistance);
    AUDIO_CHECK("Setting source max distance", kFn);
    qvalSourcei(s, AL_SOURCE_RELATIVE, 0);
    AUDIO_CHECK("Setting source relativity", kFn);
    qvalSource3f(s, AL_POSITION, e->position[0], e->position[1], e->position[2]);
    AUDIO_CHECK("Setting source position", kFn);
    qvalSource3f(s, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
    AUDIO_CHECK("Setting source velocity", kFn);
    qvalSourcef(s, AL_REFERENCE_DISTANCE, e->referenceDistance);
    AUDIO_CHECK("Setting source reference distance", kFn);
    qvalSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
    AUDIO_CHECK("Setting source rolloff factor", kFn);
    qvalSourcei(s, AL_DISTANCE_MODEL, static_cast<int>(Audio_GetDistanceModel()));
    AUDIO_CHECK("Setting source distance model", kFn);
  }
}

// A voice without an emitter, or whose emitter names a bus that is not found, goes to the main
// bus. Null comes back only when there is no mixer.
MixerBus* GetBus(const SoundNoise* v) {
  AudioMixer* mixer = Audio_GetMixer();
  if (mixer == nullptr) return nullptr;
  const auto* e = static_cast<const AudioEmitter*>(v->emitter);
  MixerBus* bus = e != nullptr ? mixer->FindBus(e->bus) : nullptr;
  return bus != nullptr ? bus : mixer->GetMainBus();
}

// Product of the gains of voice, sound, group and emitter. For example 0.5 x 0.8 x 1 x 0.5 gives
// 0.2. A missing sound or emitter counts as 1, and without the sound its group is left out too.
float GetGain(const SoundNoise* v) {
  const AudioAsset* a = AssetOf(v);
  const auto* e = static_cast<const AudioEmitter*>(v->emitter);
  return v->gain.Get() * (a != nullptr ? a->gain.Get() * Audio_GroupGain(a->groupId) : 1.0f) *
         (e != nullptr ? e->gain.Get() : 1.0f);
}

// Product of the pitches of voice, sound and emitter, kept between 1/256 and 4 for decoded voices
// or 256 for others. A voice pitch of 3 on an emitter of pitch 2 gives 6, which a decoded voice
// plays at 4. A product of 0 is raised to 1/256.
float GetPitch(const SoundNoise* v) {
  const AudioAsset* a = AssetOf(v);
  const auto* e = static_cast<const AudioEmitter*>(v->emitter);
  const float p = v->pitch * (a != nullptr ? a->pitch : 1.0f) * (e != nullptr ? e->pitch : 1.0f);
  const float limit = v->decoded ? 4.0f : 256.0f;
  const float lower = p > 0.00390625f ? p : 0.00390625f;
  const float result = limit < lower ? limit : lower;
  if (result != p) {
    QVAL_Log(3, "Warning: Source pitch was clipped to %f\n", static_cast<double>(result));
    if (v->decoded && result == 4.0f)
      QVAL_Log(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
  }
  return result;
}

uint32_t GetListenerMask(const SoundNoise* v) { return v->listenerMask; }

float GetStartOffset(const SoundNoise* v) {
  // -1 means that the request chose no offset. An explicit 0 does start at the beginning, even if
  // the sound's own start position is 2.
  if (v->startOffset != -1.0f) return v->startOffset;
  const AudioAsset* a = AssetOf(v);
  return a != nullptr ? a->startPosition : 0.0f;
}

double GetLoopStart(const SoundNoise* v) { return Live(v) ? v->loopStart : 0.0; }
double GetLoopEnd(const SoundNoise* v) { return Live(v) ? v->loopEnd : 0.0; }
bool GetLoopState(const SoundNoise* v) { return Live(v) && v->looping != 0; }

// A loop end of 0 means the end of the sound, so a sound of 10 seconds gives 10. The result is 0
// if the sound is no longer found.
double GetEffectiveLoopEnd(const SoundNoise* v) {
  if (!Live(v)) return 0.0;
  if (v->loopEnd > 0.0) return v->loopEnd;
  const AudioAsset* a = AssetOf(v);
  return a != nullptr ? a->info.duration : 0.0;
}

// With a loop start of 2, no loop end and a duration of 10 the length is 8.
double GetLoopLength(const SoundNoise* v) { return Live(v) ? GetEffectiveLoopEnd(v) - v->loopStart : 0.0; }

// Keeps the start between 0 and the effective loop end: with the end at 6, a value of 8 becomes 6
// and -1 becomes 0. The result is stored in the voice, then sent to the decoding task or written
// to the source.
void SetLoopStart(SoundNoise* v, double s) {
  if (!Live(v)) return;
  double start = 0.0;
  if (s < 0.0) {
    QVAL_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, s);
  } else {
    const double end = GetEffectiveLoopEnd(v);
    start = end < s ? end : s;
    if (start != s)
      QVAL_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", s,
               start, end);
  }
  v->loopStart = start;
  if (v->decoded) return PostTaskMessage(v->voiceId, kLoopStart, start);
  qvalSourced(Audio_NoiseSource(v), AL_LOOP_START_TIME, start);
  AUDIO_CHECK("Setting source loop start", "SetLoopStart");
}

void SetLoopEnd(SoundNoise* v, double s) {
  if (!Live(v)) return;
  // Zero is let through even when the loop start lies above it, because it stands for the end of
  // the sound. With a start of 2 and a duration of 10, a value of 1 becomes 2, 12 becomes 10, and
  // 0 stays 0.
  const double lower = s <= 0.0 ? 0.0 : v->loopStart;
  double end = 0.0;
  if (s < lower) {
    end = lower;
    QVAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", s, end,
             lower);
  } else {
    const AudioAsset* a = AssetOf(v);
    const double duration = a != nullptr ? a->info.duration : 0.0;
    end = duration < s ? duration : s;
    if (end != s)
      QVAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", s, end);
  }
  v->loopEnd = end;
  if (v->decoded) return PostTaskMessage(v->voiceId, kLoopEnd, end);
  qvalSourced(Audio_NoiseSource(v), AL_LOOP_END_TIME, end);
  AUDIO_CHECK("Setting source loop end", "SetLoopEnd");
}

void SetLoopState(SoundNoise* v, bool loop) {
  if (!Live(v)) return;
  // The voice's flag is what GetLoopState reads. For decoded voices the task does the looping, so
  // AL_LOOPING stays off on their source.
  v->looping = loop ? 1 : 0;
  if (v->decoded) return PostTaskMessage(v->voiceId, kLoopState, loop ? 1.0 : 0.0);
  qvalSourcei(Audio_NoiseSource(v), AL_LOOPING, loop ? 1 : 0);
  AUDIO_CHECK("Setting source loop state", "SetLoopState");
}
