// Collision benchmark: the collision pass at 1,000 and 10,000 instances (a
// mix of solid boxes and precise masks) against a brute-force test of every
// pair; R-tree insert, remove and search rates and the rebuild of 10,000
// instances; place_meeting, collision_rectangle and collision_line per
// second through the tree against a direct walk of every instance.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Files/Collision/Collision_Pass.h"
#include "Files/Collision/Collision_Place.h"
#include "Files/Collision/Collision_Query.h"
#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "support/SpriteMasks.h"

namespace {

// Times collision work through the trees and the same question answered by walking everything,
// then prints both rates and their ratio. World sets up a room, its object types and the global
// tables that the collision code reads, and clears them again when it goes, so only one may exist
// at a time. BenchPass moves the instances before each step, BenchTree uses a bare tree first and
// a World only for the rebuild, and BenchQueries asks from one instance. The slow side often runs
// fewer times and is scaled up. Fixed seeds repeat the same layout from run to run.
constexpr int32_t kTypes = 4;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int64_t g_events = 0;
// Runs in place of real event code, so the pass's time holds almost nothing but the collision
// work.
void CountEvent(CInstance*, CInstance*, int32_t, int32_t, int32_t) { g_events += 1; }

// Instances spread at a constant density: about 16 square units of room per
// unit of box area, so each instance touches a few others.
struct World {
  std::vector<CObjectType*> types;
  std::vector<CInstance*> instances;
  // The types' event tables point into this vector, so it is given its full size here and must not
  // grow later; three of the eight are filled.
  std::vector<CEvent> events = std::vector<CEvent>(8);
  CRoom room;
  test::SpriteSet sprites;
  float side = 0;
  std::mt19937 rng{42};

  explicit World(int32_t count) {
    const int32_t box = sprites.Add(test::SolidSquare(16, 0));
    test::SpriteDesc ring = test::SolidSquare(16, 1);
    // A disc round (8, 8): the centre gives 0 and is solid, the corner (0, 0) gives 128 and is
    // not. Boxes can therefore overlap where the masks don't.
    ring.solid = [](int32_t x, int32_t y, int32_t) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 64; };
    const int32_t precise = sprites.Add(ring);
    types.assign(kTypes, nullptr);
    // The global table borrows the vector's storage, so types must keep its size as long as the
    // table points at it.
    ObjectTypeTable.types = types.data();
    ObjectTypeTable.count = kTypes;
    for (int32_t i = 0; i < kTypes; ++i) {
      auto* t = new CObjectType();
      t->m_index = i;
      t->m_flags = 0x10 | (i == 3 ? OBJECT_TYPE_SOLID : 0u);
      types[static_cast<size_t>(i)] = t;
    }
    // 0 meets 1 and itself, 2 meets the solid 3.
    const std::pair<int32_t, int32_t> pairs[] = {{0, 1}, {0, 0}, {2, 3}};
    int32_t e = 0;
    for (auto [a, b] : pairs) {
      events[static_cast<size_t>(e)] = CEvent{nullptr, a};
      // Files the event under the other object's index, on one side of the pair only;
      // BruteForcePairs looks it up with the same 4.
      types[static_cast<size_t>(a)]->m_events.Insert(Event_Key(4, b), &events[static_cast<size_t>(e++)]);
    }
    Object_LinkTypes();
    CreateColPairs();
    g_CurrentRoom = &room;
    // 256 is the area of a 16 x 16 box: 10,000 instances give a side of 6,400, and 1,000 give
    // about 2,024.
    side = std::sqrt(static_cast<float>(count) * 16.0f * 256.0f);
    std::uniform_real_distribution<float> pos(0, side);
    // Points at the link to fill next, which appends in creation order without a special case for
    // the first instance.
    CInstance** tail = &room.activeInstances;
    for (int32_t n = 0; n < count; ++n) {
      const int32_t object = n % kTypes;
      CInstance* i = CInstance::Create(100000 + n, object, true, pos(rng), pos(rng));
      i->i_flags = INSTANCE_ALIVE | INSTANCE_BBOX_DIRTY | (object == 3 ? INSTANCE_SOLID : 0u);
      // The shape changes every four instances: 0 to 3 are boxes, 4 to 7 discs. Each object type
      // thus gets both.
      i->i_spriteindex = (n / kTypes) % 2 == 0 ? box : precise;
      i->i_xprevious = i->i_x;
      i->i_yprevious = i->i_y;
      InstanceIdMap_Add(i);
      *tail = i;
      tail = &i->i_nextInRoom;
      room.activeCount += 1;
      instances.push_back(i);
    }
    // The trees are built once all instances are in the room.
    RebuildCollisionTrees(true);
  }

