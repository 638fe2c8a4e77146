/*
 * Plays several sounds as one unit, locked together by making the first track's source the master
 * of the others. A SyncGroup goes from stopped to playing, between playing and paused, and back to
 * stopped either at once or by way of stopping while its sources fade; Update notices when the
 * voices have ended. Groups live in the engine's syncGroups list, and the index there is the id of
 * the public QVAL calls. Those calls check their arguments, find the group and pass the request
 * on.
 */
#include "QVAL/src/SyncGroup.h"

#include <cfloat>
#include <memory>

#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Listener.h"
#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

constexpr const char* kNoSyncGroup = "Index did not map to an existing audio sync group\n";

// Built in one place so that the check and the start in Play see the same request. The priority is
// the highest a float can hold.
SoundPlayRequest TrackRequest(uint32_t soundId, uint8_t loop) {
  SoundPlayRequest r;
  r.kind = 0;
  r.soundId = soundId;
  r.asset = Audio_GetAssetFromId(static_cast<int32_t>(soundId));
  r.priority = FLT_MAX;
  r.loop = loop;
  r.listenerMask = Audio_GetGlobalListenerMask();
  return r;
}

// The group of a public call, or the failure.
int32_t Find(int32_t id, SyncGroup** out) {
  *out = id >= 0 ? GetSyncGroupSlot(static_cast<uint32_t>(id)) : nullptr;
  return *out != nullptr ? QVAL_OK : Audio_ErrorBadIndex(kNoSyncGroup);
}

// Reports only whether the id was found. A request the group itself turns down, such as pausing a
// stopped group, is logged there and still returns QVAL_OK.
template <typename Fn>
int32_t WithGroup(int32_t id, Fn fn) {
  SyncGroup* g = nullptr;
  if (const int32_t r = Find(id, &g)) return r;
  fn(g);
  return QVAL_OK;
}

}  // namespace

// Gives the voices back before the group goes away. The test avoids the error ForceStop logs for a
// stopped group.
SyncGroup::~SyncGroup() {
  if (state_ != kStopped) ForceStop();
}

