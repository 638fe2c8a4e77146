// The particle assets of a written package: emitter resources with their
// types, system resources, systems made and burst from them, and packages
// whose particle chunks do not fit.
#include "Files/Particle/Particle_Resources.h"

#include <functional>
#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Particle/Particle_System.h"
#include "Platform/Random.h"
#include "support/ConsoleCapture.h"
#include "support/ParticleChunk.h"
#include "support/PackageFixture.h"

namespace {

using EmitterEntry = test::EmitterEntryDef;

// Writes small packages in memory, loads them and checks the emitter and system resources that
// come out, then the live systems made or burst from those. Write turns lists of entries into the
// two particle chunks, and Load, from the base fixture, reads them into the global resource
// tables. Systems, types and the random generator are global as well, so they are reset around
// each test; the base fixture is set up first and torn down last.
class ParticleAssets : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    ParticleSystem_FreeAll();
    savedRandom_ = g_Random;
    Random_SetSeed(7);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: live systems go while the base fixture, whose package they may have
    // been made from, is still in place.
    ParticleSystem_FreeAll();
    g_Random = savedRandom_;
    PackageFixture::TearDown();
  }
  // PSEM with the entries (an empty name: an empty slot), then PSYS with
  // one asset per list of emitter indices (an empty name: an empty slot).
  static void Write(test::PackageWriter& w, const std::vector<EmitterEntry>& emitters,
                    const std::vector<std::vector<int32_t>>& systems, const std::vector<std::string>& names = {}) {
    // Names may be shorter than the list of systems; the rest are called ps_0, ps_1 and so on by
    // position. An explicit empty name is kept, since that is what marks an empty slot.
    std::vector<test::SystemEntryDef> defs;
    for (size_t i = 0; i < systems.size(); ++i)
      defs.push_back({i < names.size() ? names[i] : "ps_" + std::to_string(i), systems[i]});
    test::WriteParticleChunks(w, emitters, defs);
  }
  RandomState savedRandom_{};
};

TEST_F(ParticleAssets, EmitterEntriesBecomeEmittersWithAThreeColourTypeAndACentredRegion) {
  test::PackageWriter w;
  EmitterEntry e;
  e.colours[0] = 0x80FF0000u;
  e.centre[0] = 10;
  e.centre[1] = 20;
  e.size[0] = 30;
  e.size[1] = 40;
  // The nameless second entry still takes up an index, so the table counts 2 while a lookup of
  // index 1 gives null.
  Write(w, {e, EmitterEntry{.name = ""}}, {{0}});
  ASSERT_TRUE(Load(w));
  ASSERT_EQ(g_ParticleEmitterResources.count(), 2);
  EXPECT_EQ(ParticleEmitterResource_Get(1), nullptr) << "an empty slot";
  const CParticleEmitter* r = ParticleEmitterResource_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "em");
  // The file stores a centre and a size, the resource holds edges: 10 - 15 = -5 and 10 + 15 = 25
  // across, 20 - 20 = 0 and 20 + 20 = 40 down.
  EXPECT_EQ((std::vector<float>{r->xmin, r->xmax, r->ymin, r->ymax}), (std::vector<float>{-5, 25, 0, 40}));
  const CParticleType* t = ParticleType_Get(r->parttype);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color_mode, 2);
  EXPECT_EQ(static_cast<uint32_t>(t->color_params[0]), 0x80FF0000u) << "the word as read: pure blue";
  // The top byte of the colour word, 0x80 or 128, becomes the first alpha. The second colour is
  // left at the entry's default, which is opaque.
  EXPECT_FLOAT_EQ(t->alpha1, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(t->alpha2, 1.0f);
  EXPECT_EQ(t->shape, 1);
}

TEST_F(ParticleAssets, ASystemTakesTheAssetsEmittersLastFirstAndBurstsOnceAtOnceOrAfterItsDelay) {
  test::PackageWriter w;
  // Each number equals its entry's index, so a particle count also tells which entry an emitter
  // came from.
  std::vector<EmitterEntry> entries(8);
  entries[3].number = 3;
  entries[7].number = 7;
  entries[7].delay = 2;
  Write(w, entries, {{3, 7}});
  ASSERT_TRUE(Load(w));
  const int32_t s = ParticleSystem_CreateFromAsset(0, -1, true, nullptr, -1);
  ASSERT_NE(s, -1);
  CParticleSystem* system = ParticleSystem_Get(s);
  ASSERT_EQ(system->emitters.size(), 2u);
  EXPECT_EQ(system->resourceIndex, 0);
  EXPECT_EQ(system->emitters[0]->number, 7.0f) << "emitter 0 from entry 7";
  EXPECT_EQ(system->emitters[1]->number, 3.0f);
  EXPECT_EQ(system->emitters[0]->particle_count, 0) << "its delay runs first";
  EXPECT_EQ(system->emitters[1]->particle_count, 3) << "no delay: at creation";
  std::vector<int32_t> counts;
  for (int i = 0; i < 4; ++i) {
    ParticleSystem_Update(s);
    // Packs both counts into one value, tens for emitter 0 and units for emitter 1. The delay of 2
    // runs out in the second step, turning 3 into 73, and the value then stands still because both
    // emitters burst only once.
    counts.push_back(system->emitters[0]->particle_count * 10 + system->emitters[1]->particle_count);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 73, 73, 73}));
}

