/*
 * Registers one static buffer as the calling thread's alternate signal stack, then installs a
 * handler that runs on it.
 */
#include "Host/Crash/SignalStack.h"

#include <cstring>

namespace host {
namespace {

// Big enough for the handlers even with sanitizer instrumentation.
constexpr size_t kSignalStackSize = 64 * 1024;
alignas(16) char g_signalStack[kSignalStackSize];

}  // namespace

void InstallOnSignalStack(int sig, void (*handler)(int, siginfo_t*, void*), struct sigaction* previous) {
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_signalStack;
  ss.ss_size = kSignalStackSize;
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // With an empty mask, only sig itself is blocked while the handler runs.
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, previous);
}

}  // namespace host
