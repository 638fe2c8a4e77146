// The elements of a room's layers: linking, lookups, moves and removal
// kind by kind, the deferred deletion queue, instances on layers and their
// depth following, particle-system elements, tile maps, and the
// depth-change list.
#include "Files/Room/Room_LayerElements.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <strings.h>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Host/Thread/Thread.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"

// Instances whose depth changed, held until Layer_ApplyDepthChanges puts them on a matching layer.
// The i_depthQueued flag on the instance keeps a waiting one from being listed twice.
DepthChangeList g_PendingDepthChanges;
uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;

// With NDEBUG defined the check vanishes, so keeping to the main thread remains the caller's duty.
// The queues below are plain vectors without a lock.
#define LAYER_MAIN_THREAD() assert(host::IsMainThread())

namespace {

// Elements whose deletion waits for the list update; an element is here
// exactly while bit 16 of its kind word is set, so membership is the bit.
std::vector<CLayerElement*> s_PendingElementDeletes;
// The queues the drains under way took, innermost last: an element removed
// meanwhile (by a clean-up event a drain ran, or a drain inside one) leaves
// each of them too, so no drain reaches a record that went back to the pool.
std::vector<std::vector<CLayerElement*>*> s_DrainingElementDeletes;

// First capacity of the depth-change list, which doubles from there: 32, 64, 128.
constexpr int32_t kDepthQueueStart = 32;
// An instance id that names no instance to destroy.
constexpr int32_t kNoInstanceToDestroy = -14;
// How far an instance alone on its depth layer may move it.
constexpr float kLayerMoveRange = 20.0f;
// Cleared as a group before any of them is set, so an instance that moves between layer types
// keeps no flag from its former layer.
constexpr uint32_t kLayerFlags = INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4;

RoomLayerContainers& Of(CRoom* room) { return room->layerContainers; }

void PutOnLayer(CInstance* instance, const CLayer* layer) { Layer_PutInstanceOn(instance, layer); }
void TakeOffLayer(CInstance* instance) { Layer_TakeInstanceOff(instance); }

// Takes the element out of each queue that could still reach it. The bit is tested first, so an
// element that is not queued costs no search. The waiting queue is compacted, but in the queues
// already taken the entry is only replaced by null: erasing it would shift the slots a drain's
// loop is walking over.
void LeaveQueue(CLayerElement* element) {
  if ((element->m_type & LAYER_ELEMENT_PENDING_DESTROY) == 0) return;
  element->m_type &= ~LAYER_ELEMENT_PENDING_DESTROY;
  auto& q = s_PendingElementDeletes;
  q.erase(std::remove(q.begin(), q.end(), element), q.end());
  for (std::vector<CLayerElement*>* taken : s_DrainingElementDeletes)
    std::replace(taken->begin(), taken->end(), element, static_cast<CLayerElement*>(nullptr));
}

// A drain's taken queue while it runs; what a script exception leaves
// unremoved goes back to the queue.
class DrainScope {
 public:
  // Registering the vector lets LeaveQueue null its entries while the drain runs. Scopes nest
  // strictly, so the destructor can simply pop the last one.
  explicit DrainScope(std::vector<CLayerElement*>* taken) : taken_(taken) { s_DrainingElementDeletes.push_back(taken); }
  // After a normal run the slots are all null and nothing goes back. After an exception, the slots
  // not yet reached still hold elements with their bit set, so they are pushed directly:
  // Layer_QueueElementDelete would take the bit to mean they were already queued and ignore them.
  ~DrainScope() {
    s_DrainingElementDeletes.pop_back();
    for (CLayerElement* e : *taken_)
      if (e != nullptr && (e->m_type & LAYER_ELEMENT_PENDING_DESTROY) != 0) s_PendingElementDeletes.push_back(e);
  }
  // A copied scope would pop the list of running drains a second time.
  DrainScope(const DrainScope&) = delete;
  DrainScope& operator=(const DrainScope&) = delete;

