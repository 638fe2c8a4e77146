/*
 * Draws the runner's basic shapes by writing vertices into the shared batch, clears the targets,
 * builds script-defined primitives and packs pixels into a BMP. A shape asks Colour16 or Colour24
 * for vertices with the white texture, gives up if it gets null, and fills them at GR_Depth. The
 * draw colour and alpha are shared state that the setters here keep in step. Script primitives run
 * through the single g_PrimitiveBuilder: a Begin call resets it, GR_Primitive_Vertex appends, and
 * GR_Primitive_End copies the result to the batch.
 */
#include "Files/Graphics/Graphics_Primitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

float g_PrimitiveOffsetX = 1.0f, g_PrimitiveOffsetY = 1.0f;
PrimitiveBuilder g_PrimitiveBuilder;

namespace {
// Entry k is the point k steps round the circle. The shapes read entries 0 to g_CirclePrecision
// inclusive, the last one closing the circle.
const float* s_Cos = g_CircleCos;
const float* s_Sin = g_CircleSin;

// Replaces the top byte with the current draw alpha, so an alpha passed within a colour is
// ignored.
uint32_t WithAlpha(uint32_t c) { return (c & 0xFFFFFF) | (g_DrawAlpha << 24); }

// The white texture leaves the vertex colour unchanged and lets untextured shapes use the textured
// path. A null result means there is nothing to write to, and callers must test for it.
VertexColour* Colour16(int32_t type, int32_t n) {
  return static_cast<VertexColour*>(Graphics::AllocVerts(type, Graphics::WhiteTexture(), kVertexFormatColour, n));
}
VertexTextured* Colour24(int32_t type, int32_t n) {
  return static_cast<VertexTextured*>(Graphics::AllocVerts(type, Graphics::WhiteTexture(), kVertexFormatTextured, n));
}
VertexTextured V24(float x, float y, uint32_t c) { return {0, 0, c, x, y, GR_Depth}; }
VertexColour V16(float x, float y, uint32_t c) { return {x, y, GR_Depth, c}; }

void Clear(uint32_t colour, int32_t stencil, int32_t flags, float depth) {
  // Pending shapes must reach the target before the clear; drawn later, they would appear on top
  // of it.
  Graphics::FlushBatch();
  Graphics::Clear(colour, stencil, flags, depth);
}

// Orders the corners and nudges a whole-numbered far edge by 0.01 of the offset.
void RectCorners(float* x1, float* y1, float* x2, float* y2) {
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (*y1 > *y2) std::swap(*y1, *y2);
  if (*x2 == std::floor(*x2)) *x2 += 0.01f * g_PrimitiveOffsetX;
  if (*y2 == std::floor(*y2)) *y2 += 0.01f * g_PrimitiveOffsetY;
}

// Colours run clockwise from the top left. The two triangles share the diagonal from top left to
// bottom right, so vertices 2 and 0 are repeated.
void FilledRect(float l, float t, float r, float b, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  VertexTextured* v = Colour24(kPrimTriangleList, 6);
  if (v == nullptr) return;
  v[0] = V24(l, t, c1);
  v[1] = V24(r, t, c2);
  v[2] = V24(r, b, c3);
  v[3] = v[2];
  v[4] = V24(l, b, c4);
  v[5] = v[0];
}
}  // namespace

// g_DrawColour carries the draw alpha in its top byte, which is why shapes using it directly need
// no WithAlpha.
void GR_SetDrawColour(uint32_t colour) { g_DrawColour = (colour & 0xFFFFFF) | (g_DrawAlpha << 24); }

void GR_SetDrawAlpha(float alpha) {
  // The clamp also turns NaN into 0, as fmax returns its other argument. The scaled value is
  // truncated: 0.5 gives 127.
  alpha = std::fmin(std::fmax(alpha, 0.0f), 1.0f);
  g_DrawAlpha = static_cast<uint32_t>(std::trunc(alpha * 255.0f));
  // The alpha byte inside g_DrawColour has to follow, or shapes that use the colour directly would
  // keep the old alpha.
  g_DrawColour = (g_DrawColour & 0xFFFFFF) | (g_DrawAlpha << 24);
}

