/*
 * Moves the decoding of streamed and compressed voices through a small state machine on worker
 * threads. A new task is built with its stream, queue and opening messages, given to the least
 * loaded worker, and advanced by at most one state per pass until it finishes or fails. Steering
 * messages go first to the worker's list under its lock, then to the task's own list, which the
 * worker drains before reading. Finished tasks wait for the game thread, which deletes them. One
 * manager lock and condition variable serve pausing, sleeping and stopping.
 */
#include "QVAL/src/Audio_Decoding.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/CompressedAudioStream.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

constexpr int64_t kPassNs = 16000000;
// A pass that overran its slot still rests this long, so a thread waiting on
// a lock the worker takes each pass (a stop request) gets in.
constexpr int64_t kMinRestNs = 1000000;

// The count must be on steady_clock's own epoch, or the sleep would end at the wrong moment.
std::chrono::steady_clock::time_point AsTimePoint(int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

std::atomic<DecodingTaskHook> s_TaskHook{nullptr};

void DeleteAll(std::deque<DecodingTask*>& tasks) {
  for (DecodingTask* t : tasks) delete t;
  tasks.clear();
}

}  // namespace

// The task owns its stream but not its queue, which was acquired from the engine.
DecodingTask::~DecodingTask() { delete stream; }

DecodingWorker::~DecodingWorker() {
  // Joining comes first: the worker uses these tasks without the lock during a pass, so deleting
  // them earlier would pull them from under it.
  thread.Join();
  DeleteAll(newTasks);
  DeleteAll(activeTasks);
  DeleteAll(finishedTasks);
}

void DecodingWorker::Start() { thread.Start(Main, this); }

size_t DecodingWorker::Load() {
  std::lock_guard<HostMutex> hold(lock);
  return newTasks.size() + activeTasks.size();
}

int DecodingWorker::Main(void* self) {
  auto* w = static_cast<DecodingWorker*>(self);
  if (w->thread.StopRequested()) return 0;
  for (;;) {
    w->manager_->Barrier();
    // The slot is measured from before the pass. A pass of 5 ms sleeps about 11 ms more; one of 20
    // ms has missed its deadline and rests 1 ms.
    const int64_t deadline = Audio_SteadyNanoseconds() + kPassNs;
    w->RunPass();
    w->manager_->Sleep(*w, std::max(deadline, Audio_SteadyNanoseconds() + kMinRestNs));
    if (w->thread.StopRequested()) return 0;
  }
}

void DecodingWorker::RunPass() {
  {
    std::lock_guard<HostMutex> hold(lock);
    // New tasks join the active list before messages are handed out, so a message posted right
    // after its task was added finds it. A message whose task has left the active list by now is
    // dropped.
    for (DecodingTask* t : newTasks) activeTasks.push_back(t);
    newTasks.clear();
    for (const WorkerMessage& m : messages) {
      for (DecodingTask* t : activeTasks) {
        if (t->voiceId != m.voiceId) continue;
        t->messages.push_back({m.kind, m.value});
        break;
      }
    }
    messages.clear();
  }
  // Only this thread changes the active list's contents beside the game
  // thread's reads under the lock; walk a copy.
  std::vector<DecodingTask*> tasks;
  {
    std::lock_guard<HostMutex> hold(lock);
    tasks.assign(activeTasks.begin(), activeTasks.end());
  }
  // The copied pointers stay valid through the walk: only this worker moves a task to the finished
  // list, and the game thread deletes tasks from there.
  for (DecodingTask* t : tasks) {
    // Neither the worker's lock nor a busy task is held while waiting here, so CancelTasks can
    // complete even when the workers are paused.
    manager_->Barrier();
    if (t->state == 0)
      if (const DecodingTaskHook hook = s_TaskHook.load()) hook();
    {
      std::lock_guard<HostMutex> hold(lock);
      // The cancelled test and the setting of busy share one hold of the lock. CancelTasks
      // therefore either marks the task before this point, and the stream is closed, or sees it
      // busy and waits.
      if (t->cancelled && t->state < 3) {
        // Closing reads nothing of the source.
        t->stream->Close();
        t->queue->SetFlag(BufferQueue::kFinished);
        t->state = 3;
      }
      t->busy = t->state < 3;
    }
    // Opening is started in one pass and its outcome is looked at from the next one on. Reading
    // begins a pass after the stream is seen Ready.
    if (t->state == 0) {
      t->state = 1;
      t->stream->Open();
    } else if (t->state == 1) {
      if (t->stream->GetState() == Ready) {
        t->state = 2;
      } else if (t->stream->GetState() == Failed) {
        t->queue->SetFlag(BufferQueue::kFinished);
        t->state = 4;
      }
    } else if (t->state == 2) {
      StepTask(t);
    }
    std::lock_guard<HostMutex> hold(lock);
    // Wakes a CancelTasks call that may be waiting for this task to be let go.
    if (t->busy) {
      t->busy = false;
      idle.notify_all();
    }
    if (t->state == 3 || t->state == 4) {
      for (auto it = activeTasks.begin(); it != activeTasks.end(); ++it) {
        if (*it != t) continue;
        activeTasks.erase(it);
        break;
      }
      finishedTasks.push_back(t);
    }
  }
}

