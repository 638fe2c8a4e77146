// Tile maps: 1,000,000 tilemap_set and tilemap_get calls on a 256 x 256 map;
// draw_tilemap of that map in 16-pixel tiles under a 1280 x 720 view (cells
// per second, batches per frame); 10,000 draw_tile calls per frame. The
// drawing runs on the OpenGL back end (SDL_VIDEODRIVER=offscreen); each
// frame ends with a one-pixel read, so the GPU's work is inside the time.
#include <chrono>
#include <cstdio>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720, kMap = 256, kTile = 16;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

RValue Real(double d) {
  RValue v;
  SetRValueReal(&v, d);
  return v;
}

void EndFrame() {
  Graphics_FrameEnd(false);
  MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
}

}  // namespace

int main() {
  LayerPools_Init();
  auto* room = new CRoom();
  // The tile functions below receive just the map's id, so the room that holds the map has to be
  // the current one.
  g_CurrentRoom = room;
  CLayer* layer = Layer_Create(room, 0, "tiles", LAYER_TYPE_ROOM);
  CLayerTilemapElement* map = Tilemap_Create(room, layer->m_id, 0, 0, 0, kMap, kMap);
  if (map == nullptr) return 1;

  // A 256 x 256 tile-set image of 16 x 16 tiles, one frame each.
  std::vector<uint32_t> frames(256);
  for (uint32_t i = 0; i < frames.size(); ++i) frames[i] = i;
  CBackground set;
  set.width = set.height = 256;
  set.tileWidth = set.tileHeight = kTile;
  set.tileColumns = 16;
  set.tileCount = 256;
  set.frameCount = 1;
  // The set borrows the vector's storage, so the vector must not be resized while the set is in
  // use.
  set.tileFrames = frames.data();
  CBackground* slots[1] = {&set};
  char name[] = "ts_bench";
  char* names[1] = {name};
  g_Backgrounds = BackgroundTableRecord{1, slots, names};

  RValue result;
  constexpr int32_t kCalls = 1000000;
  auto t0 = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kCalls; ++i) {
    // Walks the map row by row, about 15 times over. Call 1000 writes tile 1 + 235 = 236 at column
    // 232, row 3. Tile numbers run from 1 to 255, so no cell is set to 0.
    RValue args[4] = {Real(map->m_id), Real(1 + i % 255), Real(i % kMap), Real((i / kMap) % kMap)};
    F_TilemapSet(&result, nullptr, nullptr, 4, args);
  }
  const double set_s = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  double sum = 0;
  for (int32_t i = 0; i < kCalls; ++i) {
    RValue args[3] = {Real(map->m_id), Real(i % kMap), Real((i / kMap) % kMap)};
    F_TilemapGet(&result, nullptr, nullptr, 3, args);
    // Summing and printing the values keeps the reads in use and gives a figure to compare between
    // runs.
    sum += result.val;
  }
  const double get_s = Seconds(t0);
  printf("tilemap_set: %.1f ns per call; tilemap_get: %.1f ns per call (sum %.0f)\n", set_s / kCalls * 1e9,
         get_s / kCalls * 1e9, sum);

  g_Display.defaultWidth = g_Display.windowWidth = kWidth;
  g_Display.defaultHeight = g_Display.windowHeight = kHeight;
  if (!GR_D3D_Init() || !Graphics::HasDevice()) {
    fprintf(stderr, "no OpenGL device: drawing not measured\n");
    // Counts as success, because the set and get times need no device and are already printed.
    return 0;
  }
  std::vector<uint32_t> pixels(256 * 256, 0xFFFFFFFF);
  // The texture can be made only now that the device exists; the calls timed above never draw.
  set.texture = GR_Texture_CreateFromBitmap(256, 256, pixels.data());
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);

  constexpr int32_t kFrames = 200;
  // The parameter hides the vector of tile frames that has the same name.
  auto drawMap = [&](int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
      Graphics_FrameBegin();
      // The view slides from 0 to 63 pixels, so its left edge usually cuts through a column. At
      // offset 5 it spans pixels 5 to 1284, columns 0 to 80, which is 81; at offset 16 it meets
      // columns 1 to 80, which is 80.
      GR_View_Set2D(static_cast<float>(f % 64), 0, kWidth, kHeight, 0);
      GR_View_SetBounds(static_cast<float>(f % 64), 0, kWidth, kHeight, 0);
      RValue args[3] = {Real(map->m_id), Real(0), Real(0)};
      F_DrawTilemap(&result, nullptr, nullptr, 3, args);
      EndFrame();
    }
  };
  drawMap(10);
  t0 = std::chrono::steady_clock::now();
  drawMap(kFrames);
  const double map_s = Seconds(t0) / kFrames;
  // The view meets 81 x 45 (or 80 x 45) cells; one texture, so the batch
  // only breaks when it is full.
  const int32_t cells = 81 * 45;
  // The fallback of 1 keeps the division below from dividing by zero.
  const uint32_t capacity = g_Batch.capacityVerts > 0 ? g_Batch.capacityVerts : 1;
  // The batch figure is computed, not counted: 3645 cells at 6 vertices make 21870, divided by the
  // capacity and rounded up. A capacity of 8192, for example, would give 3.
  printf("draw_tilemap 256 x 256 under 1280 x 720: %.0f us per frame, %.1f M cells per second, %u batches per frame\n",
         map_s * 1e6, cells / map_s / 1e6, (cells * 6 + capacity - 1) / capacity);

  constexpr int32_t kTiles = 10000;
  auto drawTiles = [&](int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
      Graphics_FrameBegin();
      GR_View_Set2D(0, 0, kWidth, kHeight, 0);
      for (int32_t i = 0; i < kTiles; ++i) {
        // Building the five arguments is part of the measured time. The remainders keep each tile
        // inside the view: tile 100 goes to x = 3700 % 1264 = 1172 and y = 5300 % 704 = 372.
        RValue args[5] = {Real(0), Real(1 + i % 255), Real(0), Real((i * 37) % (kWidth - kTile)),
                          Real((i * 53) % (kHeight - kTile))};
        F_DrawTile(&result, nullptr, nullptr, 5, args);
      }
      EndFrame();
    }
  };
  drawTiles(5);
  t0 = std::chrono::steady_clock::now();
  drawTiles(50);
  const double tiles_s = Seconds(t0) / 50;
  printf("draw_tile x %d: %.0f us per frame (%.1f fps)\n", kTiles, tiles_s * 1e6, 1.0 / tiles_s);

  // The global table and the set point at local arrays and at the vector's storage, so both are
  // detached before these go out of scope.
  g_Backgrounds = BackgroundTableRecord{};
  set.tileFrames = nullptr;
  Graphics::ShutdownDisplay();
  return 0;
}
