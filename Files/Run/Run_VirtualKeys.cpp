/*
 * Turns the shown virtual keys into triangle vertices by scaling GUI coordinates to the window
 * area left inside the letterbox bars.
 */
#include "Files/Run/Run_VirtualKeys.h"

#include "Files/Extension/Extension_VirtualKeys.h"

int32_t BuildVirtualKeyVertices(const VirtualKeyView& view, std::vector<VirtualKeyVertex>* out) {
  out->clear();
  const float ww = static_cast<float>(view.clientWidth);
  const float wh = static_cast<float>(view.clientHeight);
  const float W = static_cast<float>(view.guiWidth != -1 ? view.guiWidth : view.clientWidth);
  const float H = static_cast<float>(view.guiHeight != -1 ? view.guiHeight : view.clientHeight);
  int32_t xo = 0, yo = 0;
  if (view.letterbox && view.surfaceWidth > 0 && view.surfaceHeight > 0) {
    const float sw = static_cast<float>(view.surfaceWidth);
    const float sh = static_cast<float>(view.surfaceHeight);
    // The surface fitted to the window's width decides where the bars go. An 800x600 window with a
    // 1600x900 surface needs 450 rows, so yo is (600 - 450) / 2 = 75.
    if (ww / (sw / sh) < wh) {
      yo = static_cast<int32_t>((wh - ww * sh / sw) / 2.0f);
    } else {
      xo = static_cast<int32_t>((ww - (sw / sh) * wh) / 2.0f);
    }
  }
  // Avoids dividing by zero; out is already empty.
  if (W == 0.0f || H == 0.0f) return 0;
  const float spanX = ww - 2.0f * static_cast<float>(xo);
  const float spanY = wh - 2.0f * static_cast<float>(yo);
  auto X = [&](int32_t v) { return static_cast<float>(v) / W * spanX + static_cast<float>(xo); };
  auto Y = [&](int32_t v) { return static_cast<float>(v) / H * spanY + static_cast<float>(yo); };
  int32_t keys = 0;
  for (const VirtualKeyRecord& k : VirtualKeyTable) {
    if ((k.flags & kVirtualKeyShown) == 0) continue;
    const float l = X(k.left), r = X(k.right), t = Y(k.top), b = Y(k.bottom);
    // Two triangles sharing the diagonal from top left to bottom right.
    const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
    for (const auto& c : corners) out->push_back({0.0f, 0.0f, 0xFFFFFFFFu, c[0], c[1], 0.5f});
    ++keys;
  }
  return keys;
}
