#pragma once
// Fixed-size block pools of the engine allocator. A pool carves slabs taken
// from the heap path into blocks of its size, each aligned to that size, and
// keeps the free blocks on a list chained through their first word. Slabs are
// never given back.
#include <cstdint>
#include <cstring>

#include "Host/Sync/Sync.h"

namespace MemoryManager {
// Records a slab's address range [start, end] so that FindBucket can map a
// block to its pool; false when the range table cannot grow.
bool RegisterPool(uint64_t start, uint64_t end);
// Book-keeping of Validate: adds to the free-block tally; the second stops
// the process for a free block that lies in none of its pool's slabs.
void AddValidatedFreeBlocks(uint32_t count);
[[noreturn]] void ReportPoolCorruption(uint32_t blockSize, const void* block);
// A slab for a pool: heap path, not zero-filled, no failure report.
void* AllocSlab(uint64_t bytes);
void FreeSlab(void* slab);
}  // namespace MemoryManager

class CBucketBase {
 public:
  virtual void Validate() = 0;
  virtual uint32_t BlockSize() const = 0;
  virtual bool FreeBlock(void* block) = 0;

 protected:
  constexpr CBucketBase() = default;
  // Pools are static and outlive every other static object: no destruction.
  ~CBucketBase() = default;
};

// Third argument: a pool variant number, 1 for every pool of the engine.
template <uint32_t kBlockSize, uint32_t kSlabBytes, int kVariant = 1>
class CBucket final : public CBucketBase {
  static_assert((kBlockSize & (kBlockSize - 1)) == 0 && kBlockSize >= 8, "block sizes are powers of two");

 public:
  static constexpr uint32_t kBlocksPerSlab = kSlabBytes / kBlockSize - 1;
  static constexpr uint64_t kSlabRequestBytes = uint64_t{kSlabBytes} + kBlockSize + 16;
  static constexpr uint8_t kFillByte = 0x78;

  constexpr CBucket() = default;

  // A block, zeroed when asked; null when a new slab was needed and could not
  // be made (the caller reports it: no report may run under the pool lock).
  void* Alloc(bool clear) {
    m_Lock.Lock();
    if (m_FreeList == nullptr && !AddSlab()) {
      m_Lock.Unlock();
      return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = Link(block);
    --m_FreeCount;
    ++m_UsedCount;
    m_Lock.Unlock();
    if (clear) std::memset(block, 0, kBlockSize);
    return block;
  }

  bool FreeBlock(void* block) override {
    host::SlimLockGuard guard(m_Lock);
    SetLink(block, m_FreeList);
    m_FreeList = block;
    --m_UsedCount;
    ++m_FreeCount;
    return true;
  }

  uint32_t BlockSize() const override { return kBlockSize; }

  void Validate() override {
    host::SlimLockGuard guard(m_Lock);
    uint32_t walked = 0;
    for (void* block = m_FreeList; block != nullptr; block = Link(block)) {
      if (!InSomeSlab(block)) MemoryManager::ReportPoolCorruption(kBlockSize, block);
      ++walked;
    }
    MemoryManager::AddValidatedFreeBlocks(walked);
  }

  uint32_t UsedCount() {
    host::SlimLockGuard guard(m_Lock);
    return m_UsedCount;
  }
  uint32_t FreeCount() {
    host::SlimLockGuard guard(m_Lock);
    return m_FreeCount;
  }
  uint32_t SlabCount() {
    host::SlimLockGuard guard(m_Lock);
    uint32_t n = 0;
    for (void* slab = m_Slabs; slab != nullptr; slab = Link(slab)) ++n;
    return n;
  }

 private:
  static void* Link(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
  }
  static void SetLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

  bool InSomeSlab(const void* block) const {
    const auto b = reinterpret_cast<uintptr_t>(block);
    for (void* slab = m_Slabs; slab != nullptr; slab = Link(slab)) {
      const uintptr_t data = reinterpret_cast<uintptr_t>(slab) + 16;
      if (b >= data && b < data + kSlabBytes) return true;
    }
    return false;
  }

  // Called with the lock held.
  bool AddSlab() {
    auto* slab = static_cast<uint8_t*>(MemoryManager::AllocSlab(kSlabRequestBytes));
    if (slab == nullptr) return false;
    std::memset(slab + 16, kFillByte, kSlabRequestBytes - 16);
    SetLink(slab, nullptr);
    CBucketBase* self = this;
    std::memcpy(slab + 8, &self, sizeof self);
    const auto start = reinterpret_cast<uintptr_t>(slab);
    // Registered before any block is handed out, so every block of a
    // registered slab is known to FindBucket; a slab that cannot be
    // registered is not used at all.
    if (!MemoryManager::RegisterPool(start, start + kSlabRequestBytes - 1)) {
      MemoryManager::FreeSlab(slab);
      return false;
    }
    SetLink(slab, m_Slabs);
    m_Slabs = slab;
    uint8_t* block = reinterpret_cast<uint8_t*>((start + 16 + kBlockSize) & ~uintptr_t{kBlockSize - 1});
    for (uint32_t i = 0; i < kBlocksPerSlab; ++i, block += kBlockSize) {
      SetLink(block, m_FreeList);
      m_FreeList = block;
      ++m_FreeCount;
    }
    return true;
  }

  void* m_Slabs = nullptr;
  void* m_FreeList = nullptr;
  uint32_t m_UsedCount = 0;
  uint32_t m_FreeCount = 0;
  host::SlimLock m_Lock;
};

using CBucket8 = CBucket<8, 131072, 1>;
using CBucket16 = CBucket<16, 262144, 1>;
using CBucket32 = CBucket<32, 262144, 1>;
using CBucket64 = CBucket<64, 524288, 1>;
using CBucket128 = CBucket<128, 524288, 1>;
using CBucket256 = CBucket<256, 1048576, 1>;
using CBucket512 = CBucket<512, 2097152, 1>;
using CBucket16K = CBucket<16384, 262144, 1>;