 private:
  std::vector<CLayerElement*>* taken_;
};

// lastElementFound is the one-entry cache of Layer_FindElementById. If it kept pointing at a
// removed element, the next lookup of that id would return a record that is back in the pool.
void ForgetLastHit(CRoom* room, const CLayerElement* element) {
  if (Of(room).lastElementFound == element) Of(room).lastElementFound = nullptr;
}

void DestroyLayerIfEmptyDynamic(CRoom* room, CLayer* layer) {
  // Only layers marked dynamic disappear with their last element. Others stay, even when empty.
  if (layer != nullptr && layer->m_dynamic && layer->m_elements.count == 0) Layer_Destroy(room, layer->m_id);
}
// The same for the layer of that id: a removal's clean-up event may have
// destroyed the layer the element was on.
void DestroyLayerIfEmptyDynamic(CRoom* room, int32_t layerId) {
  DestroyLayerIfEmptyDynamic(room, Layer_FindById(room, layerId));
}

// The rules of instance_destroy for an instance a removed element named.
void DestroyNamedInstance(int32_t instanceId) {
  CInstance* instance = Instance_FindById(instanceId);
  if (instance == nullptr) return;
  const CObjectType* type =
      instance->i_objectType != nullptr ? instance->i_objectType : Object_FindByIndex(instance->i_objindex);
  // Tested before the instance's flags, so a managed instance that is already destroyed or
  // deactivated raises this error as well.
  if (type != nullptr && (type->m_flags & OBJECT_TYPE_MANAGED) != 0 && ManagedObjectGuard > 0)
    QVError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
  if ((instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) return;
  if (Room_DeferManagedDestroy(instance, true)) return;
  DestroyInstance(instance);
}

// What an element owns beyond its record, freed before it goes back.
void FreeOwnedParts(CLayerElement* element) {
  // The whole kind word is compared, so the pending-destroy bit must be gone by now. With it set
  // no case would match and the element's parts would stay allocated. LayerElement_Release calls
  // LeaveQueue first for this, and the drain clears the bit itself.
  switch (element->m_type) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* e = static_cast<CLayerBackgroundElement*>(element);
      // Freed without a test against the package image, unlike the other kinds, so the settings
      // must be a block allocated for this element, as CopyBackground makes.
      MemoryManager::Free(e->m_pBackground);
      e->m_pBackground = nullptr;
      break;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* e = static_cast<CLayerTilemapElement*>(element);
      // Cells that lie inside the package image are part of that larger block and must not be
      // freed singly. The pointer is reset in both cases.
      if (e->m_pTiles != nullptr && !PackageReader.image.Contains(e->m_pTiles)) MemoryManager::Free(e->m_pTiles);
      e->m_pTiles = nullptr;
      break;
    }
    case LAYER_ELEMENT_TEXT: {
      auto* e = static_cast<CLayerTextElement*>(element);
      if (e->m_text != nullptr && !PackageReader.image.Contains(e->m_text)) MemoryManager::Free(e->m_text);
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

// The room whose maps hold the layer: the running room first, then the
// live rooms and the room assets.
CRoom* RoomHolding(const CLayer* layer) {
  if (layer == nullptr) return nullptr;
  // The pointer is compared as well as the id. Room_CopyLayers keeps layer ids, so a room asset
  // and its live copy have layers with equal ids, and the id alone could pick the wrong room.
  auto holds = [layer](CRoom* room) { return room != nullptr && Layer_FindById(room, layer->m_id) == layer; };
  if (holds(g_CurrentRoom)) return g_CurrentRoom;
  for (RoomList* list : {&RunningRooms, &RoomTable.rooms})
    for (uint64_t i = 0; i < list->count; ++i)
      if (holds(list->Room(static_cast<int64_t>(i)))) return list->Room(static_cast<int64_t>(i));
  return nullptr;
}

}  // namespace

void Layer_PutInstanceOn(CInstance* instance, const CLayer* layer) {
  if (instance == nullptr || layer == nullptr) return;
  // Changes only the instance's own fields; linking its element is left to the caller. On a UI
  // overlay layer the instance ends up with all three placement flags, on a room-type layer with
  // INSTANCE_ON_LAYER alone.
  instance->i_layer = layer->m_id;
  instance->i_flags &= ~kLayerFlags;
  instance->i_flags |= INSTANCE_ON_LAYER;
  if (layer->m_layerType != LAYER_TYPE_ROOM) instance->i_flags |= INSTANCE_ON_NON_ROOM_LAYER;
  if (layer->m_layerType == LAYER_TYPE_UI_OVERLAY) instance->i_flags |= INSTANCE_ON_LAYER_KIND4;
}

void Layer_TakeInstanceOff(CInstance* instance) {
  if (instance == nullptr) return;
  // With -1 here, Layer_PlaceInstance chooses a layer by depth instead of looking one up by id.
  instance->i_layer = -1;
  instance->i_flags &= ~kLayerFlags;
}

// ---- Elements ----

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  LAYER_MAIN_THREAD();
  CLayerElementList& list = layer->m_elements;
  if (atTail) {
    // Used by Layer_AddInstance for instances of the inactive list, and it ignores both the
    // layer's type and m_order.
    LayerElementList_PushBack(&list, element);
  } else if (layer->m_layerType == LAYER_TYPE_ROOM) {
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
      // Each new instance goes ahead of the earlier ones: adding A and then B gives B, A.
      LayerElementList_PushFront(&list, element);
    } else {
      // After the leading instances that are not deactivated.
      CLayerElement* after = nullptr;
      // Walks the run of instance elements at the head and stops at the first deactivated one or
      // at another kind. With active I1 and I2 followed by deactivated I3, a new tile map lands
      // between I2 and I3. An element whose instance is not attached yet counts as active. If the
      // list does not start with such an element, "after" stays null, meaning the front.
      for (CLayerElement* at = list.head; at != nullptr && at->m_type == LAYER_ELEMENT_INSTANCE; at = at->m_flink) {
        const CInstance* i = static_cast<CLayerInstanceElement*>(at)->m_pInstance;
        if (i != nullptr && (i->i_flags & INSTANCE_DEACTIVATED) != 0) break;
        after = at;
      }
      LayerElementList_InsertAfter(&list, after, element);
    }
  } else {
    CLayerElement* after = nullptr;
    // Keeps higher m_order values first and equal ones in order of arrival. Into 5, 3, 3, 1 a new
    // 3 goes behind the second 3.
    for (CLayerElement* at = list.head; at != nullptr && at->m_order >= element->m_order; at = at->m_flink) after = at;
    LayerElementList_InsertAfter(&list, after, element);
  }
  // The owner pointer and the maps must change together with the list. Layer_FindElementById
  // reports the layer from m_layer, and removals unlink the element from the list m_layer names.
  // Both m_id and, for an instance element, m_instanceID therefore have to be final before the
  // call.
  element->m_layer = layer;
  LayerElementMap_Insert(&Of(room).elementMap, element->m_id, element);
  if (element->m_type == LAYER_ELEMENT_INSTANCE) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    LayerInstanceMap_Insert(&Of(room).instanceMap, e->m_instanceID, e);
  }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setup) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  // Taken first: a sequence's create event in the set-up may remove it.
  const int32_t id = element->m_id = Layer_NewElementId();
  Layer_InsertElement(room, layer, element, false);
  // Callers that mark the element's run-time data as initialised themselves, such as
  // Tilemap_Create and Layer_AddParticleElement, pass false.
  if (setup) Layer_SetupNewElement(room, layer, element);
  return id;
}

CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth) {
  if (room == nullptr) return nullptr;
  // A script may set any depth: whole depths truncate toward zero and saturate.
  const int32_t whole = DoubleToInt32Sat(depth);
  // The truncated depth is used for both the search and the creation, so -3.7 and -3 end up on the
  // same layer.
  CLayer* layer = Layer_FindAtDepth(room, whole, true);
  return layer != nullptr ? layer : Layer_CreateAtDepth(room, whole);
}

int32_t Layer_AddElementAtDepth(int32_t depth, CLayerElement* element) {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = Layer_FindAtDepth(room, depth, true);
  if (layer == nullptr) layer = Layer_CreateAtDepth(room, depth);
  // When -1 is returned the element has been neither linked nor freed, so it still belongs to the
  // caller.
  if (layer == nullptr) return -1;
  return Layer_AddElement(room, layer, element, true);
}

CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** layerOut) {
  if (layerOut != nullptr) *layerOut = nullptr;
  if (room == nullptr) return nullptr;
  RoomLayerContainers& c = Of(room);
  CLayerElement* element = c.lastElementFound;
  // Repeated lookups of one id skip the map. This relies on each removal calling ForgetLastHit. A
  // failed lookup leaves the earlier hit in place.
  if (element == nullptr || element->m_id != id) {
    element = LayerIdMap_Value<CLayerElement>(LayerElementMap_Find(&c.elementMap, id));
    if (element != nullptr) c.lastElementFound = element;
  }
  if (element != nullptr && layerOut != nullptr) *layerOut = element->m_layer;
  return element;
}