void DecodingWorker::StepTask(DecodingTask* t) {
  CompressedAudioStream& s = *t->stream;
  BufferQueue& q = *t->queue;
  // The task's own messages need no lock, since after the task is added only its worker touches
  // them; posts go to the worker's list. Once a message closes the stream, the rest are left
  // unread.
  while (!t->messages.empty() && s.IsOpen()) {
    const TaskMessage m = t->messages.front();
    t->messages.pop_front();
    switch (m.kind) {
      case kLoopState: s.SetLoopEnabled(m.value != 0.0); break;
      case kLoopStart: s.SetLoopStart(m.value); break;
      case kLoopEnd: s.SetLoopEnd(m.value); break;
      case kSeek: s.Seek(m.value); break;
      case kCloseStream: s.Close(); break;
      default: break;
    }
  }
  // A released queue closes the stream, and the switch below then finishes the task in this same
  // step.
  if (s.IsOpen() && (q.GetFlags() & BufferQueue::kReleased) != 0) s.Close();
  switch (s.GetState()) {
    case Closed:
      q.SetFlag(BufferQueue::kFinished);
      t->state = 3;
      return;
    // Reaching the end does not finish the task: it stays in state 2 and is looked at again on the
    // next pass.
    case Ended: q.SetFlag(BufferQueue::kEnded); return;
    case Failed:
      q.SetFlag(BufferQueue::kFinished);
      t->state = 4;
      return;
    case Ready: break;
    default: return;
  }
  q.ClearEnded();
  // The free chunks bound the work of a step: the loop ends when none is left or the stream is no
  // longer Ready.
  PCMChunk* chunk = q.TakeFreeChunk();
  while (chunk != nullptr) {
    s.Read(chunk);
    if (s.GetState() != Ready) break;
    q.ClearEnded();
    q.SubmitChunk(chunk);
    chunk = q.TakeFreeChunk();
  }
  // The chunk in hand was not submitted by the loop. At the end of the sound a partly filled one
  // still holds audio and is queued, while an empty one goes back; after a failure it goes back
  // whatever it holds.
  if (s.GetState() == Ended) {
    if (chunk != nullptr && chunk->WrittenBytes() > 0) q.SubmitChunk(chunk);
    else if (chunk != nullptr) q.ReturnUnusedChunk(chunk);
    q.SetFlag(BufferQueue::kEnded);
  } else if (s.GetState() == Failed) {
    if (chunk != nullptr) q.ReturnUnusedChunk(chunk);
    q.SetFlag(BufferQueue::kFinished);
    t->state = 4;
  }
}

DecodingTaskManager::DecodingTaskManager() { StartWorkers(); }

DecodingTaskManager::~DecodingTaskManager() { StopWorkers(); }

void DecodingTaskManager::StartWorkers() {
  // Must be cleared before the threads start, since while it is set Barrier lets workers through a
  // pause and Sleep returns at once.
  stopping_.store(0);
  for (auto& w : workers_) w = std::make_unique<DecodingWorker>(this);
  for (auto& w : workers_) w->Start();
}

void DecodingTaskManager::StopWorkers() {
  {
    // A worker held at the barrier or asleep lets go at once.
    std::lock_guard<HostMutex> hold(lock_);
    stopping_.store(1);
    wake_.notify_all();
  }
  // Destroying a worker joins its thread. This happens outside the manager's lock because the
  // thread needs that lock to leave Barrier or Sleep.
  for (auto& w : workers_) w.reset();
}

