#pragma once
// The instances of a room: the active and inactive lists, the ways an
// instance enters the current room and leaves it, the move between the
// lists when activation changes, and the instances carried from one room
// into the next.
#include <cstdint>

struct CRoom;
struct CLayer;
class CInstance;

// Instances marked for destruction and not yet removed.
extern int32_t g_DeletedInstanceCount;
// Cleared at game start: the first entry into the first room uses the
// package's creation order.
extern bool FirstRoomFlag;

// Persistent instances taken from the room being left, with the name of the
// layer each was on (or null).
struct CarriedInstancesRecord {
  int32_t count = 0;
  int32_t capacity = 0;
  CInstance** items = nullptr;
  char** layerNames = nullptr;  // owned copies
};
extern CarriedInstancesRecord CarriedInstances;
void CarriedInstances_Add(CInstance* instance, const char* layerName);
bool CarriedInstances_HasId(int32_t id);
// Count 0; the names freed.
void CarriedInstances_Clear();

// New instances in the current room, listed, mapped, placed on a layer and
// given their box; no event runs. Null when there is no room or memory ran out.
CInstance* Room_CreateInstance(int32_t objectIndex, float x, float y);
CInstance* Room_CreateInstanceAtDepth(float depth, int32_t objectIndex, float x, float y);
// Null (and no id taken) for a null layer.
CInstance* Room_CreateInstanceOnLayer(CLayer* layer, int32_t objectIndex, float x, float y);
// What an element of a UI layer makes its instance from.
struct ElementInstanceSetup {
  int32_t id;  // -1: the next instance id
  int32_t objectIndex;
  float x, y;
  int32_t creationCode, preCreateCode;  // code-table slots
  float scaleX, scaleY, imageSpeed, imageIndex;
  uint32_t colour;  // blend in the low 24 bits, alpha on top
  float angle;
  int32_t order;  // the ordering key on the layer
};
// Set up as a room's placed instance, on the layer, active in the room; no
// event runs and no code.
CInstance* Room_CreateElementInstance(CLayer* layer, const ElementInstanceSetup& setup);
// Through the scale setters: the draw flag, box and collision follow.
void Room_SetInstanceScale(CInstance* instance, float xscale, float yscale);
// Puts an existing instance into the current room (no new id).
void Room_AddInstance(CInstance* instance);
// The placed instances of source's creation list made in destination.
void Room_CreateInstancesFromData(CRoom* destination, CRoom* source);
// The pre-create and creation code the room data gives a placed instance
// (the creation record of its id and object), which a saved instance does
// not carry; false, leaving the instance as it is, when there is none.
bool Room_RestoreInstanceCode(const CRoom* source, CInstance* instance);
// Appends a creation record to the room; the new instance id.
int32_t Room_AddInstanceRecord(CRoom* room, int32_t objectIndex, float x, float y);

void Room_RemoveInstance(CRoom* room, CInstance* instance, bool unroot, bool fromLayer, bool checkMembership);
// Out of the current room, keeping its object so it can enter another room.
void Room_DetachInstance(CInstance* instance, bool fromLayer);
void Room_UnlinkInstance(CInstance* instance);
// Removes the instances marked for destruction from the current room, and
// first those whose deferred destruction is due: recorded below the
// confirmed rollback frame, or below the current one + 1 when flushing.
void RemoveDeletedInstances(bool includeCurrentRollbackFrame);
// While deferred destruction is on, a live managed instance is only marked
// awaiting destruction at the current rollback frame (with whether its
// destroy event is to run); true when so marked or already awaiting.
bool Room_DeferManagedDestroy(CInstance* instance, bool runDestroyEvent);
// The guard's report for the creation of a managed instance.
void Room_ReportManagedCreate(const CInstance* instance);
void Room_ClearActiveInstances(CRoom* room);
void Room_ClearInactiveInstances(CRoom* room);
void Room_ClearManagedInstances();
// Moves instances between the current room's lists by their deactivated flag.
void Room_UpdateActivation();
void Room_CleanUpPersistent();
void Room_DumpActiveList(CRoom* room);

// Appending and unlinking on a room's list (active or inactive).
void Room_AppendActive(CRoom* room, CInstance* instance);
void Room_PrependActive(CRoom* room, CInstance* instance);
void Room_AppendInactive(CRoom* room, CInstance* instance);
