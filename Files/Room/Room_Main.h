#pragma once
// The rooms and timelines of the game as the rest of the runner names them:
// the current room, and the tables of room and timeline records with their
// names by index (filled by the package reader).
#include <cstdint>

class CInstance;
struct CLayer;

struct RoomView {
  uint8_t visible = 0;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  int32_t portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t hborder = 0, vborder = 0;
  int32_t hspeed = 0, vspeed = 0;
  int32_t followObject = -1;
  int32_t surfaceId = -1;
  int32_t cameraId = -1;
};

struct CRoom {
  char* caption = nullptr;  // owned
  int32_t width = 0;
  int32_t height = 0;
  uint8_t persistent = 0;
  uint8_t viewsEnabled = 0;
  RoomView* views[8] = {};
  CInstance* activeInstances = nullptr;  // linked through the instances' next pointer
  int32_t activeCount = 0;
  CInstance* inactiveInstances = nullptr;  // deactivated ones, linked the same way
  void* physicsWorld = nullptr;          // null when the room has no physics
  CLayer** layers = nullptr;      // the room's layers (Room_Layer.h)
  int32_t layerCount = 0;
  int32_t layerCapacity = 0;
};

struct CTimeline;

// Records and names by index; a slot may be empty (null record or null name).
struct RoomTableRecord {
  int32_t count = 0;
  CRoom** rooms = nullptr;
  const char** names = nullptr;
};
struct TimelineTableRecord {
  int32_t count = 0;
  CTimeline** timelines = nullptr;
  const char** names = nullptr;
};

extern RoomTableRecord RoomTable;
extern TimelineTableRecord TimelineTable;

// The room being run; null before the first room.
extern CRoom* g_CurrentRoom;
CRoom* Room_GetCurrent();
// The current room's caption becomes a copy of text (null: no caption); the
// old one is freed. Nothing without a room.
void Room_SetCaption(const char* text);

// The name of a room or timeline by index; null when the index is outside
// the table or names an empty slot.
const char* Room_GetName(int32_t index);
const char* Timeline_GetName(int32_t index);

// The room indices in play order (room_first, room_last).
struct RoomOrderRecord {
  int32_t count = 0;
  int32_t* rooms = nullptr;
};
extern RoomOrderRecord RoomOrder;

// The stored room transition kind (transition_kind).
extern int32_t g_TransitionKind;

// Requests a change to that room through the pending room change at the end
// of the frame. Reports "Unexisting room number: " for an index that names no
// room and refuses while the game is ending.
void Room_Goto(int32_t index);

struct RefCountedString;
// The legacy score, lives and health values with their display flags and
// captions; saved with the game state.
struct LegacyGameValuesRecord {
  int32_t score = 0;
  int32_t lives = 0;
  double health = 0.0;
  uint8_t showScore = 0;
  uint8_t showLives = 0;
  uint8_t showHealth = 0;
  uint8_t showScoreSet = 0;  // the game set show_score itself
  RefCountedString* captionScore = nullptr;  // counted references, null when none
  RefCountedString* captionLives = nullptr;
  RefCountedString* captionHealth = nullptr;
};
extern LegacyGameValuesRecord LegacyGameValues;
// Drops the three captions (end of the run).
void LegacyGameValues_Free();
