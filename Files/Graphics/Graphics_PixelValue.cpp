/*
 * Turns pixels read back from the GPU into script values, and prepares blocks of pixels and
 * rectangles for screen capture. GR_Screen_GetPixel reads one pixel as a block, lets PixelToRValue
 * convert it according to the format the read reports, then frees the block. The remaining
 * functions are independent helpers that work only on their arguments.
 */
#include "Files/Graphics/Graphics_PixelValue.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/PixelFormat.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Platform/MemoryManager.h"

namespace {

// Assembled byte by byte, low byte first, so the pixel needs no alignment; F32 uses memcpy for the
// same reason.
uint16_t U16(const uint8_t* p, int k) { return static_cast<uint16_t>(p[2 * k] | p[2 * k + 1] << 8); }
float F32(const uint8_t* p, int k) {
  float f = 0.0f;
  std::memcpy(&f, p + 4 * k, 4);
  return f;
}

// Four numbers: the given channels, zeros for the rest.
void SetFour(RValue* result, const double* channels, int count) {
  // `result` is replaced only once the array is complete. If no array can be allocated, it keeps
  // the 0 that PixelToRValue stored.
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  RValue value;
  SetRValueUndefined(&value);
  value.pArray = array;
  value.kind = VALUE_ARRAY;
  for (int k = 3; k >= 0; --k) {
    RValue element;
    SetRValueReal(&element, k < count ? channels[k] : 0.0);
    SetVariableArrayElement(&value, &element, nullptr, k);
  }
  FreeRValue(result);
  *result = value;
}

}  // namespace

bool PixelToRValue(RValue* result, const void* pixel, int32_t format) {
  // The old value is released and 0 stored first, so each failing path below already leaves a
  // valid number.
  FreeRValue(result);
  SetRValueReal(result, 0.0);
  if (pixel == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(pixel);
  double channels[4];
  switch (format) {
    // The four bytes become one number with red lowest and alpha highest: opaque red, bytes FF 00
    // 00 FF, gives 4278190335.
    case kSurfaceRGBA8Unorm: {
      uint32_t v = 0;
      std::memcpy(&v, p, 4);
      SetRValueReal(result, v);
      return true;
    }
    case kSurfaceR16Float:
      channels[0] = HalfToFloat(U16(p, 0));
      SetFour(result, channels, 1);
      return true;
    case kSurfaceR32Float:
      channels[0] = F32(p, 0);
      SetFour(result, channels, 1);
      return true;
    case kSurfaceRGBA4Unorm: {
      const uint16_t v = U16(p, 0);
      // Widens a 4-bit channel to 8 bits, so 15 becomes 255. The channels are then placed as in
      // the 8-bit format: 0xFF00 gives 255 + 255 * 16777216 = 4278190335. The factors are doubles
      // because the sum can exceed a signed 32-bit integer.
      auto c = [](uint32_t bits) { return std::min<uint32_t>(static_cast<uint32_t>(bits / 15.0 * 255.0), 255); };
      SetRValueReal(result,
                    c((v >> 8) & 15) + c((v >> 4) & 15) * 256.0 + c(v & 15) * 65536.0 + c((v >> 12) & 15) * 16777216.0);
      return true;
    }
    case kSurfaceR8Unorm: SetRValueReal(result, p[0]); return true;
    case kSurfaceRG8Unorm: SetRValueReal(result, U16(p, 0)); return true;
    case kSurfaceRGBA16Float:
      for (int k = 0; k < 4; ++k) channels[k] = HalfToFloat(U16(p, k));
      SetFour(result, channels, 4);
      return true;
    case kSurfaceRGBA32Float:
      for (int k = 0; k < 4; ++k) channels[k] = F32(p, k);
      SetFour(result, channels, 4);
      return true;
    default: return false;
  }
}

bool GR_Screen_GetPixel(int32_t x, int32_t y, RValue* result) {
  int32_t format = kTextureFormatRGBA8;
  uint32_t* pixel = Graphics::ReadScreenPixels(x, y, 1, 1, &format);
  if (pixel == nullptr) {
    FreeRValue(result);
    SetRValueReal(result, 0.0);
    return false;
  }
  PixelToRValue(result, pixel, format);
  // Float formats produced an array, which has no number to convert, hence the check of the kind.
  if (GetRValueKind(result) == VALUE_REAL) SetRValueReal(result, DoubleToUInt32Sat(result->val));
  MemoryManager::Free(pixel);
  return true;
}

RoomToPixelFn g_RoomToPixel = nullptr;

void MakeOpaque(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Multiplied in 64 bits, as width times height can exceed 32.
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i) pixels[i] |= 0xFF000000u;
}

CaptureRect ScreenCaptureRect(int32_t backWidth, int32_t backHeight, bool letterboxed, int32_t appWidth,
                              int32_t appHeight) {
  CaptureRect r{0, 0, backWidth, backHeight};
  if (!letterboxed || appWidth <= 0 || appHeight <= 0) return r;
  const auto bw = static_cast<float>(backWidth), bh = static_cast<float>(backHeight);
  const float ratio = static_cast<float>(appWidth) / static_cast<float>(appHeight);
  // True when the full width at the application's aspect is not as tall as the back buffer, so the
  // bars lie above and below. A 200 x 100 application in a 1000 x 1000 buffer has ratio 2, and 500
  // < 1000: h = 500 and y = 250. Otherwise the bars are at the sides.
  if (bw / ratio < bh) {
    const float h = static_cast<float>(appHeight) / static_cast<float>(appWidth) * bw;
    r.y = static_cast<int32_t>((bh - h) * 0.5f);
    r.h = static_cast<int32_t>(static_cast<float>(r.y) + h) - r.y;
  } else {
    const float w = ratio * bh;
    r.x = static_cast<int32_t>((bw - w) * 0.5f);
    r.w = static_cast<int32_t>(static_cast<float>(r.x) + w) - r.x;
  }
  return r;
}

bool ClipCapturePart(int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t clientWidth, int32_t clientHeight) {
  // Clipped to the client area so the read never runs past the block; the
  // far edges in 64 bits, as a script's position and size may each be near 2^31.
  auto clip = [](int32_t* from, int32_t* size, int32_t client) {
    // The far edge is taken before `from` is moved to 0, so a part starting at -5 with size 20
    // keeps 15. A part beyond the client area gets a negative size and fails the final test. The
    // clamp preserves that sign: narrowed directly, -2^32 + 5 would turn into 5.
    const int64_t end = std::min(int64_t{*from} + *size, int64_t{client});
    *from = std::max(*from, 0);
    *size = static_cast<int32_t>(std::clamp<int64_t>(end - *from, INT32_MIN, INT32_MAX));
  };
  clip(x, w, clientWidth);
  clip(y, h, clientHeight);
  return *w > 0 && *h > 0;
}