// Components must be 0 to 255, as nothing is masked: a red of 256 would read as a green of 1.
uint32_t GR_MakeColour(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

// The flags are 1 for colour, 2 for depth and 4 for stencil; 7 clears all three.
void GR_Draw_Clear(uint32_t colour) { Clear(colour, 0, 7, 1.0f); }
void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  const auto a = static_cast<uint32_t>(std::trunc(std::fmin(std::fmax(alpha, 0.0f), 1.0f) * 255.0f));
  Clear((colour & 0xFFFFFF) | (a << 24), 0, 7, 1.0f);
}
void GR_Draw_ClearDepth(float depth) { Clear(0, 0, 2, depth); }
void GR_Draw_ClearStencil(int32_t stencil) { Clear(0, stencil, 4, 0.0f); }
void GR_Draw_ClearExt(bool colour, uint32_t value, bool depth, bool stencil, int32_t stencilValue, float depthValue) {
  Clear(value, stencilValue, (colour ? 1 : 0) | (depth ? 2 : 0) | (stencil ? 4 : 0), depthValue);
}

void GR_Draw_Point(float x, float y) { GR_Draw_PointColour(g_DrawColour, x, y); }
void GR_Draw_PointColour(uint32_t colour, float x, float y) {
  VertexColour* v = Colour16(kPrimPointList, 1);
  if (v != nullptr) v[0] = V16(x + g_PrimitiveOffsetX, y + g_PrimitiveOffsetY, WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  GR_Draw_LineColour(g_DrawColour, g_DrawColour, x1, y1, x2, y2);
}
void GR_Draw_LineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2) {
  VertexColour* v = Colour16(kPrimLineList, 2);
  if (v == nullptr) return;
  v[0] = V16(x1 + g_PrimitiveOffsetX, y1 + g_PrimitiveOffsetY, WithAlpha(c1));
  v[1] = V16(x2 + g_PrimitiveOffsetX, y2 + g_PrimitiveOffsetY, WithAlpha(c2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  GR_Draw_LineWidthColour(g_DrawColour, g_DrawColour, x1, y1, x2, y2, width);
}
void GR_Draw_LineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width) {
  x1 += g_PrimitiveOffsetX, x2 += g_PrimitiveOffsetX, y1 += g_PrimitiveOffsetY, y2 += g_PrimitiveOffsetY;
  const float l = std::hypot(x2 - x1, y2 - y1);
  // A line without length has no direction, and the division below would be by zero.
  if (l == 0.0f) return;
  // (ux, uy) is the line's direction scaled to half the width, and (-uy, ux) is that turned by a
  // right angle. For a line from (0, 0) to (10, 0) of width 4, offset aside, ux = 2 and uy = 0, so
  // the corners lie at y = 2 and y = -2.
  const float h = width / 2, ux = (x2 - x1) * h / l, uy = (y2 - y1) * h / l;
  const uint32_t a = WithAlpha(c1), b = WithAlpha(c2);
  VertexColour* v = Colour16(kPrimTriangleList, 6);
  if (v == nullptr) return;
  v[0] = V16(x1 - uy, y1 + ux, a);
  v[1] = V16(x2 - uy, y2 + ux, b);
  v[2] = V16(x2 + uy, y2 - ux, b);
  v[3] = v[2];
  v[4] = V16(x1 + uy, y1 - ux, a);
  v[5] = v[0];
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  x1 += g_PrimitiveOffsetX, x2 += g_PrimitiveOffsetX, y1 += g_PrimitiveOffsetY, y2 += g_PrimitiveOffsetY;
  const float l = std::hypot(x2 - x1, y2 - y1);
  if (l == 0.0f) return;
  // The head cannot be longer than the line itself.
  size = std::fmin(size, l);
  VertexColour* line = Colour16(kPrimLineList, 2);
  if (line == nullptr) return;
  line[0] = V16(x1, y1, g_DrawColour);
  line[1] = V16(x2, y2, g_DrawColour);
  // The base of the head lies `size` back from the tip, and its corners a third of `size` to
  // either side. For (0, 0) to (30, 0) with size 9, offset aside, the base is at x = 21 with
  // corners at y = 3 and y = -3.
  const float ux = (x2 - x1) * size / l, uy = (y2 - y1) * size / l, bx = x2 - ux, by = y2 - uy;
  VertexTextured* v = Colour24(kPrimTriangleList, 3);
  if (v == nullptr) return;
  v[0] = V24(bx - uy / 3, by + ux / 3, g_DrawColour);
  v[1] = V24(x2, y2, g_DrawColour);
  v[2] = V24(bx + uy / 3, by - ux / 3, g_DrawColour);
}

void GR_Draw_LineStrip(const float* xy, int32_t n) {
  // A long strip goes in parts, each starting on the last vertex of the one
  // before, so no part needs a block of the whole strip.
  for (int32_t first = 0; first + 1 < n; first += kStripPartVertices - 1) {
    const int32_t part = std::min(n - first, kStripPartVertices);
    VertexColour* v = Colour16(kPrimLineStrip, part);
    if (v == nullptr) return;
    for (int32_t i = 0; i < part; ++i) v[i] = V16(xy[2 * (first + i)], xy[2 * (first + i) + 1], g_DrawColour);
  }
}

void GR_Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3) {
  GR_Draw_TriangleColour(g_DrawColour, g_DrawColour, g_DrawColour, outline, x1, y1, x2, y2, x3, y3);
}
void GR_Draw_TriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2, float y2,
                            float x3, float y3) {
  const float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  // The outline takes a fourth vertex that returns to the first corner.
  VertexTextured* v = Colour24(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
  if (v == nullptr) return;
  v[0] = V24(x1 + ox, y1 + oy, WithAlpha(c1));
  v[1] = V24(x2 + ox, y2 + oy, WithAlpha(c2));
  v[2] = V24(x3 + ox, y3 + oy, WithAlpha(c3));
  if (outline) v[3] = v[0];
}

void GR_Draw_Rectangle(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1, float y1, float x2,
                       float y2) {
  // Only the far corner is offset, so the rectangle includes its last pixel: with an offset of 1,
  // a far edge of 9 becomes 10 and then 10.01 in RectCorners.
  x2 += g_PrimitiveOffsetX;
  y2 += g_PrimitiveOffsetY;
  // Corners may arrive in any order. The colours are not swapped with them, so c1 always ends up
  // at the top left.
  RectCorners(&x1, &y1, &x2, &y2);
  c1 = WithAlpha(c1), c2 = WithAlpha(c2), c3 = WithAlpha(c3), c4 = WithAlpha(c4);
  if (!outline) {
    FilledRect(x1, y1, x2, y2, c1, c2, c3, c4);
    return;
  }
  VertexTextured* v = Colour24(kPrimLineStrip, 5);
  if (v == nullptr) return;
  v[0] = V24(x1, y1, c1);
  v[1] = V24(x2, y1, c2);
  v[2] = V24(x2, y2, c3);
  v[3] = V24(x1, y2, c4);
  v[4] = v[0];
  // The corners once more as points, so corner pixels are always lit.
  VertexTextured* p = Colour24(kPrimPointList, 4);
  if (p == nullptr) return;
  p[0] = V24(x1, y1, c1);
  p[1] = V24(x2, y1, c2);
  p[2] = V24(x2, y2, c3);
  p[3] = V24(x1, y2, c4);
}

// Fits the ellipse into the box between the corners, which may come in either order. The colours
// are used with the alpha they already carry, so the caller has to supply it.
void GR_Draw_Ellipse(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2) {
  x1 += g_PrimitiveOffsetX, x2 += g_PrimitiveOffsetX, y1 += g_PrimitiveOffsetY, y2 += g_PrimitiveOffsetY;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  const int32_t p = g_CirclePrecision;
  if (outline) {
    // One vertex more than there are steps, as k = p repeats the starting point and closes the
    // ring.
    VertexColour* v = Colour16(kPrimLineStrip, p + 1);
    if (v == nullptr) return;
    for (int32_t k = 0; k <= p; ++k) v[k] = V16(cx + s_Cos[k] * rx, cy + s_Sin[k] * ry, edge);
    return;
  }
  // A fan written as a triangle list: each step gives a triangle of the centre and two
  // neighbouring points on the edge.
  VertexColour* v = Colour16(kPrimTriangleList, 3 * p);
  if (v == nullptr) return;
  for (int32_t k = 0; k < p; ++k) {
    v[3 * k] = V16(cx, cy, centre);
    v[3 * k + 1] = V16(cx + s_Cos[k] * rx, cy + s_Sin[k] * ry, edge);
    v[3 * k + 2] = V16(cx + s_Cos[k + 1] * rx, cy + s_Sin[k + 1] * ry, edge);
  }
}

void GR_Draw_RoundRect(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2, float cw,
                       float ch) {
  x1 += g_PrimitiveOffsetX, x2 += g_PrimitiveOffsetX, y1 += g_PrimitiveOffsetY, y2 += g_PrimitiveOffsetY;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // A corner ellipse wider or taller than the rectangle would push the arc centres past each
  // other; limited to its size, dx and dy stay at 0 or more.
  cw = std::fmin(cw, w);
  ch = std::fmin(ch, h);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, dx = w / 2 - cw / 2, dy = h / 2 - ch / 2;
  const int32_t p = g_CirclePrecision, q = p / 4;
  // Four arcs of q + 1 points and a closing one make 4 * q + 5: a precision of 64 gives 69 of the
  // 71 places. A larger g_CirclePrecision needs larger arrays.
  float px[65 + 6], py[65 + 6];
  int32_t n = 0;
  const float centres[4][2] = {{cx + dx, cy + dy}, {cx - dx, cy + dy}, {cx - dx, cy - dy}, {cx + dx, cy - dy}};
  for (int32_t arc = 0; arc < 4; ++arc) {
    // Both ends of an arc are included. Neighbouring arcs share the angle but not the centre, and
    // the gap between their ends is a straight side of the rectangle.
    for (int32_t k = arc * q; k <= (arc + 1) * q; ++k) {
      px[n] = centres[arc][0] + s_Cos[k] * cw / 2;
      py[n] = centres[arc][1] + s_Sin[k] * ch / 2;
      ++n;
    }
  }
  px[n] = px[0];
  py[n] = py[0];
  ++n;
  if (outline) {
    VertexTextured* v = Colour24(kPrimLineStrip, n);
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i) v[i] = V24(px[i], py[i], edge);
    return;
  }
  VertexTextured* v = Colour24(kPrimTriangleList, 3 * (n - 1));
  if (v == nullptr) return;
  // The outline is convex, so triangles from the centre to each pair of neighbouring points cover
  // it.
  for (int32_t i = 0; i + 1 < n; ++i) {
    v[3 * i] = V24(cx, cy, centre);
    v[3 * i + 1] = V24(px[i], py[i], edge);
    v[3 * i + 2] = V24(px[i + 1], py[i + 1], edge);
  }
}

