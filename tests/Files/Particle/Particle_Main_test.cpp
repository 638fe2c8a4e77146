// Particle types, systems, emitters, creation, bursts, streams and the step,
// without a room: seeded runs against what the rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Particle/Particle_System.h"
#include "Platform/Random.h"
#include "support/ConsoleCapture.h"
#include "support/SlotWork.h"

namespace {

// Checks the particle module against results worked out by hand, by statistics or by replaying the
// random generator. The tests work on shared global tables, g_ParticleSystems and the particle
// types, so the fixture empties them before and after a test, which lets tests expect first ids
// such as 0. A typical test makes a system, a type and an emitter, bursts or streams particles
// into it, steps it with ParticleSystem_Update and reads the emitter's fields directly. The fixed
// seed makes the statistical tests repeatable, and the generator's earlier state is put back at
// the end.
class Particles : public ::testing::Test {
 protected:
  // The generator is saved before it is seeded; the other way round TearDown would restore the
  // test's own seed and not the state that was there before.
  void SetUp() override {
    savedRandom_ = g_Random;
    ParticleSystem_FreeAll();
    Random_SetSeed(20260101);
  }
  void TearDown() override {
    ParticleSystem_FreeAll();
    g_Random = savedRandom_;
  }
  // An id of -1 lets the module pick the lowest free one; another value asks for exactly that id,
  // and the create call answers -1 if it is taken.
  static int32_t System(int32_t id = -1) { return ParticleSystem_Create(-1, true, nullptr, id); }
  // A type that stands still and lives long unless told otherwise.
  static int32_t Type(int32_t lifeMin = 1000, int32_t lifeMax = 1000) {
    // A fresh type lives 100 steps, which is too short for tests that count everything made over a
    // longer run, hence the longer default here. Equal bounds also mean that the life takes no
    // random draw.
    const int32_t t = ParticleType_Create();
    ParticleType_Get(t)->life_min = lifeMin;
    ParticleType_Get(t)->life_max = lifeMax;
    return t;
  }
  // Still reaches an emitter that was destroyed but is draining, although ParticleEmitter_Exists
  // already says no. The drain test depends on that.
  static CParticleEmitter* E(int32_t system, int32_t index) { return ParticleEmitter_Get(system, index); }
  static int32_t Count(int32_t system, int32_t index) { return E(system, index)->particle_count; }
  // One emitter with a 100 x 100 rectangle region.
  static int32_t Emitter(int32_t system) {
    // The two zeros after the index are the shape and the distribution: a rectangle filled evenly.
    // Its area of 10000 is what the relative burst case counts with.
    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, e, 0, 0, 0, 100, 0, 100);
    return e;
  }
  RandomState savedRandom_{};
};

TEST_F(Particles, TypesReuseFreedSlotsStartFromTheirDefaultsAndClearingKeepsTheFourUntouchedFields) {
  const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
  EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{0, 1, 2}));
  // The middle slot is freed so that reuse can be told from appending: the next type must get
  // index 1 while the table stays at three entries.
  ParticleType_Destroy(b);
  EXPECT_FALSE(ParticleType_Exists(1));
  EXPECT_EQ(ParticleType_Create(), 1);
  EXPECT_EQ(g_ParticleSystems.types.size(), 3u);

  const CParticleType* t = ParticleType_Get(a);
  EXPECT_EQ(t->sprite, -1);
  EXPECT_EQ(t->animate, 1);
  EXPECT_EQ((std::vector<float>{t->size_xmin, t->size_xmax, t->size_ymin, t->size_ymax, t->xscale, t->yscale}),
            (std::vector<float>(6, 1.0f)));
  EXPECT_EQ(t->life_min, 100);
  EXPECT_EQ(t->life_max, 100);
  EXPECT_EQ(t->grav_dir, 270.0f);
  EXPECT_EQ((std::vector<int32_t>{t->color_params[0], t->color_params[1], t->color_params[2], t->color_params[3],
                                  t->color_params[4], t->color_params[5]}),
            (std::vector<int32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0}));
  EXPECT_EQ((std::vector<float>{t->alpha1, t->alpha2, t->alpha3}), (std::vector<float>(3, 1.0f)));
  EXPECT_EQ(t->additive, 0);

  // The pointer m is used again after the clear, so ParticleType_Clear has to reset the type in
  // place. It is not the same as making a new type: additive and color_params[4] keep what was
  // written here, while the life and the gravity direction go back to 100 and 270.
  CParticleType* m = ParticleType_Get(c);
  m->additive = 1;
  m->color_params[4] = 77;
  m->life_max = 5;
  m->grav_dir = 10;
  ParticleType_Clear(c);
  EXPECT_EQ(m->additive, 1);
  EXPECT_EQ(m->color_params[4], 77);
  EXPECT_EQ(m->life_max, 100);
  EXPECT_EQ(m->grav_dir, 270.0f);
  ParticleType_Clear(99);  // out of range: nothing
}

