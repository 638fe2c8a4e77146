/*
 * Copies the room's visible views into fixed records and derives the scales that stretch the union
 * of their ports over the target. Views_ScaledPort then applies those shared scales to a single
 * view.
 */
#include "Files/Run/Run_Views.h"

#include "Files/Room/Room_Main.h"
#include "Platform/Truncate.h"

ViewSnapshot g_ViewSnapshots[kViewSnapshotCount] = {};
int32_t g_ViewSnapshotCount = 0;
float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;

namespace {

// Lowers the count only for a record in use, which keeps g_ViewSnapshotCount equal to the number
// of active records.
void ClearRecord(int32_t k) {
  if (g_ViewSnapshots[k].active != 0) --g_ViewSnapshotCount;
  g_ViewSnapshots[k] = ViewSnapshot{};
}

}  // namespace

void Views_Clear() {
  for (int32_t k = 0; k < kRoomViewCount; ++k) ClearRecord(k);
}

void Views_TakeSnapshots(const CRoom* room, float targetWidth, float targetHeight) {
  if (room == nullptr || room->viewsEnabled == 0) {
    Views_Clear();
    return;
  }
  // Inverted extremes: the first visible port replaces them, and with none the spans stay
  // negative, which selects scale 1.
  float left = 999999.0f, right = -999999.0f, top = 999999.0f, bottom = -999999.0f;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    // Cleared before the visibility test, so a view hidden since the last snapshot leaves no old
    // record and a visible one is not counted twice.
    ClearRecord(k);
    const RoomView* v = room->views[k];
    if (v == nullptr || v->visible == 0) continue;
    ++g_ViewSnapshotCount;
    ViewSnapshot& s = g_ViewSnapshots[k];
    s = {1,
         v->viewX,
         v->viewY,
         v->viewWidth,
         v->viewHeight,
         static_cast<float>(v->portX),
         static_cast<float>(v->portY),
         static_cast<float>(v->portWidth),
         static_cast<float>(v->portHeight),
         v->angle,
         v->surfaceId,
         v->cameraId};
    // Ports at 0 to 640 and 640 to 1280 span 1280, so a target 1920 wide gives a horizontal scale
    // of 1.5.
    if (s.xport < left) left = s.xport;
    if (s.xport + s.wport > right) right = s.xport + s.wport;
    if (s.yport < top) top = s.yport;
    if (s.yport + s.hport > bottom) bottom = s.yport + s.hport;
  }
  // Ports that span nothing on an axis (or no visible view) leave it unscaled.
  g_PortScaleX = right - left > 0.0f ? targetWidth / (right - left) : 1.0f;
  g_PortScaleY = bottom - top > 0.0f ? targetHeight / (bottom - top) : 1.0f;
}

// A scaled port past the 32-bit range is the smallest integer, as the
// processor's truncation gives it.
ViewPort Views_ScaledPort(const RoomView& view) {
  auto scaled = [](int32_t v, float scale) { return TruncToInt32(static_cast<float>(v) * scale); };
  return {scaled(view.portX, g_PortScaleX), scaled(view.portY, g_PortScaleY), scaled(view.portWidth, g_PortScaleX),
          scaled(view.portHeight, g_PortScaleY)};
}
