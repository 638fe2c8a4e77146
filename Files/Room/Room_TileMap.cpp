/*
 * Holds the tile-map elements of all rooms in one owning list, and tile sets in a table of
 * borrowed pointers looked up by index. An element stays at the same address while the list grows,
 * so a pointer from Tilemap_Create is good until Tilemap_FreeRoom removes it.
 */
#include "Files/Room/Room_TileMap.h"

#include <memory>

namespace {

std::vector<std::unique_ptr<CLayerTilemapElement>> s_Elements;
std::vector<const CTileSet*> s_TileSets;
int32_t s_NextElementId = 0;

}  // namespace

uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;

void TileSet_Set(int32_t index, const CTileSet* set) {
  if (index < 0) return;
  // Grows the table just far enough, with null in the gaps: setting index 5 first leaves 0 to 4
  // null.
  if (static_cast<size_t>(index) >= s_TileSets.size()) s_TileSets.resize(static_cast<size_t>(index) + 1, nullptr);
  s_TileSets[static_cast<size_t>(index)] = set;
}

const CTileSet* TileSet_Get(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < s_TileSets.size() ? s_TileSets[static_cast<size_t>(index)]
                                                                      : nullptr;
}

CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height) {
  if (room == nullptr || width < 0 || height < 0) return nullptr;
  auto element = std::make_unique<CLayerTilemapElement>();
  element->id = s_NextElementId++;
  element->room = room;
  element->layerId = layerId;
  element->tileSet = tileSet;
  element->x = x;
  element->y = y;
  element->width = width;
  element->height = height;
  element->data.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  s_Elements.push_back(std::move(element));
  return s_Elements.back().get();
}

CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id) {
  if (room == nullptr) return nullptr;
  for (auto& e : s_Elements)
    if (e->room == room && e->id == id) return e.get();
  return nullptr;
}

void Tilemap_FreeRoom(CRoom* room) {
  std::erase_if(s_Elements, [room](const auto& e) { return room == nullptr || e->room == room; });
  // Ids restart only when no element is left, so a new one cannot repeat the id of one still
  // listed.
  if (s_Elements.empty()) s_NextElementId = 0;
}