TEST_F(Particles, SortedSystemsKeepTheirOrderAndTheArrayHalvesOnlyWhileSystemsRemain) {
  // Ids this far up are kept in the sorted list g_ParticleSystems.high and not in the direct
  // array. They are created as 30, 10, 20, so ascending order in the list can only come from
  // sorted insertion.
  const int32_t base = kParticleSystemDirectIds;
  ASSERT_EQ(System(base + 30), base + 30);
  ASSERT_EQ(System(base + 10), base + 10);
  ASSERT_EQ(System(base + 20), base + 20);
  EXPECT_EQ(System(base + 20), -1) << "an id in use";
  std::vector<int32_t> order;
  for (const CParticleSystem* s : g_ParticleSystems.high) order.push_back(s->id - base);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 30}));
  ASSERT_NE(ParticleSystem_Get(base + 20), nullptr);
  EXPECT_EQ(ParticleSystem_Get(base + 20)->id, base + 20);
  EXPECT_EQ(ParticleSystem_Get(base + 25), nullptr);
  EXPECT_EQ(ParticleSystem_Get(-3), nullptr);

  // Three systems plus six make nine, one more than a capacity of 8 holds, so the capacity is 16.
  // Removing four leaves five, which is above a quarter of 16 and changes nothing; the next
  // removal leaves four and halves it to 8.
  for (int32_t i = 0; i < 6; ++i) System(base + 40 + i);  // 9 systems
  EXPECT_EQ(g_ParticleSystems.highCapacity, 16);
  for (int32_t i = 0; i < 4; ++i) ParticleSystem_Destroy(base + 40 + i);
  EXPECT_EQ(g_ParticleSystems.high.size(), 5u);
  EXPECT_EQ(g_ParticleSystems.highCapacity, 16);
  ParticleSystem_Destroy(base + 10);
  EXPECT_EQ(g_ParticleSystems.highCapacity, 8) << "4 left of 16";
  for (int32_t id : {base + 20, base + 30, base + 44}) ParticleSystem_Destroy(id);
  ASSERT_EQ(g_ParticleSystems.high.size(), 1u);
  // Read from the table and not written as a number, because the check is only that removing the
  // last system leaves the capacity alone, whatever the earlier removals brought it to.
  const int32_t capacity = g_ParticleSystems.highCapacity;
  ParticleSystem_Destroy(base + 45);
  EXPECT_TRUE(g_ParticleSystems.high.empty());
  EXPECT_EQ(g_ParticleSystems.highCapacity, capacity) << "the last one leaves the capacity";
  EXPECT_EQ(ParticleSystem_Get(base + 45), nullptr) << "the cache forgot it";
}

TEST_F(Particles, SmallIdsAreLookedUpInTheDirectArrayOnlyAndFreedOnesAreReusedSmallestFirst) {
  EXPECT_EQ(System(), 0);
  EXPECT_EQ(System(), 1);
  EXPECT_EQ(System(), 2);
  // Freed as 1 and then 0, so that the smallest id and the one freed first differ. The next system
  // must get 0.
  ParticleSystem_Destroy(1);
  ParticleSystem_Destroy(0);
  EXPECT_EQ(System(), 0);
  // A system with a small id is planted in the sorted list, where it does not belong. A lookup
  // that fell back to that list would find it, so the null result shows that small ids are looked
  // for in the direct array alone.
  CParticleSystem stray;
  stray.id = 7;
  g_ParticleSystems.high.push_back(&stray);
  EXPECT_EQ(ParticleSystem_Get(7), nullptr);
  // The list holds a pointer to a local object. It has to be emptied before the test returns, or
  // the shared table would keep a dangling pointer when TearDown frees all systems.
  g_ParticleSystems.high.clear();
  EXPECT_EQ(ParticleSystem_CountParticles(7), 0);
  EXPECT_EQ(ParticleSystem_CountParticles(-1), 0);
}

TEST_F(Particles, ANewSystemsIdTakesTheSameWorkHoweverManySystemsThereAre) {
  // Work is measured by the looks that directFreed counts and not by time, so the result does not
  // depend on the machine. The table is described by how to create an entry, destroy it and read
  // that counter.
  const test::IndexTable systems{[] { return System(); }, [](int32_t id) { ParticleSystem_Destroy(id); },
                                 [] { return g_ParticleSystems.directFreed.Looks(); }};
  test::ExpectLinearWork([&systems](int32_t n) { return test::ChurnWork(systems, n); }, 2000);
  // A system given its id leaves a gap below it, which the next ones fill.
  ParticleSystem_FreeAll();
  // Id 4 is taken while 0 to 3 are free. The automatic ids then fill 0, 1, 2, 3 and must step over
  // 4 to reach 5.
  EXPECT_EQ(System(4), 4);
  for (int32_t expected : {0, 1, 2, 3, 5}) EXPECT_EQ(System(), expected);
}

