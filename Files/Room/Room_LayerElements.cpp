// A room's layers and their elements: finding, linking and removing them,
// instances and particle systems on layers, tile maps, the effect a layer
// holds, the deferred destruction of layers and the depth-change list.
#include <new>
#include <strings.h>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Platform/MemoryManager.h"

DepthChangeList g_PendingDepthChanges;
PendingLayerDestroys g_PendingLayerDestroys;
bool g_LayerWalkRunning = false;
float g_WindowToGUIMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;

namespace {

// Depth layers take ids from the top of the id range; after its last id they
// start again at its first, skipping ids the room still uses.
constexpr int32_t kFirstDynamicLayerId = 0x7FFF0000;
int32_t g_NextDynamicLayerId = kFirstDynamicLayerId;
int32_t g_NextLayerElementId = 1;
std::vector<const CTileSet*> s_TileSets;

constexpr int32_t kDepthQueueStart = 32;

// A depth-layer id free in the room; -1 when the room uses every one.
int32_t NextDynamicLayerId(CRoom* room) {
  for (int64_t tries = 0; tries <= int64_t{INT32_MAX} - kFirstDynamicLayerId; ++tries) {
    const int32_t id = g_NextDynamicLayerId;
    g_NextDynamicLayerId = id == INT32_MAX ? kFirstDynamicLayerId : id + 1;
    if (Layer_FindById(room, id) == nullptr) return id;
  }
  return -1;
}

RoomLayerContainers& Of(CRoom* room) { return room->layerContainers; }

// Room layers pass over the other layers; the walk stops at the first deeper
// layer (for another layer, also at the first room layer). Equal depths keep
// their order: the new layer goes after them.
void InsertInRoom(CRoom* room, CLayer* layer) {
  CLayerList& list = Of(room).layers;
  CLayer* at = list.head;
  for (; at != nullptr; at = at->m_flink) {
    if (layer->m_layerType == LAYER_TYPE_ROOM && at->m_layerType != LAYER_TYPE_ROOM) continue;
    if (at->m_depth > layer->m_depth) break;
    if (layer->m_layerType != LAYER_TYPE_ROOM && at->m_layerType == LAYER_TYPE_ROOM) break;
  }
  LayerList_InsertBefore(&list, at, layer);
}

// Takes an instance off its layer: flag 0x400 and the layer-type flags.
void ClearLayerFlags(CInstance* instance) {
  instance->i_flags &= ~(INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4);
}

void FreeOwnedParts(CLayerElement* element) {
  switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* e = static_cast<CLayerBackgroundElement*>(element);
      MemoryManager::Free(e->m_pBackground);
      e->m_pBackground = nullptr;
      break;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* e = static_cast<CLayerTilemapElement*>(element);
      if (e->m_pTiles != nullptr && !PackageReader.image.Contains(e->m_pTiles)) MemoryManager::Free(e->m_pTiles);
      e->m_pTiles = nullptr;
      break;
    }
    case LAYER_ELEMENT_TEXT: {
      auto* e = static_cast<CLayerTextElement*>(element);
      MemoryManager::Free(e->m_text);
      e->m_text = nullptr;
      break;
    }
    case LAYER_ELEMENT_TILE_BATCH: {
      auto* e = static_cast<CLayerTileBatchElement*>(element);
      if (e->m_pTileTable != nullptr && !PackageReader.image.Contains(e->m_pTileTable))
        MemoryManager::Free(e->m_pTileTable);
      e->m_pTileTable = nullptr;
      break;
    }
    default: break;
  }
}

bool IsOnlyElementOf(const CLayer* layer, const CInstance* instance) {
  const CLayerElement* only = layer->m_elements.count == 1 ? layer->m_elements.head : nullptr;
  return only != nullptr && only->m_type == LAYER_ELEMENT_INSTANCE &&
         static_cast<const CLayerInstanceElement*>(only)->m_pInstance == instance;
}

}  // namespace

// ---- Layers ----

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

