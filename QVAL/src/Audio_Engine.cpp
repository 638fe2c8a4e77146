/*
 * Holds the process-wide engine and event tracker, and turns the end of a play into one event.
 * RecordPlay files a started play under its source; a stop, from ReportStoppedSources or
 * MarkStopped, queues a report; CollectEvents moves the matching play to the ready list, which
 * TakeReadyEvent drains. Plays are matched by source and play number, because a source plays again
 * and again. The tracker's mutex guards these lists, except in TakeReadyEvent.
 */
#include "QVAL/src/Audio_Engine.h"

#include <algorithm>
#include <mutex>

#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/SyncGroup.h"

namespace {
std::atomic<AudioEngine*> s_Engine{nullptr};
std::atomic<PlaybackEventTracker*> s_Tracker{nullptr};
}  // namespace

AudioEngine::AudioEngine() : bufferQueues(new BufferQueuePool(64)), decoding(new DecodingTaskManager) {}

AudioEngine::~AudioEngine() {
  for (SyncGroup* g : syncGroups) delete g;
  delete decoding;  // its workers let go of their queues first
  delete bufferQueues;
}

// 20 voices give 20 queues, 48 give 32, 64 give 32 and 200 give 100. The steps meet at 64, so more
// voices never mean fewer queues.
size_t Audio_BufferQueuePoolSize(uint64_t n) {
  if (n < 32) return static_cast<size_t>(n);
  if (n < 64) return 32;
  return static_cast<size_t>(n / 2);
}

AudioEngine* Audio_GetEngine() { return s_Engine.load(std::memory_order_acquire); }

void CreateAudioEngine() {
  if (Audio_GetEngine() == nullptr) s_Engine.store(new AudioEngine, std::memory_order_release);
}

// The pointer is cleared before the delete, so later callers get null; one that already holds the
// engine must be done with it.
void DestroyAudioEngine() { delete s_Engine.exchange(nullptr); }

uint64_t GetVoiceCount() {
  AudioEngine* e = Audio_GetEngine();
  return e != nullptr ? e->voiceCount : 0;
}

void SetVoiceCount(uint64_t count) {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr) return;
  e->decoding->RestartWorkers();
  e->bufferQueues->Resize(Audio_BufferQueuePoolSize(count));
  // Keeps the count asked for, not the pool's size: after 200, GetVoiceCount answers 200 although
  // the pool was given 100.
  e->voiceCount = count;
}

void SetDebugFlag(bool on) {
  if (AudioEngine* e = Audio_GetEngine()) e->debug = on ? 1 : 0;
}

bool GetDebugFlag() {
  AudioEngine* e = Audio_GetEngine();
  return e != nullptr && e->debug != 0;
}

void SuspendDecoding() {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr || e->running.load() == 0) return;
  // Cleared before the workers pause, while ResumeDecoding sets it after they resume, so
  // IsSuspended is true throughout both changes. Calls do not nest: one resume undoes any number
  // of suspends.
  e->running.store(0);
  e->decoding->PauseWorkers();
}

void ResumeDecoding() {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr || e->running.load() != 0) return;
  e->decoding->ResumeWorkers();
  e->running.store(1);
}

bool IsSuspended() {
  AudioEngine* e = Audio_GetEngine();
  return e != nullptr && e->running.load() == 0;
}

// The caller holds the mutex, and the pointer is good until that source's list changes.
PlaybackEventTracker::Play* PlaybackEventTracker::FindPlay(uint32_t sourceId, uint32_t play) {
  const auto it = recorded_.find(sourceId);
  if (it == recorded_.end()) return nullptr;
  for (Play& p : it->second)
    if (p.number == play) return &p;
  return nullptr;
}

void PlaybackEventTracker::RecordPlay(uint32_t sourceId, uint32_t voiceId, uint32_t assetIndex) {
  // Read before the tracker's own lock: the source's lock is the context's.
  const uint32_t play = qvalGetSourcePlay(sourceId);
  std::lock_guard<HostMutex> hold(mutex_);
  Play p{{voiceId, assetIndex, 0}, play, false};
  const auto early = std::find_if(early_.begin(), early_.end(),
                                  [&](const Report& r) { return r.sourceId == sourceId && r.play == play; });
  // A short sound can end before it is recorded here; its stop then waits in the early list and is
  // matched now. Play 0 is left out, as ReportStoppedSources drops it too.
  if (play != 0 && early != early_.end()) {
    early_.erase(early);
    p.reported = true;
    pending_.push_back({sourceId, play});
  }
  recorded_[sourceId].push_back(p);
}

void PlaybackEventTracker::ReportStoppedSources(std::vector<ALStoppedSource>& stopped) {
  if (stopped.empty()) return;
  {
    std::lock_guard<HostMutex> hold(mutex_);
    // A play is reported once, however often its source stops; a stop names
    // the play it ended, never the one its source started since.
    for (const ALStoppedSource& s : stopped) {
      if (s.play == 0) continue;
      Play* p = FindPlay(s.id, s.play);
      if (p == nullptr) {
        // No such play is recorded yet, so the stop is kept for RecordPlay to claim.
        early_.push_back({s.id, s.play});
      } else if (!p->reported) {
        p->reported = true;
        pending_.push_back({s.id, s.play});
      }
    }
  }
  stopped.clear();
}

void PlaybackEventTracker::MarkStopped(uint32_t sourceId) {
  std::lock_guard<HostMutex> hold(mutex_);
  const auto it = recorded_.find(sourceId);
  if (it == recorded_.end() || it->second.empty()) return;
  // Stops the newest play of the source. If its end was already reported, that natural end stands
  // and wasStopped stays 0.
  Play& p = it->second.back();
  if (p.reported) return;
  p.event.wasStopped = 1;
  p.reported = true;
  pending_.push_back({sourceId, p.number});
}

void PlaybackEventTracker::FlushAll() {
  std::lock_guard<HostMutex> hold(mutex_);
  for (auto& [source, plays] : recorded_) {
    for (Play& p : plays) {
      p.event.wasStopped = 1;
      ready_.push_back(p.event);
    }
  }
  recorded_.clear();
  pending_.clear();
  early_.clear();
}

void PlaybackEventTracker::CollectEvents() {
  std::lock_guard<HostMutex> hold(mutex_);
  while (!pending_.empty()) {
    const Report r = pending_.front();
    pending_.pop_front();
    const auto it = recorded_.find(r.sourceId);
    // The play may be gone already, in which case the report is dropped. Events come out in the
    // order of the reports, not of the starts.
    if (it == recorded_.end()) continue;
    std::deque<Play>& plays = it->second;
    const auto p = std::find_if(plays.begin(), plays.end(), [&](const Play& q) { return q.number == r.play; });
    if (p == plays.end()) continue;
    ready_.push_back(p->event);
    plays.erase(p);
    if (plays.empty()) recorded_.erase(it);
  }
  // Every play the game thread started before this tick is recorded by now.
  early_.clear();
}

// Takes no lock, so it belongs on the thread that runs CollectEvents and FlushAll, which fill the
// list.
bool PlaybackEventTracker::TakeReadyEvent(PlaybackEvent* out) {
  if (ready_.empty()) return false;
  *out = ready_.front();
  ready_.pop_front();
  return true;
}

PlaybackEventTracker* Audio_GetEventTracker() { return s_Tracker.load(std::memory_order_acquire); }

void Audio_CreateEventTracker() {
  if (Audio_GetEventTracker() == nullptr) s_Tracker.store(new PlaybackEventTracker, std::memory_order_release);
}

void Audio_DestroyEventTracker() { delete s_Tracker.exchange(nullptr); }
