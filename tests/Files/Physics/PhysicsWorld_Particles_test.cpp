// The world's particle routines in room units: colours, the group slot
// table, pending shapes, regions, flags by category, the export into
// buffers and drawing a sprite frame per particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/PhysicsBodies.h"

namespace {

// A linear congruential generator with a fixed seed, so the scattered positions repeat from run to
// run and a failure can be reproduced.
struct Lcg {
  uint32_t state = 777;
  float Next() {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the quotient stays in [0,
    // 1) and cannot round up to 1.
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

class WorldParticles : public test::PhysicsScene {
 protected:
  // A single particle at room (x, y) with the flags and category.
  int32_t At(float x, float y, uint32_t flags = 0, int32_t category = 0) {
    return world.CreateParticle(flags, 0xFFFFFF, category, x, y, 0, 0, 1);
  }
  // Makes a still, upright box group and returns the slot that EndParticleGroup chose. The shape
  // is set after Begin because Begin leaves the previous pending shape in place.
  int32_t BoxGroup(float x, float y, float halfWidth, float halfHeight) {
    world.BeginParticleGroup(0, 0, 0xFFFFFF, 0, x, y, 0, 0, 0, 0, 1, 1);
    world.SetParticleGroupBox(halfWidth, halfHeight);
    return world.EndParticleGroup();
  }
  // One entry per particle in index order. Deletion is seen here as a flag on a particle that is
  // still in the arrays, so indices stay valid after a delete call.
  std::vector<bool> Zombies() const {
    std::vector<bool> z;
    for (uint32_t f : world.particles.flags) z.push_back((f & PARTICLE_ZOMBIE) != 0);
    return z;
  }
};

// Colours come in with red in the lowest byte, so 0x123456 stores red 0x56. Alpha is scaled by 255
// and truncated: 0.5 gives 127.5, hence 127, and 1.5 gives 382, which is 256 + 126. NaN has to end
// as 0.
TEST_F(WorldParticles, ColoursAndAlphaBecomeBytes) {
  struct Case {
    uint32_t colour;
    float alpha;
    ParticleColour stored;
  } cases[] = {
      {0x0000FF, 0.5f, {255, 0, 0, 127}},
      {0x123456, 1.0f, {0x56, 0x34, 0x12, 255}},
      {0xFFFFFF, 1.5f, {255, 255, 255, 126}},  // 382 keeps its low byte
      {0x000000, 0.0f, {0, 0, 0, 0}},
      {0x00FF00, NAN, {0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour) + " alpha " + std::to_string(c.alpha));
    const int32_t i = world.CreateParticle(0, c.colour, 0, 10, 20, 30, 40, c.alpha);
    const ParticleColour got = world.particles.colours[static_cast<size_t>(i)];
    EXPECT_EQ(got.r, c.stored.r);
    EXPECT_EQ(got.g, c.stored.g);
    EXPECT_EQ(got.b, c.stored.b);
    EXPECT_EQ(got.a, c.stored.a);
    // Scaled into metres (0.1).
    EXPECT_FLOAT_EQ(world.particles.positions[static_cast<size_t>(i)].x, 1.0f);
    EXPECT_FLOAT_EQ(world.particles.velocities[static_cast<size_t>(i)].y, 4.0f);
  }
}

TEST_F(WorldParticles, GroupSlotsAreReusedAndGrowByHalf) {
  // From empty the table grows to 1, 3, 6 and 10 slots.
  std::vector<size_t> sizes;
  // The centres are 100 apart and the boxes 20 wide, so the groups do not overlap. The sizes fit
  // (size + 1) * 3 / 2 in whole numbers: 0 gives 1, 1 gives 3, 3 gives 6 and 6 gives 10.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(BoxGroup(static_cast<float>(k) * 100, 0, 10, 10), k);
    sizes.push_back(world.particles.slots.size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 3, 3, 6, 6, 6, 10}));
  // Deleting the second frees slot 1 for the next group.
  world.DeleteParticleGroup(1);
  EXPECT_EQ(world.particles.Slot(1), nullptr);
  // End leaves the pending definition intact, so it can be called again without a new Begin. The
  // lowest empty slot is taken first: 1 now, and then 7, since 0 to 6 are occupied again.
  EXPECT_EQ(world.EndParticleGroup(), 1) << "the same definition again";
  EXPECT_NE(world.particles.Slot(1), nullptr);
  // Ending twice makes two groups in different slots.
  EXPECT_EQ(world.EndParticleGroup(), 7);
  EXPECT_NE(world.particles.Slot(7), world.particles.Slot(1));
  // After a join slot b is empty and a holds both.
  const int32_t both = world.particles.Slot(2)->Count() + world.particles.Slot(3)->Count();
  // The counts are summed before this call because the join empties slot 3, after which its group
  // can no longer be asked.
  world.JoinParticleGroups(2, 3);
  EXPECT_EQ(world.particles.Slot(3), nullptr);
  EXPECT_EQ(world.particles.Slot(2)->Count(), both);
  // Joins and deletions of missing slots, and a slot with itself, do nothing.
  for (auto [a, b] : {std::pair{3, 2}, {2, 3}, {-1, 2}, {2, 99}, {2, 2}}) world.JoinParticleGroups(a, b);
  // Slot 3 was emptied by the join, 10 is the first index past the table of ten, and -1 and 1000
  // lie well outside it.
  for (int32_t s : {-1, 3, 10, 1000}) world.DeleteParticleGroup(s);
  EXPECT_EQ(world.particles.Slot(2)->Count(), both);
  // Joining and deleting may rearrange particles, so the check is that each group still covers one
  // unbroken run of indices.
  EXPECT_TRUE(world.particles.GroupsContiguous());
}

TEST_F(WorldParticles, PendingShapesTakeTheirSizesInMetres) {
  // Vertex 2 is the corner at (+half width, +half height), so at 0.1 metres per unit the half
  // sizes 1 and 5 read back as 0.1 and 0.5.
  world.SetParticleGroupBox(0, 5);  // a zero half size counts as 1
  ASSERT_EQ(world.pendingGroup.shape.kind, ParticleShape::Polygon);
  EXPECT_FLOAT_EQ(world.pendingGroup.shape.vertices[2].x, 0.1f);
  EXPECT_FLOAT_EQ(world.pendingGroup.shape.vertices[2].y, 0.5f);
  // The sign of a radius is dropped: -30 room units become 3 metres.
  world.SetParticleGroupCircle(-30);
  EXPECT_EQ(world.pendingGroup.shape.kind, ParticleShape::Circle);
  EXPECT_FLOAT_EQ(world.pendingGroup.shape.radius, 3.0f);
  // Points go only onto a polygon, 32 at most.
  world.AddParticleGroupPoint(1, 1);
  EXPECT_TRUE(world.pendingGroup.shape.vertices.empty());
  world.SetParticleGroupPolygon();
  for (int k = 0; k < 40; ++k) world.AddParticleGroupPoint(static_cast<float>(k), static_cast<float>(k * k));
  EXPECT_EQ(world.pendingGroup.shape.vertices.size(), 32u);
  // Begin keeps the shape and turns the angle.
  world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 90, 0, 0, 0, 1, 1);
  EXPECT_EQ(world.pendingGroup.shape.vertices.size(), 32u);
  // Degrees become radians with the sign turned over, so 90 is stored as minus half pi.
  EXPECT_NEAR(world.pendingGroup.angle, -1.5707964f, 1e-6);
}

TEST_F(WorldParticles, RegionsDeleteExactlyTheParticlesInside) {
  Lcg lcg;
  for (int k = 0; k < 500; ++k) At(lcg.Next() * 400, lcg.Next() * 400);
  // A copy in metres taken before any deletion. The region calls mark flags and the world is not
  // stepped, so index i means the same particle in both arrays.
  const std::vector<ParticleVec> metres = world.particles.positions;
  struct Case {
    const char* name;
    void (*run)(CPhysicsWorld*);
    bool (*inside)(float x, float y);  // room units
  } cases[] = {
      {"circle", [](CPhysicsWorld* w) { w->DeleteParticlesInCircle(150, 220, 90); },
       [](float x, float y) { return (x - 150) * (x - 150) + (y - 220) * (y - 220) <= 90.0f * 90.0f; }},
      {"box", [](CPhysicsWorld* w) { w->DeleteParticlesInBox(300, 100, 50, 80); },
       [](float x, float y) { return std::fabs(x - 300) <= 50 && std::fabs(y - 100) <= 80; }},
      {"triangle", [](CPhysicsWorld* w) {
         const float p[] = {0, 0, 400, 0, 0, 400};
         w->DeleteParticlesInPolygon(p, 3);
       },
       [](float x, float y) { return x + y <= 400; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks from the previous region would otherwise count as hits for this one.
    for (uint32_t& f : world.particles.flags) f = 0;
    c.run(&world);
    int32_t deleted = 0;
    for (size_t i = 0; i < metres.size(); ++i) {
      // The expected result is worked out from the stored position, not from the generator's
      // numbers, so both sides judge the same rounded value.
      const float x = metres[i].x / 0.1f, y = metres[i].y / 0.1f;
      const bool zombie = (world.particles.flags[i] & PARTICLE_ZOMBIE) != 0;
      EXPECT_EQ(zombie, c.inside(x, y)) << x << "," << y;
      deleted += zombie;
    }
    // Guards against a region that matches next to nothing, where the comparison above would prove
    // little. The box, the smallest region, covers a tenth of the area, so about 50 of the 500 are
    // expected.
    EXPECT_GT(deleted, 10);
  }
}

TEST_F(WorldParticles, TooFewPolygonPointsDeleteTheDefaultBoxAboutTheOrigin) {
  At(5, 5), At(15, 0), At(-9, -9);  // metres 0.5, 1.5, -0.9
  // Both points are far from the three particles, so any mark must come from the default box. The
  // result puts its half size between 0.9 and 1.5 metres.
  const float two[] = {100, 100, 200, 200};
  world.DeleteParticlesInPolygon(two, 2);
  EXPECT_EQ(Zombies(), (std::vector<bool>{true, false, true}));
}

TEST_F(WorldParticles, DeletingAnIndexOutsideGoesToTheAssertHandler) {
  test::BuiltinCaller call;
  At(0, 0);
  for (bool debug : {false, true}) {
    Physics_SetDebug(debug);
    world.DeleteParticle(-1);
    // With a single particle, index 1 equals the count and is the first one out of range.
    world.DeleteParticle(1);
    // Two bad calls give two messages joined by a bar with debug on, and none with it off. In both
    // modes the particle must stay unmarked.
    EXPECT_EQ(call.TakeErrors(), debug ? "index<m_count && index>=0|index<m_count && index>=0" : "");
    EXPECT_EQ(Zombies(), (std::vector<bool>{false}));
  }
  // The loop ends with debug on, so it is switched off before the valid deletion.
  Physics_SetDebug(false);
  world.DeleteParticle(0);
  EXPECT_EQ(Zombies(), (std::vector<bool>{true}));
}

TEST_F(WorldParticles, CategoryFlagsReplaceTheFlagsOfOneCategoryOrAll) {
  At(0, 0, 8, 1);
  At(0, 0, 32, 2);
  At(0, 0, 64, 1);
  world.SetParticleFlagsByCategory(1, 4);
  // The new value replaces the old flags and is not combined with them: 8 becomes 4, not 12.
  // Category 2 keeps its 32.
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{4, 32, 4}));
  // Category 0 selects every particle, whatever its own category.
  world.SetParticleFlagsByCategory(0, 0);
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(WorldParticles, TheExportWritesTheChosenFieldsAheadOfThePosition) {
  for (int k = 0; k < 12; ++k) world.CreateParticle(static_cast<uint32_t>(k), 0x0000FF, 100 + k, 10.0f * k, 5, 1, 2, 0.5f);
  IBuffer buffer(256, BUFFER_FIXED, 1);
  buffer.position = 16;
  // Mask 2 selects the position alone, and the end index is exclusive. Ten particles of two floats
  // take 80 bytes, written from byte 16, so the used size becomes 96 while the buffer's position
  // stays at 16.
  world.GetParticleData(&buffer, 2, 0, 10);
  EXPECT_EQ(buffer.position, 16);
  EXPECT_EQ(buffer.usedSize, 16 + 20 * 4);
  float xy[20];
  std::memcpy(xy, buffer.data + 16, sizeof xy);
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(xy[2 * k], 10.0f * k, 1e-3) << k;
    EXPECT_NEAR(xy[2 * k + 1], 5.0f, 1e-4) << k;
  }
  // Every field of one particle, in order.
  IBuffer all(64, BUFFER_FIXED, 1);
  // Mask 31 gives seven 4-byte words: flags, x, y, velocity x, velocity y, colour and category.
  // That makes 28 bytes for particle 3.
  world.GetParticleData(&all, 31, 3, 4);
  EXPECT_EQ(all.usedSize, 28);
  uint32_t words[7];
  std::memcpy(words, all.data, sizeof words);
  float floats[4];
  std::memcpy(floats, &words[1], sizeof floats);
  EXPECT_EQ(words[0], 3u);
  EXPECT_FLOAT_EQ(floats[0], 30);
  EXPECT_FLOAT_EQ(floats[3], 2);
  // Red went in as the lowest byte and comes out in bits 16 to 23, below the alpha of 0x7F.
  EXPECT_EQ(words[5], 0x7FFF0000u) << "0xAARRGGBB";
  EXPECT_EQ(static_cast<int32_t>(words[6]), 103);
  // Ranges outside the particles write nothing.
  struct Range {
    // There are 12 particles, so {0, 13} runs one past the end. The whole request is refused and
    // not cut down to the valid part.
    int32_t start, end;
  } none[] = {{12, 13}, {-1, 2}, {5, 4}, {0, 13}};
  for (const Range& r : none) {
    IBuffer b(64, BUFFER_FIXED, 1);
    world.GetParticleData(&b, 31, r.start, r.end);
    EXPECT_EQ(b.usedSize, 0) << r.start << ".." << r.end;
  }
  // A fixed buffer too small takes what fits, whole values only.
  IBuffer small(12, BUFFER_FIXED, 1);
  // Twelve bytes hold three floats: both coordinates of the first particle and the x of the
  // second.
  world.GetParticleData(&small, 2, 0, 12);
  EXPECT_EQ(small.usedSize, 12);
  EXPECT_EQ(small.position, 0);
}

TEST_F(WorldParticles, GroupStatisticsAreInRoomUnitsAndDegrees) {
  world.BeginParticleGroup(0, 0, 0, 0, 200, 100, 30, 10, -20, 45, 1, 1);
  world.SetParticleGroupCircle(20);
  const int32_t g = world.EndParticleGroup();
  using V = CPhysicsWorld::GroupValue;
  // The centre and velocities get a wide tolerance, while the group's own X and Y are compared as
  // floats with the values given to Begin.
  EXPECT_NEAR(world.ParticleGroupValue(g, V::CentreX), 200, 0.5);
  EXPECT_NEAR(world.ParticleGroupValue(g, V::CentreY), 100, 0.5);
  EXPECT_NEAR(world.ParticleGroupValue(g, V::VelocityX), 10, 0.5);
  EXPECT_NEAR(world.ParticleGroupValue(g, V::VelocityY), -20, 0.5);
  EXPECT_NEAR(world.ParticleGroupValue(g, V::AngularVelocity), 45, 0.5);
  EXPECT_FLOAT_EQ(world.ParticleGroupValue(g, V::X), 200);
  EXPECT_FLOAT_EQ(world.ParticleGroupValue(g, V::Y), 100);
  // The angle reads back with its sign reversed, 30 as -30, whereas the angular velocity above
  // keeps its sign.
  EXPECT_NEAR(world.ParticleGroupValue(g, V::Angle), -30, 1e-4);
  const int32_t n = world.particles.Slot(g)->Count();
  // Mass grows with the particle count, 0.5625 for each, so 100 particles would weigh 56.25.
  EXPECT_NEAR(world.ParticleGroupValue(g, V::Mass), n * 0.75f * 0.75f, 1e-3);
  EXPECT_GT(world.ParticleGroupValue(g, V::Inertia), 0);
  // Slot 5 holds no group, and the query answers 0.
  for (V v : {V::Mass, V::CentreX, V::Angle}) EXPECT_EQ(world.ParticleGroupValue(5, v), 0.0f);
}

// ---- drawing ----

class ParticleDrawing : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    page_ = GR_Texture_Create(64, 64, false, kTextureFormatRGBA8);
    Graphics::SetProjectionOrtho2D(0, 0, 640, 480, 0);
    // Empties the batch so that later reads see just the quads a test has drawn.
    Graphics::FlushBatch();
    entry_ = {};
    // The frame is an 8 by 8 piece of the page placed at (2, 3) inside a 12 by 12 sprite with its
    // origin at (6, 6). An unscaled quad therefore starts at (x - 4, y - 3).
    entry_.sourceX = 16;
    entry_.sourceWidth = entry_.sourceHeight = 8;
    entry_.targetX = 2;
    entry_.targetY = 3;
    entry_.targetWidth = entry_.targetHeight = 8;
    entry_.frameWidth = entry_.frameHeight = 12;
    entry_.texturePage = static_cast<int16_t>(page_);
    sprite_.m_name = "spr_drop";
    sprite_.m_width = sprite_.m_height = 12;
    sprite_.m_xorigin = sprite_.m_yorigin = 6;
    sprite_.m_frameCount = 1;
    sprite_.m_entryCount = 1;
    sprite_.m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*)));
    sprite_.m_entries[0] = &entry_;
    saved_ = g_SpriteTable;
    slots_[0] = nullptr;
    slots_[1] = &sprite_;
    g_SpriteTable = SpriteTableRecord{};
    g_SpriteTable.count = 2;
    g_SpriteTable.sprites = slots_;
  }
  void TearDown() override {
    // The real table goes back first, so the global no longer points at the sprite when it is
    // cleared.
    g_SpriteTable = saved_;
    sprite_.Clear();
    GraphicsFixture::TearDown();
  }
  // Copies the vertices still waiting in the batch. A flush in between would leave nothing to
  // read, so tests flush before the draw and not after it.
  std::vector<VertexTextured> Vertices() const {
    std::vector<VertexTextured> v(static_cast<size_t>(g_Batch.count));
    if (!v.empty()) std::memcpy(v.data(), g_Batch.staging, v.size() * sizeof(VertexTextured));
    return v;
  }

  int32_t page_ = -1;
  TexturePageEntry entry_;
  CSprite sprite_;
  CSprite* slots_[2];
  SpriteTableRecord saved_;
};

