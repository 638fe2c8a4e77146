// The particle solver in metres: shapes and their hulls, groups kept as
// contiguous ranges through deletions and joins, the maximum count, and the
// coarse motion (bounds, conservation, walls, fixtures). Trajectories are
// not checked: the motion is approximate by design.
#include "Files/Physics/Physics_Particles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Physics/Physics_Box2D.h"
#include "support/PhysicsBodies.h"

namespace {

constexpr ParticleColour kWhite{255, 255, 255, 255};

// A small linear congruential generator: the same cases on every run.
struct Lcg {
  uint32_t state = 12345;
  float Next() {  // 0 to 1
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

ParticleGroupDef BoxGroup(float x, float y, float halfWidth, float halfHeight, uint32_t flags = 0) {
  ParticleGroupDef d;
  d.position = {x, y};
  d.flags = flags;
  d.shape.SetBox(halfWidth, halfHeight);
  return d;
}

TEST(ParticleShape, PolygonsAreHullsAndDegenerateOnesTheDefaultBox) {
  struct Case {
    const char* name;
    std::vector<ParticleVec> points;
    ParticleVec inside, outside;
  } cases[] = {
      {"square with an inner point", {{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}}, {3.9f, 3.9f}, {4.1f, 2}},
      {"clockwise input", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {0.1f, 0.1f}, {-0.1f, 2}},
      {"welded duplicates", {{0, 0}, {0.01f, 0}, {3, 0}, {0, 3}}, {1, 1}, {2, 2}},
      {"two points", {{5, 5}, {9, 9}}, {0.9f, -0.9f}, {5, 5}},
      {"on one line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {-0.9f, 0.9f}, {3, 3}},
      {"none", {}, {1, 1}, {1.1f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleShape s;
    s.SetPolygon(c.points.data(), static_cast<int32_t>(c.points.size()));
    EXPECT_TRUE(s.Contains(c.inside));
    EXPECT_FALSE(s.Contains(c.outside));
    for (size_t i = 0; i < s.vertices.size(); ++i) {
      // Every vertex lies on or behind every edge: convex, outward normals.
      for (size_t k = 0; k < s.vertices.size(); ++k) {
        const ParticleVec d{s.vertices[k].x - s.vertices[i].x, s.vertices[k].y - s.vertices[i].y};
        EXPECT_LE(s.normals[i].x * d.x + s.normals[i].y * d.y, 1e-5f);
      }
    }
  }
}

TEST(ParticleShape, OnlyTheFirst32PointsMakeThePolygon) {
  // 32 points on a small circle, then one far away that would widen the hull.
  std::vector<ParticleVec> points;
  for (int k = 0; k < 32; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / 32.0f;
    points.push_back({std::cos(a), std::sin(a)});
  }
  points.push_back({50, 0});
  ParticleShape s;
  s.SetPolygon(points.data(), static_cast<int32_t>(points.size()));
  EXPECT_EQ(s.vertices.size(), 32u);
  EXPECT_FALSE(s.Contains({10, 0}));
}

class ParticleSystemTest : public ::testing::Test {
 protected:
  // Steps without a Box2D world: only the particles' own forces.
  void Steps(int n, float gx = 0, float gy = 0) {
    for (int k = 0; k < n; ++k) {
      ps.Step(nullptr, 1.0f / 60.0f, gx, gy);
      ASSERT_TRUE(ps.GroupsContiguous()) << "after step " << k;
    }
  }
  PhysicsParticleSystem ps;
};

TEST_F(ParticleSystemTest, GroupsFillTheirShapeOnTheStrideGrid) {
  // Stride 0.75 (radius 0.5): the grid points -1.5 to 1.5 inside half 1.6;
  // at half 1.5 the upper bound itself is left out.
  ParticleGroup* g = ps.CreateGroup(BoxGroup(10, 20, 1.6f, 1.6f));
  EXPECT_EQ(g->Count(), 25);
  for (int32_t i = g->first; i < g->last; ++i) {
    EXPECT_NEAR(ps.positions[static_cast<size_t>(i)].x, 10, 1.5001f);
    EXPECT_NEAR(ps.positions[static_cast<size_t>(i)].y, 20, 1.5001f);
  }
  EXPECT_EQ(ps.CreateGroup(BoxGroup(10, 20, 1.5f, 1.5f))->Count(), 16);
  // Turned a quarter: the grid point (1.5, 0) of the shape lands at (10, 21.5).
  ParticleGroupDef d = BoxGroup(10, 20, 1.6f, 0.1f);
  d.angle = 1.5707964f;
  d.angularVelocity = 2.0f;
  ParticleGroup* turned = ps.CreateGroup(d);
  ASSERT_EQ(turned->Count(), 5);
  const ParticleVec last = ps.positions[static_cast<size_t>(turned->last - 1)];
  EXPECT_NEAR(last.x, 10, 1e-4);
  EXPECT_NEAR(last.y, 21.5f, 1e-4);
  // Spinning about the group's position: v = w x r.
  EXPECT_NEAR(ps.velocities[static_cast<size_t>(turned->last - 1)].x, -3.0f, 1e-4);
}

TEST_F(ParticleSystemTest, CompactionKeepsEveryGroupContiguous) {
  // Singles between and after three groups; random deletions over steps.
  std::vector<ParticleGroup*> groups;
  for (int k = 0; k < 3; ++k) {
    ps.CreateParticle(0, {100.0f + k, 0}, {0, 0}, kWhite, 7);
    groups.push_back(ps.CreateGroup(BoxGroup(static_cast<float>(k) * 20, 0, 2, 2)));
    ps.slots.push_back(groups.back());
  }
  ps.CreateParticle(0, {200, 0}, {0, 0}, kWhite, 7);
  Lcg lcg;
  for (int round = 0; round < 12; ++round) {
    for (int k = 0; k < 4 && ps.Count() > 0; ++k)
      ps.DestroyParticle(static_cast<int32_t>(lcg.Next() * static_cast<float>(ps.Count())) % ps.Count());
    Steps(1);
  }
  int32_t grouped = 0;
  for (int32_t i = 0; i < ps.Count(); ++i) grouped += ps.groupOf[static_cast<size_t>(i)] != nullptr;
  int32_t ranges = 0;
  for (ParticleGroup* g : ps.slots)
    if (g != nullptr) ranges += g->Count();
  EXPECT_EQ(grouped, ranges);
  // Deleting a whole group empties it, then it goes and leaves its slot.
  ParticleGroup* second = ps.slots[1];
  ASSERT_NE(second, nullptr);
  ps.DestroyGroupParticles(second);
  Steps(1);
  EXPECT_EQ(ps.slots[1], nullptr);
  EXPECT_FALSE(ps.IsLive(second));
}

TEST_F(ParticleSystemTest, JoiningRepacksTheSecondGroupNextToTheFirst) {
  for (bool secondFirst : {false, true}) {
    SCOPED_TRACE(secondFirst ? "b before a" : "a before b");
    PhysicsParticleSystem s;
    ParticleGroup* a = nullptr;
    ParticleGroup* b = nullptr;
    (secondFirst ? b : a) = s.CreateGroup(BoxGroup(0, 0, 1, 1));
    s.CreateParticle(0, {50, 50}, {0, 0}, kWhite, 3);
    (secondFirst ? a : b) = s.CreateGroup(BoxGroup(10, 0, 2, 1));
    s.CreateParticle(0, {60, 60}, {0, 0}, kWhite, 3);
    const int32_t total = a->Count() + b->Count();
    s.slots = {a, b};
    s.JoinGroups(a, b);
    EXPECT_EQ(a->Count(), total);
    EXPECT_EQ(s.slots[1], nullptr);
    EXPECT_EQ(s.GroupCount(), 1);
    EXPECT_TRUE(s.GroupsContiguous());
    // The singles kept their data through the rotation.
    int32_t singles = 0;
    for (int32_t i = 0; i < s.Count(); ++i)
      if (s.groupOf[static_cast<size_t>(i)] == nullptr) singles += s.userData[static_cast<size_t>(i)] == 3;
    EXPECT_EQ(singles, 2);
  }
}

TEST_F(ParticleSystemTest, CreationStopsAtTheMaximumCount) {
  ps.maxCount = 10;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ps.CreateParticle(0, {0, 0}, {0, 0}, kWhite, 0), k);
  ParticleGroup* g = ps.CreateGroup(BoxGroup(0, 0, 5, 5));
  EXPECT_EQ(g->Count(), 6);
  EXPECT_EQ(ps.CreateParticle(0, {0, 0}, {0, 0}, kWhite, 0), -1);
  EXPECT_EQ(ps.Count(), 10);
}

TEST_F(ParticleSystemTest, HugeOrBrokenShapesMakeBoundedGroups) {
  struct Case {
    const char* name;
    float radius;  // particle radius, metres
    ParticleShape shape;
    int32_t count;
  };
  std::vector<Case> cases;
  auto circle = [](float r) {
    ParticleShape s;
    s.SetCircle(r);
    return s;
  };
  auto far = [] {
    ParticleShape s;
    const ParticleVec p[] = {{1e6f, 0}, {1e6f + 1, 0}, {1e6f, 0.1f}};
    s.SetPolygon(p, 3);
    return s;
  };
  cases.push_back({"a circle of a million metres", 0.5f, circle(1e6f), 0});
  cases.push_back({"a circle of no number", 0.5f, circle(NAN), 0});
  cases.push_back({"no particle size", 0.0f, circle(3), 0});
  cases.push_back({"far from the origin at a tiny size", 1e-4f, far(), 0});
  cases.push_back({"more than the ceiling", 0.5f, circle(600), kParticleCeiling});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsParticleSystem s;
    s.SetRadius(c.radius);
    ParticleGroupDef d;
    d.shape = c.shape;
    EXPECT_EQ(s.CreateGroup(d)->Count(), c.count);
    EXPECT_TRUE(s.GroupsContiguous());
  }
}

TEST_F(ParticleSystemTest, WallParticlesNeverMove) {
  // A wall row under a block of water, with gravity.
  ps.CreateGroup(BoxGroup(0, 2, 3, 0.2f, PARTICLE_WALL));
  const std::vector<ParticleVec> walls = ps.positions;
  ps.CreateGroup(BoxGroup(0, 0, 2, 1));
  Steps(120, 0, 10);
  for (size_t i = 0; i < walls.size(); ++i) {
    EXPECT_EQ(ps.positions[i].x, walls[i].x);
    EXPECT_EQ(ps.positions[i].y, walls[i].y);
  }
}

TEST_F(ParticleSystemTest, CrowdedParticlesPushApartAndBrokenOnesStayContained) {
  struct Case {
    const char* name;
    uint32_t flags;
  } cases[] = {{"water", 0}, {"viscous", PARTICLE_VISCOUS}, {"powder", PARTICLE_POWDER}, {"tensile", PARTICLE_TENSILE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsParticleSystem s;
    // A tight clump (a quarter of the stride apart) spreads out.
    for (int k = 0; k < 16; ++k)
      s.CreateParticle(c.flags, {static_cast<float>(k % 4) * 0.2f, static_cast<float>(k / 4) * 0.2f}, {0, 0}, kWhite,
                       0);
    auto spread = [&] {
      float cx = 0, cy = 0, r = 0;
      for (const ParticleVec& p : s.positions) cx += p.x / 16, cy += p.y / 16;
      for (const ParticleVec& p : s.positions) r += std::hypot(p.x - cx, p.y - cy) / 16;
      return r;
    };
    const float before = spread();
    for (int k = 0; k < 30; ++k) s.Step(nullptr, 1.0f / 60.0f, 0, 0);
    EXPECT_GT(spread(), before);
    for (const ParticleVec& p : s.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  // Particles at NaN, infinity and on one spot never spread NaN to others.
  PhysicsParticleSystem s;
  s.CreateParticle(0, {NAN, 0}, {0, 0}, kWhite, 0);
  s.CreateParticle(0, {INFINITY, 0}, {NAN, 1}, kWhite, 0);
  s.CreateParticle(0, {1, 1}, {0, 0}, kWhite, 0);
  s.CreateParticle(0, {1, 1}, {0, 0}, kWhite, 0);
  s.CreateParticle(0, {1e30f, -1e30f}, {0, 0}, kWhite, 0);
  for (int k = 0; k < 10; ++k) s.Step(nullptr, 1.0f / 60.0f, 0, 10);
  for (size_t i = 2; i < 4; ++i) EXPECT_TRUE(std::isfinite(s.positions[i].x) && std::isfinite(s.positions[i].y));
}

// A spread grid keeps every pair in reach; a crowd on one spot keeps at
// most a fixed number per particle, so a step stays linear in the count.
TEST(ParticleContacts, EachParticleKeepsAtMostItsNearestFew) {
  struct Case {
    const char* name;
    int32_t side;  // side x side particles
    float spacing;  // metres; diameter 1
    int32_t atLeast, atMost;
  } cases[] = {
      {"a grid at the stride: the four sides in reach, not the corners", 10, 0.75f, 180, 180},
      {"2,000 on one spot", 1, 0.0f, 1, 2000 * kParticleContactsEach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsParticleSystem s;
    const int32_t n = c.side == 1 ? 2000 : c.side * c.side;
    for (int32_t k = 0; k < n; ++k)
      s.CreateParticle(
          0, {5.0f + static_cast<float>(k % c.side) * c.spacing, 5.0f + static_cast<float>(k / c.side) * c.spacing},
          {0, 0}, kWhite, 0);
    s.Step(nullptr, 1.0f / 60.0f, 0, 0);
    EXPECT_GE(s.ContactCount(), c.atLeast);
    EXPECT_LE(s.ContactCount(), c.atMost);
  }
}

// ---- against fixtures ----

class ParticlesInAWorld : public test::PhysicsScene {
 protected:
  // A static instance at the origin with the edges bound (metres).
  CInstance* Edges(const std::vector<std::array<float, 4>>& edges) {
    CInstance* i = instances.Instance(200001, 0);
    for (const auto& e : edges) {
      CPhysicsFixture* f = CPhysicsFixture::Create();
      f->SetEdgeShape(e[0], e[1], e[2], e[3]);
      EXPECT_GE(world.BindFixture(f, i, false, 0, 0), 0);
      CPhysicsFixture::Delete(f->id);
    }
    return i;
  }
  void Frames(int n) {
    for (int k = 0; k < n; ++k) {
      PhysicsWorldUpdate(&world, 60, false);
      ASSERT_TRUE(world.particles.GroupsContiguous()) << "after frame " << k;
    }
  }
};

TEST_F(ParticlesInAWorld, WaterDroppedIntoABoxOfEdgesSettlesInsideIt) {
  // The box spans 0 to 20 m; 400 particles (20 x 20 at the stride) above its floor.
  Edges({{0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}});
  ParticleGroup* g = world.particles.CreateGroup(BoxGroup(10, 8, 7.5f, 7.5f));
  ASSERT_EQ(g->Count(), 400);
  float startY = 0;
  for (const ParticleVec& p : world.particles.positions) startY += p.y / 400;
  Frames(300);
  ASSERT_EQ(world.particles.Count(), 400);
  float endY = 0, speed = 0;
  for (int32_t i = 0; i < 400; ++i) {
    const ParticleVec p = world.particles.positions[static_cast<size_t>(i)];
    const ParticleVec v = world.particles.velocities[static_cast<size_t>(i)];
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
    EXPECT_GE(p.x, 0.0f) << i;
    EXPECT_LE(p.x, 20.0f) << i;
    EXPECT_GE(p.y, 0.0f) << i;
    EXPECT_LE(p.y, 20.0f) << i;
    endY += p.y / 400;
    speed += std::hypot(v.x, v.y) / 400;
  }
  EXPECT_GT(endY, startY + 2.0f) << "the water fell onto the floor";
  // It hit the floor at 10 m/s; five seconds later only slow sloshing is left.
  EXPECT_LT(speed, 5.0f) << "and calmed down";
}

TEST_F(ParticlesInAWorld, ParticlesBounceOffATurnedPolygonAndNeverEnterIt) {
  world.SetGravity(0, 10);
  // A 4 x 1 m slab at (100, 100) room units, turned 30 degrees.
  CInstance* slab = Body(100, 100, {2.0f, 0.5f, 0.0f, 0.0f});
  slab->i_physicsObject->SetRotation(30);
  // A row of particles falling onto it from above.
  std::vector<int32_t> ids;
  for (int k = -3; k <= 3; ++k)
    ids.push_back(world.particles.CreateParticle(0, {10.0f + 0.4f * static_cast<float>(k), 5}, {0, 8}, kWhite, 0));
  const float c = std::cos(30 * 3.1415927f / 180), s = std::sin(30 * 3.1415927f / 180);
  bool deflected = false;
  for (int frame = 0; frame < 90; ++frame) {
    Frames(1);
    for (int32_t i : ids) {
      const ParticleVec p = world.particles.positions[static_cast<size_t>(i)];
      // Into the slab's frame.
      const float dx = p.x - 10, dy = p.y - 10;
      const float lx = c * dx + s * dy, ly = -s * dx + c * dy;
      EXPECT_FALSE(std::fabs(lx) < 1.99f && std::fabs(ly) < 0.49f) << "inside at frame " << frame;
      deflected |= std::fabs(world.particles.velocities[static_cast<size_t>(i)].x) > 0.5f;
    }
  }
  EXPECT_TRUE(deflected) << "the slope turned the fall sideways";
  for (int32_t i : ids) EXPECT_LT(world.particles.positions[static_cast<size_t>(i)].y, 40.0f);
}

}  // namespace
