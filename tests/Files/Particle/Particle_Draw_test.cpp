// Particle drawing and the particle textures on the recording device: the
// quads each particle becomes, their order, which particles are left out,
// the blend states and the world transform around a global-space system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Game/Game_InlineChunks.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_ImageBundle.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "support/GraphicsFixture.h"

namespace {

// Opens the recording device and creates the particle textures for each test. The helpers build
// systems, types and single particles, then read back the quads that reached the device.
class ParticleDrawing : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ParticleSystem_FreeAll();
    // The maker has to be installed before Particle_CreateTextures, which builds its textures
    // through this pair of functions.
    Particle_SetTextureMaker(
        [](const uint8_t* image, uint32_t size) {
          return Graphics::DecodeTextureImage(image, static_cast<int32_t>(size), nullptr, false);
        },
        [](DeviceTexture* texture) { Graphics::FreeTexture(texture); });
    Particle_CreateTextures();
    // Without embedded images every shape falls back to its built-in texture; a test that wants an
    // image sets it itself.
    for (auto& image : g_ParticleShapeImages) image = nullptr;
  }
  void TearDown() override {
    for (auto& image : g_ParticleShapeImages) image = nullptr;
    ParticleSystem_FreeAll();
    // The textures go while the freeing function is still installed; the next line removes it.
    Particle_FreeTextures();
    Particle_SetTextureMaker(nullptr, nullptr);
    GraphicsFixture::TearDown();
  }

  // The centre x of every quad drawn since the last call, in order.
  std::vector<float> Drawn() {
    // Quads wait in the batch until it is flushed, so without this the last ones would be missing
    // from gpu.draws.
    Graphics::FlushBatch();
    std::vector<float> centres;
    for (const test::RecordedDraw& d : gpu.draws) {
      // A size that is no multiple of VertexTextured belongs to another vertex format and cannot
      // be read as quads.
      if (d.vertices.size() % sizeof(VertexTextured) != 0) continue;
      const auto* v = reinterpret_cast<const VertexTextured*>(d.vertices.data());
      // A quad is two triangles, six vertices, and vertices 0 and 2 are opposite corners. Corners
      // at x -22 and 42 give the centre 10.
      for (size_t q = 0; q + 6 <= d.vertices.size() / sizeof(VertexTextured); q += 6)
        centres.push_back((v[q].x + v[q + 2].x) / 2.0f);
    }
    // Taken before the list is cleared, and includes draws skipped above: it counts device draws,
    // not quads.
    draws_ = static_cast<int32_t>(gpu.draws.size());
    gpu.draws.clear();
    return centres;
  }
  // The first vertex of the last quad drawn.
  VertexTextured FirstVertex() {
    Graphics::FlushBatch();
    // Stays all zero when nothing was drawn.
    VertexTextured v{};
    // Reads the front of the last recorded draw, so callers must have drawn a single particle.
    if (!gpu.draws.empty() && gpu.draws.back().vertices.size() >= sizeof v)
      std::memcpy(&v, gpu.draws.back().vertices.data(), sizeof v);
    gpu.draws.clear();
    return v;
  }
  static int32_t System() { return ParticleSystem_Create(-1, true, nullptr, -1); }
  static int32_t Type(int32_t shape = 1) {
    const int32_t t = ParticleType_Create();
    ParticleType_Get(t)->shape = shape;
    // Equal limits leave no random spread in the lifetime.
    ParticleType_Get(t)->life_min = ParticleType_Get(t)->life_max = 100;
    return t;
  }
  static void At(int32_t system, int32_t emitter, int32_t type, float x) {
    CParticleSystem* s = ParticleSystem_Get(system);
    // One particle at (x, 0). The emitter must already exist, because its index goes straight into
    // the vector.
    ParticleEmitter_CreateParticles(s, s->emitters[static_cast<size_t>(emitter)], type, 1, false, 0, x, 0);
  }
  int32_t draws_ = 0;
};