// A particle is drawn if its flags are 0 or share a bit with the mask, and if the category is 0 or
// equal to its own. Mask 0 with category 2 draws nothing, since the one particle without flags is
// in category 1.
TEST_F(ParticleDrawing, TheTypeMaskAndCategoryPickTheParticles) {
  CPhysicsWorld world;
  world.CreateParticle(0, 0x0000FF, 1, 100, 50, 0, 0, 0.5f);  // flags 0: always for its category
  world.CreateParticle(32, 0xFFFFFF, 1, 200, 50, 0, 0, 1);
  world.CreateParticle(64, 0xFFFFFF, 2, 300, 50, 0, 0, 1);
  struct Case {
    uint32_t mask;
    int32_t category;
    std::vector<float> lefts;  // the drawn particles' left edges
  } cases[] = {
      {0, 0, {96}},  // x - origin + offset: 100 - 6 + 2
      {32, 0, {96, 196}},
      {0xFFFFFFFF, 0, {96, 196, 296}},
      {0xFFFFFFFF, 2, {296}},
      {0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " category " + std::to_string(c.category));
    Graphics::FlushBatch();
    world.DrawParticles(c.mask, c.category, 1, 0);
    const std::vector<VertexTextured> v = Vertices();
    // A quad is six vertices, two triangles. Vertex 0 is the top-left corner and vertex 2 lies on
    // the right edge.
    ASSERT_EQ(v.size(), c.lefts.size() * 6);
    for (size_t q = 0; q < c.lefts.size(); ++q) {
      EXPECT_FLOAT_EQ(v[q * 6].x, c.lefts[q]);
      EXPECT_FLOAT_EQ(v[q * 6].y, 47);  // 50 - 6 + 3
      EXPECT_FLOAT_EQ(v[q * 6 + 2].x, c.lefts[q] + 8);
      EXPECT_FLOAT_EQ(v[q * 6].u, 16.0f / 64);
    }
  }
  Graphics::FlushBatch();
  world.DrawParticles(0, 0, 1, 0);
  EXPECT_EQ(Vertices()[0].colour, 0x7F0000FFu) << "the particle's own colour and alpha";
}

