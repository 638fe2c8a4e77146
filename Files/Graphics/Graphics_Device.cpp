/*
 * Forwards drawing, read-back and reset calls to a replaceable table of device functions, and
 * encodes pixel blocks as PNG through libpng. Each wrapper tests both the table and its entry, so
 * a missing device or a null entry turns the call into a no-op or a null result. The two PNG
 * writers share one encoder and differ in the sink handed to libpng: one collects the bytes in a
 * growing buffer for the save area, the other writes straight to an open file.
 */
#include "Files/Graphics/Graphics_Device.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Various.h"

TextureRecord* g_CurrentRenderTarget = nullptr;
int32_t ApplicationSurfaceId = static_cast<int32_t>(0xFEEEDEADu);

namespace {
const GraphicsDeviceOps* s_Device = nullptr;
}

// The table is kept by pointer, so it has to outlive its use as the device.
void Graphics_SetDevice(const GraphicsDeviceOps* ops) { s_Device = ops; }

namespace Graphics {
void Flush() {
  if (s_Device != nullptr && s_Device->flush != nullptr) s_Device->flush();
}

uint32_t* ReadTexturePixels(TextureRecord* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  // An empty rectangle is refused here, so a device's read function sees only positive sizes.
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

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<IBuffer*>(png_get_io_ptr(png))->WriteBytes(data, 1, static_cast<int32_t>(n));
}
// Nothing to do: the sinks are a memory buffer and a stdio file, and fclose writes out what stdio
// still holds.
void PngFlush(png_structp) {}

// One libpng stage; false after printing its message when libpng failed in it.
template <typename Stage>
bool Run(png_structp png, const char* message, Stage stage) {
  // libpng reports errors with longjmp, which may only land in a function that has not returned
  // yet. Each stage therefore arms the jump in its own call of Run, and libpng work that can fail
  // belongs inside a stage. A second return from setjmp is non-zero and takes this branch.
  if (setjmp(png_jmpbuf(png)) != 0) {
    ErrorConsole->Output("%s", message);
    return false;
  }
  stage();
  return true;
}

// Writes the stages through the write function; the stage that fails prints its line.
bool EncodePng(png_rw_ptr write, void* io, const uint32_t* pixels, int32_t w, int32_t h) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    ErrorConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info == nullptr) {
    ErrorConsole->Output("[write_png_file] png_create_info_struct failed\n");
  } else {
    // libpng wants one pointer per row; they point into the caller's pixels, w * 4 bytes apart, so
    // the pixels must stay alive until the image stage is over.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    auto* bytes = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels));
    for (int32_t y = 0; y < h; ++y)
      rows[static_cast<size_t>(y)] = bytes + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    // The && chain stops at the first failed stage, and the cleanup below runs in either case.
    ok = Run(png, "[write_png_file] Error during init_io\n", [&] { png_set_write_fn(png, io, write, PngFlush); }) &&
         Run(png, "[write_png_file] Error during writing header\n",
             [&] {
               png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                            PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
               png_write_info(png, info);
             }) &&
         Run(png, "[write_png_file] Error during writing bytes", [&] { png_write_image(png, rows.data()); }) &&
         Run(png, "[write_png_file] Error during end of write", [&] { png_write_end(png, nullptr); });
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

void FileWrite(png_structp png, png_bytep data, png_size_t n) {
  // png_error does not return: it jumps back to the setjmp of the running stage, which makes Run
  // give false.
  if (fwrite(data, 1, n, static_cast<FILE*>(png_get_io_ptr(png))) != n) png_error(png, "write failed");
}
}  // namespace

bool write_png_file(const char* name, const uint32_t* pixels, int32_t w, int32_t h) {
  if (name == nullptr || pixels == nullptr || w <= 0 || h <= 0) return false;
  char path[kLoadSavePathSize];
  // The resolved path serves the check and the creation of directories; the write below is given
  // the name itself.
  if (LoadSave_ResolveSavePath(path, name) != 0 || path[0] == '\0') return false;
  CreateDirectoriesForPath(path);
  // What was encoded is saved even when encoding failed part way.
  IBuffer encoded(0, BUFFER_GROW, 1);
  const bool ok = EncodePng(PngWrite, &encoded, pixels, w, h);
  LoadSave_WriteFile(name, encoded.data, encoded.usedSize);
  return ok;
}

bool write_png_path(const char* path, const uint32_t* pixels, int32_t w, int32_t h) {
  if (path == nullptr || pixels == nullptr || w <= 0 || h <= 0) return false;
  FILE* file = FOpenUTF8(path, "wb");
  if (file == nullptr) {
    ErrorConsole->Output("Unable to open %s for writing\n", path);
    return false;
  }
  const bool ok = EncodePng(FileWrite, file, pixels, w, h);
  fclose(file);
  return ok;
}
