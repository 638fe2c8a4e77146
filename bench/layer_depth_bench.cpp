// Instances on layers: depth churn (1,000 and 10,000 instances whose depth
// follows -y under random motion; the list update's time per step and the
// layer count it leaves) and placement (10,000 placements and removals over
// 100 depths).
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"

namespace {

// Builds a small room full of instances and times how the layer lists follow their depths. World
// sets up the object type, the room and the instances and points the globals at them; Churn and
// Placement each make their own, so no layers or instances carry over from one run to the next.
// Churn queues depth changes and lets UpdateActiveLists apply them, while Placement calls the
// place and detach functions directly.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Only one World may exist at a time, since it takes over the global type table and current room.
// The table borrows the storage of types, so that vector must not grow after construction.
struct World {
  std::vector<CObjectType*> types;
  std::vector<CInstance*> instances;
  CRoom room;

  explicit World(int32_t count) {
    types.push_back(new CObjectType());
    types[0]->m_index = 0;
    types[0]->m_parentIndex = -1;
    ObjectTypeTable.types = types.data();
    ObjectTypeTable.count = 1;
    Object_LinkTypes();
    room.Clear();
    g_CurrentRoom = &room;
    for (int32_t n = 0; n < count; ++n) instances.push_back(CInstance::Create(100000 + n, 0, true, 0, 0));
  }
  // Takes down the layers while the instances still exist, then the instances before their types,
  // and finally resets the globals that would otherwise point into this object.
  ~World() {
    Room_ClearLayers(&room);
    LayerSystem_Reset();
    for (CInstance* i : instances) GC_FreeObjectSlot(i, false);
    for (CObjectType* t : types) delete t;
    ObjectTypeTable = ObjectTypeTableRecord{};
    room.FreeContents();
    g_CurrentRoom = nullptr;
  }
};

void Churn(int32_t count) {
  World w(count);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> start(0.0f, 600.0f), step(-3.0f, 3.0f);
  for (CInstance* i : w.instances) {
    i->i_y = start(rng);
    i->i_depth = -i->i_y;
    Layer_PlaceInstance(&w.room, i);
  }
  constexpr int kSteps = 200;
  double total = 0.0, worst = 0.0;
  for (int s = 0; s < kSteps; ++s) {
    for (CInstance* i : w.instances) {
      i->i_y += step(rng);
      const float depth = -i->i_y;
      // A small step can vanish in float rounding: near y = 600 neighbouring floats lie about
      // 0.00006 apart, so a step of 0.00001 leaves the depth equal and nothing is queued.
      if (depth != i->i_depth) {
        i->i_depth = depth;
        Layer_QueueDepthChange(i);
      }
    }
    // The clock starts after the motion and the queueing, so only the list update is measured.
    const auto t = std::chrono::steady_clock::now();
    UpdateActiveLists();
    const double took = Seconds(t);
    total += took;
    if (took > worst) worst = took;
  }
  std::printf("depth churn, %6d instances: list update %8.1f us per step (worst %8.1f), %5d layers after %d steps\n",
              count, total * 1e6 / kSteps, worst * 1e6, w.room.layerContainers.layers.count, kSteps);
}

void Placement() {
  constexpr int32_t kCount = 10000;
  World w(kCount);
  constexpr int kRounds = 20;
  double place = 0.0, remove = 0.0;
  int32_t layers = 0;
  for (int r = 0; r < kRounds; ++r) {
    auto t = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < kCount; ++k) {
      CInstance* i = w.instances[static_cast<size_t>(k)];
      // Depths cycle from 0 to 99, so instances 0, 100, 200 and so on share depth 0 and each depth
      // receives 100 of the 10,000.
      i->i_depth = static_cast<float>(k % 100);
      Layer_PlaceInstance(&w.room, i);
    }
    place += Seconds(t);
    // Read while everything is still placed; the count printed as left is read after the last
    // removal.
    layers = w.room.layerContainers.layers.count;
    t = std::chrono::steady_clock::now();
    // Detaching everything lets the next round place the same instances again.
    for (CInstance* i : w.instances) Layer_DetachInstance(&w.room, i);
    remove += Seconds(t);
  }
  const double n = static_cast<double>(kCount) * kRounds;
  std::printf("placement, %d instances over %d layers: place %6.1f ns, remove %6.1f ns per instance; %d layers left\n",
              kCount, layers, place * 1e9 / n, remove * 1e9 / n, w.room.layerContainers.layers.count);
}

}  // namespace

int main() {
  MemoryManager::EnablePools();
  host::MarkMainThread();
  LayerPools_Init();
  for (int32_t n : {1000, 10000}) Churn(n);
  Placement();
  LayerPools_Free();
  return 0;
}
