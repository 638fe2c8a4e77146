#pragma once
// Every process exit of the runner goes through here, so tests can observe it.
#include <functional>

namespace host {

// Called with the exit code. A hook may throw to unwind back to a test; if it
// returns, the process exits with the code.
using ExitHook = std::function<void(int code)>;

// Installs a hook (an empty one restores the default) and returns the previous one.
ExitHook SetExitHook(ExitHook hook);

[[noreturn]] void ExitProcess(int code);

}  // namespace host
