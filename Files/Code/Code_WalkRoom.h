#pragma once
// Walks of a value whole (comparison, copy, text) recurse once per level of
// nesting, and a short loop builds any depth: a walk goes one level deeper
// only while the native stack keeps this reserve, room for the frames below
// its deepest level and for the report and unwinding of an error raised
// there. So it refuses only nesting that its thread's stack cannot hold.
#include <cstddef>

#include "Host/Crash/StackGuard.h"

constexpr size_t kValueWalkStackReserve = 512 * 1024;

inline bool ValueWalkHasRoom() { return host::StackBytesLeft() > kValueWalkStackReserve; }
