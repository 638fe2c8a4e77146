#pragma once
// One read-back pixel as a script value: a colour number for the colour
// formats, an array of four numbers for the float formats.
#include <cstdint>

struct RValue;

// False (and the number 0) for a null pixel or a format it does not know.
bool PixelToRValue(RValue* result, const void* pixel, int32_t format);

// The screen's pixel at (x, y) after the pending batch is drawn; false (and
// the number 0) when nothing could be read. A number is whole.
bool GR_Screen_GetPixel(int32_t x, int32_t y, RValue* result);

// Sets the alpha byte of every pixel of a tightly packed width x height
// block to 255; a height of 0 or less does nothing.
void MakeOpaque(uint32_t* pixels, int32_t width, int32_t height);

// A room point to the back buffer's pixel through the view being drawn
// (installed by the runner; null truncates).
using RoomToPixelFn = void (*)(float x, float y, int32_t* px, int32_t* py);
extern RoomToPixelFn g_RoomToPixel;

// The part of the back buffer the screen capture saves: all of it, or the
// application surface's letterboxed area when it is in use and keeps its aspect.
struct CaptureRect {
  int32_t x, y, w, h;
};
CaptureRect ScreenCaptureRect(int32_t backWidth, int32_t backHeight, bool letterboxed, int32_t appWidth,
                              int32_t appHeight);
// A part (x, y, w, h) clipped to a client area of clientWidth x clientHeight;
// false when nothing is left.
bool ClipCapturePart(int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t clientWidth, int32_t clientHeight);
