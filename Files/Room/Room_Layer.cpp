/*
 * Keeps each room's list of layers and ties instances, effects and particle elements to them. The
 * room owns its layer records, while an instance refers to its layer by id and the layer holds
 * only a count, so adding and removing must be paired. Placement looks for the instance's layer id
 * first and falls back to an automatic layer for its depth. Effects are shared between rooms, so
 * setting, copying and freeing all pass through Layer_SetFX, which keeps the garbage-collector
 * root. A separate global list gathers instances whose depth changed, with a flag on each instance
 * marking membership.
 */
#include "Files/Room/Room_Layer.h"
#include "Files/Room/Room_TileMap.h"

#include <new>
#include <strings.h>

#include "Files/Code/Code_Convert.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"

DepthChangeList g_PendingDepthChanges;
float g_WindowToGUIMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

namespace {

// Depth layers take ids from the top of the id range; after its last id they
// start again at its first, skipping ids the room still uses.
constexpr int32_t kFirstDynamicLayerId = 0x7FFF0000;
int32_t g_NextDynamicLayerId = kFirstDynamicLayerId;
int32_t g_NextLayerElementId = 1;

// A depth-layer id free in the room; -1 when the room uses every one.
int32_t NextDynamicLayerId(CRoom* room) {
  // The range holds 65536 ids, so this many tries visits each id once. The 64-bit counter keeps
  // the bound free of overflow.
  for (int64_t tries = 0; tries <= int64_t{INT32_MAX} - kFirstDynamicLayerId; ++tries) {
    const int32_t id = g_NextDynamicLayerId;
    // Wrapping before the increment avoids signed overflow: after 0x7FFFFFFF comes 0x7FFF0000.
    g_NextDynamicLayerId = id == INT32_MAX ? kFirstDynamicLayerId : id + 1;
    if (Layer_FindById(room, id) == nullptr) return id;
  }
  return -1;
}

// Makes room for one more pointer; capacity runs 0, 8, 16, 32. On failure the old array, count and
// capacity stay as they were, so the caller can simply give up.
template <typename T>
bool GrowArray(T*** items, int32_t count, int32_t* capacity) {
  if (count < *capacity) return true;
  int32_t grown = *capacity == 0 ? 8 : *capacity * 2;
  void* mem = MemoryManager::CheckedAlloc(sizeof(T*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true);
  if (mem == nullptr) return false;
  T** next = static_cast<T**>(mem);
  for (int32_t i = 0; i < count; ++i) next[i] = (*items)[i];
  if (*items != nullptr) MemoryManager::Free(*items);
  *items = next;
  *capacity = grown;
  return true;
}

}  // namespace

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (room == nullptr) return nullptr;
  for (int32_t i = 0; i < room->layerCount; ++i)
    if (room->layers[i]->m_id == id) return room->layers[i];
  return nullptr;
}

// The list grows before the layer is allocated, and the count rises last, so a failure at either
// step leaves a valid list. Ids are not checked for duplicates here; Layer_FindById would return
// the earlier layer.
CLayer* Layer_Create(CRoom* room, int32_t id, int32_t layerType) {
  if (room == nullptr || !GrowArray(&room->layers, room->layerCount, &room->layerCapacity)) return nullptr;
  void* mem = MemoryManager::CheckedAlloc(sizeof(CLayer), __FILE__, __LINE__, true);
  if (mem == nullptr) return nullptr;
  CLayer* layer = new (mem) CLayer();
  layer->m_id = id;
  layer->m_layerType = layerType;
  room->layers[room->layerCount++] = layer;
  return layer;
}

CLayer* Layer_CreateAtDepth(CRoom* room, float depth) {
  if (room == nullptr) return nullptr;
  const int32_t id = NextDynamicLayerId(room);
  CLayer* layer = id != -1 ? Layer_Create(room, id, LAYER_TYPE_ROOM) : nullptr;
  if (layer != nullptr) {
    layer->m_depth = depth;
    layer->m_dynamic = true;
  }
  return layer;
}

namespace {
bool RoomHolds(const CRoom* room, const QVObjectBase* effect) {
  for (int32_t i = 0; room != nullptr && i < room->layerCount; ++i)
    if (room->layers[i]->m_effect == effect) return true;
  return false;
}
bool ListHolds(const RoomList& list, const QVObjectBase* effect) {
  for (uint64_t i = 0; i < list.count; ++i)
    if (RoomHolds(list.Room(static_cast<int64_t>(i)), effect)) return true;
  return false;
}
}  // namespace