TEST_F(Particles, ADestroyedEmitterDrainsItsParticlesAndItsSlotWaitsForThem) {
  const int32_t s = System();
  // A life of three steps sets the timetable of this test: the particles survive two updates and
  // go in the third, and only then does slot 0 become free.
  const int32_t t = Type(3, 3);
  ParticleType_Get(t)->speed_min = ParticleType_Get(t)->speed_max = 1.0f;
  const int32_t e = Emitter(s);
  // The stream is set before the emitter is destroyed, so an emitter that kept streaming would
  // show 6 particles after the first update and not 4.
  ParticleEmitter_Stream(s, e, t, 2);
  ParticleEmitter_Burst(s, e, t, 4);
  ParticleEmitter_Destroy(s, e);
  EXPECT_FALSE(ParticleEmitter_Exists(s, e));
  EXPECT_EQ(g_ParticleSystems.createdEmitters, 0);
  EXPECT_EQ(ParticleEmitter_Create(s), 1) << "a draining slot is not reused";
  // The second emitter holds no particles, so it has nothing to wait for. Its slot is free again
  // while slot 0 still drains, which the create calls after the second update show by giving 1 and
  // then 2.
  ParticleEmitter_Destroy(s, 1);
  const float x0 = E(s, e)->particles[0].x;
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s, e), 4) << "it streams nothing";
  EXPECT_FLOAT_EQ(E(s, e)->particles[0].x, x0 + 1.0f) << "its particles still move";
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleEmitter_Create(s), 1) << "the empty one is free again";
  EXPECT_EQ(ParticleEmitter_Create(s), 2);
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s, e), 0);
  EXPECT_EQ(E(s, e)->draining, 0);
  EXPECT_EQ(ParticleEmitter_Create(s), 0);
}

TEST_F(Particles, PointParticlesGoToTheFirstEnabledEmitterOrANewOne) {
  const int32_t s = System();
  const int32_t t = Type();
  const int32_t e = ParticleEmitter_Create(s);
  // Emitter 0 exists but is disabled, so the point particles may not land in it and a second
  // emitter has to be made. The coloured particle then finds emitter 1 enabled and joins it as its
  // fourth.
  ParticleEmitter_Enable(s, e, false);
  ParticleSystem_CreateParticles(s, t, 3, 5, 6);
  ASSERT_EQ(g_ParticleSystems.direct[0]->emitters.size(), 2u);
  EXPECT_EQ(Count(s, 0), 0);
  EXPECT_EQ(Count(s, 1), 3);
  EXPECT_EQ(E(s, 1)->particles[2].x, 5.0f);
  ParticleSystem_CreateParticlesColour(s, t, 0x123456, 1, 0, 0);
  EXPECT_EQ(E(s, 1)->particles[3].colour, 0x123456u);
  test::ConsoleCapture console;
  ParticleSystem_CreateParticles(s + 5, t, 1, 0, 0);
  ParticleSystem_CreateParticles(s, t + 5, 1, 0, 0);
  // The whole text is compared, so each bad call must print one message and nothing more, with no
  // line break between them. Neither may add a particle, so the count stays at 3 + 1.
  EXPECT_EQ(console.Text(),
            "part_particles_create :: particle system does not exist!"
            "part_particles_create :: particle type does not exist!");
  EXPECT_EQ(ParticleSystem_CountParticles(s), 4);
}

TEST_F(Particles, BurstCountsFollowTheWholeAndFractionalPartsOverManyTrials) {
  const int32_t t = Type();
  // A positive number gives its whole part plus one more with the chance of its fraction: 2.25
  // makes 2, and a third in a quarter of the bursts. A negative number n makes one particle with
  // chance 1 / -n, so -4 averages 0.25 and -1 makes one; -0.5 makes none. A tolerance of 0 marks
  // the cases where chance plays no part.
  struct Case {
    float number;
    bool relative;
    double mean;  // particles per burst
    double tolerance;
  } cases[] = {
      {2.25f, false, 2.25, 0.03},
      {0.2f, false, 0.2, 0.02},
      {-4.0f, false, 0.25, 0.02},
      {-1.0f, false, 1.0, 0.0},
      {-0.5f, false, 0.0, 0.0},
      {10.0f, true, 3.0, 0.0},  // 100 x 100 x 10 x 0.00003
      {3.0f, false, 3.0, 0.0},
  };
  constexpr int kTrials = 4000;
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t e = Emitter(s);
    ParticleEmitter_SetRelative(s, e, c.relative);
    int counts[5] = {};
    for (int i = 0; i < kTrials; ++i) {
      // No step runs in this test, so nothing dies and the growth of the count is exactly what
      // this burst made.
      const int32_t before = Count(s, e);
      ParticleEmitter_Burst(s, e, t, c.number);
      const int32_t made = Count(s, e) - before;
      // Guards the array below, which has room for counts of 0 to 4.
      ASSERT_LT(made, 5);
      ++counts[made];
    }
    const double mean = (counts[1] + 2.0 * counts[2] + 3.0 * counts[3] + 4.0 * counts[4]) / kTrials;
    EXPECT_NEAR(mean, c.mean, c.tolerance) << c.number;
    // The mean alone would also fit a mix such as 0 and 3 or 1 and 4, so the spread is checked
    // too.
    if (c.number == 2.25f) {
      EXPECT_EQ(counts[2] + counts[3], kTrials) << "only 2 or 3";
    }
    ParticleSystem_Destroy(s);
  }
}

