// Physics benchmark: N dynamic boxes dropped into a static box (scale 0.1,
// gravity (0, 10)), stepped at 60 Hz with 10/10 iterations through
// PhysicsWorldUpdate, with the write-back to instances and the contact
// records; milliseconds per frame in two windows: while the boxes pile up
// (frames 0 to 119) and once they have settled (frames 120 to 659). With
// `love` on the PATH the same scene runs in love.physics (also Box2D) in
// interleaved rounds, the order swapped each round, and the medians of the
// per-round ratios are printed with their ranges: they measure the adapter
// and the engine's bookkeeping. A particle case drops 2,000 water particles
// into a static box of four edges (our own solver, no love.physics
// counterpart).
// Arguments: the box counts to run (default 500 2000 5000); "-rounds R"
// (default 5); "-noref" skips love.physics, "-noparticles" the particle
// case; "-events" hands the collision events to a stand-in that does
// nothing, so every contact is recorded and dispatched (the scene's object
// has no events of its own).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"

namespace {

using bench::Spread;
using bench::SpreadOf;

constexpr int32_t kSettledFrame = 120, kLastFrame = 660;
constexpr float kBox = 10.0f;  // room units, boxes and walls

int32_t Columns(int32_t n) { return static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n)) * 2.0)); }

void Bind(CPhysicsWorld* world, CInstance* i, float hw, float hh, float density) {
  CPhysicsFixture* f = CPhysicsFixture::Create();
  f->SetBoxShape(hw, hh);
  f->density = density;
  f->friction = 0.2f;
  f->restitution = 0.1f;
  world->BindFixture(f, i, false, 0, 0);
  CPhysicsFixture::Delete(f->id);
}

// Milliseconds per frame while piling and once settled; negative without a run.
struct Windows {
  double piling = -1, settled = -1;
};

Windows Average(double piling, double settled) {
  return {piling * 1000.0 / kSettledFrame, settled * 1000.0 / (kLastFrame - kSettledFrame)};
}

void NoEvent(CInstance*, CInstance*, int32_t, int32_t, int32_t) {}

Windows RunOurs(int32_t n, bool events) {
  if (events) Event_SetRunner(NoEvent);
  CRoom room;
  room.Clear();
  auto* world = new CPhysicsWorld(60, 0.1f);
  room.physicsWorld = world;
  g_CurrentRoom = &room;
  // One object that collides with itself: every box touches every other.
  uint64_t selfPair = 0;
  g_CollisionPass.pairKeys = &selfPair;
  g_CollisionPass.pairKeyCount = 1;
  const int32_t columns = Columns(n);
  const float width = static_cast<float>(columns) * kBox * 1.5f;
  std::vector<CInstance*> instances;
  int32_t id = 100001;
  auto make = [&](float x, float y) {
    auto* i = new CInstance(id++, -1);
    i->i_x = x;
    i->i_y = y;
    instances.push_back(i);
    return i;
  };
  const float s = world->pixelToMetreScale;
  const float floorY = 2000.0f;
  Bind(world, make(width / 2, floorY), width / 2 * s, kBox * s, 0);
  Bind(world, make(0, floorY / 2), kBox * s, floorY / 2 * s, 0);
  Bind(world, make(width, floorY / 2), kBox * s, floorY / 2 * s, 0);
  for (int32_t k = 0; k < n; ++k) {
    const float x = kBox * 2 + static_cast<float>(k % columns) * kBox * 1.4f;
    const float y = floorY - kBox * 4 - static_cast<float>(k / columns) * kBox * 1.4f;
    Bind(world, make(x, y), kBox / 2 * s, kBox / 2 * s, 0.5f);
  }
  double piling = 0, settled = 0;
  for (int32_t frame = 0; frame < kLastFrame; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    PhysicsWorldUpdate(world, 60, false);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (frame < kSettledFrame ? piling : settled) += t;
  }
  delete world;  // the current room's: the instances' bodies go with it
  room.physicsWorld = nullptr;
  g_CollisionPass.pairKeys = nullptr;
  g_CollisionPass.pairKeyCount = 0;
  g_CurrentRoom = nullptr;
  Event_SetRunner(nullptr);
  return Average(piling, settled);
}

// 2,000 particles (40 x 50 at the stride) in a 60 x 60 m box of edges;
// milliseconds per frame over frames 60 to 659.
double RunParticles(int32_t* count) {
  CRoom room;
  room.Clear();
  auto* world = new CPhysicsWorld(60, 0.1f);
  room.physicsWorld = world;
  g_CurrentRoom = &room;
  auto* walls = new CInstance(100001, -1);
  const float edges[4][4] = {{0, 0, 60, 0}, {60, 0, 60, 60}, {60, 60, 0, 60}, {0, 60, 0, 0}};
  for (const auto& e : edges) {
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetEdgeShape(e[0], e[1], e[2], e[3]);
    world->BindFixture(f, walls, false, 0, 0);
    CPhysicsFixture::Delete(f->id);
  }
  world->BeginParticleGroup(0, 0, 0xFFFFFF, 0, 300, 300, 0, 0, 0, 0, 1, 1);
  world->SetParticleGroupBox(150, 187.5f);
  world->EndParticleGroup();
  *count = world->particles.Count();
  double total = 0;
  for (int32_t frame = 0; frame < kLastFrame; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    PhysicsWorldUpdate(world, 60, false);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (frame >= 60) total += t;
  }
  delete world;  // the walls' body goes with it
  room.physicsWorld = nullptr;
  g_CurrentRoom = nullptr;
  return total * 1000.0 / (kLastFrame - 60);
}