CLayer* Layer_Create(CRoom* room, int32_t id, int32_t layerType) {
  if (room == nullptr) return nullptr;
  CLayer* layer = LayerPool_AllocLayer();
  if (layer == nullptr) return nullptr;
  layer->m_id = id;
  layer->m_layerType = layerType;
  InsertInRoom(room, layer);
  LayerMap_Insert(&Of(room).layerMap, id, layer);
  return layer;
}

CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth) {
  if (room == nullptr) return nullptr;
  const int32_t id = NextDynamicLayerId(room);
  if (id == -1) return nullptr;
  CLayer* layer = LayerPool_AllocLayer();
  if (layer == nullptr) return nullptr;
  layer->m_id = id;
  layer->m_depth = depth;
  layer->m_dynamic = 1;
  InsertInRoom(room, layer);
  LayerMap_Insert(&Of(room).layerMap, id, layer);
  return layer;
}

CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth) {
  if (room == nullptr) return nullptr;
  // A script may set any depth: whole depths saturate at the integer range.
  const int32_t whole = DoubleToInt32Sat(depth);
  for (CLayer* layer = Of(room).layers.head; layer != nullptr; layer = layer->m_flink)
    if (layer->m_dynamic && layer->m_depth == whole) return layer;
  return Layer_CreateAtDepth(room, whole);
}

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth) {
  if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
  LayerList_Remove(&Of(room).layers, layer);
  layer->m_depth = depth;
  InsertInRoom(room, layer);
}

void Layer_FreeAll(CRoom* room) {
  if (room == nullptr) return;
  RoomLayerContainers& c = Of(room);
  // Elements go through their removal first: it frees what they own.
  for (CLayer* layer = c.layers.head; layer != nullptr; layer = layer->m_flink)
    while (CLayerElement* element = layer->m_elements.head) Layer_RemoveElement(room, element);
  LayerList_Clear(&c.layers);
  LayerMap_Clear(&c.layerMap);
  LayerElementMap_Clear(&c.elementMap);
  LayerInstanceMap_Clear(&c.instanceMap);
  c.lastElementFound = nullptr;
}

void RoomLayers_Copy(CRoom* destination, const CRoom* source) {
  if (destination == nullptr || source == nullptr || destination == source) return;
  Layer_FreeAll(destination);
  RoomLayerContainers& to = Of(destination);
  for (const CLayer* from = source->layerContainers.layers.head; from != nullptr; from = from->m_flink) {
    CLayer* layer = LayerPool_AllocLayer();
    if (layer == nullptr) return;
    layer->m_id = from->m_id;
    layer->m_depth = from->m_depth;
    layer->m_xoffset = from->m_xoffset;
    layer->m_yoffset = from->m_yoffset;
    layer->m_hspeed = from->m_hspeed;
    layer->m_vspeed = from->m_vspeed;
    layer->m_visible = from->m_visible;
    layer->m_dynamic = from->m_dynamic;
    layer->m_layerType = from->m_layerType;
    layer->m_effectEnabled = from->m_effectEnabled;
    layer->m_effectEnabledNext = from->m_effectEnabledNext;
    layer->m_shaderID = from->m_shaderID;
    layer->m_unused0 = from->m_unused0;
    if (from->m_pName != nullptr)
      layer->m_pName = PackageReader.image.Contains(from->m_pName) ? from->m_pName : DuplicateString(from->m_pName);
    layer->m_pEffectInfo = LayerEffectInfo_Copy(from->m_pEffectInfo);
    AssignRValue(&layer->m_beginScript, &from->m_beginScript);
    AssignRValue(&layer->m_endScript, &from->m_endScript);
    AssignRValue(&layer->m_effect, &from->m_effect);
    // The copy holds the same objects: its own reference keeps them.
    for (const RValue* v : {&layer->m_beginScript, &layer->m_endScript, &layer->m_effect}) {
      const uint32_t kind = GetRValueKind(v);
      if ((kind != VALUE_OBJECT && kind != VALUE_ACCESSOR && kind != VALUE_ARRAY) || v->ptr == nullptr) continue;
      if (LayerScriptRef* ref = Layer_GetScriptRef(layer))
        GC_WriteBarrier(ref, kind == VALUE_ARRAY ? static_cast<QVObjectBase*>(v->pArray->holder) : v->pObj);
    }
    LayerList_PushBack(&to.layers, layer);
    LayerMap_Insert(&to.layerMap, layer->m_id, layer);
  }
}