TEST_F(Particles, RegionShapesKeepEveryParticleInsideTheirOutline) {
  const int32_t t = Type();
  // Shape 3 is the line, 1 the ellipse and 2 the diamond. The rectangle is left out because its
  // only outline is the bounding box, which is checked for all cases at the end of the loop.
  struct Case {
    int32_t shape, distribution;
  } cases[] = {{3, 0}, {3, 1}, {3, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, c.shape, c.distribution, 0, 10, 0, 20);
    ParticleEmitter_Burst(s, e, t, 500);
    // Points outside the shape must be drawn again and not dropped, otherwise fewer than 500 would
    // arrive.
    ASSERT_EQ(Count(s, e), 500);
    for (int32_t i = 0; i < 500; ++i) {
      const float x = E(s, e)->particles[i].x, y = E(s, e)->particles[i].y;
      // Scales the 10 x 20 region to a unit square, so one formula serves whatever its
      // proportions. The centre (5, 10) becomes (0.5, 0.5); the corner (0, 0) has a distance sum
      // of 1 from it and lies outside the diamond's 0.5.
      const double a = x / 10.0, b = y / 20.0;
      if (c.shape == 3) {
        ASSERT_NEAR(y, 2.0f * x, 1e-4) << "on the segment to (10, 20)";
      } else if (c.shape == 1) {
        ASSERT_LE((a - 0.5) * (a - 0.5) + (b - 0.5) * (b - 0.5), 0.25 + 1e-6) << "in the ellipse";
      } else {
        ASSERT_LE(std::fabs(a - 0.5) + std::fabs(b - 0.5), 0.5 + 1e-6) << "in the diamond";
      }
      ASSERT_TRUE(a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0);
    }
    ParticleSystem_Destroy(s);
  }
}

TEST_F(Particles, StreamsEmitOnTheirIntervalsAfterTheirDelay) {
  const int32_t t = Type();
  // Mode 0 repeats and mode 1 fires once. With an interval of 2 the first emission falls on step 2
  // and then on every second step, giving 0, 1, 1, 2, 2, 3. A delay of 3 without an interval emits
  // on step 3 and on each step after it. Mode 1 needs a delay to fire at all: with 0 it stays
  // empty.
  struct Case {
    int32_t mode;
    double delay, intervalMin, intervalMax;
    std::vector<int32_t> counts;  // after steps 1, 2, ...
  } cases[] = {
      {0, 0, 0, 0, {1, 2, 3, 4}},
      {0, 0, 2, 2, {0, 1, 1, 2, 2, 3}},
      {0, 3, 0, 0, {0, 0, 1, 2, 3}},
      {1, 2, 0, 0, {0, 1, 1, 1, 1}},
      {1, 0, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t e = Emitter(s);
    E(s, e)->mode = c.mode;
    ParticleEmitter_Stream(s, e, t, 1);
    // The type lives 1000 steps, so nothing emitted here is lost and the count after a step is the
    // sum of the emissions so far.
    ParticleEmitter_SetDelay(s, e, 1, c.delay, c.delay);
    ParticleEmitter_SetInterval(s, e, 1, c.intervalMin, c.intervalMax);
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      ParticleSystem_Update(s);
      seen.push_back(Count(s, e));
    }
    EXPECT_EQ(seen, c.counts) << c.mode << " delay " << c.delay << " interval " << c.intervalMin;
    ParticleSystem_Destroy(s);
  }
}

TEST_F(Particles, IntervalRangesInStepsDrawWholeStepsBelowTheirTop) {
  const int32_t s = System();
  const int32_t e = ParticleEmitter_Create(s);
  int seen[5] = {};
  for (int i = 0; i < 600; ++i) {
    // The bounds come high end first, and the draw still covers 1 to 4 without its top: 1, 2 or 3.
    // The countdown can be read straight away, since setting the interval also draws it.
    ParticleEmitter_SetInterval(s, e, 1, 4, 1);
    const double left = E(s, e)->interval_left;
    ASSERT_EQ(left, std::floor(left));
    ASSERT_TRUE(left >= 1 && left <= 3) << left;
    ++seen[static_cast<int>(left)];
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[3], 0);
  // Between 2.0 and 2.5 there is no whole step to choose from, so the draw falls back to 2.0 and
  // does not land on a fraction.
  ParticleEmitter_SetDelay(s, e, 1, 2.0, 2.5);
  EXPECT_EQ(E(s, e)->delay_left, 2.0) << "narrower than a step: the low end";
}

TEST_F(Particles, ADisabledEmitterKeepsItsParticlesAsTheyWere) {
  const int32_t s = System();
  const int32_t t = Type();
  ParticleType_Get(t)->speed_min = ParticleType_Get(t)->speed_max = 2.0f;
  const int32_t e = Emitter(s);
  ParticleEmitter_Burst(s, e, t, 1);
  ParticleSystem_Update(s);
  // A copy and not a reference, because the particle's own record is what the later steps might
  // change.
  const CParticle before = E(s, e)->particles[0];
  ParticleEmitter_Enable(s, e, false);
  for (int i = 0; i < 3; ++i) ParticleSystem_Update(s);
  EXPECT_EQ(E(s, e)->particles[0].age, before.age);
  EXPECT_EQ(E(s, e)->particles[0].x, before.x);
  ParticleEmitter_Enable(s, e, true);
  ParticleSystem_Update(s);
  // The age goes on from where it stopped: one more than before, not four, so the three steps
  // spent disabled are not made up for.
  EXPECT_EQ(E(s, e)->particles[0].age, before.age + 1);
}

