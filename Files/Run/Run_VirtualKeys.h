#pragma once
// The on-screen virtual keys as the frame loop draws them: untextured quads
// over the window, placed from GUI coordinates into the window (inside the
// letterbox when the application surface keeps its aspect ratio).
#include <cstdint>
#include <vector>

// One vertex of a 24-byte triangle-list vertex: texture coordinates, colour,
// then position and depth.
struct VirtualKeyVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(VirtualKeyVertex) == 24, "triangle-list vertices are 24 bytes");

// What the placement reads of the display.
struct VirtualKeyView {
  int32_t guiWidth = -1;  // display_set_gui_size; -1 unset
  int32_t guiHeight = -1;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  bool letterbox = false;  // the application surface is in use and keeps its aspect
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
};

// Six vertices per shown key of VirtualKeyTable into out (emptied first);
// returns the number of keys.
int32_t BuildVirtualKeyVertices(const VirtualKeyView& view, std::vector<VirtualKeyVertex>* out);