// ---- Elements ----

CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** layerOut) {
  if (layerOut != nullptr) *layerOut = nullptr;
  if (room == nullptr) return nullptr;
  RoomLayerContainers& c = Of(room);
  CLayerElement* element = c.lastElementFound;
  if (element == nullptr || element->m_id != id) {
    element = LayerIdMap_Value<CLayerElement>(LayerElementMap_Find(&c.elementMap, id));
    if (element != nullptr) c.lastElementFound = element;
  }
  if (element != nullptr && layerOut != nullptr) *layerOut = element->m_layer;
  return element;
}

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  element->m_id = g_NextLayerElementId++;
  element->m_layer = layer;
  CLayerElementList& list = layer->m_elements;
  if (layer->m_layerType == LAYER_TYPE_ROOM) {
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
      LayerElementList_PushFront(&list, element);
    } else {
      CLayerElement* at = list.head;
      while (at != nullptr && at->m_type == LAYER_ELEMENT_INSTANCE) at = at->m_flink;
      LayerElementList_InsertBefore(&list, at, element);
    }
  } else {
    CLayerElement* at = list.head;
    while (at != nullptr && at->m_order >= element->m_order) at = at->m_flink;
    LayerElementList_InsertBefore(&list, at, element);
  }
  LayerElementMap_Insert(&Of(room).elementMap, element->m_id, element);
  if (element->m_type == LAYER_ELEMENT_INSTANCE) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    LayerInstanceMap_Insert(&Of(room).instanceMap, e->m_instanceID, e);
  }
}

void Layer_RemoveElement(CRoom* room, CLayerElement* element) {
  if (room == nullptr || element == nullptr) return;
  RoomLayerContainers& c = Of(room);
  element->m_type &= ~LAYER_ELEMENT_PENDING_DESTROY;
  if (element->m_layer != nullptr) LayerElementList_Remove(&element->m_layer->m_elements, element);
  LayerElementMap_Erase(&c.elementMap, element->m_id);
  if (element->m_type == LAYER_ELEMENT_INSTANCE) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    if (LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&c.instanceMap, e->m_instanceID)) == element)
      LayerInstanceMap_Erase(&c.instanceMap, e->m_instanceID);
  }
  if (c.lastElementFound == element) c.lastElementFound = nullptr;
  FreeOwnedParts(element);
  LayerPool_FreeElement(element);
}

// ---- Destruction ----

void Layer_Destroy(CRoom* room, int32_t id) {
  CLayer* layer = Layer_FindById(room, id);
  if (layer == nullptr || layer->m_deleting) return;
  if (g_LayerWalkRunning) {
    // A walk may still step onto this record: it goes at the list update.
    if (layer->m_pendingDestroy) return;
    PendingLayerDestroys& list = g_PendingLayerDestroys;
    if (list.count == list.capacity) {
      const int32_t grown = list.capacity == 0 ? 8 : list.capacity * 2;
      void* mem = MemoryManager::Realloc(list.ids, sizeof(int32_t) * static_cast<uint64_t>(grown), __FILE__,
                                         __LINE__, false);
      if (mem == nullptr) return;
      list.ids = static_cast<int32_t*>(mem);
      list.capacity = grown;
    }
    list.ids[list.count++] = id;
    layer->m_pendingDestroy = 1;
    return;
  }
  layer->m_deleting = 1;
  while (CLayerElement* element = layer->m_elements.head) {
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
      // The instance may be gone already: it is found by id, never through the element.
      if (CInstance* instance = Instance_FindById(static_cast<CLayerInstanceElement*>(element)->m_instanceID))
        if (instance->i_layer == id) ClearLayerFlags(instance);
    }
    Layer_RemoveElement(room, element);
  }
  LayerList_Remove(&Of(room).layers, layer);
  LayerMap_Erase(&Of(room).layerMap, id);
  layer->m_deleting = 0;
  LayerPool_FreeLayer(layer);
}

