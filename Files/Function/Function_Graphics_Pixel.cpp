// Reading a pixel of what the window shows.
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Platform/MemoryManager.h"

namespace {
// The pixel 0xAABBGGRR at room coordinates (truncated: no view turns them yet); 0 when unreadable.
double PixelAt(RValue* args) {
  const auto x = static_cast<int32_t>(QVGF(args, 0)), y = static_cast<int32_t>(QVGF(args, 1));
  int32_t format = 0;
  uint32_t* pixel = Graphics::ReadScreenPixels(x, y, 1, 1, &format);
  if (pixel == nullptr) return 0.0;
  const uint32_t value = pixel[0];
  MemoryManager::Free(pixel);
  return format == kTextureFormatRGBA8 ? static_cast<double>(value) : 0.0;
}
}  // namespace

void F_DrawGetpixelExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, PixelAt(args));
}
void F_DrawGetpixel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, static_cast<uint32_t>(PixelAt(args)) & 0xFFFFFF);
}