TEST_F(Particles, TheStepAgesMovesAndRemovesParticles) {
  // Values of -1 in the last two columns switch off the exact comparison. Speed 0.5 with an
  // increase of -1 would be -0.5 and is held at 0. Four turns of 100 degrees add up to 400 without
  // gravity; with it, even at 0.0001, the direction is worked out anew from the velocity and falls
  // in 0 to 360.
  struct Case {
    const char* what;
    float speed, speedIncr, dirIncr, gravity, gravDir;
    int32_t steps;
    float speedAfter, dirAfter;
  } cases[] = {
      {"gravity from rest", 0, 0, 0, 0.5f, 270, 1, 0.5f, 270},
      {"slowing below zero", 0.5f, -1, 0, 0, 270, 1, 0, 0},
      {"no gravity: the direction grows past 360", 1, 0, 100, 0, 270, 4, 1, 400},
      {"gravity: reduced", 1, 0, 100, 0.0001f, 0, 4, -1, -1},
  };
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t t = Type();
    CParticleType* type = ParticleType_Get(t);
    type->speed_min = type->speed_max = c.speed;
    type->speed_incr = c.speedIncr;
    type->dir_incr = c.dirIncr;
    type->grav_amount = c.gravity;
    type->grav_dir = c.gravDir;
    // The fresh system has no emitter, so this call makes emitter 0, which is where the particle
    // is read from below.
    ParticleSystem_CreateParticles(s, t, 1, 0, 0);
    for (int32_t i = 0; i < c.steps; ++i) ParticleSystem_Update(s);
    const CParticle& p = E(s, 0)->particles[0];
    if (c.speedAfter >= 0) {
      EXPECT_NEAR(p.speed, c.speedAfter, 1e-5) << c.what;
    }
    if (c.dirAfter >= 0) {
      EXPECT_NEAR(p.direction, c.dirAfter, 1e-3) << c.what;
    } else {
      EXPECT_TRUE(p.direction >= 0 && p.direction < 360) << c.what << " " << p.direction;
    }
    ParticleSystem_Destroy(s);
  }
  const int32_t s = System();
  // A particle is removed once its age reaches its life. The first step brings the age to 1, so
  // with a life of 1 none of the five is left.
  ParticleSystem_CreateParticles(s, Type(1, 1), 5, 0, 0);
  EXPECT_EQ(ParticleSystem_CountParticles(s), 5);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_CountParticles(s), 0) << "life 1 ends in the first step";
}

// Each step moves a particle by cos and sin of its heading (direction plus
// the direction wiggle) times its speed (plus the speed wiggle), whatever
// changed the heading: the type's settings, the particle itself mid-life.
TEST_F(Particles, PositionsFollowTheHeadingThroughEveryKindOfTurn) {
  struct Case {
    const char* what;
    float speed, speedIncr, dirIncr, speedWiggle, dirWiggle;
    int32_t turnAt;  // from this step on the type turns by 7 degrees a step (0: never)
    int32_t setAt;  // before this step the particle is pointed at 200 degrees (0: never)
  } cases[] = {
      {"straight", 2, 0, 0, 0, 0, 0, 0},
      {"speeding up on a straight line", 0.5f, 0.25f, 0, 0, 0, 0, 0},
      {"turning", 1.5f, 0, 11, 0, 0, 0, 0},
      {"speed wiggle", 1, 0, 0, 0.5f, 0, 0, 0},
      {"direction wiggle", 1, 0, 0, 0, 30, 0, 0},
      {"straight, then the type turns", 2, 0, 0, 0, 0, 6, 0},
      {"straight, then pointed elsewhere", 2, 0, 0, 0, 0, 0, 5},
  };
  // A triangle wave from -1 to 1 and back, which needs a period of four times the step. For 20 and
  // 5, phase 0 gives -1, phase 5 gives 0, phase 10 gives 1 and phase 15 gives 0 again.
  const auto wave = [](int64_t phase, int32_t period, double step) {
    double u = static_cast<double>(phase % period) / step;
    if (u > 2.0) u = 4.0 - u;
    return u - 1.0;
  };
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t t = Type();
    CParticleType* type = ParticleType_Get(t);
    type->speed_min = type->speed_max = c.speed;
    // A slanted heading, so that an error in either the cosine or the sine shows. With a wiggle of
    // 30 the heading swings between 0 and 60 degrees.
    type->dir_min = type->dir_max = 30;
    type->speed_incr = c.speedIncr;
    type->dir_incr = c.dirIncr;
    type->speed_wiggle = c.speedWiggle;
    type->dir_wiggle = c.dirWiggle;
    ParticleSystem_CreateParticles(s, t, 1, 10, 20);
    // A reference held across all twelve steps. It stays good because nothing is added to this
    // emitter, and it lets the test turn the live particle itself.
    CParticle& p = E(s, 0)->particles[0];
    double x = 10, y = 20;
    for (int32_t step = 1; step <= 12; ++step) {
      // Both changes come before the prediction and the update, so they count for this very step.
      // In the turning case step 6 already moves at 37 degrees and step 12 at 79; a cached sine or
      // cosine would go on along 30.
      if (step == c.turnAt) type->dir_incr = 7;
      if (step == c.setAt) p.direction = 200;
      // The prediction has to be made before the update, which overwrites the particle's speed and
      // direction. Only these two carry over to the next step; the wiggles added below shift the
      // movement and are not stored.
      const float speed = std::max(0.0f, p.speed + type->speed_incr);
      const float direction = p.direction + type->dir_incr;
      // The phase is the particle's age after this step plus a multiple of its seed, so particles
      // made together do not wiggle in unison. The speed wave repeats every 20 steps and the
      // direction wave every 24.
      const double s1 = speed + type->speed_wiggle * wave(step + 4 * int64_t{p.seed}, 20, 5);
      const double d1 = (direction + type->dir_wiggle * wave(step + 3 * int64_t{p.seed}, 24, 6)) * M_PI / 180;
      x += std::cos(d1) * s1;
      // Subtracted because y grows downwards while angles turn anticlockwise.
      y -= std::sin(d1) * s1;
      ParticleSystem_Update(s);
      ASSERT_NEAR(p.x, x, 1e-3) << c.what << " at step " << step;
      ASSERT_NEAR(p.y, y, 1e-3) << c.what << " at step " << step;
    }
    ParticleSystem_Destroy(s);
  }
}