void Layer_DrainPendingDestroys(CRoom* room) {
  PendingLayerDestroys& list = g_PendingLayerDestroys;
  // Destroying may list more (it never does outside a walk): read the count each time.
  for (int32_t k = 0; k < list.count; ++k) {
    CLayer* layer = Layer_FindById(room, list.ids[k]);
    if (layer == nullptr || !layer->m_pendingDestroy) continue;
    layer->m_pendingDestroy = 0;
    Layer_Destroy(room, list.ids[k]);
  }
  list.count = 0;
}

// ---- Effects ----

QVObjectBase* Layer_GetFX(const CLayer* layer) {
  if (layer == nullptr || GetRValueKind(&layer->m_effect) != VALUE_OBJECT) return nullptr;
  return layer->m_effect.pObj;
}

void Layer_SetFX(CRoom*, CLayer* layer, QVObjectBase* effect) {
  if (layer == nullptr || Layer_GetFX(layer) == effect) return;
  RValue value;
  if (effect != nullptr) {
    LayerScriptRef* ref = Layer_GetScriptRef(layer);
    if (ref == nullptr) return;  // reported by the allocator; the layer keeps what it had
    value.pObj = effect;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    AssignRValue(&layer->m_effect, &value);
    GC_WriteBarrier(ref, effect);
    return;
  }
  SetRValueUndefined(&value);
  AssignRValue(&layer->m_effect, &value);
}

// ---- Instances ----

void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  CLayer* layer = instance->i_layer != -1 ? Layer_FindById(room, instance->i_layer) : nullptr;
  if (layer == nullptr) layer = Layer_FindOrCreateAtDepth(room, instance->i_depth);
  Layer_AddInstance(room, layer, instance);
}

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr) return;
  RoomLayerContainers& c = Of(room);
  auto* element = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&c.instanceMap, instance->i_id));
  if (element != nullptr && element->m_layer != layer) {
    Layer_RemoveElement(room, element);
    element = nullptr;
  }
  if (element == nullptr) {
    element = LayerPool_AllocInstanceElement();
    if (element == nullptr) return;  // reported by the allocator: the instance stays off the layers
    element->m_instanceID = instance->i_id;
    element->m_pInstance = instance;
    element->m_bRuntimeDataInitialised = 1;
    Layer_InsertElement(room, layer, element);
  }
  element->m_pInstance = instance;
  instance->i_layer = layer->m_id;
  instance->i_flags &= ~(INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4);
  instance->i_flags |= INSTANCE_ON_LAYER;
  if (layer->m_layerType != LAYER_TYPE_ROOM) instance->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;
  if (layer->m_layerType == LAYER_TYPE_UI_OVERLAY) instance->i_flags |= INSTANCE_ON_LAYER_KIND4;
}

void Layer_RemoveInstance(CRoom* room, CLayer*, CInstance* instance) {
  if (instance == nullptr) return;
  ClearLayerFlags(instance);
  if (room == nullptr) return;
  auto* element =
      LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instance->i_id));
  if (element != nullptr) Layer_RemoveElement(room, element);
}

bool Layer_HoldsOnly(const CLayer* layer, const CInstance* instance) {
  return layer != nullptr && IsOnlyElementOf(layer, instance);
}

// ---- Particle systems ----

int32_t Layer_AddParticleElement(CRoom* room, CLayer* layer, int32_t systemId) {
  if (room == nullptr || layer == nullptr) return -1;
  CLayerParticleElement* element = LayerPool_AllocParticleElement();
  if (element == nullptr) return -1;
  element->m_systemID = systemId;
  element->m_bRuntimeDataInitialised = 1;
  Layer_InsertElement(room, layer, element);
  return element->m_id;
}

