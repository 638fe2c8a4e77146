#include "Platform/CThread.h"

#include <chrono>
#include <new>

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

CThread::CThread() { m_pMutex = new Mutex(); }

CThread::~CThread() {
  DestroyHandles();
  delete m_pMutex;
  m_pMutex = nullptr;
}

bool CThread::Start(ThreadFunction function, void* argument) {
  m_Argument = argument;
  m_Function = function;
  m_Running.store(1, std::memory_order_release);
  // The new thread may sleep on the block at once, so it exists first. A
  // record started again keeps the block it has.
  if (m_pWakeBlock == nullptr) {
    void* raw = MemoryManager::CheckedAlloc(sizeof(CThreadWakeBlock), __FILE__, __LINE__, true);
    if (raw == nullptr) {
      m_Running.store(0, std::memory_order_release);
      return false;
    }
    m_pWakeBlock = new (raw) CThreadWakeBlock();
  }
  uint32_t error = 0;
  host::ThreadHandle* handle = host::StartThread(&CThread::ThreadEntry, this, &error);
  if (handle == nullptr) {
    m_LastError = error;
    m_Running.store(0, std::memory_order_release);
    return false;
  }
  m_hThread = handle;
  return true;
}

uint32_t CThread::ThreadEntry(void* record) {
  auto* self = static_cast<CThread*>(record);
  const uint32_t result = self->m_Function(self->m_PassSelf ? static_cast<void*>(self) : self->m_Argument);
  self->m_Running.store(0, std::memory_order_release);
  return result;
}

int32_t CThread::Wait(uint32_t timeoutMs) {
  CThreadWakeBlock* block = m_pWakeBlock;
  if (block == nullptr) return -1;
  block->section.Enter();
  block->lockDepth.fetch_add(1);
  // The sleep gives up one level only; drop every other level the caller
  // holds, or a waker could never enter.
  while (block->lockDepth.load() > 1) {
    block->lockDepth.fetch_sub(1);
    block->section.Leave();
  }
  m_Waiting.store(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool woken = false;
  for (;;) {
    const bool signalled = block->condition.SleepUntil(block->section, deadline);
    // Wake clears the flag under the section; anything else is a spurious
    // wake-up, which sleeps on until the deadline.
    if (m_Waiting.load() == 0) {
      woken = true;
      break;
    }
    if (!signalled) break;
  }
  m_Waiting.store(0);
  block->lockDepth.fetch_sub(1);
  block->section.Leave();
  return woken ? 0 : 1;
}

void CThread::Wake() {
  CThreadWakeBlock* block = m_pWakeBlock;
  if (block == nullptr) return;
  block->section.Enter();
  block->lockDepth.fetch_add(1);
  if (m_Waiting.load() != 0) {
    block->condition.WakeOne();
    m_Waiting.store(0);
  }
  block->lockDepth.fetch_sub(1);
  block->section.Leave();
}

void CThread::LockWake() {
  CThreadWakeBlock* block = m_pWakeBlock;
  if (block == nullptr) return;
  block->section.Enter();
  block->lockDepth.fetch_add(1);
}

void CThread::UnlockWake() {
  CThreadWakeBlock* block = m_pWakeBlock;
  if (block == nullptr) return;
  block->lockDepth.fetch_sub(1);
  block->section.Leave();
}

void CThread::RequestStop() {
  // The flag goes first: a thread woken before it was set would find it
  // clear and sleep out a whole time-out.
  m_pMutex->Lock();
  m_StopRequested.store(1);
  m_pMutex->Unlock();
  Wake();
}

bool CThread::IsStopRequested() {
  m_pMutex->Lock();
  const bool stop = m_StopRequested.load() != 0;
  m_pMutex->Unlock();
  return stop;
}

void CThread::WaitForEnd() { host::WaitForThread(m_hThread); }

void CThread::DestroyHandles() {
  if (m_hThread != nullptr) {
    host::CloseThread(m_hThread);
    m_hThread = nullptr;
  }
  if (m_pWakeBlock != nullptr) {
    m_pWakeBlock->~CThreadWakeBlock();
    MemoryManager::Free(m_pWakeBlock);
    m_pWakeBlock = nullptr;
  }
}

void CThread::Destroy() { delete this; }
