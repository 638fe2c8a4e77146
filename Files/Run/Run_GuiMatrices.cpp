/*
 * Works out how the GUI lies in the window and turns that into matrices and a view rectangle.
 * Transform reads the window, GUI and application surface sizes anew at each call, Fill writes its
 * scales and offsets as a view matrix and a window-to-GUI matrix, and the public functions return
 * them or make them current. GUI_SetDefaultMatrices sets up the whole GUI pass: port, projection,
 * then view. The UI layers get the same rectangle through a getter installed during static
 * initialisation.
 */
#include "Files/Run/Run_GuiMatrices.h"

#include <cmath>
#include <cstring>

#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The scales are window pixels per GUI unit, the offsets place the GUI's origin relative to the
// window's centre, and hw and hh are half the window's size.
struct GuiTransform {
  float sx, sy, ox, oy, hw, hh;
};

void AppSurfaceSize(float* w, float* h) {
  const int32_t id = ApplicationSurfaceId;
  if (!ApplicationSurface_Missing() && GR_Surface_Exists(id)) {
    *w = static_cast<float>(GR_Surface_GetWidth(id));
    *h = static_cast<float>(GR_Surface_GetHeight(id));
  } else {
    *w = static_cast<float>(g_ApplicationSurface.wantedWidth);
    *h = static_cast<float>(g_ApplicationSurface.wantedHeight);
  }
}

GuiTransform Transform() {
  const auto ww = static_cast<float>(Draw_BackBufferWidth()), wh = static_cast<float>(Draw_BackBufferHeight());
  float gw = static_cast<float>(GuiSizing.width), gh = static_cast<float>(GuiSizing.height);
  float aw = 0.0f, ah = 0.0f;
  AppSurfaceSize(&aw, &ah);
  const bool noSurface = ApplicationSurface_Missing();
  // A negative GUI size means none was set: the GUI then takes the application surface's size, or
  // the window's when that surface is missing.
  if (gw < 0.0f) gw = noSurface ? ww : aw;
  if (gh < 0.0f) gh = noSurface ? wh : ah;
  float left = 0.0f, top = 0.0f, right = ww, bottom = wh;
  // Letterboxing fits the surface's aspect into the window. A surface of 800x400 in a window of
  // 1000x800 has aspect 2; 1000 / 2 = 500 is below 800, so the bars go above and below, with top
  // 150 and bottom 650.
  if (g_ApplicationSurface.keepAspect && g_ApplicationSurface.inUse && aw > 0.0f && ah > 0.0f) {
    const float a = aw / ah;
    if (ww / a < wh) {
      top = std::trunc((wh - ww / a) * 0.5f);
      bottom = top + std::trunc(ww / a);
    } else {
      left = std::trunc((ww - wh * a) * 0.5f);
      right = left + std::trunc(wh * a);
    }
  }
  GuiTransform t{};
  t.hw = ww * 0.5f;
  t.hh = wh * 0.5f;
  if (GuiSizing.maximise) {
    t.sx = GuiSizing.maximiseScaleX;
    t.sy = GuiSizing.maximiseScaleY;
    // Half an odd size is rounded down to keep the origin on a whole pixel: a width of 801 gives
    // -400.
    t.ox = -std::floor(t.hw);
    t.oy = -std::floor(t.hh);
    if (GuiSizing.maximiseOffsetX != kGuiOffsetUnset) t.ox += GuiSizing.maximiseOffsetX;
    if (GuiSizing.maximiseOffsetY != kGuiOffsetUnset) t.oy += GuiSizing.maximiseOffsetY;
  } else {
    // An empty GUI keeps scale 1 rather than dividing by zero.
    t.sx = gw > 0.0f ? (right - left) / gw : 1.0f;
    t.sy = gh > 0.0f ? (bottom - top) / gh : 1.0f;
    // The bars are equal on both sides, so half the picture's size is enough and left and top are
    // not needed. In the 1000x800 example with an 800x400 GUI, the scales are 1.25 and the offsets
    // -500 and -250.
    t.ox = -(right - left) * 0.5f;
    t.oy = -(bottom - top) * 0.5f;
  }
  // Fill and GUI_GetMatrices divide by the scales, and a maximise scale may be zero.
  if (t.sx == 0.0f) t.sx = 1.0f;
  if (t.sy == 0.0f) t.sy = 1.0f;
  return t;
}

