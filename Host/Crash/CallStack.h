#pragma once
// Capturing the native call stack and naming its return addresses.
#include <cstddef>
#include <cstdint>

namespace host {

// Writes up to maxFrames return addresses into frames, starting with the
// caller of CaptureStackFrames; returns how many were written.
int CaptureStackFrames(void** frames, int maxFrames);

// Names the function that contains address: the demangled symbol when the
// symbol is known, otherwise the module's file name in angle brackets, else
// "<unknown>". The name is cut to fit nameSize (including the terminator).
// symbolAddress receives the symbol's start address (the address itself when
// no symbol is known). Returns whether a symbol was found.
bool ResolveSymbol(const void* address, char* name, size_t nameSize, uint64_t* symbolAddress);

}  // namespace host
