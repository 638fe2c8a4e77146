#include "Platform/Mutex.h"

#include <new>

#include "Host/Heap/Heap.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"
#include "Platform/Report.h"

namespace {

constexpr int kFatalExitCode = 1;

// One address per thread: the owner marker of the locks it holds.
const void* ThisThread() {
  static thread_local char marker;
  return &marker;
}

[[noreturn]] void LockCreationFailed() {
  platform::Report(platform::ReportKind::kErrorConsole, "Fatal error: out of memory while creating a lock\n");
  host::ExitProcess(kFatalExitCode);
}

}  // namespace

Mutex::Mutex() {
  if (!Init()) LockCreationFailed();
}

Mutex::~Mutex() {
  if (m_pSection == nullptr) return;
  m_pSection->~CriticalSection();
  host::heap::Free(m_pSection);
  m_pSection = nullptr;
}

bool Mutex::Init() {
  // A second Init must not replace a record another thread may be holding.
  if (m_pSection != nullptr) return true;
  void* raw = host::heap::Alloc(sizeof(host::CriticalSection));
  if (raw == nullptr) return false;
  m_pSection = new (raw) host::CriticalSection(kSpinCount);
  return true;
}

bool Mutex::Lock() {
  m_pSection->Enter();
  if (m_Depth++ == 0) m_Owner.store(ThisThread(), std::memory_order_relaxed);
  return true;
}

void Mutex::Unlock() {
  if (m_Depth > 0 && --m_Depth == 0) m_Owner.store(nullptr, std::memory_order_relaxed);
  m_pSection->Leave();
}

bool Mutex::HeldByThisThread() const { return m_Owner.load(std::memory_order_relaxed) == ThisThread(); }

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