// The new effect is stored before the search for holders, so this layer no longer counts as a
// holder of the old one. The given room is searched by itself as well, which covers a room that is
// in neither list.
void Layer_SetFX(CRoom* room, CLayer* layer, QVObjectBase* effect) {
  if (layer == nullptr || layer->m_effect == effect) return;
  QVObjectBase* old = layer->m_effect;
  layer->m_effect = effect;
  if (effect != nullptr) GC_AddRoot(effect);
  // Rooms share effects through their copies: the root goes with the last holder.
  if (old != nullptr && !RoomHolds(room, old) && !RoomHolds(g_CurrentRoom, old) && !ListHolds(RoomTable.rooms, old) &&
      !ListHolds(RunningRooms, old))
    GC_RemoveRoot(old);
}

void Layer_FreeAll(CRoom* room) {
  if (room == nullptr) return;
  Tilemap_FreeRoom(room);
  // Effects go in a pass of their own: Layer_SetFX walks all the room's layers, and would read
  // freed records if layers were released in the same loop.
  for (int32_t i = 0; i < room->layerCount; ++i) Layer_SetFX(room, room->layers[i], nullptr);
  for (int32_t i = 0; i < room->layerCount; ++i) {
    if (room->layers[i]->m_name != nullptr) MemoryManager::Free(room->layers[i]->m_name);
    // The layer was built with placement new, so its destructor is called by hand to release the
    // element vector before the raw memory goes.
    room->layers[i]->~CLayer();
    MemoryManager::Free(room->layers[i]);
  }
  if (room->layers != nullptr) MemoryManager::Free(room->layers);
  room->layers = nullptr;
  room->layerCount = 0;
  room->layerCapacity = 0;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < room->layerCount; ++i)
    if (room->layers[i]->m_name != nullptr && strcasecmp(room->layers[i]->m_name, name) == 0) return room->layers[i];
  return nullptr;
}

// Particle elements are not copied. Copying a room onto itself must stop early, since freeing the
// destination would destroy the source. If memory runs out, the destination keeps the layers
// copied so far.
void RoomLayers_Copy(CRoom* destination, const CRoom* source) {
  if (destination == nullptr || source == nullptr || destination == source) return;
  Layer_FreeAll(destination);
  for (int32_t i = 0; i < source->layerCount; ++i) {
    const CLayer* from = source->layers[i];
    CLayer* to = Layer_Create(destination, from->m_id, from->m_layerType);
    if (to == nullptr) return;
    to->m_depth = from->m_depth;
    to->m_dynamic = from->m_dynamic;
    to->m_x = from->m_x;
    to->m_y = from->m_y;
    to->m_hspeed = from->m_hspeed;
    to->m_vspeed = from->m_vspeed;
    to->m_visible = from->m_visible;
    to->m_effectEnabledRequested = from->m_effectEnabledRequested;
    to->m_effectEnabled = from->m_effectEnabled;
    Layer_SetFX(destination, to, from->m_effect);
    if (from->m_name != nullptr) to->m_name = DuplicateString(from->m_name);
  }
}

// Only automatic layers match; a room layer at the same depth is passed over. Depths 100.2 and
// 100.7 share the layer at 100. A depth of 3e9 saturates to INT32_MAX, is stored as 2147483648.0,
// and saturates to the same integer on the next lookup, so the layer is found again.
CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth) {
  if (room == nullptr) return nullptr;
  // A script may set any depth: whole depths saturate at the integer range.
  const int32_t whole = DoubleToInt32Sat(depth);
  for (int32_t i = 0; i < room->layerCount; ++i) {
    CLayer* candidate = room->layers[i];
    if (candidate->m_dynamic && DoubleToInt32Sat(candidate->m_depth) == whole) return candidate;
  }
  return Layer_CreateAtDepth(room, static_cast<float>(whole));
}

void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  // An id of -1, or one that no longer names a layer in this room, falls through to the depth;
  // Layer_AddInstance then overwrites the stale id.
  CLayer* layer = instance->i_layer != -1 ? Layer_FindById(room, instance->i_layer) : nullptr;
  if (layer == nullptr) layer = Layer_FindOrCreateAtDepth(room, instance->i_depth);
  Layer_AddInstance(room, layer, instance);
}