CLayerElement* Layer_FindElementInLayerByName(CLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  // Names are compared without regard to case, so "Sky" finds "sky". With duplicates the first in
  // list order wins, and unnamed elements are passed over.
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
    if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) return e;
  return nullptr;
}

CLayerElement* Layer_FindElementByName(CRoom* room, const char* name, CLayer** layerOut) {
  if (layerOut != nullptr) *layerOut = nullptr;
  if (room == nullptr || name == nullptr) return nullptr;
  // Layers are searched in list order, so a name used on two layers resolves to the earlier one.
  for (CLayer* layer = Of(room).layers.head; layer != nullptr; layer = layer->m_flink) {
    if (CLayerElement* e = Layer_FindElementInLayerByName(layer, name)) {
      if (layerOut != nullptr) *layerOut = layer;
      return e;
    }
  }
  return nullptr;
}

void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
  // A move to the layer the element is already on changes nothing, not even its place in the list.
  if (room == nullptr || element == nullptr || layer == nullptr || element->m_layer == layer) return;
  LAYER_MAIN_THREAD();
  if (element->m_layer != nullptr) LayerElementList_Remove(&element->m_layer->m_elements, element);
  CInstance* instance = nullptr;
  if (element->m_type == LAYER_ELEMENT_INSTANCE) {
    instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
    // The instance's layer id has to change before Layer_ResortInstance below, which finds the
    // target layer through i_layer.
    if (instance != nullptr) PutOnLayer(instance, layer);
  }
  Layer_InsertElement(room, layer, element, false);
  // On a room-type layer the insertion puts an instance element at the front. This step sends it
  // to the tail if its instance is deactivated.
  if (instance != nullptr) Layer_ResortInstance(room, instance);
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstances, bool leaveQueue) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  LAYER_MAIN_THREAD();
  RoomLayerContainers& c = Of(room);
  // Has to come before the kind is looked at: with the pending-destroy bit set, m_type is above
  // LAYER_ELEMENT_TEXT and would be taken for an unknown type. The drain passes false because it
  // has already cleared the bit.
  if (leaveQueue) LeaveQueue(element);
  LayerElementMap_Erase(&c.elementMap, element->m_id);
  ForgetLastHit(room, element);
  if (element->m_type == 0 || element->m_type > LAYER_ELEMENT_TEXT) {
    QVError("Trying to remove layer element of unknown type: %d\n", static_cast<int32_t>(element->m_type));
    return;
  }
  // The element's own record of its layer wins over the argument, which serves only when m_layer
  // is null.
  CLayer* owner = element->m_layer != nullptr ? element->m_layer : layer;
  // Unlinked before its run-time side goes: a sequence's clean-up event may
  // destroy the layer or remove elements, and must find this one nowhere.
  LayerElementList_Remove(&owner->m_elements, element);
  element->m_layer = nullptr;
  // The instance element's instance is taken off below, by its own rules.
  if (element->m_type != LAYER_ELEMENT_INSTANCE) Layer_CleanupElementRuntime(room, element);
  if (element->m_type == LAYER_ELEMENT_INSTANCE) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    // The entry is erased only if it leads to this element. If another element is filed under the
    // same instance id, its entry survives.
    if (LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&c.instanceMap, e->m_instanceID)) == element)
      LayerInstanceMap_Erase(&c.instanceMap, e->m_instanceID);
    if (e->m_pInstance != nullptr) TakeOffLayer(e->m_pInstance);
    // Copied out because it is needed after the record has gone back to the pool.
    const int32_t id = e->m_instanceID;
    e->m_pInstance = nullptr;
    // The record goes back first: the destroy events may add elements.
    LayerPool_FreeElement(element);
    // Without destroyInstances the instance lives on, merely taken off its layer.
    if (destroyInstances && id != kNoInstanceToDestroy) DestroyNamedInstance(id);
    return;
  }
  FreeOwnedParts(element);
  LayerPool_FreeElement(element);
}

