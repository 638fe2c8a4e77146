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

}  // namespace

bool g_stackGuardInstalled = false;
volatile sig_atomic_t g_stackGuardDepth = 0;
const char* volatile g_stackGuardCodeName = nullptr;

void InstallStackGuardOnce() {
  g_stackGuardInstalled = true;

  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
      if (size > 0) g_stackLow = reinterpret_cast<uintptr_t>(low);
    }
    pthread_attr_destroy(&attr);
  }

  InstallOnSignalStack(SIGSEGV, OnSegv, &g_previous);
}

}  // namespace host
