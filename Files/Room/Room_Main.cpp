/*
 * Holds the global room, name, play-order and timeline tables, and the code that resizes, searches
 * and frees them. A room's index selects its slot in both RoomTable.rooms and RoomTable.names, so
 * the two arrays must stay in step. Room lookups by index go through Room_Get, which turns a bad
 * index into null. Room_FreeAll empties the room tables and then the cameras; Room_ResetGlobals
 * adds the GUI sizing reset.
 */
#include "Files/Room/Room_Main.h"

#include <cstring>

#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Cameras.h"
#include "Platform/MemoryManager.h"

RoomTableRecord RoomTable;
RoomList RunningRooms;
TimelineTableRecord TimelineTable;
CRoom* g_CurrentRoom = nullptr;
RoomOrderRecord RoomOrder;
GuiSizingRecord GuiSizing;
int32_t g_TransitionKind = 0;
LegacyGameValuesRecord LegacyGameValues;

// The cameras sit below the rooms; they read them through these from the start.
[[maybe_unused]] const bool g_CameraServicesInstalled = (Camera_SetServices(Room_CameraServices()), true);

CRoom* Room_GetCurrent() { return g_CurrentRoom; }

void Room_SetCaption(const char* text) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  // Copied before the old caption is freed, so text may point at that caption.
  char* copy = text != nullptr ? DuplicateString(text) : nullptr;
  if (room->caption != nullptr) MemoryManager::Free(room->caption);
  room->caption = copy;
}

// Cleared at this level because virtual calls from the base destructor no longer reach this
// class's DeleteItem.
RoomList::~RoomList() { Clear(); }

// Empties the slot without closing the gap, so later rooms keep their indices. An already empty
// slot still returns true.
bool RoomList::DeleteItem(uint64_t index) {
  if (index >= count || items == nullptr) return false;
  if (auto* room = static_cast<CRoom*>(items[index])) {
    // CRoom declares no destructor, so delete alone would leak its raw owned pointers, such as
    // caption and name.
    room->FreeContents();
    delete room;
  }
  items[index] = nullptr;
  return true;
}

void RoomList_SetLength(RoomList* list, uint64_t n) { list->SetLength(n); }

void RoomList_Insert(RoomList* list, uint64_t index, CRoom* room) {
  const uint64_t old = list->count;
  list->SetLength(old + 1);
  // An unchanged count is the only sign that growing failed; the room is then not stored.
  if (list->count != old + 1) return;
  if (index > old) index = old;
  // Runs from the top so nothing is overwritten: with 3 rooms and index 1, slot 2 moves to 3, then
  // 1 to 2.
  for (uint64_t i = old; i > index; --i) list->items[i] = list->items[i - 1];
  list->items[index] = room;
}

void RoomList_Clear(RoomList* list) { list->Clear(); }

void StringArray_SetLength(StringArray* array, int32_t n) {
  if (n < 0) n = 0;
  if (n > 0 || array->items == nullptr) {
    if (n == 0) {
      array->count = 0;
      return;
    }
    void* grown =
        MemoryManager::Realloc(array->items, sizeof(char*) * static_cast<uint64_t>(n), __FILE__, __LINE__, false);
    if (grown == nullptr) return;
    array->items = static_cast<char**>(grown);
    // New slots hold garbage until nulled, and FreeItem would pass it to Free: growing from 2 to 5
    // nulls slots 2 to 4.
    for (int32_t i = array->count; i < n; ++i) array->items[i] = nullptr;
    array->count = n;
    return;
  }
  StringArray_Free(array);
}

// Stores the pointer itself, not a copy; FreeItem later releases it, so it must come from
// MemoryManager.
void StringArray_Insert(StringArray* array, int32_t index, char* text) {
  const int32_t old = array->count;
  StringArray_SetLength(array, old + 1);
  if (array->count != old + 1) return;
  if (index > old) index = old;
  if (index < 0) index = 0;
  for (int32_t i = old; i > index; --i) array->items[i] = array->items[i - 1];
  array->items[index] = text;
}

void StringArray_FreeItem(StringArray* array, int32_t index) {
  if (index < 0 || index >= array->count || array->items == nullptr) return;
  MemoryManager::Free(array->items[index]);
  array->items[index] = nullptr;
}

void StringArray_Free(StringArray* array) {
  for (int32_t i = 0; i < array->count && array->items != nullptr; ++i) StringArray_FreeItem(array, i);
  MemoryManager::Free(array->items);
  array->items = nullptr;
  array->count = 0;
}

// Counts empty slots too, so loops up to it must test each room for null.
int32_t Room_Count() { return static_cast<int32_t>(RoomTable.rooms.count); }

CRoom* Room_Get(int32_t index) { return RoomTable.rooms.Room(index); }

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index) || index >= RoomTable.names.count || RoomTable.names.items[index] == nullptr)
    return "<undefined>";
  return RoomTable.names.items[index];
}

// Case-sensitive; the lowest matching index wins.
int32_t Room_Find(const char* name) {
  if (name == nullptr) return -1;
  const int32_t count = Room_Count();
  for (int32_t i = 0; i < count; ++i) {
    if (Room_Get(i) == nullptr || i >= RoomTable.names.count) continue;
    const char* entry = RoomTable.names.items[i];
    if (entry != nullptr && std::strcmp(entry, name) == 0) return i;
  }
  return -1;
}

const char* Timeline_GetName(int32_t index) {
  if (index < 0 || index >= TimelineTable.count || TimelineTable.timelines == nullptr || TimelineTable.names == nullptr)
    return nullptr;
  if (TimelineTable.timelines[index] == nullptr) return nullptr;
  return TimelineTable.names[index];
}

CRoom* Room_First() {
  return RoomOrder.count > 0 && RoomOrder.rooms != nullptr ? Room_Get(RoomOrder.rooms[0]) : nullptr;
}

void Room_FreeAll() {
  // The current room goes with the running rooms that hold it.
  for (uint64_t i = 0; i < RunningRooms.count; ++i)
    if (RunningRooms.items[i] == g_CurrentRoom) g_CurrentRoom = nullptr;
  // Live copies go before the templates, whose creation list and code they may share.
  RoomList_Clear(&RunningRooms);
  RoomList_Clear(&RoomTable.rooms);
  MemoryManager::Free(RoomOrder.rooms);
  RoomOrder = RoomOrderRecord{};
  StringArray_Free(&RoomTable.names);
  Camera_DestroyAll();
}

void Room_ResetGlobals() {
  Room_FreeAll();
  GuiSizing = GuiSizingRecord{};
}

void LegacyGameValues_Free() {
  RefCountedString** captions[] = {&LegacyGameValues.captionScore, &LegacyGameValues.captionLives,
                                   &LegacyGameValues.captionHealth};
  for (RefCountedString** caption : captions) {
    ReleaseRefStringSafe(*caption);
    *caption = nullptr;
  }
}