void Fill(const GuiTransform& t, float* view, float* windowToGui) {
  std::memcpy(view, kIdentity, sizeof kIdentity);
  for (int32_t r = 0; r < 3; ++r) {
    view[4 * r] *= t.sx;
    view[4 * r + 1] *= t.sy;
  }
  view[12] += t.ox;
  view[13] += t.oy;
  // Moves GUI depth 0 near the middle of GUI_Projection's range, which takes view depths 1 to
  // 32000 to 0 to 1.
  view[14] += 16000.0f;
  std::memcpy(windowToGui, kIdentity, sizeof kIdentity);
  for (int32_t r = 0; r < 3; ++r) {
    windowToGui[4 * r] *= 1.0f / t.sx;
    windowToGui[4 * r + 1] *= 1.0f / t.sy;
  }
  // Inverts the view for window pixels counted from the top left corner. In the example the
  // vertical term is -(400 - 250) / 1.25 = -120, so window row 150 maps to 150 / 1.25 - 120 = 0,
  // the GUI's top.
  windowToGui[12] += -(t.hw + t.ox) / t.sx;
  windowToGui[13] += -(t.hh + t.oy) / t.sy;
  windowToGui[14] -= 1.0f;
}

float Whole(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

}  // namespace

GuiRect GUI_GetMatrices(float* view, float* windowToGui) {
  float localView[16], localWindow[16];
  const GuiTransform t = Transform();
  Fill(t, view != nullptr ? view : localView, windowToGui != nullptr ? windowToGui : localWindow);
  // The window's edges in GUI units, rounded outwards so that the rectangle covers partly visible
  // units. It includes the letterbox bars: the example gives top -120 and bottom 520, not 0 and
  // 400.
  return {Whole(std::floor((-t.hw - t.ox) / t.sx)), Whole(std::floor((-t.hh - t.oy) / t.sy)),
          Whole(std::ceil((t.hw - t.ox) / t.sx)), Whole(std::ceil((t.hh - t.oy) / t.sy))};
}

void GUI_GetTransform(float* view, float* windowToGui, float* scaleX, float* scaleY, float* offsetX, float* offsetY) {
  float localView[16], localWindow[16];
  const GuiTransform t = Transform();
  Fill(t, view != nullptr ? view : localView, windowToGui != nullptr ? windowToGui : localWindow);
  if (scaleX != nullptr) *scaleX = t.sx;
  if (scaleY != nullptr) *scaleY = t.sy;
  if (offsetX != nullptr) *offsetX = t.ox;
  if (offsetY != nullptr) *offsetY = t.oy;
}

void GUI_ApplyMatrices() {
  float view[16];
  const GuiRect r = GUI_GetMatrices(view, &g_WindowToGUIMatrix[0][0]);
  Graphics::SetMatrix(kMatrixView, view);
  g_ViewBounds = {r.left, r.top, r.right, r.bottom};
}

void GUI_Projection(float* out, int32_t width, int32_t height) {
  std::memset(out, 0, 16 * sizeof(float));
  // A window without area would divide by zero below, so it gets the identity.
  if (width == 0 || height == 0) {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    return;
  }
  out[0] = 2.0f / static_cast<float>(width);
  // The negative height turns the vertical axis over, so that GUI y grows downwards.
  out[5] = 2.0f / static_cast<float>(-height);
  out[10] = 1.0f / 31999.0f;
  out[14] = -1.0f / 31999.0f;
  out[15] = 1.0f;
}

void GUI_SetDefaultMatrices() {
  const int32_t w = Draw_BackBufferWidth(), h = Draw_BackBufferHeight();
  GR_Port_Set(0, 0, w, h);
  float projection[16];
  GUI_Projection(projection, w, h);
  Graphics::SetMatrix(kMatrixProjection, projection);
  GUI_ApplyMatrices();
}

namespace {

void UILayerGuiRect(float* rect) {
  const GuiRect r = GUI_GetMatrices(nullptr, nullptr);
  rect[0] = r.left;
  rect[1] = r.top;
  rect[2] = r.right;
  rect[3] = r.bottom;
}

// The UI layers lay out their GUI layers in this rectangle.
const bool s_UILayerGuiRectInstalled = (UILayers_SetGuiRectGetter(UILayerGuiRect), true);

}  // namespace
