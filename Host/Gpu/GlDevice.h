#pragma once
// The OpenGL 3.3 core back end of the GPU device: the main window's GL
// context, or an offscreen one (EGL on Mesa) when there is no window.
#include "Host/Gpu/Gpu.h"

namespace host::gpu {
// The runner's factory. Both driver types make the same device; a driver
// type the system cannot give (a hardware one on a software renderer) fails.
Factory& GlFactory();
}  // namespace host::gpu
