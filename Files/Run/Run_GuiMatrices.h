#pragma once
// The GUI's transforms: the view matrix that draws GUI units into the
// window, the window-to-GUI matrix the mouse mapping reads, and the GUI
// rectangle that is the view area of the GUI pass. Main thread only.
#include <cstdint>

struct GuiRect {
  float left, top, right, bottom;
};
// Either matrix may be null; the rectangle comes back in any case.
GuiRect GUI_GetMatrices(float* view, float* windowToGui);
// The same matrices and the scales and offsets they are made of.
void GUI_GetTransform(float* view, float* windowToGui, float* scaleX, float* scaleY, float* offsetX, float* offsetY);
// The GUI view matrix current, the window-to-GUI matrix stored, the GUI
// rectangle the view area.
void GUI_ApplyMatrices();
// Port and projection for the whole window, then GUI_ApplyMatrices.
void GUI_SetDefaultMatrices();
// The projection GUI_SetDefaultMatrices sets for a window of width x height.
void GUI_Projection(float* out, int32_t width, int32_t height);