void DecodingTaskManager::RestartWorkers() {
  StopWorkers();
  // Workers stopped at the barrier were still counted. A pause in force is kept, so the new
  // workers stop there and are counted afresh.
  paused_.store(0);
  StartWorkers();
}

int DecodingTaskManager::AddTask(DecodingTask* task) {
  int best = 0;
  size_t least = SIZE_MAX;
  for (int i = 0; i < kWorkers; ++i) {
    const size_t load = workers_[i]->Load();
    // The strict comparison gives ties to the lowest index: loads of 2, 1, 1, 3 choose worker 1.
    if (load < least) {
      least = load;
      best = i;
    }
  }
  std::lock_guard<HostMutex> hold(workers_[best]->lock);
  workers_[best]->newTasks.push_back(task);
  return best;
}

void DecodingTaskManager::PostWorkerMessage(uint32_t voiceId, uint32_t kind, double value) {
  for (auto& w : workers_) {
    std::lock_guard<HostMutex> hold(w->lock);
    auto has = [voiceId](const std::deque<DecodingTask*>& tasks) {
      for (const DecodingTask* t : tasks)
        if (t->voiceId == voiceId) return true;
      return false;
    };
    // The search and the post happen under one hold of the lock, so the task cannot move to the
    // finished list in between.
    if (has(w->activeTasks) || has(w->newTasks)) {
      w->messages.push_back({voiceId, kind, value});
      return;
    }
    if (has(w->finishedTasks)) {
      QVAL_Log(3,
               "Warning: Message for sound with id %d was rejected as it has finished and is waiting to deinitialise\n",
               static_cast<int>(voiceId));
      return;
    }
  }
  QVAL_Log(2, "Error: Could not find decoding task for sound with id %d\n", static_cast<int>(voiceId));
}

void DecodingTaskManager::CancelTasks(const std::function<bool(const DecodingTask&)>& chosen) {
  for (auto& w : workers_) {
    std::unique_lock<HostMutex> hold(w->lock);
    std::vector<DecodingTask*> marked;
    for (const std::deque<DecodingTask*>* list : {&w->newTasks, &w->activeTasks})
      for (DecodingTask* t : *list)
        if (chosen(*t)) {
          t->cancelled = true;
          marked.push_back(t);
        }
    // The wait gives up the worker's lock, which the worker needs to clear busy. Finished tasks
    // are not searched, as their worker is done with them.
    w->idle.wait(hold,
                 [&] { return std::none_of(marked.begin(), marked.end(), [](DecodingTask* t) { return t->busy; }); });
  }
}

// The caller takes over the tasks and has to delete them.
std::vector<DecodingTask*> DecodingTaskManager::TakeFinishedTasks() {
  std::vector<DecodingTask*> out;
  for (auto& w : workers_) {
    std::lock_guard<HostMutex> hold(w->lock);
    out.insert(out.end(), w->finishedTasks.begin(), w->finishedTasks.end());
    w->finishedTasks.clear();
  }
  return out;
}

void DecodingTaskManager::Barrier() {
  std::unique_lock<HostMutex> hold(lock_);
  if (pause_.load() == 0 || stopping_.load() != 0) return;
  // The fourth worker to arrive wakes PauseWorkers, which waits on the same condition variable.
  if (paused_.fetch_add(1) + 1 == kWorkers) wake_.notify_all();
  wake_.wait(hold, [this] { return pause_.load() == 0 || stopping_.load() != 0; });
}

void DecodingTaskManager::Sleep(const DecodingWorker& worker, int64_t deadline) {
  std::unique_lock<HostMutex> hold(lock_);
  wake_.wait_until(hold, AsTimePoint(deadline),
                   [&] { return pause_.load() != 0 || stopping_.load() != 0 || worker.thread.StopRequested(); });
}

void DecodingTaskManager::PauseWorkers() {
  std::unique_lock<HostMutex> hold(lock_);
  pause_.store(1);
  wake_.notify_all();
  wake_.wait(hold, [this] { return paused_.load() >= static_cast<uint64_t>(kWorkers); });
}

