#pragma once
// Decoding of streamed and compressed voices on four worker threads. Each
// voice gets a task that owns its stream and fills its buffer queue; the
// game thread steers a task only through messages posted by voice id.
// Workers pass every 16 ms and stop at a barrier while the library is
// suspended.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "QVAL/src/Audio_HostTables.h"

class BufferQueue;
class CompressedAudioStream;
struct AudioAsset;
struct SoundNoise;

enum TaskMessageKind : uint32_t { kLoopState = 0, kLoopStart = 1, kLoopEnd = 2, kSeek = 3, kCloseStream = 4 };

struct TaskMessage {
  uint32_t kind;
  double value;  // a flag as 0 or 1, or seconds
};

struct DecodingTask {
  ~DecodingTask();
  CompressedAudioStream* stream = nullptr;
  BufferQueue* queue = nullptr;
  uint32_t state = 0;  // 0 new, 1 opening, 2 decoding, 3 finished, 4 failed
  std::deque<TaskMessage> messages;
  uint32_t voiceId = 0;
  const void* soundData = nullptr;  // what a memory stream reads; null for files
  // Under the worker's lock: the game thread has let go of the sound, and
  // the worker is inside the task (its stream in use).
  bool cancelled = false;
  bool busy = false;
};

struct WorkerMessage {
  uint32_t voiceId;
  uint32_t kind;
  double value;
};

class DecodingTaskManager;

class DecodingWorker {
 public:
  explicit DecodingWorker(DecodingTaskManager* manager) : manager_(manager) {}
  ~DecodingWorker();
  void Start();
  void RunPass();
  size_t Load();  // new plus active tasks

  HostThread thread;
  HostMutex lock;
  std::deque<DecodingTask*> newTasks;
  std::deque<DecodingTask*> activeTasks;
  std::deque<DecodingTask*> finishedTasks;
  std::deque<WorkerMessage> messages;
  std::condition_variable_any idle;  // a task stopped being busy

 private:
  static int Main(void* self);
  void StepTask(DecodingTask* task);
  DecodingTaskManager* manager_;
};

class DecodingTaskManager {
 public:
  static constexpr int kWorkers = 4;
  DecodingTaskManager();
  ~DecodingTaskManager();

  // Returns the index of the worker that took it.
  int AddTask(DecodingTask* task);
  void PostWorkerMessage(uint32_t voiceId, uint32_t kind, double value);
  std::vector<DecodingTask*> TakeFinishedTasks();
  void PauseWorkers();
  void ResumeWorkers();
  void RunUnthreadedPass() {}
  // Joins the workers, dropping their tasks, and starts four new ones.
  void RestartWorkers();
  // A worker's wait at the start of a pass and before each task.
  void Barrier();
  // The worker's sleep until its next pass.
  void Sleep(const DecodingWorker& worker, int64_t deadline);
  DecodingWorker& Worker(int i) { return *workers_[i]; }
  uint64_t PausedCount() const { return paused_.load(); }
  // Marks the tasks of the voices chosen cancelled and returns once none of
  // them is in use: from then on no worker touches their streams' sources.
  void CancelTasks(const std::function<bool(const DecodingTask&)>& chosen);

 private:
  void StopWorkers();
  void StartWorkers();
  std::unique_ptr<DecodingWorker> workers_[kWorkers];
  HostMutex lock_;
  std::atomic<uint64_t> paused_{0};
  std::atomic<uint8_t> pause_{0};
  std::atomic<uint8_t> stopping_{0};
  std::condition_variable_any wake_;
};

DecodingTask* CreateDecodingTask(AudioAsset* asset, SoundNoise* voice);
void AddDecodingTask(DecodingTask* task);
void PostTaskMessage(uint32_t voiceId, uint32_t kind, double value);
// After an immediate stop or before sound data go away: no worker reads the
// voice's (or, for every voice, any) sound data once these return.
void Audio_CancelDecodingTask(uint32_t voiceId);
void Audio_CancelAllDecodingTasks();
void Audio_CancelDecodingTasksReading(const std::vector<const void*>& soundData);
// Tests only: called by a worker when it has taken a new task, before it
// opens the task's stream; null for none.
using DecodingTaskHook = void (*)();
void Audio_SetDecodingTaskHook(DecodingTaskHook hook);
DecodingTaskManager* Audio_GetDecodingManager();
// The tick's pass over finished tasks: a failed one stops its voice.
void Audio_HandleFinishedTasks();
