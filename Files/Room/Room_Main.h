#pragma once
// The rooms and timelines of the game as the rest of the runner names them:
// the room record, the current room, the room list with its names and play
// order, and the timeline table (filled by the package reader).
#include <cstdint>

#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Files/Room/Room_Layers.h"

class CInstance;
struct CLayer;
struct CCode;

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
constexpr int32_t kRoomViewCount = 8;

// One placed instance of a room, the same 48 bytes in the package and in
// copies made at run time.
struct InstanceCreationRecord {
  int32_t x;
  int32_t y;
  int32_t objectIndex;  // negative: the record is inert
  int32_t id;
  int32_t creationCode;  // a code index in the package; after load a code-table slot
  float scaleX;
  float scaleY;
  float imageSpeed;
  int32_t imageIndex;
  uint32_t colour;  // low 24 bits the blend, high 8 bits the alpha
  float angle;
  int32_t preCreateCode;  // as creationCode
};
static_assert(sizeof(InstanceCreationRecord) == 48, "creation records are 48 bytes");

// {count; count pointers}, the pointers into the same block or into another
// room's list.
struct InstanceCreationList {
  int64_t count;
  InstanceCreationRecord** Records() { return reinterpret_cast<InstanceCreationRecord**>(this + 1); }
};

// One block {count; n pointers; n zeroed records}; null when out of memory.
InstanceCreationList* CreationList_New(int64_t n);

struct IdArray {
  int32_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

struct CRoom {
  CRoom* self = nullptr;
  char* caption = nullptr;  // owned
  int32_t speed = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t persistent = 0;
  uint8_t viewsEnabled = 0;
  uint8_t clearViewBackgrounds = 0;
  uint8_t clearDisplayBuffer = 0;
  RoomView* views[kRoomViewCount] = {};
  char* creationCodeText = nullptr;  // owned; "" when the package carries script code
  CCode* creationCode = nullptr;  // shared with copies of the room
  uint8_t physicsWorldEnabled = 0;
  int32_t gravityX = 0;
  int32_t gravityY = 0;
  float pixelsToMetres = 0.0f;
  // The active list, linked through the instances' room links in insertion order.
  CInstance* activeInstances = nullptr;
  CInstance* activeLast = nullptr;
  int32_t activeCount = 0;
  // Deactivated instances, linked the same way.
  CInstance* inactiveInstances = nullptr;
  CInstance* inactiveLast = nullptr;
  int32_t inactiveCount = 0;
  // Instances whose Create event is still to run when the room starts.
  IdArray pendingCreateIds;
  // The package's room record, or the run-time creation record of a room made
  // at run time; the base its offsets are taken from.
  uint8_t* creationData = nullptr;
  uint8_t* creationDataBase = nullptr;
  void* physicsWorld = nullptr;  // null when the room has no physics
  InstanceCreationList* creationList = nullptr;
  bool ownsCreationList = false;  // the list block is this room's (copies share their source's)
  char* name = nullptr;  // owned
  bool ownsCreationData = false;
  RoomLayerContainers layerContainers;  // the layers, their elements and the id maps
  IdArray sequenceElementIds;
  IdArray effectLayerIds;

  // A raw block made an empty room: eight views, then the defaults.
  void Clear();
  // Back to the defaults; empties the instance lists and the layers.
  void Reset();
  // Fills the room from its package record; false when the record cannot be
  // used (the package check refuses such packages first).
  bool LoadFromPackage(uint8_t* record, uint8_t* image);
  void AddPendingCreateId(int32_t id, int32_t sizeHint);
  // Copies source into this room; create also makes the source's placed instances.
  void Assign(CRoom* source, bool create);
  // Teardown: CleanUp events, owned data, views; leaves the record zeroed.
  void FreeContents();
  void AddEffectLayer(int32_t layerId);
  // The last entry takes the removed one's place: the list keeps no order.
  void RemoveEffectLayer(int32_t layerId);
  void AddSequenceElementId(int32_t id);
  // The last id takes the removed one's place.
  void RemoveSequenceElementId(int32_t id);
  void SetName(const char* text);
  // Frees the creation list when the room owns it and it lies outside the package image.
  void FreeCreationList();
};

// The room list: deleting an element frees its room.
class RoomList : public PtrArray {
 public:
  ~RoomList() override;
  bool DeleteItem(uint64_t index) override;
  CRoom* Room(int64_t index) const {
    return index >= 0 && static_cast<uint64_t>(index) < count && items != nullptr ? static_cast<CRoom*>(items[index])
                                                                                  : nullptr;
  }
};
void RoomList_SetLength(RoomList* list, uint64_t n);
void RoomList_Insert(RoomList* list, uint64_t index, CRoom* room);
void RoomList_Clear(RoomList* list);

// Names by index, each the array's own copy (freed with its entry).
struct StringArray {
  int32_t count = 0;
  char** items = nullptr;
};
void StringArray_SetLength(StringArray* array, int32_t n);
void StringArray_Insert(StringArray* array, int32_t index, char* text);
void StringArray_FreeItem(StringArray* array, int32_t index);
void StringArray_Free(StringArray* array);

struct RoomTableRecord {
  RoomList rooms;  // the room templates by asset index; a slot may be null
  StringArray names;  // the same length
};
extern RoomTableRecord RoomTable;
// The live copies by room index: the current room while it runs, and kept
// persistent rooms.
extern RoomList RunningRooms;

class CTimeLine;
struct TimelineTableRecord {
  int32_t count = 0;
  CTimeLine** timelines = nullptr;
  const char** names = nullptr;
  // Per name: the store made it (and frees it); package names point into
  // the image. Known when the name is set, never read from the bytes around it.
  bool* ownsName = nullptr;
};
extern TimelineTableRecord TimelineTable;

// The room being run; null before the first room.
extern CRoom* g_CurrentRoom;
CRoom* Room_GetCurrent();
// The current room's caption becomes a copy of text (null: no caption); the
// old one is freed. Nothing without a room.
void Room_SetCaption(const char* text);

int32_t Room_Count();
bool Room_Exists(int32_t index);
// The template of that index, or null.
CRoom* Room_Get(int32_t index);
// "<undefined>" unless the room exists.
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
// Null when the index is outside the table or names an empty slot.
const char* Timeline_GetName(int32_t index);

// The room indices in play order (room_first, room_last).
struct RoomOrderRecord {
  int32_t count = 0;
  int32_t* rooms = nullptr;
};
extern RoomOrderRecord RoomOrder;
// The template the play order starts with, or null.
CRoom* Room_First();

// New rooms made at run time; -1 for a bad index, false for bad indices.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t destination, int32_t source);

// At package load: the room tables emptied and the GUI sizing state reset.
void Room_ResetGlobals();
// At shutdown: every room freed, the tables emptied.
void Room_FreeAll();

// The GUI layer's sizing state (display_set_gui_size, display_set_gui_maximise).
struct GuiSizingRecord {
  int32_t width = -1, height = -1;  // -1: not set
  bool maximise = false;
  bool sized = false;
  float maximiseScaleX = 1.0f, maximiseScaleY = 1.0f;
  float maximiseOffsetX = 2147483648.0f, maximiseOffsetY = 2147483648.0f;  // not set
  float windowScaleX = 1.0f, windowScaleY = 1.0f;
};
extern GuiSizingRecord GuiSizing;

// The stored room transition kind (transition_kind).
extern int32_t g_TransitionKind;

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