// Meant for a record that is not linked into a room, since no layer list, map or lookup cache is
// touched here. A linked element has to go through Layer_RemoveElement instead.
void LayerElement_Release(CLayerElement* element) {
  if (element == nullptr) return;
  LeaveQueue(element);  // a queued record must not be drained once it is back
  FreeOwnedParts(element);
  LayerPool_FreeElement(element);
}

void Layer_DeleteElement(CRoom* room, int32_t id, bool destroyEmptyDynamicLayer, bool destroyInstances) {
  CLayer* layer = nullptr;
  CLayerElement* element = Layer_FindElementById(room, id, &layer);
  if (element == nullptr || layer == nullptr) return;
  // Kept by value, because the layer pointer may no longer be valid once the removal returns.
  const int32_t layerId = layer->m_id;
  Layer_RemoveElement(room, layer, element, destroyInstances, true);
  if (destroyEmptyDynamicLayer) DestroyLayerIfEmptyDynamic(room, layerId);
}

void Layer_RemoveElementFromCurrentRoom(CLayerElement* element) {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr || element == nullptr || element->m_layer == nullptr) return;
  const int32_t layerId = element->m_layer->m_id;
  // Instances are not destroyed on this path. An instance element goes, and its instance only
  // loses its layer fields.
  Layer_RemoveElement(room, element->m_layer, element, false, false);
  DestroyLayerIfEmptyDynamic(room, layerId);
}

void Layer_QueueElementDelete(CLayerElement* element) {
  if (element == nullptr || (element->m_type & LAYER_ELEMENT_PENDING_DESTROY) != 0) return;
  // The bit makes a second call do nothing. It also hides the element at once from lookups that
  // compare the whole kind word, such as Layer_FindParticleElement and Room_FindTilemapElement,
  // although it stays linked to its layer until the drain.
  element->m_type |= LAYER_ELEMENT_PENDING_DESTROY;
  s_PendingElementDeletes.push_back(element);
}

bool Layer_IsElementQueued(const CLayerElement* element) {
  return element != nullptr && (element->m_type & LAYER_ELEMENT_PENDING_DESTROY) != 0;
}

// Counts only what waits in the main queue, not what a running drain has already taken.
int32_t Layer_QueuedElementCount() { return static_cast<int32_t>(s_PendingElementDeletes.size()); }

void Layer_DrainElementDeletes() {
  // Taken whole, again while the removals' events queue more, so the queue
  // is empty when the drain returns.
  while (!s_PendingElementDeletes.empty()) {
    std::vector<CLayerElement*> queued;
    // After the swap the main queue is empty, so events raised by a removal can push to it without
    // disturbing the loop below. The outer loop then picks those up.
    queued.swap(s_PendingElementDeletes);
    // Declared after the vector so that it is destroyed first: its destructor still reads the
    // vector's entries.
    DrainScope scope(&queued);
    // Slots are taken by reference because later ones can change while the loop runs. With A and B
    // queued, if A's clean-up event removes B, LeaveQueue nulls B's slot and the loop passes over
    // it. Nothing is added to this vector or erased from it, so the iteration stays valid.
    for (CLayerElement*& slot : queued) {
      CLayerElement* element = slot;
      if (element == nullptr) continue;  // removed by an earlier one's events
      // Emptied before the removal starts, so that DrainScope does not put this element back if an
      // event throws. The bit is cleared for the same reason, and because Layer_RemoveElement
      // expects the plain kind.
      slot = nullptr;
      element->m_type &= ~LAYER_ELEMENT_PENDING_DESTROY;
      // The room that holds it, which is the running room unless the room
      // changed since the element was queued.
      CLayer* layer = element->m_layer;
      CRoom* room = RoomHolding(layer);
      if (room == nullptr) continue;
      const int32_t layerId = layer->m_id;
      Layer_RemoveElement(room, layer, element, false, false);
      DestroyLayerIfEmptyDynamic(room, layerId);
    }
  }
}

