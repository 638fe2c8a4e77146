#pragma once
// The one alternate signal stack of the main thread, shared by the crash
// report and the VM's stack guard: a handler for a stack overflow cannot run
// on the stack that overflowed.
#include <csignal>

namespace host {

// Puts the main thread's handlers on the alternate stack (idempotent) and
// installs handler for sig with SA_SIGINFO | SA_ONSTACK, keeping the previous
// action in previous.
void InstallOnSignalStack(int sig, void (*handler)(int, siginfo_t*, void*), struct sigaction* previous);

}  // namespace host