// A stream whose oldest particles die every step, with bursts, deaths
// spawning and mixed lives on top: the live particles stay oldest first with
// their own records, and the array does not grow without bound however long
// it runs.
TEST_F(Particles, LongStreamsKeepTheirParticlesInOrderInABoundedArray) {
  const int32_t s = System();
  const int32_t t = Type(12, 12);
  const int32_t mixed = Type(3, 25);
  const int32_t spark = Type(2, 2);
  for (int32_t k : {t, mixed, spark}) {
    // Moving one unit a step to the right from the origin makes x equal to the age. A record mixed
    // up with another while the array is compacted or moved then shows as a mismatch.
    ParticleType_Get(k)->speed_min = ParticleType_Get(k)->speed_max = 1;  // so x is the age
  }
  ParticleType_Get(mixed)->death_type = spark;
  ParticleType_Get(mixed)->death_number = 2;
  const int32_t e = ParticleEmitter_Create(s);  // a region of one point at the origin
  ParticleEmitter_Stream(s, e, t, 9);
  const int32_t f = ParticleEmitter_Create(s);
  ParticleEmitter_Stream(s, f, mixed, 5);
  int32_t largest = 0;
  // The last burst into e comes at step 592, which is 16 x 37. With a life of 12 its particles are
  // gone when the loop ends, and only the stream's 9 x 12 = 108 remain.
  for (int32_t step = 1; step <= 604; ++step) {  // the last burst of e ends at 604
    if (step % 37 == 0) ParticleEmitter_Burst(s, e, t, 150);
    if (step % 53 == 0) ParticleEmitter_Burst(s, f, mixed, 40);
    ParticleSystem_Update(s);
    for (int32_t k : {e, f}) {
      const CParticleEmitter* em = E(s, k);
      // The highest live count seen in either emitter. The size limit below follows it and not the
      // number of steps: with 258 alive the limit is 1432, however long the stream has run.
      largest = std::max(largest, em->particle_count);
      for (int32_t i = 0; i < em->particle_count; ++i) {
        const CParticle& p = em->particles[i];
        ASSERT_EQ(p.alive, 1) << "step " << step << " slot " << i;
        ASSERT_LT(p.age, p.life) << "step " << step << " slot " << i;
        if (p.type != spark)  // sparks start where their parent died
          ASSERT_EQ(p.x, static_cast<float>(p.age)) << "step " << step << " slot " << i << ": not its own record";
        if (k == e && i > 0) ASSERT_LE(p.age, em->particles[i - 1].age) << "step " << step << ": out of order";
      }
      ASSERT_LE(em->particle_capacity + em->particle_front, 4 * largest + 400) << "step " << step;
    }
  }
  EXPECT_EQ(Count(s, e), 9 * 12) << "the stream's steady count: ages 0 to 11";
  ParticleSystem_ClearParticles(s);
  EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
  // Clearing must leave the emitter usable, with new particles counted from zero again.
  ParticleEmitter_Burst(s, e, t, 3);
  EXPECT_EQ(Count(s, e), 3);
}

TEST_F(Particles, ANegativeDeathNumberSpawnsWithItsChance) {
  const int32_t s = System();
  const int32_t child = Type();
  const int32_t parent = Type(1, 1);
  ParticleType_Get(parent)->death_type = child;
  // Read as a chance of one in three. All 3000 parents have a life of 1 and die in the same step,
  // so about 1000 children appear, and these live long enough to be counted.
  ParticleType_Get(parent)->death_number = -3;
  ParticleSystem_CreateParticles(s, parent, 3000, 0, 0);
  ParticleSystem_Update(s);
  EXPECT_NEAR(ParticleSystem_CountParticles(s), 1000, 60);
}

