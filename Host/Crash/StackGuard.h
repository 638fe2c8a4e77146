#pragma once
// Guard against the native stack running out while script code runs. Script to
// script calls use VM stack only, but recursion through builtins uses the native
// stack; when that overflows the process reports it and exits with code 1.
//
// The fault is caught on an alternate signal stack. The handler only writes
// fixed texts and ends the process: it allocates nothing, formats nothing and
// runs no script code.

#include <csignal>
#include <cstddef>

namespace host {

// What the handler reads. Every script run enters a scope, so the scope's
// two stores are inline.
extern bool g_stackGuardInstalled;
extern volatile sig_atomic_t g_stackGuardDepth;
extern const char* volatile g_stackGuardCodeName;

void InstallStackGuardOnce();
// Installs the handler for the calling thread (the main thread). Safe to call
// more than once; later calls do nothing.
inline void InstallStackGuard() {
  if (!g_stackGuardInstalled) InstallStackGuardOnce();
}

// Bytes of native stack left below the caller on the calling thread, main or
// not (its stack's end is learnt once per thread); SIZE_MAX when the end
// cannot be learnt. For code that recurses once per level of what it walks.
size_t StackBytesLeft();

// Marks a guarded region for the length of a scope: a stack overflow inside it
// is reported with the given code name. Nested scopes keep the innermost name.
class StackGuardScope {
 public:
  explicit StackGuardScope(const char* codeName) : previous_(g_stackGuardCodeName) {
    g_stackGuardCodeName = codeName;
    g_stackGuardDepth = g_stackGuardDepth + 1;
  }
  ~StackGuardScope() {
    g_stackGuardDepth = g_stackGuardDepth - 1;
    g_stackGuardCodeName = previous_;
  }
  StackGuardScope(const StackGuardScope&) = delete;
  StackGuardScope& operator=(const StackGuardScope&) = delete;

 private:
  const char* previous_;
};

}  // namespace host
