// The colour builtins, the drawing colour and alpha, and the clears.
#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace {
// Goes through a signed integer so that the bits survive: -1 becomes 0xFFFFFFFF, and the shifts
// and masks below work on unsigned values.
uint32_t Col(RValue* args, int index) { return static_cast<uint32_t>(QVGI32(args, index)); }
// An argument passed as undefined counts as missing. The count is tested first, so args is not
// read past its end.
bool Given(int32_t argc, RValue* args, int index) {
  return argc > index && GetRValueKind(&args[index]) != VALUE_UNDEFINED;
}
}  // namespace

void F_DrawSetColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GR_SetDrawColour(Col(args, 0)); }
void F_DrawGetColour(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // The mask drops the top byte, leaving a plain colour from 0 to 0xFFFFFF.
  SetRValueReal(result, g_DrawColour & 0xFFFFFF);
}
void F_DrawSetAlpha(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GR_SetDrawAlpha(QVGF(args, 0)); }
void F_DrawGetAlpha(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // The stored alpha is on a 0 to 255 scale, so a value set as a fraction can come back slightly
  // different: a stored 128 reads as about 0.502.
  SetRValueReal(result, static_cast<float>(g_DrawAlpha) / 255.0f);
}

void F_MakeColourRGB(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const double r = QVGI32(args, 0), g = QVGI32(args, 1), b = QVGI32(args, 2);
  // Red takes the low byte, green the next and blue the third, the same layout the three channel
  // getters take apart. 255, 128, 0 gives 255 + 32768 = 33023. The channels are not clamped here,
  // so one above 255 carries into the next.
  SetRValueReal(result, r + g * 256.0 + b * 65536.0);
}
void F_MakeColourHSV(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Hue uses the same 0 to 255 scale as saturation and value, not degrees; 300 is clamped to 255
  // and does not wrap round.
  const auto c = [&](int i) { return std::clamp(QVGF(args, i), 0.0f, 255.0f); };
  const float h = c(0), s = c(1), v = c(2);
  SetRValueReal(result, Colour_MakeHSV(h, s, v));
}
void F_ColourGetRed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Col(args, 0) & 0xFF);
}
void F_ColourGetGreen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, (Col(args, 0) >> 8) & 0xFF);
}
void F_ColourGetBlue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, (Col(args, 0) >> 16) & 0xFF);
}
void F_ColourGetHue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Colour_ToHSV(Col(args, 0)).h);
}
void F_ColourGetSaturation(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Colour_ToHSV(Col(args, 0)).s);
}
void F_ColourGetValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Colour_ToHSV(Col(args, 0)).v);
}
void F_MergeColour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t c1 = Col(args, 0), c2 = Col(args, 1);
  SetRValueReal(result, Colour_Merge(c1, c2, QVGF(args, 2)));
}

// Fills the top byte so that the clear is fully opaque whatever that byte held.
void F_DrawClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GR_Draw_Clear(Col(args, 0) | 0xFF000000u); }
void F_DrawClearAlpha(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t col = Col(args, 0);
  // Depth and stencil are cleared along with the colour, to 1 and 0.
  GR_Draw_ClearExt(true, col | Colour_AlphaByte(QVGF(args, 1)) << 24, true, true, 0, 1.0f);
}
void F_DrawClearDepth(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("draw_clear_depth() - should be passed a single parameter");
    return;
  }
  GR_Draw_ClearDepth(QVGF(args, 0));
}
void F_DrawClearStencil(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("draw_clear_stencil() - should be passed a single parameter");
    return;
  }
  GR_Draw_ClearStencil(QVGI32(args, 0));
}
void F_DrawClearExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Colour and alpha share one packed value and must be given together or both left out. Depth and
  // stencil are independent, and each flag tells the clear whether to touch that part.
  const bool hasCol = Given(argc, args, 0), hasAlpha = Given(argc, args, 1);
  const bool hasDepth = Given(argc, args, 2), hasStencil = Given(argc, args, 3);
  const uint32_t col = hasCol ? Col(args, 0) : 0;
  const float alpha = hasAlpha ? QVGF(args, 1) : 0.0f;
  const float depth = hasDepth ? QVGF(args, 2) : 0.0f;
  const int32_t stencil = hasStencil ? QVGI32(args, 3) : 0;
  if (hasCol && !hasAlpha) {
    QVError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
    return;
  }
  if (hasAlpha && !hasCol) {
    QVError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
    return;
  }
  // The colour's own top byte is masked off so that the alpha byte can be put there without mixing
  // bits.
  GR_Draw_ClearExt(hasCol, (col & 0xFFFFFF) | Colour_AlphaByte(alpha) << 24, hasDepth, hasStencil, stencil, depth);
}
