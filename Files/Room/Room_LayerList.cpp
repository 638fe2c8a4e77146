// A room's ordered list of layers: ids, creation and insertion, lookups,
// depth changes with the merging of automatic depth layers, destruction,
// clearing a room, the interface layers held across room changes, and the
// room the layer builtins address.
#include "Files/Room/Room_LayerList.h"

#include <cassert>
#include <strings.h>

#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapDraw.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"

LayerSystemState g_LayerSystem;
PendingLayerDestroys g_PendingLayerDestroys;
bool g_LayerWalkRunning = false;

#define LAYER_MAIN_THREAD() assert(host::IsMainThread())

namespace {

RoomLayerContainers& Of(CRoom* room) { return room->layerContainers; }

constexpr uint32_t kLayerFlags = INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4;

bool IsParked(const CLayerElement* e) {
  if (e->m_type != LAYER_ELEMENT_INSTANCE) return false;
  const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
  return i != nullptr && (i->i_flags & INSTANCE_IN_INACTIVE_LIST) != 0;
}
bool IsLiveInstanceElement(const CLayerElement* e) { return e->m_type == LAYER_ELEMENT_INSTANCE && !IsParked(e); }

// Merges m into t (same depth, both dynamic): every element now reports t,
// in three runs so active instances stay in front and parked ones behind.
void MergeInto(CRoom* room, CLayer* m, CLayer* t) {
  CLayerElementList& from = m->m_elements;
  CLayerElementList& to = t->m_elements;
  for (CLayerElement* e = from.head; e != nullptr; e = e->m_flink) {
    e->m_layer = t;
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    if (CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_pInstance) {
      i->i_layer = t->m_id;
      i->i_flags &= ~kLayerFlags;
      i->i_flags |= INSTANCE_ON_LAYER;
      if (t->m_layerType != LAYER_TYPE_ROOM) i->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;
      if (t->m_layerType == LAYER_TYPE_UI_OVERLAY) i->i_flags |= INSTANCE_ON_LAYER_KIND4;
    }
  }
  // The anchors in t, read before anything moves.
  CLayerElement* tHead = to.head;
  CLayerElement* tFirstParked = nullptr;
  for (CLayerElement* e = to.head; e != nullptr && tFirstParked == nullptr; e = e->m_flink)
    if (IsParked(e)) tFirstParked = e;
  CLayerElement* tLastLive = nullptr;
  for (CLayerElement* e = to.head; e != nullptr && e != tFirstParked; e = e->m_flink)
    if (IsLiveInstanceElement(e)) tLastLive = e;
  // m's runs: (a) to its last live instance, (b) up to its first parked one, (c) the rest.
  CLayerElement* aLast = nullptr;
  for (CLayerElement* e = from.head; e != nullptr; e = e->m_flink)
    if (IsLiveInstanceElement(e)) aLast = e;
  CLayerElement* cFirst = nullptr;
  for (CLayerElement* e = aLast != nullptr ? aLast->m_flink : from.head; e != nullptr && cFirst == nullptr;
       e = e->m_flink)
    if (IsParked(e)) cFirst = e;
  struct Run {
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t length = 0;
  } a, b, c;
  CLayerElement* e = from.head;
  auto take = [&e](Run& r, const CLayerElement* stop, bool inclusive) {
    while (e != nullptr && (inclusive || e != stop)) {
      if (r.first == nullptr) r.first = e;
      r.last = e;
      r.length += 1;
      const bool done = inclusive && e == stop;
      e = e->m_flink;
      if (done) break;
    }
  };
  if (aLast != nullptr) take(a, aLast, true);
  take(b, cFirst, false);
  take(c, nullptr, false);
  // Cut the runs apart before they are spliced.
  for (Run* r : {&a, &b, &c}) {
    if (r->first == nullptr) continue;
    r->first->m_blink = nullptr;
    r->last->m_flink = nullptr;
  }
  if (a.first != nullptr) LayerElementList_InsertRangeBefore(&to, to.head, a.first, a.last, a.length);
  if (b.first != nullptr) {
    if (tLastLive != nullptr) LayerElementList_InsertRangeAfter(&to, tLastLive, b.first, b.last, b.length);
    else LayerElementList_InsertRangeBefore(&to, tHead, b.first, b.last, b.length);
  }
  if (c.first != nullptr) LayerElementList_InsertRangeBefore(&to, tFirstParked, c.first, c.last, c.length);
  from.head = from.tail = nullptr;
  from.count = 0;
  RoomLayerContainers& rc = Of(room);
  LayerList_Remove(&rc.layers, m);
  LayerMap_Erase(&rc.layerMap, m->m_id);
  LayerPool_FreeLayer(m);
}

void RemoveAllElements(CRoom* room, CLayer* layer, bool destroyInstances) {
  while (CLayerElement* element = layer->m_elements.head) {
    Layer_RemoveElement(room, layer, element, destroyInstances, true);
    // A record of no known kind stays linked after its report: unlink it
    // here, or the walk would never end.
    if (layer->m_elements.head == element) LayerElementList_Remove(&layer->m_elements, element);
  }
}

}  // namespace