// Allowed while stopped or fading out. A track added during a fade has no voice yet, so the fade
// ends without regard to it. stopResults_ grows along with tracks_, as Stop indexes both alike.
void SyncGroup::AddSound(uint32_t soundId) {
  if (state_ != kStopped && state_ != kStopping) {
    QVAL_Log(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
    return;
  }
  tracks_.push_back({soundId, nullptr, -1});
  stopResults_.push_back(0);
}

// A voice that ended may already play something else: only the voice the
// track started is the group's.
bool SyncGroup::Owns(const Track& t) {
  return t.voice != nullptr && t.voice->voiceId == static_cast<uint32_t>(t.voiceId);
}

// Asks about the play as well as the voice: once the voice has a new id it no longer counts as
// held.
bool SyncGroup::Holds(const SoundNoise* voice) const {
  for (const Track& t : tracks_)
    if (t.voice == voice && Owns(t)) return true;
  return false;
}

// Walks the tracks' voices, so it has to run before Forget clears them. Voices that have moved on
// to another sound are skipped.
void SyncGroup::MarkStopped() {
  PlaybackEventTracker* tracker = Audio_GetEventTracker();
  if (tracker == nullptr) return;
  for (const Track& t : tracks_)
    if (Owns(t)) tracker->MarkStopped(Audio_NoiseSource(t.voice));
}

// Drops the links to sources and voices but keeps the tracks, so the group can be played again. It
// stops nothing and leaves state_ to the caller.
void SyncGroup::Forget() {
  // A source taken by another voice later must not wait for this group.
  for (uint32_t s : sourceIds_) qvalSourcei(s, AL_MASTER_SOURCE, static_cast<int>(s));
  for (Track& t : tracks_) {
    t.voice = nullptr;
    t.voiceId = -1;
  }
  for (uint8_t& r : stopResults_) r = 0;
  sourceIds_.clear();
}

// Starts all tracks or none. A group that is still fading is cut off first and then begins anew;
// one that is playing or paused is refused.
void SyncGroup::Play() {
  if (state_ == kStopping) ForceStop();
  if (state_ == kPlaying || state_ == kPaused) {
    QVAL_Log(2, "Error: Cannot play a sync group that isn't stopped\n");
    return;
  }
  if (tracks_.empty()) {
    QVAL_Log(2, "Error: Cannot play a sync group that contains no tracks\n");
    return;
  }
  // Every track is checked before any voice is taken, so a refusal leaves
  // no voice held and no play recorded.
  for (const Track& t : tracks_) {
    if (ValidatePlayRequest(TrackRequest(t.soundId, loop_))) {
      QVAL_Log(2, "Error: Failed to play sync group - playback configuration was invalid\n");
      return;
    }
  }
  for (Track& t : tracks_) {
    const SoundPlayRequest r = TrackRequest(t.soundId, loop_);
    SoundNoise* v = Audio_GetSoundSourceToPlay(static_cast<int32_t>(t.soundId), r.priority);
    if (v == nullptr) {
      QVAL_Log(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
      // Forget cleared the voices after the last play, so those set now were taken in this call,
      // and they are all handed back.
      for (Track& taken : tracks_)
        if (taken.voice != nullptr) Audio_DetachNoise(taken.voice);
      Forget();
      return;
    }
    const uint32_t s = Audio_NoiseSource(v);
    sourceIds_.push_back(s);
    // The first source names itself and so has no master; the later ones follow it. With sources
    // 5, 9 and 12, the calls pass 5 each time. The links must exist before the start below, or a
    // source whose data came first would begin alone.
    qvalSourcei(s, AL_MASTER_SOURCE, static_cast<int>(sourceIds_.front()));
    Initialise(v, r);
    v->active = 1;  // the next track's search passes it by
    t.voice = v;
    // Kept to recognise the voice later, as Owns compares it with the voice's current id.
    t.voiceId = static_cast<int32_t>(v->voiceId);
    // A voice that needs no decoding just has its buffer named; for the others a decoding task is
    // queued, if one could be made.
    if (!v->decoded) {
      qvalBufferName(static_cast<uint32_t>(r.asset->buffer), r.asset->name.c_str());
      CheckALError("Setting source buffer name", __FILE__, "Play", __LINE__);
    } else if (DecodingTask* task = CreateDecodingTask(r.asset, v)) {
      AddDecodingTask(task);
    }
  }
  qvalSourcePlayv(static_cast<int>(sourceIds_.size()), sourceIds_.data());
  CheckALError("Playing sources", __FILE__, "Play", __LINE__);
  // Recorded once started: each play is known by the number its start gave it.
  for (const Track& t : tracks_)
    if (PlaybackEventTracker* tracker = Audio_GetEventTracker())
      tracker->RecordPlay(Audio_NoiseSource(t.voice), t.voice->voiceId, t.soundId);
  state_ = kPlaying;
}

// Sources with something to fade keep sounding and the group waits in kStopping; if all stopped at
// once it is finished here.
void SyncGroup::Stop() {
  if (state_ != kPlaying && state_ != kPaused) {
    QVAL_Log(2, "Error: Cannot stop a sync group that isn't playing\n");
    return;
  }
  MarkStopped();
  const size_t n = sourceIds_.size();
  // Starts out as all false, because the fade call leaves the entry of an idle source untouched.
  // Such a source counts as not yet stopped, and Update settles it.
  std::unique_ptr<bool[]> stopped(new bool[n]());
  qvalSourceStopWithFadev(static_cast<int>(n), sourceIds_.data(), stopped.get());
  CheckALError("Fading sources", __FILE__, "Stop", __LINE__);
  bool all = true;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    // Tracks and sources share their index, since Play adds one source per track in order.
    stopResults_[i] = i < n && stopped[i] ? 1 : 0;
    if (stopResults_[i] != 0 && Owns(tracks_[i])) Audio_DetachNoise(tracks_[i].voice);
    all = all && stopResults_[i] != 0;
  }
  if (!all) {
    state_ = kStopping;  // the rest fade out; the update finishes
    return;
  }
  Forget();
  state_ = kStopped;
}

// Ends the group without a fade, from any state but stopped. Forget comes last, as the steps
// before it need the source ids and voices.
void SyncGroup::ForceStop() {
  if (state_ == kStopped) {
    QVAL_Log(2, "Error: Cannot force stop a sync group that is already stopped\n");
    return;
  }
  // A group that is fading was already marked when Stop began.
  if (state_ != kStopping) MarkStopped();
  qvalSourceStopv(static_cast<int>(sourceIds_.size()), sourceIds_.data());
  CheckALError("Stopping sources", __FILE__, "ForceStop", __LINE__);
  for (const Track& t : tracks_)
    if (Owns(t)) Audio_DetachNoise(t.voice);
  Forget();
  state_ = kStopped;
}

// Sources still waiting for data are covered too: they come up paused when it arrives.
void SyncGroup::Pause() {
  if (state_ != kPlaying) {
    QVAL_Log(2, "Error: Cannot pause a sync group that isn't playing\n");
    return;
  }
  qvalSourcePausev(static_cast<int>(sourceIds_.size()), sourceIds_.data());
  CheckALError("Pausing sources", __FILE__, "Pause", __LINE__);
  state_ = kPaused;
}

void SyncGroup::Resume() {
  if (state_ != kPaused) {
    QVAL_Log(2, "Error: Cannot resume a sync group that isn't paused\n");
    return;
  }
  // Playing a paused source resumes it from its offset under the same play number, so no new play
  // is recorded.
  qvalSourcePlayv(static_cast<int>(sourceIds_.size()), sourceIds_.data());
  CheckALError("Playing sources", __FILE__, "Resume", __LINE__);
  state_ = kPlaying;
}

// The first source stands for the whole group. A group that is stopped or fading reads 0.
float SyncGroup::GetPlaybackPosition() {
  if ((state_ != kPlaying && state_ != kPaused) || sourceIds_.empty()) return 0.0f;
  float seconds = 0.0f;
  qvalGetSourcef(sourceIds_.front(), AL_SEC_OFFSET, &seconds);
  CheckALError("Getting source offset", __FILE__, "GetPlaybackPosition", __LINE__);
  return seconds;
}

// Brings the group to stopped after a natural end or a fade. One voice that is still active and
// still the group's is enough to keep it going; a voice reused by another sound does not count.
void SyncGroup::Update() {
  if (state_ == kStopped) return;
  for (const Track& t : tracks_)
    if (Owns(t) && t.voice->active) return;
  Forget();
  state_ = kStopped;
}

// Takes the lowest free slot before growing the list. The engine must exist; QVAL_SyncGroupCreate
// checks that first.
uint32_t CreateSyncGroupSlot(bool loop) {
  std::vector<SyncGroup*>& slots = Audio_GetEngine()->syncGroups;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == nullptr) {
      slots[i] = new SyncGroup(loop);
      return static_cast<uint32_t>(i);
    }
  slots.push_back(new SyncGroup(loop));
  return static_cast<uint32_t>(slots.size() - 1);
}