void GR_Draw_Button(bool up, float x1, float y1, float x2, float y2) {
  const float ox = g_PrimitiveOffsetX, oy = g_PrimitiveOffsetY;
  const uint32_t white = WithAlpha(0xFFFFFF), grey = WithAlpha(0x808080);
  const float l = x1 + ox, t = y1 + oy, r = x2 + ox, b = y2 + oy;
  VertexTextured* v = Colour24(kPrimTriangleList, 3);
  if (v == nullptr) return;
  // The bevel is two triangles, upper left and lower right, whose colours swap when the button is
  // pressed. The face is drawn over them afterwards and leaves only the rim visible.
  v[0] = V24(l, t, up ? white : grey);
  v[1] = V24(r, t, up ? white : grey);
  v[2] = V24(l, b, up ? white : grey);
  v = Colour24(kPrimTriangleList, 3);
  if (v == nullptr) return;
  v[0] = V24(l, b, up ? grey : white);
  v[1] = V24(r, t, up ? grey : white);
  v[2] = V24(r, b, up ? grey : white);
  // The face is set in by 2. For x1 = 0, x2 = 20 and an offset of 1, the bevel spans 1 to 21 and
  // the face 2 to 19.01.
  float fl = x1 + 2, ft = y1 + 2, fr = x2 - 2 + ox, fb = y2 - 2 + oy;
  RectCorners(&fl, &ft, &fr, &fb);
  const uint32_t face = WithAlpha(g_DrawColour);
  FilledRect(fl, ft, fr, fb, face, face, face, face);
}