void Layer_RemoveDeadInstanceElements(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  const int32_t layerId = layer->m_id;
  for (CLayerElement* e = layer->m_elements.head; e != nullptr;) {
    // Read before the removal, which gives this record back to the pool.
    CLayerElement* next = e->m_flink;
    // Elements made by Room_CopyLayers also have no instance until Layer_AddInstance attaches one,
    // so running this before the instances are placed would remove them as well.
    if (e->m_type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->m_pInstance == nullptr) {
      CLayer* holder = nullptr;
      if (CLayerElement* found = Layer_FindElementById(room, e->m_id, &holder)) {
        Layer_RemoveElement(room, holder, found, false, true);
        if (holder != nullptr && holder->m_dynamic && holder->m_elements.count == 0) {
          Layer_Destroy(room, layerId);
          // The list being walked went with the layer, so the loop must not go on.
          return;
        }
      }
    }
    e = next;
  }
}

// ---- Instances ----

void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) != 0) return;
  // A layer id already stored in the instance takes precedence. If this room has no such layer,
  // the instance falls back to the layer at its depth, which is created when needed.
  CLayer* layer = instance->i_layer != -1 ? Layer_FindById(room, instance->i_layer) : nullptr;
  if (layer == nullptr) layer = Layer_FindOrCreateAtDepth(room, instance->i_depth);
  Layer_AddInstance(room, layer, instance, 0);
}

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance, int32_t order) {
  if (room == nullptr || layer == nullptr || instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) != 0)
    return;
  LAYER_MAIN_THREAD();
  RoomLayerContainers& c = Of(room);
  // An element may already wait for this instance id, for example one made by Room_CopyLayers. It
  // is adopted with its element id, order and place unchanged. If it already has an instance, this
  // is a second add, which is reported and refused.
  auto* element = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&c.instanceMap, instance->i_id));
  if (element != nullptr && element->m_pInstance != nullptr) {
    ErrorConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->i_id);
    return;
  }
  const bool reused = element != nullptr;
  if (!reused) {
    element = LayerPool_AllocInstanceElement();
    if (element == nullptr) return;  // reported by the allocator: the instance stays off the layers
    element->m_id = Layer_NewElementId();
    element->m_order = order;
    element->m_instanceID = instance->i_id;
  }
  element->m_pInstance = instance;
  // A reused element may sit on another layer than the one asked for: the
  // instance follows its element.
  CLayer* holder = reused && element->m_layer != nullptr ? element->m_layer : layer;
  PutOnLayer(instance, holder);
  // The instance takes the layer's whole depth. One with depth 12.5 that was put on the layer at
  // 12 reads 12 from then on.
  instance->i_depth = static_cast<float>(holder->m_depth);
  element->m_bRuntimeDataInitialised = 1;
  if (!reused) {
    // A reused element is already linked and filed, so only a new one is inserted. The reused one
    // needs at most a move to the tail, when its instance is deactivated.
    Layer_InsertElement(room, layer, element, (instance->i_flags & INSTANCE_IN_INACTIVE_LIST) != 0);
  } else if ((instance->i_flags & INSTANCE_DEACTIVATED) != 0) {
    Layer_ResortInstance(room, instance);
  }
}

void Layer_ResortInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindById(room, instance->i_layer);
  // Only room-type layers are arranged by activity, with deactivated instances at the tail. On the
  // others a resort would upset the arrangement by m_order.
  if (layer == nullptr || layer->m_layerType != LAYER_TYPE_ROOM) return;
  auto* element = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instance->i_id));
  if (element == nullptr || element->m_layer == nullptr) return;
  // The element is unlinked from the layer it is really on and then linked to the one i_layer
  // names. The maps need no change, since both ids stay the same.
  LayerElementList_Remove(&element->m_layer->m_elements, element);
  element->m_layer = layer;
  if ((instance->i_flags & INSTANCE_DEACTIVATED) != 0) LayerElementList_PushBack(&layer->m_elements, element);
  else LayerElementList_PushFront(&layer->m_elements, element);
}

namespace {

// The removal itself, once the element is known to be on the layer.
void RemoveInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element, CInstance* instance) {
  RoomLayerContainers& c = Of(room);
  // The queue, both maps, the layer's list and the lookup cache must all let go of the element
  // before its record returns to the pool.
  LeaveQueue(element);
  LayerElementMap_Erase(&c.elementMap, element->m_id);
  LayerInstanceMap_Erase(&c.instanceMap, element->m_instanceID);
  LayerElementList_Remove(&layer->m_elements, element);
  ForgetLastHit(room, element);
  element->m_pInstance = nullptr;
  LayerPool_FreeInstanceElement(element);
  if (instance != nullptr) TakeOffLayer(instance);
  // This can destroy the layer, so callers must not use their layer pointer after the call.
  DestroyLayerIfEmptyDynamic(room, layer);
}

}  // namespace

