#include "Files/Room/Room_Main.h"

RoomTableRecord RoomTable;
TimelineTableRecord TimelineTable;
CRoom* g_CurrentRoom = nullptr;

CRoom* Room_GetCurrent() { return g_CurrentRoom; }

const char* Room_GetName(int32_t index) {
  if (index < 0 || index >= RoomTable.count || RoomTable.rooms == nullptr || RoomTable.names == nullptr)
    return nullptr;
  if (RoomTable.rooms[index] == nullptr) return nullptr;
  return RoomTable.names[index];
}

const char* Timeline_GetName(int32_t index) {
  if (index < 0 || index >= TimelineTable.count || TimelineTable.timelines == nullptr ||
      TimelineTable.names == nullptr)
    return nullptr;
  if (TimelineTable.timelines[index] == nullptr) return nullptr;
  return TimelineTable.names[index];
}
