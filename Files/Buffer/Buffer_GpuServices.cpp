/*
 * Keeps one static service record and gives out its address, so a field replaced through
 * Buffer_EngineGpuServices also shows in the record that Buffer_InstallGpuServices installed.
 */
#include "Files/Buffer/Buffer_GpuServices.h"

#include "Files/Buffer/Buffer_Vertex.h"

namespace {
bool NoSurface(int32_t, BufferSurfaceInfo*) { return false; }

// The values go by position and must follow the field order of BufferGpuServices.
BufferGpuServices s_Services = {&NoSurface,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                &VertexBuffer_BufferInfo,
                                &VertexBuffer_FormatSize};
}  // namespace

BufferGpuServices* Buffer_EngineGpuServices() { return &s_Services; }

void Buffer_InstallGpuServices() { Buffer_SetGpuServices(&s_Services); }