TEST_F(ParticleDrawing, FifteenTexturesAreMadeFromTheBuiltInShapesAndAPlainWhite) {
  const uint8_t* image = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(ImageBundle_Entry(1, &image, &size));
  for (int32_t i = 0; i < kParticleTextureCount; ++i) ASSERT_NE(g_ParticleShapeTextures[i], nullptr) << i;
  ASSERT_NE(g_RoomDrawTexture, nullptr);
  // A texture holds the encoded image it decodes when first drawn.
  const auto source = [](const DeviceTexture* t) {
    return std::vector<uint8_t>(t->source, t->source + t->sourceSize);
  };
  EXPECT_EQ(source(g_ParticleShapeTextures[0]), std::vector<uint8_t>(image, image + size)) << "image 1";
  // A 16-byte header followed by 64 * 64 pixels of 4 bytes, 16400 bytes in all, with each pixel
  // byte 0xFF.
  std::vector<uint8_t> white(16 + 64 * 64 * 4, 0xFF);
  // The tag, then 64 and 64 as little-endian words and a zero word.
  const uint8_t header[16] = {'R', 'A', 'W', ' ', 64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(white.data(), header, sizeof header);
  EXPECT_EQ(source(g_ParticleShapeTextures[kParticleWhiteTexture]), white);
  ASSERT_TRUE(ImageBundle_Entry(16, &image, &size));
  EXPECT_EQ(source(g_RoomDrawTexture), std::vector<uint8_t>(image, image + size)) << "image 16";
  // Read while the particle textures still exist, so a count of 0 shows that they take no ids in
  // the texture table.
  const int32_t textures = g_Textures.count();
  Particle_FreeTextures();
  for (const DeviceTexture* t : g_ParticleShapeTextures) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(textures, 0) << "the texture table keeps its ids for the package";
}

TEST_F(ParticleDrawing, EmittersDrawInIndexOrderEachOldestOrNewestFirst) {
  for (const bool oldtonew : {true, false}) {
    const int32_t s = System();
    const int32_t t = Type();
    ParticleEmitter_Create(s);
    ParticleEmitter_Create(s);
    for (float x : {100.0f, 200.0f}) At(s, 0, t, x);
    for (float x : {300.0f, 400.0f}) At(s, 1, t, x);
    // The order applies inside an emitter and does not reverse the emitters: newest first gives
    // 200, 100, 400, 300 and not 400, 300, 200, 100.
    ParticleSystem_SetDrawOrder(s, oldtonew);
    ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Drawn(), oldtonew ? (std::vector<float>{100, 200, 300, 400}) : (std::vector<float>{200, 100, 400, 300}));
    ParticleSystem_Destroy(s);
  }
}

TEST_F(ParticleDrawing, ParticlesWithoutAnImageOrOfDisabledEmittersAreLeftOut) {
  const int32_t s = System();
  // A row differs from the plain first one in a single respect. Disabling an emitter hides its
  // particles and destroying their type does too, but particles of a destroyed emitter are still
  // drawn. Shapes 14 and -1 give nothing to draw.
  struct Case {
    float x;
    int32_t shape, sprite;
    bool enabled, destroyed, typeDestroyed, drawn;
  } cases[] = {
      {10, 1, -1, true, false, false, true},  {20, 1, -1, false, false, false, false},
      {30, 1, -1, true, true, false, true},   {40, 2, 5, true, false, false, true},  // no sprite 5: its shape
      {50, 14, -1, true, false, false, false}, {60, -1, -1, true, false, false, false},
      {70, 1, -1, true, false, true, false},
  };
  std::vector<float> expected;
  for (const Case& c : cases) {
    const int32_t t = Type(c.shape);
    ParticleType_Get(t)->sprite = c.sprite;
    // Each row gets its own emitter, created in table order, so the expected centres can be listed
    // in that order.
    const int32_t e = ParticleEmitter_Create(s);
    At(s, e, t, c.x);
    ParticleEmitter_Enable(s, e, c.enabled);
    // Both removals come after the particle was created, since they test what happens to one that
    // already exists.
    if (c.destroyed) ParticleEmitter_Destroy(s, e);
    if (c.typeDestroyed) ParticleType_Destroy(t);
    if (c.drawn) expected.push_back(c.x);
  }
  ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(ParticleDrawing, BuiltInTexturesSitOnWholePixelsAndEmbeddedImagesAtTheExactPosition) {
  const int32_t s = System();
  const int32_t t = Type(4);
  ParticleEmitter_Create(s);
  At(s, 0, t, 10.7f);
  ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
  // The position 10.7 drops to 10 before half the width of 64 is taken off, giving -22. The
  // embedded image below keeps the fraction and starts at -21.3.
  EXPECT_FLOAT_EQ(FirstVertex().x, 10.0f - 32.0f);
  std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
  // Static because the global image table keeps a pointer to it until TearDown clears the table.
  static TexturePageEntry star = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0};
  star.texturePage = static_cast<int16_t>(GR_Texture_CreateFromBitmap(64, 64, white.data()));
  // The same particle is drawn again; only the presence of an image for shape 4 changes how it is
  // placed.
  g_ParticleShapeImages[4] = &star;
  ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
  EXPECT_NEAR(FirstVertex().x, 10.7f - 32.0f, 1e-4);
}

