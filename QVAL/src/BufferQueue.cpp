/*
 * Carries decoded PCM from a worker to the source that plays it, and recycles the queues that do
 * so. A worker takes a free chunk, fills it and submits it; the mixer side takes filled chunks in
 * the same order and returns each by its buffer name once it is played. Task and source each set a
 * flag when they are done with a queue, and the second of them sends it back to the pool. The pool
 * owns its queues whether they are handed out or free.
 */
#include "QVAL/src/BufferQueue.h"

#include <mutex>

#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

uint32_t FormatOf(uint32_t channels, uint32_t bytes) {
  // The sample size picks the column and the channel count the row: 2 channels of 2 bytes give
  // AL_FORMAT_STEREO16. A size of 3 bytes or a count of 3 channels has no format.
  const int column = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : bytes == 8 ? 3 : -1;
  if (column < 0) return 0xFFFFFFFFu;
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Row {
    uint32_t channels;
    uint32_t formats[4];
  };
  static constexpr Row kRows[] = {
      {1, {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, 0x10012}},
      {2, {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, 0x10013}},
      {4, {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, kNone}},
      {6, {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, kNone}},
      {7, {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, kNone}},
      {8, {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, kNone}},
  };
  for (const Row& r : kRows)
    if (r.channels == channels) return r.formats[column];
  return kNone;
}

}  // namespace

void PCMChunk::SetFormat(uint32_t rate, uint32_t channels, uint32_t bytesPerSample) {
  rate_ = rate;
  format_ = FormatOf(channels, bytesPerSample);
  if (format_ == 0xFFFFFFFFu) QVAL_Log(2, "Error: Failed to set buffer format\n");
}

// Both chunks share one allocation, the first at byte 0 and the second at byte 16,384.
BufferQueue::BufferQueue(BufferQueuePool* owner)
    : owner_(owner), storage_(static_cast<uint8_t*>(Audio_AllocSamples(2 * kChunkBytes))) {
  uint32_t names[2] = {};
  qvalGenBuffers(2, names);
  AUDIO_CHECK("Generating buffers", "BufferQueue");
  // The two FIFOs hold pointers into this vector, so it must not grow or be moved once they are
  // filled.
  chunks_.reserve(2);
  for (int i = 0; i < 2; ++i) chunks_.emplace_back(storage_ + kChunkBytes * i, kChunkBytes, names[i]);
  for (PCMChunk& c : chunks_) free_.push_back(&c);
}

BufferQueue::~BufferQueue() {
  const uint32_t names[2] = {chunks_[0].BufferName(), chunks_[1].BufferName()};
  qvalDeleteBuffers(2, names);
  AUDIO_CHECK("Deleting buffers", "~BufferQueue");
  Audio_FreeSamples(storage_);
}

PCMChunk* BufferQueue::TakeFreeChunk() {
  std::lock_guard<HostMutex> hold(lock_);
  // Null means either that both chunks are in use or that the queue is being given up; the flags
  // tell the two apart.
  if ((GetFlags() & (kFinished | kReleased)) != 0 || free_.empty()) return nullptr;
  PCMChunk* c = free_.front();
  free_.pop_front();
  return c;
}

void BufferQueue::SubmitChunk(PCMChunk* chunk) {
  std::lock_guard<HostMutex> hold(lock_);
  // The flags may have changed while the worker was filling the chunk, so they are tested again.
  // The chunk then goes back empty and its PCM is not played.
  if ((GetFlags() & (kFinished | kReleased)) != 0) {
    chunk->Reset();
    free_.push_back(chunk);
    return;
  }
  filled_.push_back(chunk);
}

void BufferQueue::ReturnUnusedChunk(PCMChunk* chunk) {
  chunk->Reset();
  std::lock_guard<HostMutex> hold(lock_);
  free_.push_back(chunk);
}

PCMChunk* BufferQueue::TakeFilledChunk() {
  std::lock_guard<HostMutex> hold(lock_);
  if (filled_.empty()) return nullptr;
  PCMChunk* c = filled_.front();
  // From here until ReturnChunkForBuffer the chunk is in neither list.
  filled_.pop_front();
  return c;
}

// An unknown name is ignored. A name must come back only once per upload, or the same chunk would
// stand in the free list twice.
void BufferQueue::ReturnChunkForBuffer(uint32_t bufferName) {
  std::lock_guard<HostMutex> hold(lock_);
  for (PCMChunk& c : chunks_) {
    if (c.BufferName() != bufferName) continue;
    c.Reset();
    free_.push_back(&c);
    return;
  }
}

