#include "Files/Room/Room_Main.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_Runner.h"
#include "Platform/MemoryManager.h"

RoomTableRecord RoomTable;
TimelineTableRecord TimelineTable;
CRoom* g_CurrentRoom = nullptr;

CRoom* Room_GetCurrent() { return g_CurrentRoom; }

void Room_SetCaption(const char* text) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  char* copy = text != nullptr ? DuplicateString(text) : nullptr;
  if (room->caption != nullptr) MemoryManager::Free(room->caption);
  room->caption = copy;
}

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

RoomOrderRecord RoomOrder;
int32_t g_TransitionKind = 0;
LegacyGameValuesRecord LegacyGameValues;

void Room_Goto(int32_t index) {
  if (index < 0 || index >= RoomTable.count || RoomTable.rooms == nullptr || RoomTable.rooms[index] == nullptr) {
    QVError("Unexisting room number: %d", index);
    return;
  }
  if (PendingRoomChange == kRoomChangeGameEnd || PendingRoomChange == kRoomChangeEndLoop) {
    ErrorConsole->Output("Unable to change room when exiting the game\n");
    return;
  }
  PendingRoomChange = index;
}

void LegacyGameValues_Free() {
  RefCountedString** captions[] = {&LegacyGameValues.captionScore, &LegacyGameValues.captionLives,
                                   &LegacyGameValues.captionHealth};
  for (RefCountedString** caption : captions) {
    ReleaseRefStringSafe(*caption);
    *caption = nullptr;
  }
}