// The slot is emptied, not removed, so the ids of other groups stay valid. The destructor stops
// the group if need be.
bool DestroySyncGroupSlot(uint32_t index) {
  SyncGroup* g = GetSyncGroupSlot(index);
  if (g == nullptr) return false;
  delete g;
  Audio_GetEngine()->syncGroups[index] = nullptr;
  return true;
}

// Null for an index past the end as well as for a slot whose group was destroyed.
SyncGroup* GetSyncGroupSlot(uint32_t index) {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr || index >= e->syncGroups.size()) return nullptr;
  return e->syncGroups[index];
}

void UpdateSyncGroups() {
  if (AudioEngine* e = Audio_GetEngine())
    for (SyncGroup* g : e->syncGroups)
      if (g != nullptr) g->Update();
}

void Audio_PauseSyncGroups() {
  if (AudioEngine* e = Audio_GetEngine())
    for (SyncGroup* g : e->syncGroups)
      if (g != nullptr && g->GetState() == SyncGroup::kPlaying) g->Pause();
}

// Only paused groups are asked, so Resume has no reason to log a refusal.
void Audio_ResumeSyncGroups() {
  if (AudioEngine* e = Audio_GetEngine())
    for (SyncGroup* g : e->syncGroups)
      if (g != nullptr && g->GetState() == SyncGroup::kPaused) g->Resume();
}

