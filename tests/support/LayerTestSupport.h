#pragma once
// Small readers of a room's layer records for the tests.
#include <cstdint>

#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace test {

// A layer with a chosen id (as room data and saved games give them), linked
// by the insertion rule.
inline CLayer* LayerWithId(CRoom* room, int32_t id, int32_t layerType, int32_t depth = 0) {
  CLayer* layer = LayerPool_AllocLayer();
  if (layer == nullptr) return nullptr;
  layer->m_id = id;
  layer->m_depth = depth;
  layer->m_layerType = layerType;
  Layer_InsertInRoom(room, layer);
  return layer;
}

// How many instances the layer holds (its instance elements).
inline int32_t InstancesOn(const CLayer* layer) {
  int32_t n = 0;
  for (const CLayerElement* e = layer != nullptr ? layer->m_elements.head : nullptr; e != nullptr; e = e->m_flink)
    n += e->m_type == LAYER_ELEMENT_INSTANCE ? 1 : 0;
  return n;
}

// The layer holding the particle element of that id, or null.
inline CLayer* ParticleElementLayer(CRoom* room, int32_t elementId) {
  CLayerParticleElement* e = Layer_FindParticleElement(room, elementId);
  return e != nullptr ? e->m_layer : nullptr;
}

// Gives the layer that effect object (null: clears it).
inline void SetLayerFX(CLayer* layer, QVObjectBase* effect) {
  RValue value;
  if (effect != nullptr) SetRValueObject(&value, effect);
  else SetRValueUndefined(&value);
  Layer_SetFX(layer, &value);
}

inline int32_t LayerCount(const CRoom* room) { return room->layerContainers.layers.count; }

}  // namespace test
