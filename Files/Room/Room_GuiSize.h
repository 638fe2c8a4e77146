#pragma once
// The GUI's coordinate space: a fixed size, or the window's size with a
// scale and an offset (GuiSizing). A change made while the GUI is drawn is
// applied at once through the hook the GUI matrix code installs.
#include <cstdint>

// The window-to-GUI matrix (rows of four) that the GUI matrices leave: rows 0,
// 1 and 3 map a window position into GUI space. Identity until set.
extern float g_WindowToGUIMatrix[4][4];

// The mark of an offset that is not set (2 to the 31st).
constexpr float kGuiOffsetUnset = 2147483648.0f;

// A fixed size; maximise off, scales 1, offsets unset.
void GUI_SetSize(int32_t width, int32_t height);
// Maximise on with scales 1, offsets unset and no size; then the values
// given (up to four: x scale, y scale, x offset, y offset) are stored in
// order, unless they are exactly two values of -1.
void GUI_SetMaximise(int32_t count, const float* values);

// Applies the current settings to the GUI matrices; null drops it.
using GuiApplyHook = void (*)();
void GUI_SetApplyHook(GuiApplyHook hook);
