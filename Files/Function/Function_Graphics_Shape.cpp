// The rectangle builtins; the other shapes are still to come.
#include "Files/Code/Code_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"

void F_DrawRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const uint32_t c = g_DrawColour;
  GR_Draw_Rectangle(c, c, c, c, QVGB(args, 4), x1, y1, x2, y2);
}
void F_DrawRectangleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const auto c = [&](int i) { return static_cast<uint32_t>(QVGI32(args, i)); };
  const uint32_t c1 = c(4), c2 = c(5), c3 = c(6), c4 = c(7);
  GR_Draw_Rectangle(c1, c2, c3, c4, QVGB(args, 8), x1, y1, x2, y2);
}
