// The run-time side of layer elements: set-up attaches instances, particle
// systems, sequence instances and unpacked legacy tiles; tear-down detaches
// them again; and the two passes over the running room at its start and at
// its end. Main thread only.
#include "Files/Room/Room_LayerRuntime.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Platform/MemoryManager.h"

namespace {

// Besides being driven, an instance may be drawn by its sequence.
constexpr uint32_t kTilesPerBlock = 32;

RoomLayerContainers& Of(CRoom* room) { return room->layerContainers; }

// The instance's element on the layer of its layer id, other than `keep`.
CLayerInstanceElement* OldElementOf(CRoom* room, const CInstance* instance, const CLayerElement* keep) {
  for (CLayer* layer = Of(room).layers.head; layer != nullptr; layer = layer->m_flink) {
    if (layer->m_id != instance->i_layer) continue;
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
      if (e == keep || (e->m_type & LAYER_ELEMENT_KIND_MASK) != LAYER_ELEMENT_INSTANCE) continue;
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      if (ie->m_pInstance == instance) return ie;
    }
    return nullptr;
  }
  return nullptr;
}

void SetUpInstance(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
  CInstance* instance = element->m_instanceID >= 0 ? Instance_FindById(element->m_instanceID) : nullptr;
  if (instance == nullptr) return;  // stays not ready
  RoomLayerContainers& c = Of(room);
  if ((instance->i_flags & INSTANCE_ON_LAYER) != 0 && instance->i_layer != -1) {
    if (CLayerInstanceElement* old = OldElementOf(room, instance, element)) {
      LayerElementList_Remove(&old->m_layer->m_elements, old);
      LayerElementMap_Erase(&c.elementMap, old->m_id);
      if (c.lastElementFound == old) c.lastElementFound = nullptr;
      old->m_pInstance = nullptr;
      LayerPool_FreeInstanceElement(old);
    }
  }
  LayerInstanceMap_Insert(&c.instanceMap, instance->i_id, element);
  element->m_pInstance = instance;
  Layer_PutInstanceOn(instance, layer);
  element->m_bRuntimeDataInitialised = 1;
}

void SetUpTileBatch(CLayerTileBatchElement* element) {
  int32_t n = 0;
  const auto* table = static_cast<const uint8_t*>(element->m_pTileTable);
  if (table != nullptr) std::memcpy(&n, table, sizeof n);
  if (n < 0) n = 0;
  element->m_tileCount = static_cast<uint32_t>(n);
  const auto* const* records = table != nullptr ? reinterpret_cast<const int32_t* const*>(table + 8) : nullptr;
  LegacyTileBlock* block = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    if (static_cast<uint32_t>(i) % kTilesPerBlock == 0) {
      block = LayerPool_AllocTileBlock();
      if (block == nullptr) break;  // reported by the allocator
      LayerRecordList<LegacyTileBlock>& chain = element->m_tileBlocks;
      block->m_blink = chain.tail;
      block->m_flink = nullptr;
      if (chain.tail != nullptr) chain.tail->m_flink = block;
      else chain.head = block;
      chain.tail = block;
      chain.count += 1;
    }
    const int32_t* r = records[i];
    if (r == nullptr) continue;
    LegacyTileEntry& t = block->tiles[block->count++];
    float scales[2];
    std::memcpy(scales, r + 9, sizeof scales);
    t.x = static_cast<float>(r[0]);
    t.y = static_cast<float>(r[1]);
    t.index = r[2];
    t.left = r[3];
    t.top = r[4];
    t.width = r[5];
    t.height = r[6];
    t.depth = static_cast<float>(r[7]);
    t.id = r[8];
    t.xscale = scales[0];
    t.yscale = scales[1];
    const auto colour = static_cast<uint32_t>(r[11]);
    t.blend = colour & 0xFFFFFF;
    t.alpha = static_cast<float>(static_cast<double>(colour >> 24) / 255.0);
    t.visible = 1;
  }
  element->m_bRuntimeDataInitialised = 1;
}

void SetUpSequence(CRoom* room, CLayerSequenceElement* element) {
  SequenceInstance* instance = SequenceInstance_New();
  if (instance == nullptr) {
    ErrorConsole->Output("Couldn't create new sequence instance for layer element\n");
    return;
  }
  instance->m_sequenceIndex = element->m_sequenceIndex;
  instance->m_headPosition = element->m_headPosition;
  if (g_Sequences.Get(element->m_sequenceIndex) != nullptr) instance->m_speedScale = element->m_animSpeed;
  instance->m_elementId = element->m_id;
  room->AddSequenceElementId(element->m_id);
  element->m_instanceIndex = instance->m_index;
  // Ready before the event, which may remove the element (its tear-down
  // then runs) and is the last to touch it.
  element->m_bRuntimeDataInitialised = 1;
  SequenceInstance_PerformEvent(room, instance, EVENT_CREATE);
}

void TearDownSequence(CRoom* room, CLayerSequenceElement* element) {
  if (room != nullptr) room->RemoveSequenceElementId(element->m_id);
  SequenceInstance* instance = SequenceInstance_Get(element->m_instanceIndex);
  // The element lets go of its instance before the event, which may free
  // the element (by destroying its layer); nothing reads it afterwards.
  element->m_instanceIndex = -1;
  SequenceInstance_PerformEvent(room, instance, EVENT_CLEAN_UP);
  if (instance == nullptr) return;
  SequenceInstance_ReleaseTrackInstances(instance);
  SequenceInstance_FreeEmitters(instance);
  SequenceInstance_FreeParticleSystems(instance);
  SequenceInstance_Unregister(instance);
}

}  // namespace