void Layer_DestroyHeld(CLayer* layer, int32_t id) {
  CLayerList& held = g_LayerSystem.heldUILayers;
  bool found = false;
  for (CLayer* l = held.head; l != nullptr && !found; l = l->m_flink) found = l == layer && l->m_id == id;
  if (!found) return;
  while (CLayerElement* e = layer->m_elements.head) {
    LayerElementList_Remove(&layer->m_elements, e);
    LayerElement_Release(e);
  }
  LayerList_Remove(&held, layer);
  LayerPool_FreeLayer(layer);
}

void LayerSystem_Reset() {
  // The queue first: it may name elements of the held layers.
  Layer_DrainElementDeletes();
  CLayerList& held = g_LayerSystem.heldUILayers;
  for (CLayer* layer = held.head; layer != nullptr;) {
    CLayer* next = layer->m_flink;
    while (CLayerElement* e = layer->m_elements.head) {
      LayerElementList_Remove(&layer->m_elements, e);
      LayerElement_Release(e);
    }
    LayerList_Remove(&held, layer);
    LayerPool_FreeLayer(layer);
    layer = next;
  }
  g_LayerSystem = LayerSystemState{};
  MemoryManager::Free(g_PendingLayerDestroys.ids);
  g_PendingLayerDestroys = PendingLayerDestroys{};
  g_LayerWalkRunning = false;
  g_LayerDepthForced = false;
  g_LayerForcedDepth = 0.0f;
}

int32_t Layer_NewId() {
  LayerSystemState& s = g_LayerSystem;
  if (s.highestRoomDataLayerId > s.layerIdCounter) s.layerIdCounter = s.highestRoomDataLayerId;
  // At the end of the range the ids start again above the room data's.
  if (s.layerIdCounter == INT32_MAX)
    s.layerIdCounter = s.highestRoomDataLayerId == INT32_MAX ? 0 : s.highestRoomDataLayerId;
  return ++s.layerIdCounter;
}

void Layer_NoteRoomDataId(int32_t id) {
  if (id > g_LayerSystem.highestRoomDataLayerId) g_LayerSystem.highestRoomDataLayerId = id;
}

int32_t Layer_NewElementId() { return g_LayerSystem.elementIdCounter++; }

CRoom* Layer_GetTargetRoom() {
  const int32_t target = g_LayerSystem.targetRoom;
  if (target == -1) return g_CurrentRoom;
  if (CRoom* live = RunningRooms.Room(target); live != nullptr && live->persistent != 0) return live;
  if (target >= 0)
    if (CRoom* asset = Room_Get(target)) return asset;
  return g_CurrentRoom;
}

// ---- Creation and lookups ----

void Layer_InsertInRoom(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  LAYER_MAIN_THREAD();
  CLayerList& list = Of(room).layers;
  const bool roomLayer = layer->m_layerType == LAYER_TYPE_ROOM;
  CLayer* at = list.head;
  for (; at != nullptr; at = at->m_flink) {
    if (roomLayer && at->m_layerType != LAYER_TYPE_ROOM) continue;
    if (at->m_depth > layer->m_depth) break;
    if (!roomLayer && at->m_layerType == LAYER_TYPE_ROOM) break;
  }
  LayerList_InsertBefore(&list, at, layer);  // null: at the tail
  LayerMap_Insert(&Of(room).layerMap, layer->m_id, layer);
}

void Layer_SetName(CLayer* layer, const char* name) {
  if (layer == nullptr) return;
  if (layer->m_pName != nullptr && !PackageReader.image.Contains(layer->m_pName)) MemoryManager::Free(layer->m_pName);
  layer->m_pName = name != nullptr ? DuplicateString(name) : nullptr;
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t layerType) {
  if (room == nullptr) return nullptr;
  LAYER_MAIN_THREAD();
  CLayer* layer = LayerPool_AllocLayer();
  if (layer == nullptr) return nullptr;
  layer->m_dynamic = 0;
  layer->m_layerType = layerType;
  layer->m_id = Layer_NewId();
  layer->m_depth = depth;
  if (name != nullptr) Layer_SetName(layer, name);
  Layer_InsertInRoom(room, layer);
  return layer;
}

CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth) {
  CLayer* layer = Layer_Create(room, depth, nullptr, LAYER_TYPE_ROOM);
  if (layer != nullptr) layer->m_dynamic = 1;
  return layer;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (room == nullptr) return nullptr;
  return LayerIdMap_Value<CLayer>(LayerMap_Find(&Of(room).layerMap, id));
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr) return nullptr;
  for (CLayer* layer = Of(room).layers.head; layer != nullptr; layer = layer->m_flink)
    if (layer->m_pName != nullptr && strcasecmp(layer->m_pName, name) == 0) return layer;
  return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
  if (room == nullptr) return nullptr;
  CLayerList& list = Of(room).layers;
  if (dynamicOnly && list.tail != nullptr && list.tail->m_layerType == LAYER_TYPE_ROOM) {
    // Dynamic layers are room layers, and the room layers end the list in
    // ascending depth: a depth nearer the deep end is found walking back
    // from the tail, keeping the earliest match among equal depths.
    CLayer* first = list.head;
    while (first->m_layerType != LAYER_TYPE_ROOM) first = first->m_flink;
    if (static_cast<int64_t>(depth) * 2 > static_cast<int64_t>(first->m_depth) + list.tail->m_depth) {
      CLayer* found = nullptr;
      for (CLayer* layer = list.tail;
           layer != nullptr && layer->m_layerType == LAYER_TYPE_ROOM && layer->m_depth >= depth; layer = layer->m_blink)
        if (layer->m_depth == depth && layer->m_dynamic) found = layer;
      return found;
    }
  }
  for (CLayer* layer = list.head; layer != nullptr; layer = layer->m_flink) {
    if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
    // Depths rise within each type group: a deeper room layer ends the
    // search, a deeper interface layer (in front of the room layers at any
    // depth) only ends its own group.
    if (layer->m_depth > depth && layer->m_layerType == LAYER_TYPE_ROOM) return nullptr;
  }
  return nullptr;
}

int32_t Layer_GetDepthById(CRoom* room, int32_t id) {
  const CLayer* layer = Layer_FindById(room, id);
  return layer != nullptr ? layer->m_depth : -1;
}

// ---- Depth changes ----

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeAllowed) {
  if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
  LAYER_MAIN_THREAD();
  const int32_t old = layer->m_depth;
  layer->m_depth = depth;
  const bool merging = layer->m_dynamic && mergeAllowed;
  CLayerList& list = Of(room).layers;
  if (depth < old) {
    for (CLayer* p = layer->m_blink; p != nullptr; p = p->m_blink) {
      if (p->m_depth < depth || p->m_layerType != layer->m_layerType) {
        if (p == layer->m_blink) return;
        LayerList_Remove(&list, layer);
        LayerList_InsertAfter(&list, p, layer);
        return;
      }
      if (merging && p->m_depth == depth && p->m_dynamic) return MergeInto(room, layer, p);
    }
    LayerList_Remove(&list, layer);
    LayerList_PushFront(&list, layer);
    return;
  }
  for (CLayer* n = layer->m_flink; n != nullptr; n = n->m_flink) {
    if (n->m_depth > depth || n->m_layerType != layer->m_layerType) {
      if (n == layer->m_flink) return;
      LayerList_Remove(&list, layer);
      LayerList_InsertBefore(&list, n, layer);
      return;
    }
    if (merging && n->m_depth == depth && n->m_dynamic) return MergeInto(room, layer, n);
  }
  LayerList_Remove(&list, layer);
  LayerList_PushBack(&list, layer);
}

void Layer_SetDepthById(CRoom* room, int32_t id, int32_t depth, bool mergeAllowed) {
  Layer_SetDepth(room, Layer_FindById(room, id), depth, mergeAllowed);
}

// ---- Destruction and clearing ----