TEST_F(ParticleDrawing, TheExtendedDrawScalesTurnsAndColoursAlike) {
  CPhysicsWorld world;
  world.CreateParticle(0, 0x0000FF, 0, 100, 100, 0, 0, 1);
  Graphics::FlushBatch();
  world.DrawParticlesExt(0, 0, 1, 0, 2, 2, 0, 0x00FF00, 1);
  std::vector<VertexTextured> v = Vertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 100 - 8);  // -(6 - 2) x 2
  EXPECT_FLOAT_EQ(v[2].x, 100 - 8 + 16);
  // The colour passed in replaces the particle's own: red multiplied by green would have come out
  // black.
  EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  // A quarter turn puts the top-left corner (-8, -6) at (100 - 6, 100 + 8).
  Graphics::FlushBatch();
  // This angle is in radians, unlike the degrees of a particle group. The corner (-8, -6) turns to
  // (-6, 8), which is anticlockwise on a screen whose y grows downwards.
  world.DrawParticlesExt(0, 0, 1, 0, 2, 2, 1.5707964f, 0xFFFFFF, 1);
  v = Vertices();
  EXPECT_NEAR(v[0].x, 94, 1e-3);
  EXPECT_NEAR(v[0].y, 108, 1e-3);
}

TEST_F(ParticleDrawing, ManyParticlesAreDrawnInReservationsOfTheBatch) {
  CPhysicsWorld world;
  for (int k = 0; k < 3000; ++k) world.CreateParticle(0, 0xFFFFFF, 0, static_cast<float>(k % 600), 10, 0, 0, 1);
  Graphics::FlushBatch();
  world.DrawParticles(0, 0, 1, 0);
  // Whatever the batch kept of the reservations ends with the last
  // particles, in order.
  const std::vector<VertexTextured> v = Vertices();
  const int32_t quads = static_cast<int32_t>(v.size() / 6);
  ASSERT_GE(quads, 3000 - 2730);
  // Quad q belongs to particle 3000 - quads + q. With 270 quads left, the first is particle 2730,
  // whose x is 2730 % 600 = 330 and whose left edge is 326.
  for (int32_t q = 0; q < quads; ++q)
    ASSERT_FLOAT_EQ(v[static_cast<size_t>(q) * 6].x, static_cast<float>((3000 - quads + q) % 600) - 4) << q;
}

}  // namespace