void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) == 0)
    return;
  auto* element = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instance->i_id));
  if (element == nullptr || element->m_layer == nullptr) return;
  // A mismatch is only reported. The element, the maps and the instance stay as they were.
  if (element->m_layer != layer) {
    ErrorConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id,
                         layer->m_id);
    return;
  }
  RemoveInstanceElement(room, layer, element, instance);
}

void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (room == nullptr || layer == nullptr || instanceId == -1) return;
  auto* element = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instanceId));
  if (element == nullptr || element->m_layer == nullptr) return;
  if (element->m_layer != layer) {
    ErrorConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->m_id);
    return;
  }
  // Null is passed for the instance, so no instance's layer id or flags are touched.
  RemoveInstanceElement(room, layer, element, nullptr);
}

void Layer_DetachInstance(CRoom* room, CInstance* instance) {
  if (instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindById(room, instance->i_layer);
  // Looked up here only to choose the path. Layer_RemoveInstance returns early when there is no
  // element, which would leave the instance's flags set.
  const auto* element =
      room != nullptr
          ? LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instance->i_id))
          : nullptr;
  // Without its layer or its element only the instance's fields are left to reset.
  if (layer != nullptr && element != nullptr) Layer_RemoveInstance(room, layer, instance);
  else TakeOffLayer(instance);
}

void Layer_SyncInstanceDepth(CInstance* instance) {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr || instance == nullptr || (instance->i_flags & INSTANCE_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindById(room, instance->i_layer);
  if (layer == nullptr) return;
  // Compared as a whole number, so a depth of 12.5 on the layer at 12 is no change and the
  // instance stays put.
  const int32_t depth = DoubleToInt32Sat(instance->i_depth);
  if (depth == layer->m_depth) return;
  // The limit itself is excluded. For a lone instance on a dynamic layer at 100, a new depth of
  // 119 moves the layer, while 120 differs by exactly 20 and moves the instance to another layer
  // instead.
  if (std::fabs(instance->i_depth - static_cast<float>(layer->m_depth)) < kLayerMoveRange && layer->m_dynamic &&
      layer->m_elements.count == 1) {
    // Alone on its depth layer: the layer itself moves (and may merge).
    const CLayerElement* only = layer->m_elements.head;
    if (only->m_type == LAYER_ELEMENT_INSTANCE &&
        static_cast<const CLayerInstanceElement*>(only)->m_pInstance == instance)
      Layer_SetDepth(room, layer, depth, true);
    return;
  }
  Layer_DetachInstance(room, instance);
  // Makes Layer_PlaceInstance search by the new depth; a leftover id would lead it back to the old
  // layer.
  instance->i_layer = -1;
  Layer_PlaceInstance(room, instance);
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  if (room == nullptr) return -1;
  const auto* element =
      LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&Of(room).instanceMap, instanceId));
  // Both an unknown instance id and an element without a layer give -1.
  return element != nullptr && element->m_layer != nullptr ? element->m_layer->m_id : -1;
}

// ---- Particle systems ----

int32_t Layer_AddParticleElement(CRoom* room, CLayer* layer, int32_t systemId) {
  if (room == nullptr || layer == nullptr) return -1;
  CLayerParticleElement* element = LayerPool_AllocParticleElement();
  if (element == nullptr) return -1;
  element->m_systemID = systemId;
  element->m_bRuntimeDataInitialised = 1;
  return Layer_AddElement(room, layer, element, false);
}

CLayerParticleElement* Layer_FindParticleElement(CRoom* room, int32_t elementId) {
  if (elementId < 0) return nullptr;
  CLayerElement* element = Layer_FindElementById(room, elementId, nullptr);
  return element != nullptr && element->m_type == LAYER_ELEMENT_PARTICLE ? static_cast<CLayerParticleElement*>(element)
                                                                         : nullptr;
}

void Layer_DeleteParticleElement(CRoom* room, int32_t elementId) {
  // The kind is checked first so that an id belonging to another kind of element deletes nothing.
  if (Layer_FindParticleElement(room, elementId) == nullptr) return;
  Layer_DeleteElement(room, elementId, true, false);
}