CLayerParticleElement* Layer_FindParticleElement(CRoom* room, int32_t elementId) {
  if (elementId < 0) return nullptr;
  CLayerElement* element = Layer_FindElementById(room, elementId, nullptr);
  return element != nullptr && element->m_type == LAYER_ELEMENT_PARTICLE ? static_cast<CLayerParticleElement*>(element)
                                                                         : nullptr;
}

void Layer_DeleteParticleElement(CRoom* room, int32_t elementId) {
  CLayerParticleElement* element = Layer_FindParticleElement(room, elementId);
  if (element == nullptr) return;
  CLayer* layer = element->m_layer;
  Layer_RemoveElement(room, element);
  // An automatic layer exists only for what it holds.
  if (layer != nullptr && layer->m_dynamic && layer->m_elements.count == 0) Layer_Destroy(room, layer->m_id);
}

// ---- Depth changes ----

void Layer_QueueDepthChange(CInstance* instance) {
  if (instance == nullptr) return;
  DepthChangeList& list = g_PendingDepthChanges;
  if (list.count == list.capacity) {
    // A full list grows on the call, before it asks whether the instance is in it.
    const int32_t grown = list.capacity == 0 ? kDepthQueueStart : list.capacity * 2;
    void* mem =
        MemoryManager::Realloc(list.items, sizeof(CInstance*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (mem == nullptr) return;
    list.items = static_cast<CInstance**>(mem);
    list.capacity = grown;
  }
  if (instance->i_depthQueued) return;
  list.items[list.count++] = instance;
  instance->i_depthQueued = true;
}

void Layer_UnqueueDepthChange(CInstance* instance) {
  if (instance == nullptr || !instance->i_depthQueued) return;
  DepthChangeList& list = g_PendingDepthChanges;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != instance) continue;
    for (int32_t j = i + 1; j < list.count; ++j) list.items[j - 1] = list.items[j];
    --list.count;
    break;
  }
  instance->i_depthQueued = false;
}

void Layer_ClearDepthChanges() {
  DepthChangeList& list = g_PendingDepthChanges;
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->i_depthQueued = false;
  MemoryManager::Free(list.items);
  list = DepthChangeList{};
}

// ---- Tile maps ----

void TileSet_Set(int32_t index, const CTileSet* set) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= s_TileSets.size()) s_TileSets.resize(static_cast<size_t>(index) + 1, nullptr);
  s_TileSets[static_cast<size_t>(index)] = set;
}

const CTileSet* TileSet_Get(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_TileSets.size() ? s_TileSets[static_cast<size_t>(index)]
                                                                      : nullptr;
}

CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height) {
  CLayer* layer = Layer_FindById(room, layerId);
  if (layer == nullptr || width < 0 || height < 0) return nullptr;
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  uint32_t* tiles = nullptr;
  if (cells > 0) {
    tiles = static_cast<uint32_t*>(MemoryManager::CheckedAlloc(cells * sizeof(uint32_t), __FILE__, __LINE__, true));
    if (tiles == nullptr) return nullptr;
  }
  CLayerTilemapElement* element = LayerPool_AllocTilemapElement();
  if (element == nullptr) {
    MemoryManager::Free(tiles);
    return nullptr;
  }
  element->m_backgroundIndex = tileSet;
  element->m_x = x;
  element->m_y = y;
  element->m_mapWidth = width;
  element->m_mapHeight = height;
  element->m_pTiles = tiles;
  element->m_pName = layer->m_pName;
  element->m_bRuntimeDataInitialised = 1;
  Layer_InsertElement(room, layer, element);
  return element;
}

CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id) {
  CLayerElement* element = Layer_FindElementById(room, id, nullptr);
  // A tile map waiting for its removal carries the pending bit and is no longer found.
  return element != nullptr && element->m_type == LAYER_ELEMENT_TILEMAP ? static_cast<CLayerTilemapElement*>(element)
                                                                        : nullptr;
}
