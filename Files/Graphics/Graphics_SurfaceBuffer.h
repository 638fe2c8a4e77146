#pragma once
// The surface half of what buffers need of the graphics device: a surface's
// pixels and depth copied out to a buffer and back.
struct BufferGpuServices;

// Fills the surface fields of the record; the vertex-buffer fields are left alone.
void GR_Surface_FillBufferServices(BufferGpuServices* services);
