// The shape builtins: they read their arguments and call the shape routines.
#include <cmath>
#include <utility>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

namespace {
// Turns script arguments into calls on the GR_Draw routines: a handler reads coordinates as floats
// and colours as 32-bit values from fixed positions, then passes them on in the order the routine
// takes. RoundRect does the shared work of the four rounded rectangle builtins, with Normalise
// putting their corners in order first. Forms without colour arguments either pass g_DrawColour or
// call a routine that is given no colour. Only the two rounded rectangle forms with radii look at
// argc; the other handlers read their positions unchecked and so need the full argument list.
uint32_t Col(RValue* args, int index) { return static_cast<uint32_t>(QVGI32(args, index)); }
// The outline test of the shapes that take any positive number as true.
bool Positive(RValue* args, int index) { return QVGF(args, index) > 0.0f; }
// The radius forms read past their registered count: a shorter call leaves
// the missing radii and outline at 0 rather than reading past the arguments.
float FloatOr0(int32_t argc, RValue* args, int index) { return index < argc ? QVGF(args, index) : 0.0f; }
// The caller picks the test for an argument that is present: with positive set, 0.2 is true while
// 0, -1 and NaN are false; otherwise QVGB decides. A missing argument is false under either test.
bool OutlineOr0(int32_t argc, RValue* args, int index, bool positive) {
  if (index >= argc) return false;
  return positive ? Positive(args, index) : QVGB(args, index);
}

// Corners ordered, and a whole-numbered far edge nudged by a hundredth of the
// primitive offset so its last pixel column and row are covered.
void Normalise(float* x1, float* y1, float* x2, float* y2) {
  // The swap has to come before the nudge, which must land on the larger edge: x1 = 50 and x2 = 10
  // become 10 and 50, and then 50 is moved, not 10.
  if (*x2 < *x1) std::swap(*x1, *x2);
  if (*y2 < *y1) std::swap(*y1, *y2);
  // An edge with a fraction, such as 20.5, is left alone. With an offset of 0.5, a far edge of 20
  // becomes 20.005.
  if (*x2 == std::floor(*x2)) *x2 += 0.01f * g_PrimitiveOffsetX;
  if (*y2 == std::floor(*y2)) *y2 += 0.01f * g_PrimitiveOffsetY;
}
// Takes the corners from arguments 0 to 3, which the four callers have in common. Colours, outline
// and radii sit at different positions in each form, so the callers read those themselves.
void RoundRect(RValue* args, uint32_t centre, uint32_t edge, bool outline, float xrad, float yrad) {
  float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  Normalise(&x1, &y1, &x2, &y2);
  GR_Draw_RoundRect(centre, edge, outline, x1, y1, x2, y2, xrad, yrad);
}
}  // namespace

// One colour goes to all four corners. The corners are passed on as given, without the ordering
// and nudge that the rounded forms get from Normalise.
void F_DrawRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const uint32_t c = g_DrawColour;
  GR_Draw_Rectangle(c, c, c, c, QVGB(args, 4), x1, y1, x2, y2);
}
// The four corner colours move the outline flag to position 8, where the single-colour form has it
// at 4.
void F_DrawRectangleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const uint32_t c1 = Col(args, 4), c2 = Col(args, 5), c3 = Col(args, 6), c4 = Col(args, 7);
  GR_Draw_Rectangle(c1, c2, c3, c4, QVGB(args, 8), x1, y1, x2, y2);
}

void F_DrawPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  GR_Draw_Point(x, y);
}
void F_DrawPointColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  GR_Draw_PointColour(Col(args, 2), x, y);
}
void F_DrawLine(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  GR_Draw_Line(x1, y1, x2, y2);
}
void F_DrawLineColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const uint32_t c1 = Col(args, 4), c2 = Col(args, 5);
  GR_Draw_LineColour(c1, c2, x1, y1, x2, y2);
}
void F_DrawLineWidth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3), w = QVGF(args, 4);
  GR_Draw_LineWidth(x1, y1, x2, y2, w);
}
void F_DrawLineWidthColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3), w = QVGF(args, 4);
  const uint32_t c1 = Col(args, 5), c2 = Col(args, 6);
  GR_Draw_LineWidthColour(c1, c2, x1, y1, x2, y2, w);
}