bool Audio_SyncGroupsHoldVoice(const SoundNoise* voice) {
  if (AudioEngine* e = Audio_GetEngine())
    for (const SyncGroup* g : e->syncGroups)
      if (g != nullptr && g->Holds(voice)) return true;
  return false;
}

void Audio_ForceStopSyncGroups() {
  if (AudioEngine* e = Audio_GetEngine())
    for (SyncGroup* g : e->syncGroups)
      if (g != nullptr && g->GetState() != SyncGroup::kStopped) g->ForceStop();
}

// The destructors stop what still plays. With the list cleared, ids begin at 0 again.
void Audio_FreeSyncGroups() {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr) return;
  for (SyncGroup*& g : e->syncGroups) {
    delete g;
    g = nullptr;
  }
  e->syncGroups.clear();
}

int32_t QVAL_SyncGroupCreate(uint8_t loop, int32_t* outId) {
  if (outId == nullptr) return Audio_ErrorNullParameter();
  if (Audio_GetEngine() == nullptr)
    return QVAL_SetError(QVAL_ERROR_NOT_INITIALISED, "Audio engine has not been initialised\n");
  *outId = static_cast<int32_t>(CreateSyncGroupSlot(loop != 0));
  return QVAL_OK;
}

int32_t QVAL_SyncGroupFree(int32_t id) {
  // The sign is tested first, since a negative id would turn into a large index.
  if (id < 0 || !DestroySyncGroupSlot(static_cast<uint32_t>(id))) return Audio_ErrorBadIndex(kNoSyncGroup);
  return QVAL_OK;
}

// The sound must exist and its audio group must be loaded before the sync group is looked up, so a
// bad sound is reported ahead of a bad group id.
int32_t QVAL_SyncGroupAddSound(int32_t id, int32_t soundId, int32_t* outTrack) {
  if (outTrack == nullptr) return Audio_ErrorNullParameter();
  const AudioAsset* a = Audio_GetAssetFromId(soundId);
  if (a == nullptr) return Audio_ErrorBadIndex("Index did not map to an existing audio asset\n");
  if (!QVAL_GroupIsLoaded(a->groupId))
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Audio group for asset has not been loaded\n");
  SyncGroup* g = nullptr;
  if (const int32_t r = Find(id, &g)) return r;
  g->AddSound(static_cast<uint32_t>(soundId));
  *outTrack = static_cast<int32_t>(g->GetTrackCount()) - 1;
  return QVAL_OK;
}

int32_t QVAL_SyncGroupPlay(int32_t id) {
  return WithGroup(id, [](SyncGroup* g) { g->Play(); });
}

int32_t QVAL_SyncGroupStop(int32_t id) {
  return WithGroup(id, [](SyncGroup* g) { g->Stop(); });
}

int32_t QVAL_SyncGroupPause(int32_t id) {
  return WithGroup(id, [](SyncGroup* g) { g->Pause(); });
}

int32_t QVAL_SyncGroupResume(int32_t id) {
  return WithGroup(id, [](SyncGroup* g) { g->Resume(); });
}

// If the id is unknown, out is not written.
int32_t QVAL_SyncGroupGetPlaybackPosition(int32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  return WithGroup(id, [&](SyncGroup* g) { *out = g->GetPlaybackPosition(); });
}

// A paused group still counts as playing; one that is fading out does not.
int32_t QVAL_SyncGroupIsPlaying(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  return WithGroup(id, [&](SyncGroup* g) {
    *out = g->GetState() == SyncGroup::kPlaying || g->GetState() == SyncGroup::kPaused;
  });
}

int32_t QVAL_SyncGroupIsPaused(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  return WithGroup(id, [&](SyncGroup* g) { *out = g->GetState() == SyncGroup::kPaused; });
}