// ---- Depth changes ----

void Layer_QueueDepthChange(CInstance* instance) {
  if (instance == nullptr) return;
  DepthChangeList& list = g_PendingDepthChanges;
  if (list.count == list.capacity) {
    // A full list grows on the call, before it asks whether the instance is in it.
    const int32_t grown = list.capacity == 0 ? kDepthQueueStart : list.capacity * 2;
    // The result is held in a local first. When it is null, the list's pointer and capacity stay
    // as they were and this change is not queued.
    void* mem = MemoryManager::Realloc(list.items, sizeof(CInstance*) * static_cast<uint64_t>(grown), __FILE__,
                                       __LINE__, false);
    if (mem == nullptr) return;
    list.items = static_cast<CInstance**>(mem);
    list.capacity = grown;
  }
  if (instance->i_depthQueued) return;
  list.items[list.count++] = instance;
  instance->i_depthQueued = true;
}

// The list holds bare pointers, so an instance has to be taken out before its memory is released.
void Layer_UnqueueDepthChange(CInstance* instance) {
  if (instance == nullptr || !instance->i_depthQueued) return;
  DepthChangeList& list = g_PendingDepthChanges;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != instance) continue;
    // The rest is shifted down instead of moving the last entry into the gap, so changes are still
    // applied in the order they were queued: A, B, C without A is B, C.
    for (int32_t j = i + 1; j < list.count; ++j) list.items[j - 1] = list.items[j];
    --list.count;
    break;
  }
  instance->i_depthQueued = false;
}

void Layer_ApplyDepthChanges() {
  DepthChangeList& list = g_PendingDepthChanges;
  // Both the count and the items pointer are read again on each pass. A change queued while this
  // loop runs is therefore handled in the same run, even if the list had to grow.
  for (int32_t k = 0; k < list.count; ++k) {
    CInstance* instance = list.items[k];
    if (instance == nullptr) continue;
    // Cleared before the sync, so that the instance can be queued again by whatever the sync sets
    // off.
    instance->i_depthQueued = false;
    Layer_SyncInstanceDepth(instance);
  }
  // Only the count is reset. The memory is kept for the next round and released by
  // Layer_ClearDepthChanges.
  list.count = 0;
}

void Layer_ClearDepthChanges() {
  DepthChangeList& list = g_PendingDepthChanges;
  // The flags must go down with the list. An instance left with i_depthQueued set would be ignored
  // by later calls to Layer_QueueDepthChange.
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->i_depthQueued = false;
  MemoryManager::Free(list.items);
  list = DepthChangeList{};
}

// ---- Tile maps ----

CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height) {
  CLayer* layer = Layer_FindById(room, layerId);
  // Negative sizes are refused before the casts below, which would turn them into huge unsigned
  // values. Zero is accepted and gives a map with a null m_pTiles.
  if (layer == nullptr || width < 0 || height < 0) return nullptr;
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  uint32_t* tiles = nullptr;
  if (cells > 0) {
    tiles = static_cast<uint32_t*>(MemoryManager::CheckedAlloc(cells * sizeof(uint32_t), __FILE__, __LINE__, true));
    if (tiles == nullptr) return nullptr;
  }
  CLayerTilemapElement* element = LayerPool_AllocTilemapElement();
  if (element == nullptr) {
    // The cells were allocated before the record and have no owner yet, so they are freed here.
    MemoryManager::Free(tiles);
    return nullptr;
  }
  element->m_backgroundIndex = tileSet;
  element->m_x = x;
  element->m_y = y;
  element->m_mapWidth = width;
  element->m_mapHeight = height;
  element->m_pTiles = tiles;
  // Shares the layer's string without duplicating it. NameFor recognises this case by the equal
  // pointers when the room is copied.
  element->m_pName = layer->m_pName;
  element->m_bRuntimeDataInitialised = 1;
  Layer_AddElement(room, layer, element, false);
  return element;
}

// An id that belongs to another kind of element gives null, just like an unknown id.
CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id) {
  CLayerElement* element = Layer_FindElementById(room, id, nullptr);
  // A tile map waiting for its removal carries the pending bit and is no longer found.
  return element != nullptr && element->m_type == LAYER_ELEMENT_TILEMAP ? static_cast<CLayerTilemapElement*>(element)
                                                                        : nullptr;
}