void GR_Draw_Healthbar(uint32_t back, uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                       bool showBack, bool showBorder, float x1, float y1, float x2, float y2, float amount) {
  if (showBack) GR_Draw_Rectangle(back, back, back, back, false, x1, y1, x2, y2);
  if (showBack && showBorder) GR_Draw_Rectangle(0, 0, 0, 0, true, x1, y1, x2, y2);
  amount = std::fmin(std::fmax(amount, 0.0f), 100.0f);
  // An empty bar still shows its background and border, which are already drawn by now.
  if (amount == 0.0f) return;
  const float f = amount / 100;
  // Moves one edge to shorten the bar: 1 keeps the right edge fixed, 2 the top, 3 the bottom, and
  // other values the left.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  // Two blends meet at 50: an amount of 25 is halfway from the minimum to the middle colour, 75
  // halfway from the middle to the maximum.
  const uint32_t c = amount > 50 ? Colour_Merge(midColour, maxColour, (amount - 50) / 50)
                                 : Colour_Merge(minColour, midColour, amount / 50);
  GR_Draw_Rectangle(c, c, c, c, false, x1, y1, x2, y2);
  if (showBorder) GR_Draw_Rectangle(0, 0, 0, 0, true, x1, y1, x2, y2);
}

void GR_Primitive_Begin(int32_t type) {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  // There is one builder, so beginning again discards vertices that were not ended. hasEntry must
  // be reset as well, or the coordinates would still be mapped into the previous entry's page
  // area.
  b.count = 0;
  b.type = type;
  b.texture = -1;
  b.hasEntry = false;
}

