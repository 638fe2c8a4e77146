#pragma once
// The rules a room's layers must keep after every layer operation, checked
// as a whole: the text of the first broken rule, or "" when all hold.
//   - layers that are not room layers come first, then the room layers;
//   - within each group depths never decrease from head to tail;
//   - the list's links and count agree, and each layer is in the layer-id map;
//   - every dynamic layer holds an element (it goes with its last one, or
//     at the next list update when a walk was running), unless the caller
//     made bare ones through the list functions on purpose;
//   - each layer's element list: links, count and owner agree; every element
//     is in the element map (except those given as refused at removal) and
//     every instance element in the instance-element map;
//   - the maps hold no entry beyond the linked elements;
//   - bit 16 of a kind word is set exactly for the queued elements;
//   - the last-hit element is null or a mapped element of its id;
//   - free pool records carry id -1.
#include <set>
#include <sstream>
#include <string>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace test {

inline std::string CheckLayers(CRoom* room, const std::set<const CLayerElement*>& unmapped = {},
                               bool bareDynamicLayers = false) {
  std::ostringstream out;
  RoomLayerContainers& c = room->layerContainers;
  int32_t walked = 0, mappedElements = 0, instanceElements = 0;
  bool inRoomGroup = false;
  const CLayer* previous = nullptr;
  for (CLayer* layer = c.layers.head; layer != nullptr; layer = layer->m_flink, ++walked) {
    if (layer->m_blink != previous) return (out << "layer " << layer->m_id << ": back link", out.str());
    const bool roomLayer = layer->m_layerType == LAYER_TYPE_ROOM;
    if (inRoomGroup && !roomLayer)
      return (out << "layer " << layer->m_id << " of type " << layer->m_layerType << " after a room layer", out.str());
    if (previous != nullptr && (previous->m_layerType == LAYER_TYPE_ROOM) == roomLayer &&
        previous->m_depth > layer->m_depth)
      return (out << "layer " << layer->m_id << " at " << layer->m_depth << " after " << previous->m_depth, out.str());
    inRoomGroup = inRoomGroup || roomLayer;
    if (Layer_FindById(room, layer->m_id) != layer) return (out << "layer " << layer->m_id << " not mapped", out.str());
    int32_t elements = 0;
    const CLayerElement* before = nullptr;
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink, ++elements) {
      if (e->m_blink != before) return (out << "element " << e->m_id << ": back link", out.str());
      if (e->m_layer != layer) return (out << "element " << e->m_id << " names another layer", out.str());
      const bool queued = (e->m_type & LAYER_ELEMENT_PENDING_DESTROY) != 0;
      if (queued != Layer_IsElementQueued(e))
        return (out << "element " << e->m_id << ": bit 16 " << queued << " but queued " << !queued, out.str());
      const bool mapped = LayerIdMap_Value<CLayerElement>(LayerElementMap_Find(&c.elementMap, e->m_id)) == e;
      if (!mapped && unmapped.count(e) == 0) return (out << "element " << e->m_id << " not mapped", out.str());
      mappedElements += mapped ? 1 : 0;
      if ((e->m_type & LAYER_ELEMENT_KIND_MASK) == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        if (LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&c.instanceMap, ie->m_instanceID)) != e)
          return (out << "instance element " << e->m_id << " not in the instance map", out.str());
        instanceElements += 1;
      }
      before = e;
    }
    if (elements != layer->m_elements.count || layer->m_elements.tail != before)
      return (out << "layer " << layer->m_id << " counts " << layer->m_elements.count << ", holds " << elements,
              out.str());
    if (layer->m_dynamic && elements == 0 && !layer->m_pendingDestroy && !bareDynamicLayers)
      return (out << "dynamic layer " << layer->m_id << " holds no element", out.str());
    previous = layer;
  }
  if (walked != c.layers.count || c.layers.tail != previous)
    return (out << "room counts " << c.layers.count << " layers, holds " << walked, out.str());
  if (c.layerMap.count != walked) return (out << "layer map holds " << c.layerMap.count, out.str());
  // More entries than linked elements: one names a record that left the room.
  if (c.elementMap.count != mappedElements)
    return (out << "element map holds " << c.elementMap.count << ", linked " << mappedElements, out.str());
  if (c.instanceMap.count != instanceElements)
    return (out << "instance map holds " << c.instanceMap.count << ", linked " << instanceElements, out.str());
  if (CLayerElement* hit = c.lastElementFound) {
    if (LayerIdMap_Value<CLayerElement>(LayerElementMap_Find(&c.elementMap, hit->m_id)) != hit)
      return (out << "last hit " << hit->m_id << " not mapped", out.str());
  }
  if (const int32_t stale = LayerPools_CountFreeWithId(); stale != 0)
    return (out << stale << " free records carry an id", out.str());
  return "";
}

}  // namespace test