void Layer_Destroy(CRoom* room, int32_t id) {
  CLayer* layer = Layer_FindById(room, id);
  if (layer == nullptr || layer->m_deleting) return;
  LAYER_MAIN_THREAD();
  if (g_LayerWalkRunning) {
    // A walk may still step onto this record: it goes at the list update.
    if (layer->m_pendingDestroy) return;
    PendingLayerDestroys& list = g_PendingLayerDestroys;
    if (list.count == list.capacity) {
      const int32_t grown = list.capacity == 0 ? 8 : list.capacity * 2;
      void* mem =
          MemoryManager::Realloc(list.ids, sizeof(int32_t) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
      if (mem == nullptr) return;
      list.ids = static_cast<int32_t*>(mem);
      list.capacity = grown;
    }
    list.ids[list.count++] = id;
    layer->m_pendingDestroy = 1;
    return;
  }
  layer->m_deleting = 1;
  RemoveAllElements(room, layer, true);
  LayerList_Remove(&Of(room).layers, layer);
  LayerMap_Erase(&Of(room).layerMap, id);
  layer->m_deleting = 0;  // the record's own release skips a layer marked as being destroyed
  LayerPool_FreeLayer(layer);
}

void Layer_DrainPendingDestroys(CRoom* room) {
  PendingLayerDestroys& list = g_PendingLayerDestroys;
  for (int32_t k = 0; k < list.count; ++k) {
    CLayer* layer = Layer_FindById(room, list.ids[k]);
    if (layer == nullptr || !layer->m_pendingDestroy) continue;
    layer->m_pendingDestroy = 0;
    Layer_Destroy(room, list.ids[k]);
  }
  list.count = 0;
}

void Room_ClearLayers(CRoom* room) {
  if (room == nullptr) return;
  LAYER_MAIN_THREAD();
  RoomLayerContainers& c = Of(room);
  for (CLayer* layer = c.layers.head; layer != nullptr;) {
    CLayer* next = layer->m_flink;
    if (layer->m_layerType == LAYER_TYPE_ROOM) {
      RemoveAllElements(room, layer, false);
      LayerList_Remove(&c.layers, layer);
      LayerPool_FreeLayer(layer);
    } else {
      LayerList_Remove(&c.layers, layer);
      LayerList_PushBack(&g_LayerSystem.heldUILayers, layer);
    }
    layer = next;
  }
  LayerMap_Clear(&c.layerMap);
  LayerInstanceMap_Clear(&c.instanceMap);
  LayerElementMap_Clear(&c.elementMap);
  c.lastElementFound = nullptr;
}

void Room_DetachUILayers(CRoom* room) {
  if (room == nullptr) return;
  LAYER_MAIN_THREAD();
  RoomLayerContainers& c = Of(room);
  for (CLayer* layer = c.layers.head; layer != nullptr;) {
    CLayer* next = layer->m_flink;
    if (layer->m_layerType != LAYER_TYPE_ROOM) {
      LayerList_Remove(&c.layers, layer);
      LayerMap_Erase(&c.layerMap, layer->m_id);
      // The elements leave the room's maps with their layer: the room may
      // be kept while they run in the next one.
      for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
        LayerElementMap_Erase(&c.elementMap, e->m_id);
        if (c.lastElementFound == e) c.lastElementFound = nullptr;
        if (e->m_type == LAYER_ELEMENT_INSTANCE) {
          auto* ie = static_cast<CLayerInstanceElement*>(e);
          if (LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&c.instanceMap, ie->m_instanceID)) == e)
            LayerInstanceMap_Erase(&c.instanceMap, ie->m_instanceID);
        }
        if (e->m_type == LAYER_ELEMENT_SEQUENCE) room->RemoveSequenceElementId(e->m_id);
      }
      LayerList_PushBack(&g_LayerSystem.heldUILayers, layer);
    }
    layer = next;
  }
}

void Room_RestoreUILayers() {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr) return;  // held until a room runs
  LAYER_MAIN_THREAD();
  CLayerList& held = g_LayerSystem.heldUILayers;
  RoomLayerContainers& c = Of(room);
  // From the head: the insertion rule puts a layer after those of its
  // depth, so layers of one depth keep their order.
  while (CLayer* layer = held.head) {
    LayerList_Remove(&held, layer);
    Layer_InsertInRoom(room, layer);
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
      LayerElementMap_Insert(&c.elementMap, e->m_id, e);
      if (e->m_type == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        LayerInstanceMap_Insert(&c.instanceMap, ie->m_instanceID, ie);
      }
      if (e->m_type == LAYER_ELEMENT_SEQUENCE) room->AddSequenceElementId(e->m_id);
    }
  }
}

// ---- Effects ----

QVObjectBase* Layer_GetFX(const CLayer* layer) {
  if (layer == nullptr || GetRValueKind(&layer->m_effect) != VALUE_OBJECT) return nullptr;
  return layer->m_effect.pObj;
}
