#pragma once
// Whether a native debugger is attached, and a breakpoint that only fires
// when one is: without a tracer the trap would kill the process.

namespace host::debug {

// True while a tracer (a native debugger) is attached to this process.
bool NativeDebuggerAttached();

// Raises SIGTRAP with a debugger attached; otherwise writes `note` (when
// given) to standard error and returns.
void BreakIfDebugged(const char* note);

}  // namespace host::debug
