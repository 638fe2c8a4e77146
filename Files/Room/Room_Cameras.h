#pragma once
// The cameras' side of the rooms: cameras made from a room's views, the
// views' cameras kept past a room's end, and what the cameras read of rooms
// and instances (CameraServices), which the rooms install before main.
#include <cstdint>

#include "Files/Graphics/Graphics_Camera.h"

struct RoomView;

CCamera* Camera_CreateFromRoomView(const RoomView* view);
// Marks the views' cameras to be kept (or not) past the room's end.
void Camera_SetRoomKeep(const RoomView* const* views, int32_t count, bool keep);

// The services over the current room and the instance tables.
CameraServices Room_CameraServices();
