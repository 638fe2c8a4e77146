#pragma once
// Small readers of a room's layer records for the tests.
#include <cstdint>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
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

// One tile set in slot 0 of the background table while it lives (made
// after a package load, which empties the table): tiles of
// the given size in `columns` columns without separators, `count` tile
// indices of `frames` frames each, where index i at frame f shows image
// tile i + f (so frame 0 shows the index's own image tile).
class TileSetSlot {
 public:
  TileSetSlot(int32_t tileSize, int32_t columns, int32_t count, int32_t frames = 1) {
    set.tileWidth = set.tileHeight = tileSize;
    set.tileColumns = columns;
    set.tileCount = count;
    set.frameCount = frames;
    set.frameLength = 100000;
    for (int32_t i = 0; i < count; ++i)
      for (int32_t f = 0; f < frames; ++f) table.push_back(static_cast<uint32_t>(i == 0 ? 0 : i + f));
    set.tileFrames = table.data();
    slots_[0] = &set;
    g_Backgrounds.count = 1;
    g_Backgrounds.backgrounds = slots_;
    g_Backgrounds.names = names_;
  }
  ~TileSetSlot() {
    g_Backgrounds = BackgroundTableRecord{};
    set.tileFrames = nullptr;
  }
  TileSetSlot(const TileSetSlot&) = delete;
  TileSetSlot& operator=(const TileSetSlot&) = delete;
  // Rebuilds the frame table after the counts changed.
  void Refill() { set.tileFrames = table.empty() ? nullptr : table.data(); }

  CBackground set;
  std::vector<uint32_t> table;

 private:
  CBackground* slots_[1] = {};
  char name_[8] = "ts_test";
  char* names_[1] = {name_};
};

}  // namespace test
