// Reading a pixel of what the window shows, and saving the window to PNG files.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_PixelValue.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Platform/MemoryManager.h"

namespace {

void PixelAt(RValue* result, RValue* args) {
  const float rx = QVGF(args, 0), ry = QVGF(args, 1);
  int32_t x = static_cast<int32_t>(rx), y = static_cast<int32_t>(ry);
  if (g_RoomToPixel != nullptr) g_RoomToPixel(rx, ry, &x, &y);
  GR_Screen_GetPixel(x, y, result);
}

// Reads the rectangle of the back buffer and writes it as an opaque PNG;
// a back buffer of another format than 8-bit RGBA is reported instead.
void SaveScreenPart(const char* builtin, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t format = kSurfaceRGBA8Unorm;
  uint32_t* pixels = Graphics::ReadScreenPixels(x, y, w, h, &format);
  if (pixels == nullptr) return;
  if (format != kSurfaceRGBA8Unorm) {
    QVError("%s() trying to save screen from surface with unsupported format %s", builtin,
            GR_Surface_FormatName(format));
  } else {
    MakeOpaque(pixels, w, h);
    write_png_file(name, pixels, w, h);
  }
  MemoryManager::Free(pixels);
}

}  // namespace

void F_DrawGetpixelExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { PixelAt(result, args); }

// Without alpha: the colour's low 24 bits, or the first three channels.
void F_DrawGetpixel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  PixelAt(result, args);
  if (GetRValueKind(result) == VALUE_REAL) {
    SetRValueReal(result, static_cast<uint32_t>(result->val) & 0xFFFFFF);
  } else if (GetRValueKind(result) == VALUE_ARRAY && result->pArray != nullptr && result->pArray->length > 3) {
    ResizeRValueArray(result->pArray, 3);
  }
}

void F_ScreenSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  // The surface's id is negative while there is none (never made, or freed).
  const bool letterboxed = ApplicationSurfaceId >= 0 && g_Display.keepAspect;
  const CaptureRect r = ScreenCaptureRect(g_Display.backBufferWidth, g_Display.backBufferHeight, letterboxed,
                                          g_Surfaces.appWidth, g_Surfaces.appHeight);
  if (r.w <= 0 || r.h <= 0) return;
  SaveScreenPart("screen_save", name, r.x, r.y, r.w, r.h);
}

void F_ScreenSavePart(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  int32_t x = QVGI32(args, 1), y = QVGI32(args, 2), w = QVGI32(args, 3), h = QVGI32(args, 4);
  if (!ClipCapturePart(&x, &y, &w, &h, g_Display.windowWidth, g_Display.windowHeight)) return;
  SaveScreenPart("screen_save_part", name, x, y, w, h);
}
