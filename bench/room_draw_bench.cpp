// The layer walk's own cost: a room of 200 layers of 20 sprite elements
// each, seen through 8 views, drawn whole by DrawRoom with no device (the
// element draws are empty, so what is timed is the walks, the hooks and the
// per-view set-up), in microseconds per DrawRoom.
#include <chrono>
#include <cstdio>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_DrawLayers.h"

namespace {

int32_t s_ElementsDrawn = 0;
void CountElement(const float*, CLayer*, CLayerElement*) { ++s_ElementsDrawn; }

}  // namespace

int main() {
  constexpr int32_t kLayers = 200, kElements = 20, kViews = 8, kFrames = 2000;
  LayerPools_Init();
  auto* room = new CRoom();
  room->width = 1280;
  room->height = 720;
  room->viewsEnabled = 1;
  RoomView views[kViews];
  for (int32_t k = 0; k < kViews; ++k) {
    views[k].visible = 1;
    views[k].viewWidth = 320;
    views[k].viewHeight = 180;
    views[k].portX = (k % 4) * 320;
    views[k].portY = (k / 4) * 360;
    views[k].portWidth = 320;
    views[k].portHeight = 360;
    room->views[k] = &views[k];
  }
  for (int32_t l = 0; l < kLayers; ++l) {
    CLayer* layer = Layer_Create(room, l * 10, nullptr, LAYER_TYPE_ROOM);
    if (layer == nullptr) return 1;
    for (int32_t e = 0; e < kElements; ++e) Layer_InsertElement(room, layer, LayerPool_AllocSpriteElement(), false);
  }
  g_CurrentRoom = room;
  g_LayerElementDraws[LAYER_ELEMENT_SPRITE] = &CountElement;
  g_ApplicationSurface.enabled = false;
  for (int32_t f = 0; f < 50; ++f) DrawRoom();
  s_ElementsDrawn = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) DrawRoom();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("walk overhead: %d layers x %d elements x %d views: %.1f us per DrawRoom (%d elements per frame)\n",
              kLayers, kElements, kViews, seconds / kFrames * 1e6, s_ElementsDrawn / kFrames);
  g_CurrentRoom = nullptr;
  for (int32_t k = 0; k < kViews; ++k) room->views[k] = nullptr;
  return 0;
}
