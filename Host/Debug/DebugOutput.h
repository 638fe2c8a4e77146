#pragma once
// The platform debugger's output channel. There is no attached debugger to
// talk to here, so the text goes to standard error.

namespace host {

// Writes the text as it is (no line end added). Null writes nothing.
void DebugOutput(const char* text);

}  // namespace host
