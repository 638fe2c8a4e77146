#pragma once
// The UI-layer roots: each lays out its UI layer for a rectangle (left, top,
// right, bottom) before the layers are drawn, in mode 2 for a room view and
// 4 for the GUI pass. The UI-layer loader fills the list; until it exists
// the list stays empty.
#include <cstdint>

class UILayerRoot {
 public:
  virtual ~UILayerRoot() = default;
  virtual void Layout(const float* rect, int32_t mode) = 0;
};

struct UILayerRootList {
  UILayerRoot** items = nullptr;
  int32_t count = 0;
};
extern UILayerRootList g_UILayerRoots;

// Lays out every root for the rectangle.
void UILayerRoots_Layout(const float* rect, int32_t mode);

// The record of a text item of a UI layer's flex panel; the text element
// made for it points to it (the element's m_flexNode). The layout reads its
// position and scale from here.
struct FlexTextRecord {
  float x = 0.0f;
  float y = 0.0f;
  int32_t font = -1;
  float xscale = 1.0f;
  float yscale = 1.0f;
};