int32_t Layer_AddParticleElement(CLayer* layer, int32_t systemId) {
  if (layer == nullptr) return -1;
  const int32_t id = g_NextLayerElementId++;
  layer->m_particleElements.push_back({id, systemId});
  return id;
}

CLayer* Layer_FindParticleElement(CRoom* room, int32_t elementId) {
  // Rejecting negative ids lets the -1 from a failed Layer_AddParticleElement be passed in
  // harmlessly.
  if (room == nullptr || elementId < 0) return nullptr;
  for (int32_t i = 0; i < room->layerCount; ++i)
    for (const CLayer::ParticleElement& e : room->layers[i]->m_particleElements)
      if (e.id == elementId) return room->layers[i];
  return nullptr;
}

void Layer_DeleteParticleElement(CRoom* room, int32_t elementId) {
  CLayer* layer = Layer_FindParticleElement(room, elementId);
  if (layer == nullptr) return;
  auto& elements = layer->m_particleElements;
  for (auto e = elements.begin(); e != elements.end(); ++e) {
    if (e->id != elementId) continue;
    elements.erase(e);
    // Erasing invalidates the iterator, so the loop must end here.
    break;
  }
  if (!layer->m_dynamic || layer->m_instanceCount != 0 || !elements.empty()) return;
  // An automatic layer exists only for what it holds.
  int32_t at = 0;
  while (room->layers[at] != layer) ++at;
  // Closes the gap while keeping layer order: removing B from A, B, C leaves A, C. The layer
  // leaves the list before its effect is dropped and its memory freed, so no search can reach it.
  for (int32_t i = at + 1; i < room->layerCount; ++i) room->layers[i - 1] = room->layers[i];
  --room->layerCount;
  Layer_SetFX(room, layer, nullptr);
  if (layer->m_name != nullptr) MemoryManager::Free(layer->m_name);
  layer->~CLayer();
  MemoryManager::Free(layer);
}

// An earlier layer's count is not lowered here, so a move needs Layer_RemoveInstance on the old
// layer first; otherwise that count stays too high and an automatic layer would never be seen as
// empty.
void Layer_AddInstance(CRoom*, CLayer* layer, CInstance* instance) {
  if (layer == nullptr || instance == nullptr) return;
  instance->i_layer = layer->m_id;
  // Clears kind flags left from a previous layer. Type 1 then sets neither, type 2 the first, and
  // type 4 both.
  instance->i_flags &= ~(INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4);
  instance->i_flags |= INSTANCE_ON_LAYER;
  if (layer->m_layerType != LAYER_TYPE_ROOM) instance->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;
  if (layer->m_layerType == LAYER_TYPE_UI_OVERLAY) instance->i_flags |= INSTANCE_ON_LAYER_KIND4;
  ++layer->m_instanceCount;
}

// The flags are cleared even for a null layer. The instance keeps its layer id, and an automatic
// layer stays in the room when its last instance leaves.
void Layer_RemoveInstance(CRoom*, CLayer* layer, CInstance* instance) {
  if (instance == nullptr) return;
  if (layer != nullptr && layer->m_instanceCount > 0) --layer->m_instanceCount;
  instance->i_flags &= ~(INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4);
}

void Layer_QueueDepthChange(CInstance* instance) {
  if (instance == nullptr || instance->i_depthQueued) return;
  DepthChangeList& list = g_PendingDepthChanges;
  // If the list cannot grow, the flag stays false, so a later depth change can try again.
  if (!GrowArray(&list.items, list.count, &list.capacity)) return;
  list.items[list.count++] = instance;
  instance->i_depthQueued = true;
}

void Layer_UnqueueDepthChange(CInstance* instance) {
  if (instance == nullptr || !instance->i_depthQueued) return;
  DepthChangeList& list = g_PendingDepthChanges;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != instance) continue;
    // Shifting down keeps the remaining instances in the order they were queued.
    for (int32_t j = i + 1; j < list.count; ++j) list.items[j - 1] = list.items[j];
    --list.count;
    break;
  }
  instance->i_depthQueued = false;
}

void Layer_ClearDepthChanges() {
  DepthChangeList& list = g_PendingDepthChanges;
  // Resetting the flags lets these instances be queued again. It writes through each pointer, so
  // an instance must be unqueued before it is freed.
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->i_depthQueued = false;
  if (list.items != nullptr) MemoryManager::Free(list.items);
  list = DepthChangeList{};
}
