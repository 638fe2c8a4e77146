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
