#include "Files/Graphics/Graphics_Device.h"

#include <png.h>

#include <cstdio>

#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"

TextureRecord* g_CurrentRenderTarget = nullptr;
int32_t ApplicationSurfaceId = 0;

namespace {
const GraphicsDeviceOps* s_Device = nullptr;
}

void Graphics_SetDevice(const GraphicsDeviceOps* ops) { s_Device = ops; }

namespace Graphics {
void Flush() {
  if (s_Device != nullptr && s_Device->flush != nullptr) s_Device->flush();
}

uint32_t* ReadTexturePixels(TextureRecord* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (s_Device == nullptr || s_Device->readTexturePixels == nullptr || w <= 0 || h <= 0) return nullptr;
  return s_Device->readTexturePixels(texture, x, y, w, h);
}

void Shutdown() {
  if (s_Device != nullptr && s_Device->shutdown != nullptr) s_Device->shutdown();
}
}  // namespace Graphics

void GR_Display_Reset() {
  if (s_Device != nullptr && s_Device->displayReset != nullptr) s_Device->displayReset();
}

const char* GR_Surface_FormatName(int32_t format) {
  static const char* const kNames[] = {
      "surface_rgba4unorm", "surface_r16float",  "surface_r32float",  "surface_rgba16float",
      "surface_rgba32float", "surface_r8unorm", "surface_rgba8unorm", "surface_rg8unorm",
  };
  if (format < 0 || format >= static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]))) return "unknown";
  return kNames[format];
}

bool write_png_file(const char* name, const uint32_t* pixels, int32_t w, int32_t h) {
  if (name == nullptr || pixels == nullptr || w <= 0 || h <= 0) return false;
  FILE* file = FOpenUTF8(name, "wb");
  if (file == nullptr) {
    ErrorConsole->Output("Unable to open %s for writing\n", name);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto* bytes = reinterpret_cast<const png_byte*>(pixels);
    for (int32_t row = 0; row < h; ++row) {
      png_write_row(png, bytes + static_cast<size_t>(row) * static_cast<size_t>(w) * 4);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  fclose(file);
  return ok;
}
