// Reading a pixel of what the window shows.
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_PixelValue.h"

namespace {
// Room coordinates are truncated: no view turns them yet.
void PixelAt(RValue* result, RValue* args) {
  const auto x = static_cast<int32_t>(QVGF(args, 0)), y = static_cast<int32_t>(QVGF(args, 1));
  GR_Screen_GetPixel(x, y, result);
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