TEST_F(ParticleAssets, BurstingAnAssetMakesEmittersBesideDrainingOnes) {
  test::PackageWriter w;
  std::vector<EmitterEntry> entries(2);
  entries[0].number = 2;
  entries[1].number = 5;
  entries[1].centre[0] = 10;
  entries[1].centre[1] = 20;
  entries[1].size[0] = 30;
  entries[1].size[1] = 40;
  Write(w, entries, {{0, 1}});
  ASSERT_TRUE(Load(w));
  const int32_t s = ParticleSystem_Create(-1, true, nullptr, -1);
  const int32_t old = ParticleEmitter_Create(s);
  // Type 0 comes from the loaded package, as the test makes none itself. The single particle
  // matters: it keeps the destroyed emitter draining, so its slot is occupied when the asset is
  // burst.
  ParticleSystem_CreateParticles(s, 0, 1, 0, 0);
  ParticleEmitter_Destroy(s, old);
  ParticleSystem_BurstAsset(s, 0, 100, 50);
  CParticleSystem* system = ParticleSystem_Get(s);
  ASSERT_EQ(system->emitters.size(), 3u);
  EXPECT_EQ(system->emitters[0]->particle_count, 1) << "the draining one gets nothing";
  EXPECT_EQ(system->emitters[1]->particle_count, 5) << "the asset's last entry first";
  EXPECT_EQ(system->emitters[2]->particle_count, 2);
  for (int32_t i = 0; i < 5; ++i) {
    const CParticle& p = system->emitters[1]->particles[i];
    // The entry's region runs from -5 to 25 and from 0 to 40; burst at (100, 50) it becomes 95 to
    // 125 and 50 to 90.
    EXPECT_TRUE(p.x >= 95 && p.x <= 125 && p.y >= 50 && p.y <= 90) << p.x << "," << p.y;
  }
  test::ConsoleCapture console;
  ParticleSystem_BurstAsset(s + 1, 0, 0, 0);
  ParticleSystem_BurstAsset(s, 4, 0, 0);
  EXPECT_EQ(console.Text(),
            "part_particles_burst :: particle system does not exist!"
            "part_particles_burst :: particle system asset does not exist!");
}

TEST_F(ParticleAssets, AssetsAreFoundByTheirExactNameTheLowerIndexFirstAndListedWithoutEmptySlots) {
  test::PackageWriter w;
  // Slot 1 has an empty name, yet searching for an empty name must give -1 and not that slot. The
  // two equal names at 2 and 3 show that the lower index wins.
  Write(w, {EmitterEntry{}}, {{0}, {}, {0}, {0}}, {"Fire", "", "fire", "fire"});
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(ParticleSystemResource_FindByName("fire"), 2);
  EXPECT_EQ(ParticleSystemResource_FindByName("Fire"), 0);
  EXPECT_EQ(ParticleSystemResource_FindByName("FIRE"), -1);
  EXPECT_EQ(ParticleSystemResource_FindByName(""), -1);
  // Starts with an entry of its own to show that the indices are appended and the list is not
  // cleared first.
  std::vector<int32_t> list = {9};
  ParticleSystemResource_CollectIndices(&list);
  EXPECT_EQ(list, (std::vector<int32_t>{9, 0, 2, 3}));
}

TEST_F(ParticleAssets, AnIndexPastTheEmitterTableDropsThatEmitterWithALine) {
  test::PackageWriter w;
  // Only index 0 is valid in a table of one entry; 5 lies past its end and -1 before its start.
  // Loading accepts the list, and the bad indices are dropped one by one when a system is made
  // from it.
  Write(w, {EmitterEntry{}}, {{0, 5, -1}});
  ASSERT_TRUE(Load(w));
  test::ConsoleCapture console;
  const int32_t s = ParticleSystem_CreateFromAsset(0, -1, true, nullptr, -1);
  ASSERT_NE(s, -1);
  EXPECT_EQ(ParticleSystem_Get(s)->emitters.size(), 1u);
  EXPECT_NE(console.Text().find("lists emitter 5"), std::string::npos) << console.Text();
  EXPECT_NE(console.Text().find("lists emitter -1"), std::string::npos);
}

TEST_F(ParticleAssets, ParticleChunksThatDoNotFitRefuseThePackageAndASkippedChunkIsIgnored) {
  // The PSPS chunk holds nonsense and loads all the same, since its content is not read. The
  // others claim a position or a count that the image cannot hold, and for these the whole package
  // must be refused.
  struct Case {
    const char* what;
    std::function<void(test::PackageWriter&)> write;
    bool loads;
  } cases[] = {
      {"a PSPS chunk", [](test::PackageWriter& w) { w.chunk("PSPS").u32(0xDEADBEEF).u32(99); }, true},
      {"an emitter entry past the image",
       [](test::PackageWriter& w) { w.chunk("PSEM").u32(1).u32(1).u32(0x7FFFFFF0); }, false},
      {"a negative entry count", [](test::PackageWriter& w) { w.chunk("PSEM").u32(1).i32(-2); }, false},
      {"a negative emitter count",
       [](test::PackageWriter& w) {
         // The entry is well formed up to its last word, the emitter count, so the refusal can
         // only come from the -1.
         w.chunk("PSYS").u32(1).u32(1).ref("p").label("p").text("x").i32(0).i32(0).i32(0).u32(0).i32(-1);
       },
       false},
      {"an emitter list past the image",
       [](test::PackageWriter& w) {
         // The same entry with a count of 100000000, which is positive but would need a list far
         // longer than the image.
         w.chunk("PSYS").u32(1).u32(1).ref("p").label("p").text("x").i32(0).i32(0).i32(0).u32(0).i32(100000000);
       },
       false},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    c.write(w);
    EXPECT_EQ(Load(w), c.loads) << c.what;
    // Runs after refused loads as well, so that the next case does not start with anything left
    // from this one.
    Game_ForgetPackage();
  }
}

}  // namespace