void GR_Primitive_BeginTexture(int32_t type, int32_t texture, TexturePageEntry* entry) {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  b.count = 0;
  b.type = type;
  b.hasEntry = false;
  b.texture = texture;
  if (entry != nullptr) {
    b.hasEntry = true;
    b.entryX = entry->sourceX;
    b.entryY = entry->sourceY;
    b.entryWidth = entry->sourceWidth;
    b.entryHeight = entry->sourceHeight;
    // The entry's page replaces the texture passed in. The page's size is kept for
    // GR_Primitive_Vertex to divide by, and is 1 x 1 when the page cannot be had, which avoids a
    // division by zero.
    b.texture = entry->texturePage;
    const CTexture* t = GR_Texture_GetForDraw(b.texture, true, false, false, true);
    b.entryTextureWidth = t != nullptr ? t->textureWidth : 1;
    b.entryTextureHeight = t != nullptr ? t->textureHeight : 1;
    return;
  }
  // -1 means untextured and is valid. Other numbers must load, or the script gets an error.
  if (texture == -1 || GR_Texture_EnsureLoaded(texture, false, false, false, true)) return;
  QVError("Illegal texture supplied.");
}

void GR_Primitive_Vertex(float x, float y, uint32_t colour, float u, float v) {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  // Bounds the vertex array: 1001 vertices are taken and further ones silently dropped.
  if (b.count > 1000) return;
  if (b.hasEntry) {
    // Maps 0 to 1 across the entry onto its part of the page. With entryX = 64, entryWidth = 32
    // and a page 256 wide, u = 0.5 becomes (64 + 16) / 256 = 0.3125.
    u = (b.entryX + u * b.entryWidth) / static_cast<float>(b.entryTextureWidth);
    v = (b.entryY + v * b.entryHeight) / static_cast<float>(b.entryTextureHeight);
  }
  b.vertices[b.count++] = {u, v, colour, x, y, GR_Depth};
}

