// Sprite-element builtins: layer_sprite_x and layer_sprite_get_x over
// 10,000 elements per step, the ids in layer order (each call a map lookup)
// and one id called again and again (the room's last-found element).
#include <chrono>
#include <cstdio>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

// Calls the layer sprite builtins directly as C++ functions, passing ids and positions in RValues.
// main fills one layer with elements and keeps the ids it gets back, then Run times a set and a
// get for each id in a list, first with different ids and then with one repeated.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

constexpr int32_t kElements = 10000;
constexpr int kSteps = 200;

void Run(const char* what, const std::vector<int32_t>& ids) {
  RValue args[2];
  RValue result;
  double sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) {
    for (int32_t id : ids) {
      SetRValueReal(&args[0], id);
      // The step number is the x written, so if each get returns what was just set, the check is
      // 10,000 * (0 + ... + 199) = 199,000,000 for both runs.
      SetRValueReal(&args[1], s);
      SetRValueUndefined(&result);
      F_LayerSpriteX(&result, nullptr, nullptr, 2, args);
      SetRValueUndefined(&result);
      F_LayerSpriteGetX(&result, nullptr, nullptr, 1, args);
      sum += result.val;
    }
  }
  const double seconds = Seconds(start);
  std::printf("%-28s %8.1f ns per set+get pair, %7.3f ms per step of %zu pairs (check %.0f)\n", what,
              seconds * 1e9 / (static_cast<double>(kSteps) * static_cast<double>(ids.size())),
              seconds * 1e3 / kSteps, ids.size(), sum);
}

}  // namespace

int main() {
  CRoom room;
  room.Clear();
  g_CurrentRoom = &room;
  CLayer* layer = Layer_Create(&room, 0, "props", LAYER_TYPE_ROOM);
  std::vector<int32_t> ids;
  for (int32_t n = 0; n < kElements; ++n) {
    CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
    ids.push_back(Layer_AddElement(&room, layer, e, false));
  }
  Run("10,000 elements in turn", ids);
  // Repeats the id at index 5,000 as often as the first list has entries, so both runs make the
  // same number of calls.
  Run("one element 10,000 times", std::vector<int32_t>(kElements, ids[kElements / 2]));
  Room_ClearLayers(&room);
  LayerSystem_Reset();
  room.FreeContents();
  g_CurrentRoom = nullptr;
  return 0;
}
