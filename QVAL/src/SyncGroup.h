#pragma once
// Sync groups: sounds (tracks) that start in one mix pass and stay
// aligned. Every track's source follows the first track's source, so the
// device layer holds them all until each has data and starts them together.
// The groups live in the engine's slots; an id is a slot index. Main thread
// only.
#include <cstdint>
#include <vector>

struct SoundNoise;

class SyncGroup {
 public:
  explicit SyncGroup(bool loop) : loop_(loop ? 1 : 0) {}
  ~SyncGroup();
  SyncGroup(const SyncGroup&) = delete;
  SyncGroup& operator=(const SyncGroup&) = delete;

  enum State : uint32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kStopping = 3 };

  void AddSound(uint32_t soundId);
  void Play();
  void Stop();
  void ForceStop();
  void Pause();
  void Resume();
  float GetPlaybackPosition();
  uint32_t GetTrackCount() const { return static_cast<uint32_t>(tracks_.size()); }
  uint32_t GetState() const { return state_; }
  // Whether one of its tracks plays on the voice.
  bool Holds(const SoundNoise* voice) const;
  bool Loops() const { return loop_ != 0; }
  // Each tick: back to stopped once no track's voice plays any more.
  void Update();

 private:
  struct Track {
    uint32_t soundId = 0;
    SoundNoise* voice = nullptr;
    int32_t voiceId = -1;
  };
  static bool Owns(const Track& t);
  void MarkStopped();
  // Every track forgets its voice and the sources their leader.
  void Forget();

  std::vector<Track> tracks_;
  std::vector<uint32_t> sourceIds_;
  std::vector<uint8_t> stopResults_;
  uint32_t state_ = kStopped;
  uint8_t loop_ = 0;
};

// The engine's slots: the first free one, or a new one.
uint32_t CreateSyncGroupSlot(bool loop);
bool DestroySyncGroupSlot(uint32_t index);
// Null for an empty slot or an index past them.
SyncGroup* GetSyncGroupSlot(uint32_t index);
void UpdateSyncGroups();
// Pause-all and resume-all reach the groups that play or are paused; the
// groups' voices are left to these, so their tracks stop and start together.
void Audio_PauseSyncGroups();
void Audio_ResumeSyncGroups();
bool Audio_SyncGroupsHoldVoice(const SoundNoise* voice);
// Before the voice pool is rebuilt.
void Audio_ForceStopSyncGroups();
// Destroys every group (before the voices they hold are freed).
void Audio_FreeSyncGroups();

int32_t QVAL_SyncGroupCreate(uint8_t loop, int32_t* outId);
int32_t QVAL_SyncGroupFree(int32_t id);
int32_t QVAL_SyncGroupAddSound(int32_t id, int32_t soundId, int32_t* outTrack);
int32_t QVAL_SyncGroupPlay(int32_t id);
int32_t QVAL_SyncGroupStop(int32_t id);
int32_t QVAL_SyncGroupPause(int32_t id);
int32_t QVAL_SyncGroupResume(int32_t id);
int32_t QVAL_SyncGroupGetPlaybackPosition(int32_t id, float* out);
int32_t QVAL_SyncGroupIsPlaying(int32_t id, bool* out);
int32_t QVAL_SyncGroupIsPaused(int32_t id, bool* out);
