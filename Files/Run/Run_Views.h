#pragma once
// The room's views as the draw pass last drew them, and the port scales that
// map the views' ports onto the drawing target; the window's mouse mapping
// reads them.
#include <cstdint>

struct CRoom;
struct RoomView;

struct ViewSnapshot {
  uint8_t active;
  float xview, yview, wview, hview;
  float xport, yport, wport, hport;
  float angle;
  int32_t surfaceId;
  int32_t cameraId;
};
constexpr int32_t kViewSnapshotCount = 8;  // one per room view
extern ViewSnapshot g_ViewSnapshots[kViewSnapshotCount];
extern int32_t g_ViewSnapshotCount;
extern float g_PortScaleX, g_PortScaleY;

// Records 0 to 7 from the room's visible views, and the port scales that make
// the union of their ports fill the target (1 on an axis the ports do not
// span). Without views enabled the records are emptied and the scales left.
void Views_TakeSnapshots(const CRoom* room, float targetWidth, float targetHeight);
void Views_Clear();

struct ViewPort {
  int32_t x, y, width, height;
};
// A view's port scaled onto the target, each product truncated.
ViewPort Views_ScaledPort(const RoomView& view);