  // The table is emptied before the types vector goes, so no global is left pointing at freed
  // storage. The types are deleted after the instances that refer to them.
  ~World() {
    for (CInstance* i : instances) delete i;
    Collision_Shutdown();
    InstanceIdMap.Init();
    g_CurrentRoom = nullptr;
    for (CObjectType* t : types) {
      t->ClearInstanceLists();
      delete t;
    }
    ObjectTypeTable.count = 0;
    ObjectTypeTable.types = nullptr;
  }

  // Moves every instance by up to one unit on each axis, saving the old place first so that
  // previous and current differ as after a game step.
  void Jiggle() {
    std::uniform_real_distribution<float> step(-1, 1);
    for (CInstance* i : instances) {
      i->i_xprevious = i->i_x;
      i->i_yprevious = i->i_y;
      i->SetPosition(i->i_x + step(rng), i->i_y + step(rng));
    }
  }
};

// Visits each unordered pair once, 499,500 pairs for 1,000 instances, and asks both sides for an
// event, since only one may have it. The event lookup comes first, so the mask test runs just for
// pairs that matter.
int64_t BruteForcePairs(World& w) {
  int64_t found = 0;
  const size_t n = w.instances.size();
  for (size_t a = 0; a < n; ++a) {
    CInstance* A = w.instances[a];
    for (size_t b = a + 1; b < n; ++b) {
      CInstance* B = w.instances[b];
      const bool events = A->i_objectType->GetEvent(4, B->i_objindex) != nullptr ||
                          B->i_objectType->GetEvent(4, A->i_objindex) != nullptr;
      if (events && A->CollisionInstance(B, true)) found += 1;
    }
  }
  return found;
}

void BenchPass(int32_t count) {
  World w(count);
  Event_SetRunner(CountEvent);
  // Brute force grows with the square of the count, so the large case gets 20 steps of the pass
  // and a single one of brute force. Both times include Jiggle and are averages per step.
  const int steps = count <= 1000 ? 200 : 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < steps; ++s) {
    w.Jiggle();
    HandleCollision();
  }
  const double pass = Seconds(t0) / steps;
  t0 = std::chrono::steady_clock::now();
  const int bruteSteps = count <= 1000 ? 20 : 1;
  int64_t pairs = 0;
  for (int s = 0; s < bruteSteps; ++s) {
    w.Jiggle();
    // Overwritten on each step, so the printed count is that of the last one.
    pairs = BruteForcePairs(w);
  }
  const double brute = Seconds(t0) / bruteSteps;
  Event_SetRunner(nullptr);
  std::printf("collision pass, %5d instances: %9.3f ms per step, brute force %9.3f ms (%lld pairs): %.1fx\n", count,
              pass * 1e3, brute * 1e3, static_cast<long long>(pairs), brute / pass);
}

void BenchTree() {
  constexpr int32_t kCount = 10000;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 4000);
  std::vector<std::array<float, 4>> boxes(kCount);
  std::vector<int> data(kCount);
  for (auto& b : boxes) {
    b[0] = pos(rng), b[1] = pos(rng);
    b[2] = b[0] + 16, b[3] = b[1] + 16;
  }
  CCollisionTree tree;
  auto t0 = std::chrono::steady_clock::now();
  // Corners are passed as two pointers into the same array, minimum first. The address in data is
  // what Remove later needs to find the entry.
  for (int32_t i = 0; i < kCount; ++i) tree.Insert(boxes[i].data(), boxes[i].data() + 2, &data[i]);
  const double insert = Seconds(t0);
  int64_t hits = 0;
  auto visit = [](void*, void* context) {
    ++*static_cast<int64_t*>(context);
    return true;
  };
  constexpr int32_t kSearches = 100000;
  t0 = std::chrono::steady_clock::now();
  for (int32_t s = 0; s < kSearches; ++s) {
    const float q[4] = {pos(rng), pos(rng), 0, 0};
    const float qmax[2] = {q[0] + 32, q[1] + 32};
    tree.Search(q, qmax, visit, &hits);
  }
  const double search = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  int64_t brute = 0;
  // Only 1,000 scans are run and the time is multiplied by 100 to match the 100,000 searches. The
  // scan's printed count is thus about a hundredth of the tree's, from other random places.
  for (int32_t s = 0; s < kSearches / 100; ++s) {
    const float x = pos(rng), y = pos(rng);
    // Touching edges count as a hit: a box from 84 to 100 meets a search that starts at 100.
    for (auto& b : boxes) brute += (x <= b[2] && b[0] <= x + 32 && y <= b[3] && b[1] <= y + 32) ? 1 : 0;
  }
  const double scan = Seconds(t0) * 100;
  t0 = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kCount; ++i) tree.Remove(boxes[i].data(), &data[i]);
  const double remove = Seconds(t0);
  std::printf(
      "R-tree, %d boxes: insert %.2f M/s, remove %.2f M/s, search %.3f M/s; scan of every box %.5f M/s: %.1fx "
      "(%lld, %lld found)\n",
      kCount, kCount / insert / 1e6, kCount / remove / 1e6, kSearches / search / 1e6, kSearches / scan / 1e6,
      scan / search, static_cast<long long>(hits), static_cast<long long>(brute));
  // Built before the clock starts, so only the ten rebuilds are timed.
  World w(kCount);
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < 10; ++r) RebuildCollisionTrees(true);
  std::printf("rebuild of %d instances: %.3f ms\n", kCount, Seconds(t0) / 10 * 1e3);
}