// The same scene in love.physics; negative without love.
Windows RunLove(int32_t n) {
  if (std::system("command -v love >/dev/null 2>&1") != 0) return {};
  char folder[] = "/tmp/kovra-physics-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const int32_t columns = Columns(n);
  std::ofstream(std::string(folder) + "/main.lua") << R"(
local n, columns, box = )" << n << ", " << columns << ", "
                                                   << kBox << R"(
function love.load()
  love.physics.setMeter(10)
  local world = love.physics.newWorld(0, 10 * 10, true)
  local width, floorY = columns * box * 1.5, 2000
  local function add(x, y, hw, hh, kind)
    local body = love.physics.newBody(world, x, y, kind)
    local f = love.physics.newFixture(body, love.physics.newRectangleShape(hw * 2, hh * 2), kind == "static" and 0 or 0.5)
    f:setFriction(0.2)
    f:setRestitution(0.1)
  end
  add(width / 2, floorY, width / 2, box, "static")
  add(0, floorY / 2, box, floorY / 2, "static")
  add(width, floorY / 2, box, floorY / 2, "static")
  for k = 0, n - 1 do
    add(box * 2 + (k % columns) * box * 1.4, floorY - box * 4 - math.floor(k / columns) * box * 1.4, box / 2, box / 2, "dynamic")
  end
  local piling, settled = 0, 0
  for frame = 0, )" << kLastFrame - 1 << R"( do
    local t = love.timer.getTime()
    world:update(1 / 60, 10, 10)
    local spent = love.timer.getTime() - t
    if frame < )" << kSettledFrame << R"( then piling = piling + spent else settled = settled + spent end
  end
  print(string.format("love-s %.9f %.9f", piling, settled))
  love.event.quit()
end
)";
  const std::string command = "love " + std::string(folder) + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  Windows ms;
  if (out != nullptr) {
    char line[256];
    double piling = 0, settled = 0;
    while (fgets(line, sizeof line, out) != nullptr)
      if (std::sscanf(line, "love-s %lf %lf", &piling, &settled) == 2) ms = Average(piling, settled);
    pclose(out);
  }
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> counts;
  bool reference = true, particleCase = true, events = false;
  int32_t rounds = 5;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "-noref") reference = false;
    else if (a == "-noparticles") particleCase = false;
    else if (a == "-events") events = true;
    else if (a == "-rounds" && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
    else if (std::atoi(a.c_str()) > 0) counts.push_back(std::atoi(a.c_str()));
  }
  if (counts.empty()) counts = {500, 2000, 5000};
  for (int32_t n : counts) {
    std::vector<double> oursPiling, oursSettled, lovePiling, loveSettled, ratioPiling, ratioSettled;
    for (int32_t r = 0; r < rounds; ++r) {
      Windows ours, love;
      // The order swaps each round, so a drift in the machine's load falls on both.
      if (r % 2 == 1 && reference) love = RunLove(n);
      ours = RunOurs(n, events);
      if (r % 2 == 0 && reference) love = RunLove(n);
      oursPiling.push_back(ours.piling);
      oursSettled.push_back(ours.settled);
      if (love.piling > 0 && love.settled > 0) {
        lovePiling.push_back(love.piling);
        loveSettled.push_back(love.settled);
        ratioPiling.push_back(ours.piling / love.piling);
        ratioSettled.push_back(ours.settled / love.settled);
      }
    }
    const Spread op = SpreadOf(oursPiling), os = SpreadOf(oursSettled);
    printf("%d boxes, %d rounds: piling %.3f ms per frame (%.3f-%.3f); settled %.3f ms (%.3f-%.3f)\n", n, rounds,
           op.median, op.low, op.high, os.median, os.low, os.high);
    if (!ratioPiling.empty()) {
      const Spread lp = SpreadOf(lovePiling), ls = SpreadOf(loveSettled);
      const Spread rp = SpreadOf(ratioPiling), rs = SpreadOf(ratioSettled);
      printf("  love.physics: piling %.3f ms (%.3f-%.3f); settled %.3f ms (%.3f-%.3f)\n", lp.median, lp.low, lp.high,
             ls.median, ls.low, ls.high);
      printf("  ratio ours / love.physics (median of %zu rounds): piling %.2f (%.2f-%.2f); settled %.2f (%.2f-%.2f)\n",
             ratioPiling.size(), rp.median, rp.low, rp.high, rs.median, rs.low, rs.high);
    }
    fflush(stdout);
  }
  if (particleCase) {
    int32_t particles = 0;
    const double ms = RunParticles(&particles);
    printf("%d particles: %.3f ms per frame\n", particles, ms);
  }
  return 0;
}
