#include "Platform/Mutex.h"

#include <new>

#include "Host/Heap/Heap.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"
#include "Platform/Report.h"

struct Mutex::Record {
  explicit Record(uint32_t spinCount) : section(spinCount) {}
  host::CriticalSection section;
  // The holder's marker and depth, changed only by the holder.
  std::atomic<const void*> owner{nullptr};
  uint32_t depth = 0;
};

namespace {

// One address per thread: the owner marker of the locks it holds.
const void* ThisThread() {
  static thread_local char marker;
  return &marker;
}

constexpr int kFatalExitCode = 1;

[[noreturn]] void LockCreationFailed() {
  platform::Report(platform::ReportKind::kErrorConsole, "Fatal error: out of memory while creating a lock\n");
  host::ExitProcess(kFatalExitCode);
}

}  // namespace

Mutex::Mutex() {
  if (!Init()) LockCreationFailed();
}

Mutex::~Mutex() {
  if (m_pRecord == nullptr) return;
  m_pRecord->~Record();
  host::heap::Free(m_pRecord);
  m_pRecord = nullptr;
}

bool Mutex::Init() {
  // A second Init must not replace a record another thread may be holding.
  if (m_pRecord != nullptr) return true;
  void* raw = host::heap::Alloc(sizeof(Record));
  if (raw == nullptr) return false;
  m_pRecord = new (raw) Record(kSpinCount);
  return true;
}

bool Mutex::Lock() {
  m_pRecord->section.Enter();
  if (m_pRecord->depth++ == 0) m_pRecord->owner.store(ThisThread(), std::memory_order_relaxed);
  return true;
}

void Mutex::Unlock() {
  if (m_pRecord->depth > 0 && --m_pRecord->depth == 0) m_pRecord->owner.store(nullptr, std::memory_order_relaxed);
  m_pRecord->section.Leave();
}

bool Mutex::HeldByThisThread() const {
  return m_pRecord != nullptr && m_pRecord->owner.load(std::memory_order_relaxed) == ThisThread();
}

Mutex* LazyMutex::Create() {
  void* block = MemoryManager::CheckedAlloc(sizeof(Mutex), __FILE__, __LINE__, true);
  if (block == nullptr) LockCreationFailed();
  Mutex* fresh = new (block) Mutex();
  Mutex* expected = nullptr;
  if (m_Pointer.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
  // Another thread created it first.
  fresh->~Mutex();
  MemoryManager::Free(block);
  return expected;
}
