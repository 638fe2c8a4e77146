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

// The exit after an error report: the hook, then the output streams are
// flushed and the process ends at once, without static destructors or exit
// handlers. The error may have left the game's tables half released, so no
// teardown may walk them.
[[noreturn]] void ExitProcessAfterError(int code);

}  // namespace host