// Empties only the chunks that wait for upload. One that a worker is filling or the device is
// playing is in neither list and returns by its own way.
void BufferQueue::Flush() {
  std::lock_guard<HostMutex> hold(lock_);
  for (PCMChunk* c : filled_) {
    c->Reset();
    free_.push_back(c);
  }
  filled_.clear();
}

// The caller must not touch the queue after setting its last flag, since the pool may already have
// handed it to another task.
void BufferQueue::SetFlag(uint32_t bit) {
  const uint32_t now = flags_.fetch_or(bit, std::memory_order_acq_rel) | bit;
  const uint32_t both = kFinished | kReleased;
  // Only the call that completes the pair gives the queue back.
  if ((now & both) == both && ((now & ~bit) & both) != both && owner_ != nullptr) owner_->Release(this);
}

// Puts both chunks in the free list wherever they were, so nobody may still hold one. The flags
// are cleared last, so a queue that was given up hands out no chunks before its lists are rebuilt.
void BufferQueue::Reset() {
  {
    std::lock_guard<HostMutex> hold(lock_);
    free_.clear();
    filled_.clear();
    for (PCMChunk& c : chunks_) {
      c.Reset();
      free_.push_back(&c);
    }
  }
  flags_.store(0, std::memory_order_seq_cst);
}

void BufferQueue::NameBuffers(const char* name) {
  for (PCMChunk& c : chunks_) qvalBufferName(c.BufferName(), name);
}

size_t BufferQueue::FreeCount() {
  std::lock_guard<HostMutex> hold(lock_);
  return free_.size();
}

size_t BufferQueue::FilledCount() {
  std::lock_guard<HostMutex> hold(lock_);
  return filled_.size();
}

BufferQueuePool::BufferQueuePool(size_t count) { Resize(count); }

BufferQueuePool::~BufferQueuePool() {
  // Queues that are handed out are deleted too, so tasks and sources must be done with them first.
  for (BufferQueue* q : all_) delete q;
}

// Queues are made and destroyed outside the pool's lock: they make and
// delete device buffers under the context's mutex, which the mixer holds
// when a stopped source gives its queue back here.
BufferQueue* BufferQueuePool::Acquire() {
  {
    std::lock_guard<HostMutex> hold(lock_);
    if (!free_.empty()) {
      BufferQueue* q = free_.front();
      free_.pop_front();
      return q;
    }
  }
  auto* q = new BufferQueue(this);
  std::lock_guard<HostMutex> hold(lock_);
  // The new queue is not put in the free list, as the caller holds it; it gets there by Release.
  // The pool may thus outgrow its count until the next Resize.
  all_.push_back(q);
  return q;
}

void BufferQueuePool::Release(BufferQueue* queue) {
  // The reset comes before the queue is listed as free, so that Acquire cannot hand out one with
  // old flags or chunks.
  queue->Reset();
  std::lock_guard<HostMutex> hold(lock_);
  free_.push_back(queue);
}

// Queues are dropped from the end without a look at whether they are in use, so workers and
// sources must have let go of them before this call.
void BufferQueuePool::Resize(size_t count) {
  std::vector<BufferQueue*> doomed;
  size_t missing = 0;
  {
    std::lock_guard<HostMutex> hold(lock_);
    free_.clear();
    while (all_.size() > count) {
      doomed.push_back(all_.back());
      all_.pop_back();
    }
    // The loop above left at most count queues, so this cannot wrap below zero: 6 queues and a
    // count of 8 give 2, and a count of 4 gives 0.
    missing = count - all_.size();
  }
  for (BufferQueue* q : doomed) delete q;
  std::vector<BufferQueue*> made;
  for (size_t i = 0; i < missing; ++i) made.push_back(new BufferQueue(this));
  std::lock_guard<HostMutex> hold(lock_);
  all_.insert(all_.end(), made.begin(), made.end());
  // Queues that tasks held when their workers were dropped come back clean.
  for (BufferQueue* q : all_) {
    q->Reset();
    free_.push_back(q);
  }
}

size_t BufferQueuePool::Size() {
  std::lock_guard<HostMutex> hold(lock_);
  return all_.size();
}

size_t BufferQueuePool::FreeCount() {
  std::lock_guard<HostMutex> hold(lock_);
  return free_.size();
}
