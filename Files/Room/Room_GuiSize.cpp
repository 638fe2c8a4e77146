/*
 * Keeps the GUI's size settings, either fixed or maximised, and runs the installed hook at once
 * when a change comes during the GUI pass.
 */
#include "Files/Room/Room_GuiSize.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_Main.h"

float g_WindowToGUIMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

namespace {

GuiApplyHook s_Apply = nullptr;

void ApplyWhileDrawingGui() {
  if (g_Surfaces.guiPass && s_Apply != nullptr) s_Apply();
}

void ResetScalesAndOffsets() {
  GuiSizing.maximiseScaleX = GuiSizing.maximiseScaleY = 1.0f;
  GuiSizing.maximiseOffsetX = GuiSizing.maximiseOffsetY = kGuiOffsetUnset;
}

}  // namespace

void GUI_SetSize(int32_t width, int32_t height) {
  GuiSizing.width = width;
  GuiSizing.height = height;
  GuiSizing.maximise = false;
  ResetScalesAndOffsets();
  ApplyWhileDrawingGui();
}

void GUI_SetMaximise(int32_t count, const float* values) {
  GuiSizing.maximise = true;
  ResetScalesAndOffsets();
  GuiSizing.width = GuiSizing.height = -1;
  // Two values of -1 keep the defaults set above, while 2 and 2 set both scales to 2 and leave the
  // offsets unset. With a count of 0, values is not read.
  const bool defaults = count == 2 && values[0] == -1.0f && values[1] == -1.0f;
  if (!defaults) {
    float* fields[4] = {&GuiSizing.maximiseScaleX, &GuiSizing.maximiseScaleY, &GuiSizing.maximiseOffsetX,
                        &GuiSizing.maximiseOffsetY};
    for (int32_t i = 0; i < count && i < 4; ++i) *fields[i] = values[i];
  }
  ApplyWhileDrawingGui();
}

void GUI_SetApplyHook(GuiApplyHook hook) { s_Apply = hook; }