void Layer_SetupNewElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr || element->m_bRuntimeDataInitialised) return;
  switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_INSTANCE: return SetUpInstance(room, layer, static_cast<CLayerInstanceElement*>(element));
    case LAYER_ELEMENT_TILE_BATCH: return SetUpTileBatch(static_cast<CLayerTileBatchElement*>(element));
    case LAYER_ELEMENT_PARTICLE: {
      auto* e = static_cast<CLayerParticleElement*>(element);
      // A missing resource leaves the element ready without a system.
      if (e->m_resourceIndex != -1 && ParticleSystem_Get(e->m_systemID) == nullptr &&
          g_ParticleResources.Get(e->m_resourceIndex) != nullptr)
        ParticleSystem_CreateFromAsset(e->m_resourceIndex, layer->m_id, false, e, e->m_systemID);
      e->m_bRuntimeDataInitialised = 1;
      return;
    }
    case LAYER_ELEMENT_SEQUENCE: return SetUpSequence(room, static_cast<CLayerSequenceElement*>(element));
    default: element->m_bRuntimeDataInitialised = 1; return;
  }
}

void Layer_CleanupElementRuntime(CRoom* room, CLayerElement* element) {
  if (element == nullptr || !element->m_bRuntimeDataInitialised) return;
  // Cleared first: a tear-down under way is not begun again when its event
  // removes the element, and the element may be gone when the event returns.
  element->m_bRuntimeDataInitialised = 0;
  switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      if (CInstance* instance = e->m_instanceID >= 0 ? Instance_FindById(e->m_instanceID) : nullptr)
        Layer_TakeInstanceOff(instance);
      e->m_pInstance = nullptr;
      break;
    }
    case LAYER_ELEMENT_TILE_BATCH: {
      auto* e = static_cast<CLayerTileBatchElement*>(element);
      for (LegacyTileBlock* block = e->m_tileBlocks.head; block != nullptr;) {
        LegacyTileBlock* next = block->m_flink;
        LayerPool_FreeTileBlock(block);  // zeroed on its way back
        block = next;
      }
      e->m_tileBlocks.head = e->m_tileBlocks.tail = nullptr;
      e->m_tileBlocks.count = 0;
      break;
    }
    case LAYER_ELEMENT_SEQUENCE: TearDownSequence(room, static_cast<CLayerSequenceElement*>(element)); break;
    default: break;
  }
}

void Room_SetupLayerElements() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  RoomLayerContainers& c = Of(room);
  // A sequence's create event may move, free or add elements and destroy
  // layers, and an instance's old element leaves: every element is taken
  // first and set up, by its id (never reused), while it is still on the
  // layer it was found on. Elements added meanwhile were set up when added.
  struct Found {
    int32_t layerId, elementId;
  };
  std::vector<Found> found;
  for (CLayer* layer = c.layers.head; layer != nullptr; layer = layer->m_flink)
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) found.push_back({layer->m_id, e->m_id});
  for (const Found& f : found) {
    CLayer* layer = nullptr;
    CLayerElement* e = Layer_FindElementById(room, f.elementId, &layer);
    if (e != nullptr && layer != nullptr && layer->m_id == f.layerId) Layer_SetupNewElement(room, layer, e);
  }
  // Instances on no layer: by their layer id, else on their depth's layer.
  for (CInstance* list : {room->activeInstances, room->inactiveInstances})
    for (CInstance* i = list; i != nullptr; i = i->i_nextInRoom) {
      if ((i->i_flags & INSTANCE_ON_LAYER) != 0) continue;
      CLayer* layer = i->i_layer != -1 ? Layer_FindById(room, i->i_layer) : nullptr;
      if (layer == nullptr) layer = Layer_FindOrCreateAtDepth(room, i->i_depth);
      Layer_AddInstance(room, layer, i, 0);
    }
  for (CLayer* layer = c.layers.head; layer != nullptr;) {
    CLayer* next = layer->m_flink;  // an emptied dynamic layer goes
    Layer_RemoveDeadInstanceElements(room, layer);
    if (Layer_FindById(room, layer->m_id) == layer && layer->m_layerType == LAYER_TYPE_ROOM) {
      // Deactivated instances to the tail, walking back from the tail.
      for (CLayerElement* e = layer->m_elements.tail; e != nullptr;) {
        CLayerElement* previous = e->m_blink;
        const CInstance* i =
            e->m_type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
        if (i != nullptr && (i->i_flags & INSTANCE_DEACTIVATED) != 0) {
          LayerElementList_Remove(&layer->m_elements, e);
          LayerElementList_PushBack(&layer->m_elements, e);
        }
        e = previous;
      }
    }
    layer = next;
  }
}

void Room_CleanupLayerElements() {
  CRoom* room = Room_GetCurrent();
  if (room != nullptr) {
    // Gathered first: a clean-up event may destroy layers and elements, so
    // each element is found again by its id before it is torn down.
    std::vector<int32_t> ids;
    for (CLayer* layer = Of(room).layers.head; layer != nullptr; layer = layer->m_flink) {
      if (layer->m_layerType != LAYER_TYPE_ROOM) continue;
      for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) ids.push_back(e->m_id);
    }
    for (const int32_t id : ids) {
      CLayer* layer = nullptr;
      CLayerElement* e = Layer_FindElementById(room, id, &layer);
      if (e != nullptr && layer != nullptr && layer->m_layerType == LAYER_TYPE_ROOM)
        Layer_CleanupElementRuntime(room, e);
    }
  }
  Layer_ForgetScriptInstance();
}