void DecodingTaskManager::ResumeWorkers() {
  std::lock_guard<HostMutex> hold(lock_);
  paused_.store(0);
  pause_.store(0);
  wake_.notify_all();
}

DecodingTask* CreateDecodingTask(AudioAsset* a, SoundNoise* v) {
  AudioEngine* e = Audio_GetEngine();
  if (e == nullptr) return nullptr;
  auto* t = new DecodingTask;
  t->queue = e->bufferQueues->Acquire();
  t->queue->NameBuffers(a->name.c_str());
  if (a->streamed && a->compressed) t->stream = new VorbisFileStream(a->path.c_str());
  else if (a->streamed) t->stream = new WavFileStream(a->path.c_str());
  else t->stream = new VorbisMemoryStream(a->data, a->dataLength);
  // Set only for memory streams, so that Audio_CancelDecodingTasksReading can match a task by the
  // address of its data.
  if (!a->streamed) t->soundData = a->data;
  qvalSourcep(Audio_NoiseSource(v), AL_SOURCE_BUFFER_QUEUE, t->queue);
  t->messages.push_back({kLoopState, v->looping ? 1.0 : 0.0});
  t->messages.push_back({kLoopStart, v->loopStart});
  t->messages.push_back({kLoopEnd, v->loopEnd});
  // A startOffset of -1 means none was given, and the asset's startPosition applies. With offset 0
  // and startPosition 3 no seek is queued, so the voice starts at the beginning.
  if (v->startOffset != -1.0f) {
    if (v->startOffset > 0.0f) t->messages.push_back({kSeek, static_cast<double>(v->startOffset)});
  } else if (a->startPosition > 0.0f) {
    t->messages.push_back({kSeek, static_cast<double>(a->startPosition)});
  }
  t->voiceId = v->voiceId;
  return t;
}

DecodingTaskManager* Audio_GetDecodingManager() {
  AudioEngine* e = Audio_GetEngine();
  return e != nullptr ? e->decoding : nullptr;
}

// Takes ownership of the task: without a manager it is deleted here.
void AddDecodingTask(DecodingTask* task) {
  if (DecodingTaskManager* m = Audio_GetDecodingManager()) m->AddTask(task);
  else delete task;
}

void PostTaskMessage(uint32_t voiceId, uint32_t kind, double value) {
  if (DecodingTaskManager* m = Audio_GetDecodingManager()) m->PostWorkerMessage(voiceId, kind, value);
}

void Audio_CancelDecodingTask(uint32_t voiceId) {
  if (DecodingTaskManager* m = Audio_GetDecodingManager())
    m->CancelTasks([voiceId](const DecodingTask& t) { return t.voiceId == voiceId; });
}

void Audio_CancelAllDecodingTasks() {
  if (DecodingTaskManager* m = Audio_GetDecodingManager()) m->CancelTasks([](const DecodingTask&) { return true; });
}

void Audio_CancelDecodingTasksReading(const std::vector<const void*>& soundData) {
  if (DecodingTaskManager* m = Audio_GetDecodingManager())
    m->CancelTasks([&](const DecodingTask& t) {
      return t.soundData != nullptr && std::find(soundData.begin(), soundData.end(), t.soundData) != soundData.end();
    });
}

void Audio_SetDecodingTaskHook(DecodingTaskHook hook) { s_TaskHook.store(hook); }

void Audio_HandleFinishedTasks() {
  DecodingTaskManager* m = Audio_GetDecodingManager();
  if (m == nullptr) return;
  for (DecodingTask* t : m->TakeFinishedTasks()) {
    // Only a failed task has to stop its voice; one in state 3 is simply deleted. The error text
    // belongs to the stream, so the deletion comes last.
    if (t->state == 4) {
      QVAL_Log(2, "Error: %s", t->stream->GetErrorText());
      for (SoundNoise* v : g_AudioTables.voices) {
        if (!v->active || v->finishing || v->voiceId != t->voiceId) continue;
        if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->MarkStopped(Audio_NoiseSource(v));
        qvalSourceStop(Audio_NoiseSource(v));
        CheckALError("Stopping source", __FILE__, "HandleFailedDecodingTask", __LINE__);
        Audio_DetachNoise(v);
        break;
      }
    }
    delete t;
  }
}
