#pragma once
// The feeder between a decoding task and its voice's source: two chunks
// of decoded PCM, each bound to one device buffer, cycling between a free
// and a filled FIFO; and the pool the queues come from. A worker fills
// chunks, the mixer uploads them; each FIFO operation takes the queue's
// lock and the flags are atomic.
#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "QVAL/src/Audio_HostTables.h"

class PCMChunk {
 public:
  PCMChunk(uint8_t* data, uint64_t capacity, uint32_t bufferName)
      : data_(data), capacity_(capacity), bufferName_(bufferName) {}

  const uint8_t* Data() const { return data_; }
  uint32_t Format() const { return format_; }
  uint32_t BufferName() const { return bufferName_; }
  uint32_t SampleRate() const { return rate_; }
  uint64_t WrittenBytes() const { return written_; }
  const std::vector<std::pair<uint64_t, uint64_t>>& Markers() const { return markers_; }
  uint64_t FreeBytes() const { return capacity_ - written_; }
  uint8_t* WritePointer() { return data_ + written_; }
  void Advance(uint64_t n) { written_ += n; }
  // Frame in this chunk, frame in the stream.
  void AddPositionMarker(uint64_t chunkFrame, uint64_t streamFrame) { markers_.emplace_back(chunkFrame, streamFrame); }
  // Moves to a larger block that already holds the written bytes.
  void MoveTo(uint8_t* data, uint64_t capacity) {
    data_ = data;
    capacity_ = capacity;
  }
  void Reset() {
    written_ = 0;
    markers_.clear();
  }
  // An unsupported pair leaves no format and logs why.
  void SetFormat(uint32_t rate, uint32_t channels, uint32_t bytesPerSample);

 private:
  uint8_t* data_;
  uint64_t capacity_;
  uint64_t written_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> markers_;
  uint32_t bufferName_;
  uint32_t rate_ = 0;
  uint32_t format_ = 0xFFFFFFFFu;
};

class BufferQueuePool;

class BufferQueue {
 public:
  static constexpr uint32_t kEnded = 1;  // the stream reached its end
  static constexpr uint32_t kFinished = 2;  // the decoding task is done with it
  static constexpr uint32_t kReleased = 4;  // the source let go of it
  static constexpr uint64_t kChunkBytes = 16384;

  explicit BufferQueue(BufferQueuePool* owner);
  ~BufferQueue();
  BufferQueue(const BufferQueue&) = delete;
  BufferQueue& operator=(const BufferQueue&) = delete;

  PCMChunk* TakeFreeChunk();
  void SubmitChunk(PCMChunk* chunk);
  void ReturnUnusedChunk(PCMChunk* chunk);
  PCMChunk* TakeFilledChunk();
  void ReturnChunkForBuffer(uint32_t bufferName);
  void Flush();
  uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
  uint32_t ClearEnded() { return flags_.fetch_and(~kEnded, std::memory_order_acq_rel); }
  // The last of finished and released gives the queue back to its pool.
  void SetFlag(uint32_t bit);
  void Reset();
  void NameBuffers(const char* name);
  size_t FreeCount();
  size_t FilledCount();

 private:
  BufferQueuePool* owner_;
  uint8_t* storage_;
  std::deque<PCMChunk*> free_;
  std::deque<PCMChunk*> filled_;
  std::vector<PCMChunk> chunks_;
  HostMutex lock_;
  std::atomic<uint32_t> flags_{0};
};

class BufferQueuePool {
 public:
  explicit BufferQueuePool(size_t count);
  ~BufferQueuePool();
  BufferQueuePool(const BufferQueuePool&) = delete;
  BufferQueuePool& operator=(const BufferQueuePool&) = delete;

  // A free queue, or a new one that stays in the pool.
  BufferQueue* Acquire();
  void Release(BufferQueue* queue);
  void Resize(size_t count);
  size_t Size();
  size_t FreeCount();

 private:
  std::deque<BufferQueue*> free_;
  std::vector<BufferQueue*> all_;
  HostMutex lock_;
};
