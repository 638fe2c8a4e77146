#pragma once
// The graphics device as the rest of the runner sees it. The device layer
// installs its operations with Graphics_SetDevice; until then there is no
// device: nothing is drawn and read-backs fail.
#include <cstdint>

#include "Files/Base/PixelFormat.h"

// The texture record of a render target; the format code comes first.
struct TextureRecord {
  int32_t format;
  int32_t width;
  int32_t height;
};

// Null while the default target is bound.
extern TextureRecord* g_CurrentRenderTarget;

struct GraphicsDeviceOps {
  void (*flush)();
  // A new engine block of w x h 32-bit pixels (row by row, top first), or null.
  uint32_t* (*readTexturePixels)(TextureRecord* texture, int32_t x, int32_t y, int32_t w, int32_t h);
  void (*shutdown)();
  void (*displayReset)();
};
// Null removes the device.
void Graphics_SetDevice(const GraphicsDeviceOps* ops);

namespace Graphics {
void Flush();
uint32_t* ReadTexturePixels(TextureRecord* texture, int32_t x, int32_t y, int32_t w, int32_t h);
void Shutdown();
}  // namespace Graphics

void GR_Display_Reset();
// The surface format's script name ("surface_rgba8unorm"...); "surface_unknown" else.
const char* GR_Surface_FormatName(int32_t format);

// Writes w x h pixels (bytes R, G, B, A each) as an 8-bit RGBA PNG file.
// The name follows the save-area rules; false on any failure.
bool write_png_file(const char* name, const uint32_t* pixels, int32_t w, int32_t h);
// The same to a path of the host's (the runner's own screenshot command).
bool write_png_path(const char* path, const uint32_t* pixels, int32_t w, int32_t h);

// The application surface's id (application_surface); 0xFEEEDEAD for none.
extern int32_t ApplicationSurfaceId;
