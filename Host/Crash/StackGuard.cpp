#include "Host/Crash/StackGuard.h"
#include "Host/Crash/SignalStack.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

namespace host {
namespace {

struct sigaction g_previous;
uintptr_t g_stackLow = 0;  // lowest address the main stack may reach

// A fault counts as an overflow when the faulting address or the interrupted
// stack pointer lies at the bottom end of the guarded stack.
constexpr uintptr_t kNearLimit = 256 * 1024;

bool NearStackLimit(uintptr_t p) { return p + kNearLimit >= g_stackLow && p < g_stackLow + kNearLimit; }

uintptr_t InterruptedStackPointer(void* uc) {
  const ucontext_t* ctx = static_cast<const ucontext_t*>(uc);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(ctx->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(ctx->uc_mcontext.sp);
#else
  (void)ctx;
  return 0;
#endif
}

void WriteText(int fd, const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void OnSegv(int sig, siginfo_t* info, void* uc) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
  uintptr_t sp = InterruptedStackPointer(uc);
  bool overflow = g_stackGuardDepth > 0 && g_stackLow != 0 && (NearStackLimit(addr) || (sp != 0 && NearStackLimit(sp)));
  if (!overflow) {
    // Not ours: hand the fault to whoever handled it before; returning re-runs
    // the faulting instruction under the restored handler.
    sigaction(sig, &g_previous, nullptr);
    return;
  }
  WriteText(1, "Stack Overflow detected!!! exiting...\n");
  WriteText(2, "Stack Overflow detected!!! exiting...\n");
  const char* name = g_stackGuardCodeName;
  if (name != nullptr) {
    WriteText(2, "Stack overflow detected - ");
    WriteText(2, name);
    WriteText(2, "\n");
  }
  _exit(1);
}

// Lowest usable address of the calling thread's stack (the guard pages at its
// end count as used); 0 when the thread's stack cannot be asked for.
uintptr_t ThreadStackLow() {
  pthread_attr_t attr;
  uintptr_t low = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0 && size > 0) {
      size_t guard = 0;
      if (pthread_attr_getguardsize(&attr, &guard) != 0 || guard >= size) guard = 0;
      low = reinterpret_cast<uintptr_t>(base) + guard;
    }
    pthread_attr_destroy(&attr);
  }
  return low;
}

// The calling thread's ThreadStackLow, learnt on its first question; 1 when
// it cannot be learnt.
constinit thread_local uintptr_t t_stackLow = 0;

}  // namespace

bool g_stackGuardInstalled = false;
volatile sig_atomic_t g_stackGuardDepth = 0;
const char* volatile g_stackGuardCodeName = nullptr;

size_t StackBytesLeft() {
  if (t_stackLow == 0) {
    const uintptr_t low = ThreadStackLow();
    t_stackLow = low != 0 ? low : 1;
  }
  if (t_stackLow == 1) return SIZE_MAX;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > t_stackLow ? here - t_stackLow : 0;
}

void InstallStackGuardOnce() {
  g_stackGuardInstalled = true;
  g_stackLow = ThreadStackLow();
  InstallOnSignalStack(SIGSEGV, OnSegv, &g_previous);
}

}  // namespace host
