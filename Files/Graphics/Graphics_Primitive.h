#pragma once
// The untextured shapes of two-dimensional drawing (points, lines, thick
// lines, arrows, triangles, rectangles, ellipses, rounded rectangles,
// buttons, health bars), the clears, and the primitive builder scripts fill
// vertex by vertex. Shapes draw with the white texture, so shapes of one
// type and format share a batch. Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Circle.h"

struct TexturePageEntry;

extern float g_PrimitiveOffsetX, g_PrimitiveOffsetY;  // 1.0 unless the options say 0

constexpr int32_t kPrimitiveBuilderSize = 1001;
struct PrimitiveBuilder {
  VertexTextured vertices[kPrimitiveBuilderSize];
  int32_t count = 0;
  int32_t type = 0;
  int32_t texture = -1;
  // The region of the page entry begun with, copied: the entry's asset may be
  // freed before the vertices come.
  bool hasEntry = false;
  float entryX = 0, entryY = 0, entryWidth = 0, entryHeight = 0;
  int32_t entryTextureWidth = 0, entryTextureHeight = 0;
};
extern PrimitiveBuilder g_PrimitiveBuilder;

void GR_SetDrawColour(uint32_t colour);
void GR_SetDrawAlpha(float alpha);
uint32_t GR_MakeColour(uint32_t red, uint32_t green, uint32_t blue);

void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_ClearDepth(float depth);
void GR_Draw_ClearStencil(int32_t stencil);
void GR_Draw_ClearExt(bool colour, uint32_t value, bool depth, bool stencil, int32_t stencilValue, float depthValue);
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(uint32_t colour, float x, float y);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width);
// A line strip through n points (x, y pairs) in the drawing colour, drawn
// in strips of at most this many vertices.
constexpr int32_t kStripPartVertices = 16384;
void GR_Draw_LineStrip(const float* xy, int32_t n);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void GR_Draw_TriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2, float y2,
                            float x3, float y3);
void GR_Draw_Rectangle(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1, float y1, float x2,
                       float y2);
void GR_Draw_Ellipse(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2);
void GR_Draw_RoundRect(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2, float cw,
                       float ch);
void GR_Draw_Button(bool up, float x1, float y1, float x2, float y2);
void GR_Draw_Healthbar(uint32_t back, uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                       bool showBack, bool showBorder, float x1, float y1, float x2, float y2, float amount);

void GR_Primitive_Begin(int32_t type);
// Textured by a page entry when one is given, else by a texture id (-1: none);
// an id that cannot be drawn now reports "Illegal texture supplied.".
void GR_Primitive_BeginTexture(int32_t type, int32_t texture, TexturePageEntry* entry);
// Appends a vertex while the builder holds at most 1,000; u, v map into an entry's rectangle.
void GR_Primitive_Vertex(float x, float y, uint32_t colour, float u, float v);
// Hands the vertices to the batch; they stay for another end. A list that is
// not a whole number of primitives is drawn alone, so its stray vertices
// never shift the primitives of another draw.
void GR_Primitive_End();

// A 24-bit BMP file of the pixels (bytes 0, 1, 2 of each), bottom row first.
uint8_t* GR_MakeBMP24(const uint8_t* pixels, int32_t width, int32_t height, int32_t* size, int32_t bytesPerPixel);