TEST_F(Particles, ATypeSpawningItselfIsAnErrorAndASpawnCycleEndsWithinTheStep) {
  const int32_t s = System();
  const int32_t self = Type();
  ParticleType_Get(self)->step_type = self;
  ParticleType_Get(self)->step_number = 2;
  ParticleSystem_CreateParticles(s, self, 1, 0, 0);
  {
    // The error is expected here, so it is kept quiet for this one update, and the flag is read
    // while the scope is still open.
    ErrorSuppressScope quiet;
    ParticleSystem_Update(s);
    EXPECT_TRUE(g_ErrorFlag);
  }
  EXPECT_EQ(ParticleSystem_CountParticles(s), 1) << "nothing spawned";

  // a makes b and b makes a where each dies at once: without a bound the
  // ageing pass would never end.
  const int32_t s2 = System();
  // Both types die in their first step and leave exactly one successor, so the count stays at 1
  // however many generations pass within a step. The bound on generations shows in the update
  // returning at all, with one particle left over for the next.
  const int32_t a = Type(1, 1), b = Type(1, 1);
  ParticleType_Get(a)->death_type = b;
  ParticleType_Get(a)->death_number = 1;
  ParticleType_Get(b)->death_type = a;
  ParticleType_Get(b)->death_number = 1;
  ParticleSystem_CreateParticles(s2, a, 1, 0, 0);
  ParticleSystem_Update(s2);
  EXPECT_EQ(ParticleSystem_CountParticles(s2), 1) << "the ninth generation waits for the next step";
  ParticleSystem_Update(s2);
  EXPECT_EQ(ParticleSystem_CountParticles(s2), 1);
}

TEST_F(Particles, ABurstTheArrayCannotGrowForMakesNothingAndTellsOnce) {
  const int32_t s = System();
  const int32_t t = Type();
  const int32_t e = Emitter(s);
  ParticleEmitter_Burst(s, e, t, 10);
  test::ConsoleCapture console;
  // Far more particles than the array can be made to hold. The failed growth must leave the old
  // array and its ten particles in place, and the second identical request must fail without
  // another message.
  ParticleEmitter_Burst(s, e, t, 1e9f);
  ParticleEmitter_Burst(s, e, t, 1e9f);
  EXPECT_EQ(Count(s, e), 10) << "the particles made before stay";
  const std::string text = console.Text();
  const size_t first = text.find("Memory allocation failed");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("Memory allocation failed", first + 1), std::string::npos) << text;
}

// Death spawns and small bursts ask for a few particles at a time; the array
// must grow geometrically or a long run copies it every hundred particles.
TEST_F(Particles, ManySmallRequestsGrowTheArrayAFewTimesOnly) {
  const int32_t s = System();
  const int32_t t = Type();
  const int32_t e = Emitter(s);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 20000; ++i) {
    ParticleEmitter_Burst(s, e, t, 1);
    // Notes a capacity only when it differs from the last, so the list's length is the number of
    // allocations. Growth by a fixed hundred would need about 200 of them for 20000 particles;
    // doubling stays well within 12.
    if (capacities.empty() || capacities.back() != E(s, e)->particle_capacity)
      capacities.push_back(E(s, e)->particle_capacity);
  }
  EXPECT_EQ(Count(s, e), 20000);
  EXPECT_LE(capacities.size(), 12u) << "one growth per hundred particles copies the array quadratically";
  EXPECT_GT(E(s, e)->particle_capacity, Count(s, e));
}

