#include "QVAL/src/Audio_Engine.h"

#include <algorithm>
#include <mutex>

#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/BufferQueue.h"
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

size_t Audio_BufferQueuePoolSize(uint64_t n) {
  if (n < 32) return static_cast<size_t>(n);
  if (n < 64) return 32;
  return static_cast<size_t>(n / 2);
}

AudioEngine* Audio_GetEngine() { return s_Engine.load(std::memory_order_acquire); }

void CreateAudioEngine() {
  if (Audio_GetEngine() == nullptr) s_Engine.store(new AudioEngine, std::memory_order_release);
}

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

size_t PlaybackEventTracker::PendingCount(uint32_t sourceId) const {
  return static_cast<size_t>(std::count(pending_.begin(), pending_.end(), sourceId));
}

void PlaybackEventTracker::RecordPlay(uint32_t sourceId, uint32_t voiceId, uint32_t assetIndex) {
  std::lock_guard<HostMutex> hold(mutex_);
  recorded_[sourceId].push_back({voiceId, assetIndex, 0});
}

void PlaybackEventTracker::ReportStoppedSources(std::vector<uint32_t>& sourceIds) {
  if (sourceIds.empty()) return;
  {
    std::lock_guard<HostMutex> hold(mutex_);
    // A play is reported once, however often its source stops.
    for (uint32_t s : sourceIds)
      if (PendingCount(s) < recorded_[s].size()) pending_.push_back(s);
  }
  sourceIds.clear();
}

void PlaybackEventTracker::MarkStopped(uint32_t sourceId) {
  std::lock_guard<HostMutex> hold(mutex_);
  std::deque<PlaybackEvent>& plays = recorded_[sourceId];
  if (PendingCount(sourceId) >= plays.size()) return;
  plays.back().wasStopped = 1;
  pending_.push_back(sourceId);
}

void PlaybackEventTracker::FlushAll() {
  std::lock_guard<HostMutex> hold(mutex_);
  for (auto& [source, plays] : recorded_) {
    for (PlaybackEvent& e : plays) {
      e.wasStopped = 1;
      ready_.push_back(e);
    }
  }
  recorded_.clear();
  pending_.clear();
}

void PlaybackEventTracker::CollectEvents() {
  std::lock_guard<HostMutex> hold(mutex_);
  while (!pending_.empty()) {
    std::deque<PlaybackEvent>& plays = recorded_[pending_.front()];
    pending_.pop_front();
    if (plays.empty()) continue;
    ready_.push_back(plays.front());
    plays.pop_front();
  }
}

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
