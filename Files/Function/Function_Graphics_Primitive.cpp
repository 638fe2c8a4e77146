// The primitive builders: a primitive begun, filled vertex by vertex and
// handed to the batch at its end.
#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_TextureArg.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace {
// col under the alpha argument's byte (0..1 truncated to 0..255; NaN is 0).
uint32_t WithAlphaArg(RValue* args, int colour, int alpha) {
  const uint32_t c = static_cast<uint32_t>(QVGI32(args, colour));
  const float a = std::fmin(std::fmax(QVGF(args, alpha), 0.0f), 1.0f);
  return (c & 0xFFFFFF) | static_cast<uint32_t>(std::trunc(a * 255.0f)) << 24;
}
}  // namespace

void F_DrawPrimitiveBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  GR_Primitive_Begin(QVGI32(args, 0));
}
void F_DrawPrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t kind = QVGI32(args, 0);
  const TextureArg t = Texture_ReadArg(args, 1);
  // A value naming nothing is passed on as no drawable id, so it is reported.
  GR_Primitive_BeginTexture(kind, t.known ? t.id : INT32_MIN, t.entry);
}
void F_DrawPrimitiveEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*) { GR_Primitive_End(); }

void F_DrawVertex(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  GR_Primitive_Vertex(x, y, g_DrawColour, 0.0f, 0.0f);
}
void F_DrawVertexColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  GR_Primitive_Vertex(x, y, WithAlphaArg(args, 2, 3), 0.0f, 0.0f);
}
void F_DrawVertexTexture(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), u = QVGF(args, 2), v = QVGF(args, 3);
  GR_Primitive_Vertex(x, y, g_DrawColour, u, v);
}
void F_DrawVertexTextureColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), u = QVGF(args, 2), v = QVGF(args, 3);
  GR_Primitive_Vertex(x, y, WithAlphaArg(args, 4, 5), u, v);
}
