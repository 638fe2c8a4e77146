#pragma once
// Display capabilities that scripts read.
#include <cstdint>

// The antialiasing levels the display supports as a bit set (2, 4, 8 ...);
// 0 until the graphics device reports them.
extern int32_t g_DisplayAACapability;