void BenchQueries() {
  constexpr int32_t kCount = 10000;
  World w(kCount);
  std::uniform_real_distribution<float> pos(0, w.side);
  CInstance* self = w.instances[0];
  Command_PlaceEmpty(self, self->i_x, self->i_y);  // the first all-instance query fills the trees
  constexpr int32_t kQueries = 20000;
  struct Row {
    const char* name;
    double tree, direct;
  } rows[3] = {};
  for (int kind = 0; kind < 3; ++kind) {
    auto t0 = std::chrono::steady_clock::now();
    int64_t hits = 0;
    for (int32_t q = 0; q < kQueries; ++q) {
      const float x = pos(w.rng), y = pos(w.rng);
      if (kind == 0) hits += Command_PlaceMeeting(self, -3, x, y) ? 1 : 0;
      if (kind == 1) hits += Command_CollisionRectangle(self, 0, -3, true, true, nullptr, x, y, x + 24, y + 24) ? 1 : 0;
      if (kind == 2) hits += Command_CollisionLine(self, 0, -3, true, true, nullptr, x, y, x + 40, y + 25) ? 1 : 0;
    }
    const double tree = Seconds(t0);
    // 1,000 direct walks, scaled by 20 below to stand for 20,000 queries.
    constexpr int32_t kDirect = kQueries / 20;
    t0 = std::chrono::steady_clock::now();
    for (int32_t q = 0; q < kDirect; ++q) {
      const float x = pos(w.rng), y = pos(w.rng);
      const float ox = self->i_x, oy = self->i_y;
      // Place queries ask about self at another spot, so the walk really moves it there and puts
      // it back after the loop; the cost of both moves is in the direct time.
      if (kind == 0) self->SetPosition(x, y);
      for (CInstance* i : w.instances) {
        if (i == self) continue;
        bool hit = false;
        if (kind == 0) hit = i->CollisionInstance(self, true);
        if (kind == 1) hit = i->CollisionRectangle(x, y, x + 24, y + 24, true);
        if (kind == 2) hit = i->CollisionLine(x, y, x + 40, y + 25, true);
        if (hit) {
          hits += 1;
          // A yes or no answer needs one hit, so the walk ends there; a miss has to visit every
          // instance.
          break;
        }
      }
      if (kind == 0) self->SetPosition(ox, oy);
    }
    const double direct = Seconds(t0) * 20;
    static const char* names[3] = {"place_meeting", "collision_rectangle", "collision_line"};
    rows[kind] = {names[kind], kQueries / tree, kQueries / direct};
    // Never prints, as the count can't go below zero; reading it keeps the query results in use.
    if (hits < 0) std::printf("?");
  }
  for (const Row& r : rows)
    std::printf("%-20s %d instances: tree %10.0f /s, direct walk %10.0f /s: %.1fx\n", r.name, kCount, r.tree, r.direct,
                r.tree / r.direct);
}

}  // namespace

// Each part frees its World before the next begins, as they share the global tables.
int main() {
  BenchPass(1000);
  BenchPass(10000);
  BenchTree();
  BenchQueries();
  return 0;
}