// The vertices stay in the builder, so a second call without a Begin draws them again.
void GR_Primitive_End() {
  PrimitiveBuilder& b = g_PrimitiveBuilder;
  int32_t primitives = 0;
  switch (b.type) {
    case kPrimPointList: primitives = b.count; break;
    case kPrimLineList: primitives = b.count / 2; break;
    // Strips and fans share vertices: a line strip of n has n - 1 lines, a triangle strip or fan n
    // - 2 triangles. Too few vertices give 0 or less and draw nothing.
    case kPrimLineStrip: primitives = b.count - 1; break;
    case kPrimTriangleList: primitives = b.count / 3; break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: primitives = b.count - 2; break;
    default: return;
  }
  if (primitives <= 0) return;
  CTexture* t = b.texture >= 0 ? GR_Texture_GetForDraw(b.texture, false, false, false, true) : nullptr;
  DeviceTexture* texture = t != nullptr ? t->gpuObject : nullptr;
  // Only lists made of complete primitives may join other vertices. With a leftover vertex, as in
  // a triangle list of 4, the next shape's triangles would start one vertex early, and joined
  // strips or fans would be connected, so those go alone.
  const bool whole = (b.type == kPrimLineList && b.count % 2 == 0) ||
                     (b.type == kPrimTriangleList && b.count % 3 == 0) || b.type == kPrimPointList;
  void* to = whole ? Graphics::AllocVerts(b.type, texture, kVertexFormatTextured, b.count)
                   : Graphics::AllocVertsAlone(b.type, texture, kVertexFormatTextured, b.count);
  if (to != nullptr) memcpy(to, b.vertices, sizeof(VertexTextured) * static_cast<size_t>(b.count));
}

// `bpp` is bytes per pixel and at least 3. The sizes are 32-bit, so the file must stay below 2^31
// bytes. The returned block passes to the caller, and `size` may be null.
uint8_t* GR_MakeBMP24(const uint8_t* pixels, int32_t width, int32_t height, int32_t* size, int32_t bpp) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16. The
  // pixels start at 54, after the 14-byte file header and the 40-byte info header.
  const int32_t row = (width * 3 + 3) / 4 * 4, image = row * height, file = 54 + image;
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(file), __FILE__, __LINE__, true));
  auto put32 = [out](int32_t at, uint32_t v) { memcpy(out + at, &v, 4); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(file));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  put32(34, static_cast<uint32_t>(image));
  for (int32_t y = 0; y < height; ++y) {
    // A positive height means rows are stored bottom up, so file row 0 is the last source row.
    const uint8_t* src =
        pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * static_cast<size_t>(bpp);
    uint8_t* dst = out + 54 + static_cast<size_t>(y) * static_cast<size_t>(row);
    // The first three bytes are copied in order and a fourth is skipped. BMP expects blue, green,
    // red, so the source must already be in that order.
    for (int32_t x = 0; x < width; ++x) memcpy(dst + x * 3, src + static_cast<size_t>(x) * static_cast<size_t>(bpp), 3);
  }
  if (size != nullptr) *size = file;
  return out;
}
