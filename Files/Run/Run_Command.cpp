/*
 * Saves the current render target as a PNG: the size comes from the shared runner block, the
 * pixels are read back into a heap buffer, and the file is written only for RGBA8 surfaces.
 */
#include "Files/Run/Run_Command.h"

#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"

void Command_ScreenShot(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    QVError("Trying to save screen to empty image file name.");
    return;
  }
  if (g_SharedRunnerBlock == nullptr) SharedRunnerBlock_Init();
  const int32_t w = g_SharedRunnerBlock->displayWidth.load(std::memory_order_acquire);
  const int32_t h = g_SharedRunnerBlock->displayHeight.load(std::memory_order_acquire);
  Graphics::Flush();
  uint32_t* pixels = Graphics::ReadTexturePixels(g_CurrentRenderTarget, 0, 0, w, h);
  if (pixels == nullptr) return;
  const int32_t format = g_CurrentRenderTarget != nullptr ? g_CurrentRenderTarget->format : kSurfaceRGBA8Unorm;
  // A null render target counts as RGBA8. The test comes after the read-back, so this path has to
  // free the pixels before it reports.
  if (format != kSurfaceRGBA8Unorm) {
    MemoryManager::Free(pixels);
    QVError("Command_ScreenShot() trying to save screen from surface with unsupported format %s",
            GR_Surface_FormatName(format));
    return;
  }
  // The device reads back bytes R, G, B, A, the order the file takes.
  write_png_path(name, pixels, w, h);
  MemoryManager::Free(pixels);
}