void F_DrawRoundrect(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoundRect(args, g_DrawColour, g_DrawColour, QVGB(args, 4), 10.0f, 10.0f);
}
// Called with just the four corners, this gives radii of 0 and no outline. The corners themselves
// are read without a check on argc.
void F_DrawRoundrectExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const float xrad = FloatOr0(argc, args, 4), yrad = FloatOr0(argc, args, 5);
  RoundRect(args, g_DrawColour, g_DrawColour, OutlineOr0(argc, args, 6, true), xrad, yrad);
}
void F_DrawRoundrectColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t c1 = Col(args, 4), c2 = Col(args, 5);
  RoundRect(args, c1, c2, QVGB(args, 6), 10.0f, 10.0f);
}
// The radii and the first colour are read without a check, so at least seven arguments must be
// present. Only the second colour and the outline may be left out.
void F_DrawRoundrectColourExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const float xrad = QVGF(args, 4), yrad = QVGF(args, 5);
  // A missing second colour is 0, not a copy of the first, so a seven-argument call runs from c1
  // at the centre to 0 at the edge.
  const uint32_t c1 = Col(args, 6), c2 = argc > 7 ? Col(args, 7) : 0;
  // The outline goes through QVGB here, while F_DrawRoundrectExt takes any positive number as
  // true.
  RoundRect(args, c1, c2, OutlineOr0(argc, args, 8, false), xrad, yrad);
}

// The outline is tested as a positive number here, but through QVGB in the coloured form below;
// merging the two would change which values count as true.
void F_DrawTriangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const float x3 = QVGF(args, 4), y3 = QVGF(args, 5);
  GR_Draw_Triangle(Positive(args, 6), x1, y1, x2, y2, x3, y3);
}
void F_DrawTriangleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const float x3 = QVGF(args, 4), y3 = QVGF(args, 5);
  const uint32_t c1 = Col(args, 6), c2 = Col(args, 7), c3 = Col(args, 8);
  GR_Draw_TriangleColour(c1, c2, c3, QVGB(args, 9), x1, y1, x2, y2, x3, y3);
}

// A circle is drawn as the ellipse filling its bounding square: centre (100, 50) with radius 20
// gives the corners (80, 30) and (120, 70).
void F_DrawCircle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), r = QVGF(args, 2);
  GR_Draw_Ellipse(g_DrawColour, g_DrawColour, QVGB(args, 3), x - r, y - r, x + r, y + r);
}
void F_DrawCircleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), r = QVGF(args, 2);
  const uint32_t c1 = Col(args, 3), c2 = Col(args, 4);
  GR_Draw_Ellipse(c1, c2, QVGB(args, 5), x - r, y - r, x + r, y + r);
}
void F_DrawEllipse(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  GR_Draw_Ellipse(g_DrawColour, g_DrawColour, QVGB(args, 4), x1, y1, x2, y2);
}
void F_DrawEllipseColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  const uint32_t c1 = Col(args, 4), c2 = Col(args, 5);
  GR_Draw_Ellipse(c1, c2, QVGB(args, 6), x1, y1, x2, y2);
}

void F_DrawArrow(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3), size = QVGF(args, 4);
  GR_Draw_Arrow(x1, y1, x2, y2, size);
}
void F_DrawButton(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  GR_Draw_Button(QVGB(args, 4), x1, y1, x2, y2);
}
void F_DrawHealthbar(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  float amount = QVGF(args, 4);
  if (std::isnan(amount)) amount = 0.0f;  // no bar rather than an undefined length
  const uint32_t back = Col(args, 5), minColour = Col(args, 6), maxColour = Col(args, 7);
  const int32_t direction = QVGI32(args, 8);
  const bool showBack = QVGB(args, 9), showBorder = QVGB(args, 10);
  // The middle colour is not an argument: it is the even blend of the minimum and maximum colours,
  // passed between them.
  GR_Draw_Healthbar(back, minColour, Colour_Merge(minColour, maxColour, 0.5f), maxColour, direction, showBack,
                    showBorder, x1, y1, x2, y2, amount);
}

void F_DrawPath(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = Path_Get(QVGI32(args, 0));
  if (path == nullptr) {
    QVError("Trying to drawn non-existing path.");
    return;
  }
  // An absolute path is drawn at its own coordinates, so the position in arguments 1 and 2 is not
  // even read.
  const bool absolute = QVGB(args, 3);
  const float x = absolute ? 0.0f : QVGF(args, 1), y = absolute ? 0.0f : QVGF(args, 2);
  static std::vector<float> points;  // reused: a path's strip is rebuilt each draw
  // The first pass has no buffer and is used for the vertex count alone; the second fills the
  // points. Both must get the same absolute, x and y, or the count may not match what is written.
  const int64_t n = path->DrawVertices(absolute, x, y, nullptr, 0);
  // The count is still 64 bits wide here. It has to pass this limit before it sizes the buffer and
  // is narrowed to 32 bits for the strip; an empty path draws nothing.
  if (n <= 0 || !GR_PathVerticesFit(static_cast<double>(n))) return;
  // Each vertex is an x and a y, so 5 vertices need 10 floats. Since the vector is static, a
  // shorter path reuses the storage of a longer one.
  points.resize(2 * static_cast<size_t>(n));
  path->DrawVertices(absolute, x, y, points.data(), n);
  GR_Draw_LineStrip(points.data(), static_cast<int32_t>(n));
}

void F_DrawSetCirclePrecision(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  GR_SetCirclePrecision(QVGI32(args, 0));
}
void F_DrawGetCirclePrecision(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_CirclePrecision);
}
