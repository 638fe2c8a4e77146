#pragma once
// The "Buffers" builtin group: scripts create, delete, read, write, seek,
// copy and fill buffers of the buffer table by index.
#include <cstdint>

// Registers the group's builtins in their fixed order and creates the
// buffer table lock and the runner lock.
void Buffer_InitFunctions();
