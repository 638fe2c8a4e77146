#pragma once
// The record through which the buffer builtins reach surfaces and vertex
// buffers. The vertex half is the vertex buffer table's; the surface half
// answers "no surface" until the surfaces fill it in.
#include "Files/Buffer/Buffer_Surface.h"

// The record the engine installs; its surface fields may be replaced.
BufferGpuServices* Buffer_EngineGpuServices();
// Installs the engine's record (Buffer_SetGpuServices).
void Buffer_InstallGpuServices();