// What a particle's fields are when its draws are taken in the documented
// order: the ranges, the life, the colour, one size draw, the sub-image and
// the seed.
TEST_F(Particles, CreationDrawsTheGeneratorInTheDocumentedOrder) {
  // Mode 0 takes no draw for its colour, modes 3 and 4 take one for each range that is not empty,
  // and mode 5 takes one. The flag adds a draw for the sub-image.
  struct Case {
    int32_t colorMode;
    bool random;
  } cases[] = {{0, false}, {3, true}, {4, false}, {5, true}};
  for (const Case& c : cases) {
    const int32_t s = System();
    const int32_t t = Type(10, 50);
    CParticleType* type = ParticleType_Get(t);
    type->speed_min = 1;
    type->speed_max = 3;
    type->dir_min = 10;
    type->dir_max = 20;
    type->ang_min = type->ang_max = 5;  // no draw
    type->size_xmin = 0.5f;
    type->size_xmax = 1.5f;
    type->size_ymin = 2;
    type->size_ymax = 4;
    type->random = c.random;
    type->color_mode = c.colorMode;
    const int32_t params[6] = {10, 200, 0, 255, 30, 30};
    for (int k = 0; k < 6; ++k) type->color_params[k] = params[k];
    // The state is kept so that the generator can be wound back after the creation. The test then
    // takes the same draws itself; one too many or too few shifts all values after it, which is
    // why exact equality is asked for.
    const RandomState start = g_Random;
    ParticleSystem_CreateParticles(s, t, 1, 0, 0);
    const CParticle got = E(s, 0)->particles[0];
    g_Random = start;
    const auto u = [] { return Random_Next(1.0); };
    const float speed = static_cast<float>(1 + u() * 2);
    const float dir = static_cast<float>(10 + u() * 10);
    const int32_t life = static_cast<int32_t>(10 + u() * 40);
    // The values are thrown away, but the draws must still be taken to keep the later fields in
    // line.
    if (c.colorMode == 3 || c.colorMode == 4)
      for (int k = 0; k < 2; ++k) u();  // red (hue) and green (saturation) ranges; blue's is empty
    if (c.colorMode == 5) u();
    // One draw serves both axes, so width and height grow together: 0.5 gives a size of 1.0 by
    // 3.0.
    const double size = u();
    const int32_t sub = c.random ? static_cast<int32_t>(Random_NextInt(10000)) : 0;
    const int32_t seed = static_cast<int32_t>(Random_NextInt(100000));
    EXPECT_EQ(got.speed, speed) << c.colorMode;
    EXPECT_EQ(got.direction, dir);
    EXPECT_EQ(got.angle, 5.0f);
    EXPECT_EQ(got.life, life);
    EXPECT_EQ(got.xsize, static_cast<float>(0.5 + 1.0 * size));
    EXPECT_EQ(got.ysize, static_cast<float>(2 + 2.0 * size));
    EXPECT_EQ(got.subimage, sub);
    EXPECT_EQ(got.seed, seed);
    ParticleSystem_Destroy(s);
  }
}

// The point of a burst particle: its two coordinates from the distribution,
// the inverse-gaussian swap, the shape's rejection, then the particle's own
// draws (none here but its seed).
TEST_F(Particles, BurstPointsDrawTheGeneratorInTheDocumentedOrder) {
  const auto u = [] { return Random_Next(1.0); };
  // Distribution 0 is a plain draw. The others pick x from -3 to 3 and keep it with the chance
  // exp(-x * x / 2), at two draws a try. Distribution 1 puts the peak in the middle, so x = 0
  // gives 0.5. Distribution 2 moves negative values up by 6, so the peak sits at both ends: 1
  // gives 1/6 and -1 gives 5/6.
  const auto inRange = [&](int32_t distribution) {
    if (distribution == 0) return u();
    double x = 0.0;
    do {
      x = (u() - 0.5) * 6.0;
    } while (!(std::exp(-x * x / 2.0) > u()));
    if (distribution == 1) return (x + 3.0) * (1.0 / 6.0);
    if (x < 0.0) x += 6.0;
    return x * (1.0 / 6.0);
  };
  for (int32_t shape = 0; shape < 4; ++shape) {
    for (int32_t distribution = 0; distribution < 3; ++distribution) {
      const int32_t s = System();
      const int32_t t = Type();
      const int32_t e = ParticleEmitter_Create(s);
      ParticleEmitter_SetRegion(s, e, shape, distribution, 0, 64, 0, 32);
      const RandomState start = g_Random;
      ParticleEmitter_Burst(s, e, t, 3);
      std::vector<float> got;
      for (int32_t i = 0; i < 3; ++i) {
        got.push_back(E(s, e)->particles[i].x);
        got.push_back(E(s, e)->particles[i].y);
      }
      g_Random = start;
      std::vector<float> expected;
      for (int32_t i = 0; i < 3; ++i) {
        double a = 0.0, b = 0.0;
        // A point outside the shape starts over with both coordinates, and the draws spent on it
        // count as well, so the replay must reject exactly the points that the burst rejects.
        for (;;) {
          // Rounded to float before the shape test, while a coordinate replaced by the swap below
          // stays a double. The results are compared exactly, so the rounding has to happen in the
          // same places.
          a = static_cast<float>(inRange(distribution));
          b = static_cast<float>(inRange(distribution));
          // For distribution 2 one draw chooses a coordinate and a second replaces it with an even
          // value, so points gather along the edges and not just in the corners. The line is
          // exempt.
          if (distribution == 2 && shape != 3) {
            if (u() < 0.5) a = u();
            else b = u();
          }
          if (shape == 1 && (a - 0.5) * (a - 0.5) + (b - 0.5) * (b - 0.5) > 0.25) continue;
          if (shape == 2 && std::fabs(a - 0.5) + std::fabs(b - 0.5) > 0.5) continue;
          break;
        }
        expected.push_back(static_cast<float>(a * 64.0));
        // The line uses the first coordinate for both axes, so a = 0.5 gives (32, 16). The second
        // is drawn all the same and goes unused.
        expected.push_back(static_cast<float>((shape == 3 ? a : b) * 32.0));
        // The size takes its draw even though its default range is just 1 to 1, unlike speed,
        // direction and life, whose equal bounds take none.
        u();  // the size
        Random_NextInt(100000);  // the seed
      }
      EXPECT_EQ(got, expected) << "shape " << shape << " distribution " << distribution;
      ParticleSystem_Destroy(s);
    }
  }
}

}  // namespace
