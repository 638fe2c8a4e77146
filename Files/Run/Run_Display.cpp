/*
 * Implements the display, GUI size and application surface builtins and lists them in a table for
 * registration. They mostly read or change state shared with drawing: GuiSizing,
 * g_ApplicationSurface, g_Surfaces and the runner window's client size. A setter only records the
 * new choice; the surface's position is taken from the same rectangle that the draw pass uses.
 */
#include "Files/Run/Run_Display.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Window.h"
#include "Host/Shell/SystemInfo.h"

namespace {

// Follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
float RoundEven(float v) { return std::nearbyint(v); }

void F_DisplayGetDpiX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, host::shell::DisplayDpi(false));
}
void F_DisplayGetDpiY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, host::shell::DisplayDpi(true));
}

void F_DisplaySetGuiSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GUI_SetSize(QVGI32(args, 0), QVGI32(args, 1));
  SetRValueReal(result, 0.0);
}

void F_DisplaySetGuiMaximise(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  float values[4] = {};
  // Arguments past the fourth are ignored and those not given stay 0; count tells GUI_SetMaximise
  // how many were really passed.
  const int32_t count = argc < 4 ? argc : 4;
  for (int32_t i = 0; i < count; ++i) values[i] = QVGF(args, i);
  GUI_SetMaximise(count, values);
}

// The size set, else the window's (maximised, or no surface to go by), else
// the application surface's; divided by the scale (a scale of 0 by 1).
double GuiExtent(int32_t set, int32_t window, int32_t surface, float scale) {
  int32_t w = set;
  // A negative size means none was set. With -1, no maximising and a surface 1280 wide, a scale of
  // 3 gives 426.67, cut to 426. A size that was set is divided by the scale as well.
  if (w < 0) w = GuiSizing.maximise || ApplicationSurface_Missing() ? window : surface;
  const float divisor = scale == 0.0f ? 1.0f : scale;
  return std::trunc(static_cast<float>(w) / divisor);
}

void F_DisplayGetGuiWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result,
                GuiExtent(GuiSizing.width, g_RunnerWindow.clientWidth, g_Surfaces.appWidth, GuiSizing.maximiseScaleX));
}
void F_DisplayGetGuiHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(
      result, GuiExtent(GuiSizing.height, g_RunnerWindow.clientHeight, g_Surfaces.appHeight, GuiSizing.maximiseScaleY));
}

void F_ApplicationSurfaceDrawEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_ApplicationSurface.autoDraw = QVGR(args, 0) > 0.5;
}
void F_ApplicationSurfaceIsDrawEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_ApplicationSurface.autoDraw ? 1.0 : 0.0);
}

// Switching off remembers the size the surface had, so switching on again
// makes it that size.
void F_ApplicationSurfaceEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  ApplicationSurfaceState& app = g_ApplicationSurface;
  // Only an enabled surface updates the remembered size, so switching off twice keeps the size
  // from the first time.
  if (app.enabled) {
    app.rememberedWidth = g_Surfaces.appWidth;
    app.rememberedHeight = g_Surfaces.appHeight;
  }
  app.enabled = QVGR(args, 0) > 0.5;
}
void F_ApplicationSurfaceIsEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_ApplicationSurface.enabled ? 1.0 : 0.0);
}

// Where the draw pass puts the application surface in the window, rounded
// to whole pixels (ties to even).
void F_ApplicationGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const DrawRect r = Draw_ApplicationSurfaceRect();
  const float x1 = RoundEven(r.x), y1 = RoundEven(r.y);
  // The far corner is the rounded near corner plus the exact size, rounded again. With x = 10.4
  // and a width of 100.3, x1 is 10 and the right side is 110, where rounding the plain sum of
  // 110.7 would give 111.
  MakeRealArrayResult(result, {x1, y1, RoundEven(x1 + r.width), RoundEven(y1 + r.height)});
}

// Both spellings of the maximise builtin share one function.
constexpr FunctionEntry kRows[] = {
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_surface_is_draw_enabled", F_ApplicationSurfaceIsDrawEnabled, 0},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const FunctionEntry> Display_PlatformRows() { return kRows; }
