#pragma once
// The library's core record (voice count, running flag) and the tracker
// that turns finished sources into end-of-playback events in the order they
// finished. The decoding workers, the buffer-queue pool and the sync-group
// slots join the core record with streamed sounds.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/AL.h"

class BufferQueuePool;
class DecodingTaskManager;
class SyncGroup;

struct AudioEngine {
  AudioEngine();
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  uint64_t voiceCount = 128;
  BufferQueuePool* bufferQueues = nullptr;  // feeders of decoded voices
  DecodingTaskManager* decoding = nullptr;
  SignalCapture signal;  // the last mixed block, while debug mode is on
  std::vector<SyncGroup*> syncGroups;  // slots, null when free
  std::atomic<uint32_t> running{1};
  uint8_t debug = 0;
};

// The streaming buffer queues kept for a voice count.
size_t Audio_BufferQueuePoolSize(uint64_t voiceCount);

AudioEngine* Audio_GetEngine();
void CreateAudioEngine();
void DestroyAudioEngine();
uint64_t GetVoiceCount();
// Stores a new voice count; the decoding workers and the buffer-queue pool
// follow it once they exist.
void SetVoiceCount(uint64_t count);
void SetDebugFlag(bool on);
bool GetDebugFlag();
// Suspension stops the ticks; the output device keeps running.
void SuspendDecoding();
void ResumeDecoding();
bool IsSuspended();

struct PlaybackEvent {
  uint32_t voiceId = 0;
  uint32_t assetIndex = 0;
  uint8_t wasStopped = 0;
};

// Each play is known by its source and the source's play number, so a late
// report of a source's earlier stop never ends the play that took it next.
class PlaybackEventTracker {
 public:
  // Game thread, once the source has started the voice (the play number is
  // read from the source then).
  void RecordPlay(uint32_t sourceId, uint32_t voiceId, uint32_t assetIndex);
  // Mixer thread, after each pass; the list is emptied.
  void ReportStoppedSources(std::vector<ALStoppedSource>& stopped);
  // Game thread, when a call stops the voice of that source: its latest play.
  void MarkStopped(uint32_t sourceId);
  // Game thread, from the tick.
  void CollectEvents();
  // Game thread, before the voice pool is rebuilt: every unreported play
  // becomes a stopped event, in ascending source order.
  void FlushAll();
  // Game thread: the oldest ready event; false when none is left.
  bool TakeReadyEvent(PlaybackEvent* out);

 private:
  struct Play {
    PlaybackEvent event;
    uint32_t number = 0;
    bool reported = false;
  };
  struct Report {
    uint32_t sourceId = 0;
    uint32_t play = 0;
  };
  Play* FindPlay(uint32_t sourceId, uint32_t play);
  HostMutex mutex_;
  std::map<uint32_t, std::deque<Play>> recorded_;
  std::deque<Report> pending_;
  // Stops reported before the game thread recorded their play (the mixer ran
  // between the start and the record); dropped at the next collection.
  std::vector<Report> early_;
  std::deque<PlaybackEvent> ready_;
};

PlaybackEventTracker* Audio_GetEventTracker();
void Audio_CreateEventTracker();
void Audio_DestroyEventTracker();
