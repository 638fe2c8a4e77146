// Entering a room: a room asset of 20 layers holding a packed tilemap of
// 100,000 cells, 5,000 legacy tiles and 2,000 instance elements (among a few
// sprites on the other layers) is copied into a live room, which is then set
// up and torn down; the time of each part, averaged over the rounds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_LayerCopy.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int kRounds = 20;
// 400 x 250 gives the 100,000 packed cells. main puts the map on layer 0, the tiles on layer 1,
// the instance elements on layer 2 and 8 sprites on each of the other 17.
constexpr int32_t kMapWidth = 400, kMapHeight = 250, kTiles = 5000, kInstances = 2000, kLayers = 20;

// Runs of 1-16 equal words and literal blocks of 8, as an editor writes them.
std::vector<uint8_t> Packed(int32_t cells) {
  // A header byte with its top bit set means one word repeated (low seven bits + 1) times; without
  // that bit it counts the separate words that follow. Words go out low byte first.
  std::vector<uint8_t> out;
  auto word = [&out](uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  };
  for (int32_t at = 0, n = 0; at < cells; ++n) {
    if (n % 2 == 0) {
      // n is even here, so the lengths cycle through 1, 3, ... 15, cut to the cells left. For n =
      // 2 the run is 3: header 0x82, then 02 00 00 00, and at moves on by 3.
      const int32_t run = 1 + n % 16 <= cells - at ? 1 + n % 16 : cells - at;
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      word(static_cast<uint32_t>(n));
      at += run;
    } else {
      const int32_t block = 8 <= cells - at ? 8 : cells - at;
      out.push_back(static_cast<uint8_t>(block));
      for (int32_t k = 0; k < block; ++k) word(static_cast<uint32_t>(at + k));
      at += block;
    }
  }
  return out;
}

}  // namespace

int main() {
  LayerPools_Init();
  std::vector<uint8_t> image = Packed(kMapWidth * kMapHeight);
  image.resize(image.size() + 16, 0);
  // This view and m_pTiles below both point into image's buffer, so the resize has to come first
  // and image must not grow afterwards.
  PackageReader.image = PackageView{image.data(), static_cast<uint32_t>(image.size())};
  CRoom asset;
  for (int32_t l = 0; l < kLayers; ++l) {
    CLayer* layer = LayerPool_AllocLayer();
    layer->m_id = l + 1;
    layer->m_depth = l * 10;
    Layer_InsertInRoom(&asset, layer);
    auto add = [&](CLayerElement* e) {
      e->m_id = Layer_NewElementId();
      Layer_InsertElement(&asset, layer, e, false);
    };
    if (l == 0) {
      CLayerTilemapElement* map = LayerPool_AllocTilemapElement();
      map->m_backgroundIndex = 0;
      map->m_mapWidth = kMapWidth;
      map->m_mapHeight = kMapHeight;
      // These are packed bytes, not one word per cell; the cast only fits the field's type.
      map->m_pTiles = reinterpret_cast<uint32_t*>(image.data());
      add(map);
    } else if (l == 1) {
      for (int32_t k = 0; k < kTiles; ++k) {
        CLayerTileElement* t = LayerPool_AllocTileElement();
        t->m_x = static_cast<float>(k % 100) * 16.0f;
        t->m_y = static_cast<float>(k / 100) * 16.0f;
        add(t);
      }
    } else if (l == 2) {
      for (int32_t k = 0; k < kInstances; ++k) {
        CLayerInstanceElement* i = LayerPool_AllocInstanceElement();
        i->m_instanceID = 100001 + k;
        add(i);
      }
    } else {
      for (int32_t k = 0; k < 8; ++k) add(LayerPool_AllocSpriteElement());
    }
  }
  double copy = 0, setup = 0, teardown = 0;
  for (int r = 0; r < kRounds; ++r) {
    CRoom live;
    auto start = std::chrono::steady_clock::now();
    Room_CopyLayers(&live, &asset);
    copy += Seconds(start);
    // Set-up and tear-down take no room argument, so the live room is made the current one before
    // either runs.
    g_CurrentRoom = &live;
    start = std::chrono::steady_clock::now();
    Room_SetupLayerElements();
    setup += Seconds(start);
    start = std::chrono::steady_clock::now();
    Room_CleanupLayerElements();
    teardown += Seconds(start);
    // live is a local of this round, so the global lets go of it before it is destroyed. The
    // clearing that follows falls outside all three timers.
    g_CurrentRoom = nullptr;
    Room_ClearLayers(&live);
  }
  std::printf("room entry, %d layers, %d packed cells, %d legacy tiles, %d instance elements:\n", kLayers,
              kMapWidth * kMapHeight, kTiles, kInstances);
  std::printf("  copy and unpack %8.3f ms\n  set-up          %8.3f ms\n  tear-down       %8.3f ms\n",
              copy * 1e3 / kRounds, setup * 1e3 / kRounds, teardown * 1e3 / kRounds);
  // The asset's layers and elements came from the pools, so they are cleared before
  // LayerPools_Free.
  Room_ClearLayers(&asset);
  PackageReader.image = PackageView{};
  LayerSystem_Reset();
  LayerPools_Free();
  return 0;
}
