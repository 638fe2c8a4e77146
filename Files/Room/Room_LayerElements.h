#pragma once
// The elements on a room's layers: linking, finding, moving and removing
// them, the deletion queue, instances on layers and their depth changes,
// particle-system and tile-map elements. Every function accepts a null room,
// layer or element and then does nothing (lookups give null, adds -1). Main
// thread only.
#include <cstdint>

#include "Files/Room/Room_Layers.h"

// Links the element (rule below), sets its layer and enters it in the
// room's maps under the id it already carries. At the tail when asked; on a
// room layer instances at the head and other kinds after the leading active
// instances; on other layers by descending m_order, equal keys in order.
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail);
// A new element id, then linked, then (when asked) set up. The id, or -1.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setup);
// The first dynamic layer of the depth (truncated toward zero, saturated),
// made when missing; null when memory ran out.
CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth);
// On the dynamic layer of the depth in the running room (made when missing).
int32_t Layer_AddElementAtDepth(int32_t depth, CLayerElement* element);
// The element of that id and the layer holding it (out may be null),
// through the room's one-entry last-found cache.
CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** layerOut);
CLayerElement* Layer_FindElementByName(CRoom* room, const char* name, CLayer** layerOut);
CLayerElement* Layer_FindElementInLayerByName(CLayer* layer, const char* name);
// To another layer of the room, linked there by the rule and mapped again.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
// Gives an element that is in no room back with what it owns.
void LayerElement_Release(CLayerElement* element);
// Finds and removes the element; a dynamic layer left empty goes too when asked.
void Layer_DeleteElement(CRoom* room, int32_t id, bool destroyEmptyDynamicLayer, bool destroyInstances);
// Unmaps, unlinks, tears down and gives the element back with what it owns;
// an instance element's instance is taken off its layer and, when asked,
// destroyed. leaveQueue takes it out of the deletion queue first. An
// unknown kind word is a runtime error and the element stays linked.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstances, bool leaveQueue);
// Removes it from the running room; a dynamic layer left empty goes too.
void Layer_RemoveElementFromCurrentRoom(CLayerElement* element);
// Marks the element (bit 16) and lists it for the list update.
void Layer_QueueElementDelete(CLayerElement* element);
// Whether the element waits in the deletion queue.
bool Layer_IsElementQueued(const CLayerElement* element);
// Elements waiting, for the checks of the tests.
int32_t Layer_QueuedElementCount();
// The list update's part: every queued element removed from the room that
// holds it, its dynamic layer with it when emptied.
void Layer_DrainElementDeletes();
// Instance elements whose instance is gone leave the layer.
void Layer_RemoveDeadInstanceElements(CRoom* room, CLayer* layer);

// ---- Instances on layers ---------------------------------------------------

// The instance's layer fields for the layer (id and flags); its depth stays.
void Layer_PutInstanceOn(CInstance* instance, const CLayer* layer);
// Layer id -1 and the layer flags cleared.
void Layer_TakeInstanceOff(CInstance* instance);

// Onto the layer its layer id names, else onto the dynamic layer of its
// depth (truncated toward zero; made when missing). Nothing when already on one.
void Layer_PlaceInstance(CRoom* room, CInstance* instance);
// Through an instance element (reused when a copy left one unattached).
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
// Deactivated instances to the tail of a room layer, the others to its head.
void Layer_ResortInstance(CRoom* room, CInstance* instance);
// Off its layer; when the layer is gone only the instance is reset.
void Layer_DetachInstance(CRoom* room, CInstance* instance);
// Removal through the layer that holds it; another layer is an integrity
// report on the error console and no change.
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId);
// What the list update does for an instance whose depth changed.
void Layer_SyncInstanceDepth(CInstance* instance);
// -1 when the instance has no element.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// Particle-system elements. Adds an element showing the system; its id, or
// -1 without a layer or a record.
int32_t Layer_AddParticleElement(CRoom* room, CLayer* layer, int32_t systemId);
// The particle element of that id, or null.
CLayerParticleElement* Layer_FindParticleElement(CRoom* room, int32_t elementId);
// Removes the element; an automatic layer left empty goes with it.
void Layer_DeleteParticleElement(CRoom* room, int32_t elementId);

// Instances whose depth changed since the last drain, each listed once
// (the instance's queued bit answers "already there"; a freed instance
// leaves the list).
struct DepthChangeList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern DepthChangeList g_PendingDepthChanges;
void Layer_QueueDepthChange(CInstance* instance);
void Layer_UnqueueDepthChange(CInstance* instance);
void Layer_ClearDepthChanges();
// The list update's part: each listed instance to Layer_SyncInstanceDepth.
void Layer_ApplyDepthChanges();

// ---- Tile maps -------------------------------------------------------------

// The tile mask every map's words pass through (0x7FFFFFFF at start).
extern uint32_t g_TilemapGlobalMask;

// A tile map on the room's layer of that id, every cell empty; null without
// the layer or memory.
CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height);
// The tile-map element of that id in the room, or null.
CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id);
