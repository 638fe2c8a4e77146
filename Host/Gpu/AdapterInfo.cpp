/*
 * Asks SDL for the calling thread's current context, and queries OpenGL for the renderer's name
 * only when there is one.
 */
#include "Host/Gpu/AdapterInfo.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>

namespace host::gpu {

std::string AdapterDescription() {
  if (SDL_GL_GetCurrentContext() == nullptr) return "";
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer != nullptr ? renderer : "";
}

void* CurrentContext() { return SDL_GL_GetCurrentContext(); }

}  // namespace host::gpu
