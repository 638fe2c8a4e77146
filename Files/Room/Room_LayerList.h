#pragma once
// A room's layers: the layer system's state and ids, making, finding,
// ordering and destroying layers, the layers held across room changes, and
// the layer walk's deferred destruction. Every function accepts a null room,
// layer or element and then does nothing (lookups give null, adds -1). Main
// thread only.
#include <cstdint>

#include "Files/Room/Room_Layers.h"

class QVObjectBase;

// The layer system's process-wide state.
struct LayerSystemState {
  int32_t layerIdCounter = 0;
  int32_t highestRoomDataLayerId = 0;  // raised by the room data loader
  int32_t elementIdCounter = 0;
  int32_t targetRoom = -1;  // the room the layer builtins address; -1 the running room
  CLayerList heldUILayers{nullptr, nullptr, 0, LAYER_LIST_KEEP};  // kept across room changes
};
extern LayerSystemState g_LayerSystem;
// Held layers back to the pool, the deletion queue emptied, counters at 0,
// no forced draw depth (end of the run, tests).
void LayerSystem_Reset();

// max(counter, highest room-data id) + 1: run-time layers never reuse an id
// the room data uses, nor one of a layer that died.
int32_t Layer_NewId();
// What the room data loader calls for every layer id it reads.
void Layer_NoteRoomDataId(int32_t id);
// The next element id (the first is 0); never reused.
int32_t Layer_NewElementId();

// The room the layer builtins address: the persistent live record or the
// asset of the target room when one is set, else the running room.
CRoom* Layer_GetTargetRoom();

// A pooled layer with a new id, the depth, a private copy of the name (or
// none) and the type, linked by the insertion rule; null when the pool is
// out of records.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t layerType);
// A room layer without a name, made for one depth: it goes with its last element.
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth);
// Links by the insertion rule (other types before room layers, ascending
// depth within a group, after equal depths), counts it and maps its id.
void Layer_InsertInRoom(CRoom* room, CLayer* layer);
// Replaces the name by a private copy (null: none).
void Layer_SetName(CLayer* layer, const char* name);
// The room's layer with that id (through the layer-id map), or null.
CLayer* Layer_FindById(CRoom* room, int32_t id);
// The first layer whose name equals name ignoring letter case; null when none.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// The first layer of that depth (dynamic ones only when asked); the walk
// stops at the first deeper layer.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
// -1 when there is no such layer.
int32_t Layer_GetDepthById(CRoom* room, int32_t id);
// Moves the layer within its type group: to a smaller depth in front of the
// layers already there, to a greater one behind them. A dynamic layer that
// meets a dynamic layer of the new depth merges into it when allowed.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeAllowed);
void Layer_SetDepthById(CRoom* room, int32_t id, int32_t depth, bool mergeAllowed);
// Removes every element (destroying the layer's instances), unlinks the
// layer and gives it back; nothing when absent or already being destroyed.
// While a layer walk runs it only marks and lists the layer; the list update
// destroys it then.
void Layer_Destroy(CRoom* room, int32_t id);
// Room layers go back to the pool (their instances kept alive); the others
// are held for the next running room. The room's maps are emptied.
void Room_ClearLayers(CRoom* room);
// Every layer that is not a room layer leaves the room for the held list.
void Room_DetachUILayers(CRoom* room);
// The held layers into the running room; they stay held while none runs.
void Room_RestoreUILayers();
// A held layer of that id with its elements back to the pool; nothing for a
// layer that is not held.
void Layer_DestroyHeld(CLayer* layer, int32_t id);

// Set around every walk over a room's layers that runs script code.
extern bool g_LayerWalkRunning;
// Holds the flag for a scope (a script exception may leave it early).
struct LayerWalkScope {
  bool saved = g_LayerWalkRunning;
  LayerWalkScope() { g_LayerWalkRunning = true; }
  ~LayerWalkScope() { g_LayerWalkRunning = saved; }
  LayerWalkScope(const LayerWalkScope&) = delete;
  LayerWalkScope& operator=(const LayerWalkScope&) = delete;
};
struct PendingLayerDestroys {
  int32_t* ids = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern PendingLayerDestroys g_PendingLayerDestroys;
// The list update's part: each listed layer's mark cleared and Layer_Destroy run.
void Layer_DrainPendingDestroys(CRoom* room);

// The layer's effect object, or null.
QVObjectBase* Layer_GetFX(const CLayer* layer);