TEST_F(ParticleDrawing, ShapeImagesAreBoundByTheirExactNamesAfterTheEmbeddedImages) {
  // Rows of 24 bytes in an array aligned to 8 leave both entries aligned, and adding 1 makes an
  // address that is not.
  alignas(8) static uint8_t entries[2][24] = {};
  // The longer name comes first, so a match on the prefix alone would bind entries[1] to the star.
  EmbeddedImage images[] = {{"pt_shape_star_big", entries[1]}, {"pt_shape_star", entries[0]}, {"pt_shape_snow", entries[0] + 1}};
  const EmbeddedImageTable saved = g_EmbeddedImages;
  g_EmbeddedImages = {3, images};
  Particle_BindShapeImages();
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(g_ParticleShapeImages[4]), entries[0]);
  EXPECT_EQ(g_ParticleShapeImages[13], nullptr) << "an entry off its alignment is not used";
  for (int32_t shape : {0, 1, 12}) EXPECT_EQ(g_ParticleShapeImages[shape], nullptr);
  // The table points at the local images array, so it has to be put back before this test returns.
  g_EmbeddedImages = saved;
}

TEST_F(ParticleDrawing, BlendStatesSwitchOnlyWhereTheAdditiveFlagChangesAndAreRestored) {
  const uint32_t before[4] = {RenderStateManager::GetRenderState(RS_SRCBLEND),
                              RenderStateManager::GetRenderState(RS_DESTBLEND),
                              RenderStateManager::GetRenderState(RS_SRCBLENDALPHA),
                              RenderStateManager::GetRenderState(RS_DESTBLENDALPHA)};
  const int32_t normal = Type(), additive = Type();
  ParticleType_Get(additive)->additive = 1;
  // The draw count is the number of runs with an equal additive flag: four alternating particles
  // need 4 draws, three equal ones share 1.
  struct Case {
    std::vector<int32_t> types;
    int32_t draws;
  } cases[] = {{{additive, normal, additive, normal}, 4}, {{normal, normal, normal}, 1}, {{additive, additive}, 1}};
  for (const Case& c : cases) {
    const int32_t s = System();
    ParticleEmitter_Create(s);
    float x = 0;
    for (int32_t type : c.types) At(s, 0, type, x += 10);
    // Discards anything drawn earlier, so that draws_ below counts this system alone.
    Drawn();
    ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Drawn().size(), c.types.size());
    EXPECT_EQ(draws_, c.draws);
    const uint32_t after[4] = {RenderStateManager::GetRenderState(RS_SRCBLEND),
                               RenderStateManager::GetRenderState(RS_DESTBLEND),
                               RenderStateManager::GetRenderState(RS_SRCBLENDALPHA),
                               RenderStateManager::GetRenderState(RS_DESTBLENDALPHA)};
    // The states must match even after a list that ends with an additive particle.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    ParticleSystem_Destroy(s);
  }
}

TEST_F(ParticleDrawing, AGlobalSpaceSystemDrawsInRoomCoordinatesAndPutsTheWorldTransformBack) {
  // A translation other than zero, so that resetting the world matrix to identity would not pass
  // for restoring it.
  Graphics::SetWorldTranslation(5, 7, 0);
  float world[16];
  std::memcpy(world, g_MatrixBlock.m[kMatrixWorld], sizeof world);
  for (const bool global : {true, false}) {
    const int32_t s = System();
    ParticleSystem_SetGlobalSpace(s, global);
    ParticleEmitter_Create(s);
    At(s, 0, Type(), 50);
    // The system moves after its particle was made at 50. In global space the move is ignored and
    // the quad stays at 50; otherwise the offset is added, 50 + 100 = 150.
    ParticleSystem_SetPosition(s, 100, 0);
    ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
    EXPECT_EQ(Drawn(), (std::vector<float>{global ? 50.0f : 150.0f}));
    EXPECT_EQ(std::memcmp(world, g_MatrixBlock.m[kMatrixWorld], sizeof world), 0);
    ParticleSystem_Destroy(s);
  }
}

TEST_F(ParticleDrawing, TheColourIsTheProductOfTheParticlesTheCallersAndTheSystems) {
  const int32_t s = System();
  ParticleEmitter_Create(s);
  const int32_t t = Type();
  ParticleSystem_CreateParticlesColour(s, t, 0x80FF40, 1, 0, 0);
  // The two tints lower different channels, blue in the draw call and green here, so leaving out
  // either factor changes the result.
  ParticleSystem_SetColour(s, 0xFF80FF, 0.5f);
  ParticleSystem_Draw(s, 0x80FFFF, 0.5f);
  const VertexTextured v = FirstVertex();
  // Blue 0x80 * 0x80 / 255 * 0xFF / 255, green 0xFF * 0x80 / 255, red 0x40; alpha 0.25.
  EXPECT_EQ(v.colour & 0xFFFFFFu, 0x408040u);
  // 255 * 0.5 * 0.5 is 63.75, and the tolerance of 1 accepts it rounded or cut off.
  EXPECT_NEAR(static_cast<double>(v.colour >> 24), 64.0, 1.0);
}

}  // namespace
