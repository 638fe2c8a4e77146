// Posed skeletons drawn on the recording device: blends, vertices, clipping
// and outlines; and the slot point tests and bounding-polygon shape tests.
#include "Files/Animation/SkeletonAnimation_Draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Bounds.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_HitTest.h"
#include "Files/Animation/SkeletonScramble.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonClipping.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "support/GraphicsFixture.h"
#include "support/ShaderBlockWriter.h"

namespace {

// One bone; y down, so a region at (5, -5) of 10 x 10 covers world (0..10, 0..10).
// Draw order: back (region), clip (ends after front), front (region),
// mesh (two triangles over 20..30 sharing the diagonal), box, empty, point.
const char* kJson = R"({
  "skeleton": {},
  "bones": [{"name": "root"}],
  "slots": [
    {"name": "back", "bone": "root", "attachment": "quad"},
    {"name": "clip", "bone": "root", "attachment": "clip"},
    {"name": "front", "bone": "root", "attachment": "quad2", "color": "ff000080"},
    {"name": "mesh", "bone": "root", "attachment": "mesh"},
    {"name": "box", "bone": "root", "attachment": "box"},
    {"name": "empty", "bone": "root"},
    {"name": "dot", "bone": "root", "attachment": "dot"}
  ],
  "skins": [{"name": "default", "attachments": {
    "back": {"quad": {"x": 5, "y": -5, "width": 10, "height": 10}},
    "clip": {"clip": {"type": "clipping", "end": "front", "vertexCount": 4,
                      "vertices": [0, 0, 0, -5, 5, -5, 5, 0]}},
    "front": {"quad2": {"path": "quad", "x": 5, "y": -5, "width": 10, "height": 10}},
    "mesh": {"mesh": {"type": "mesh", "path": "quad", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                      "triangles": [0, 1, 2, 2, 3, 0], "hull": 4,
                      "vertices": [20, 0, 30, 0, 30, -10, 20, -10]}},
    "box": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [40, 0, 40, -10, 50, -10, 50, 0]}},
    "dot": {"dot": {"type": "point", "x": 1, "y": -1}}
  }}]
})";
// One 4 x 4 page with a single 2 x 2 region named quad. The front slot's quad2 and the mesh reach
// that region through their path entries.
const char* kAtlas = "p.png\nsize: 4,4\nquad\nbounds: 0,0,2,2\n";

// Mirrors the textured vertex layout byte for byte, 24 bytes with uv first, then packed colour,
// then position. Recorded bytes are copied straight into it, so reordering or resizing a field
// would misread the draws.
struct Vertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

// Loads kJson and kAtlas through the package loader onto the recording device and poses one
// skeleton. Tests draw it, then read the vertices and blends back from gpu.draws.
class SkeletonDraw : public test::GraphicsFixture {
 protected:
  // The order matters: the texture needs the open device, the page entry needs the texture number,
  // and the loader needs the entry. The skeleton is created last, from the loaded data.
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open(0, 64, 48));
    ASSERT_TRUE(Graphics_FrameBegin());
    std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    texture_ = GR_Texture_CreateFromBitmap(4, 4, pixels.data());
    ASSERT_GE(texture_, 0);
    entry_.texturePage = static_cast<int16_t>(texture_);
    std::string json = kJson, atlas = kAtlas;
    std::vector<uint8_t> block(json.begin(), json.end());
    // JSON and atlas are scrambled separately and then joined, because the loader takes one block
    // plus the two lengths. Scrambling the joined block in one go would not match that.
    SkeletonText_Scramble(block.data(), block.size());
    std::vector<uint8_t> a(atlas.begin(), atlas.end());
    SkeletonText_Scramble(a.data(), a.size());
    block.insert(block.end(), a.begin(), a.end());
    SkeletonSprite_LoadFromPackage(&data_, block.data(), static_cast<int32_t>(json.size()),
                                   static_cast<int32_t>(atlas.size()), 0, 4, 4, &entry_);
    ASSERT_TRUE(SkeletonSprite_IsComplete(&data_)) << SkeletonSprite_LastError();
    // Has to come before the world transform is computed, since that is where the flag takes
    // effect. It turns the region's y of -5 into world y 5, which the expected coordinates rely
    // on.
    spBone_setYDown(true);
    skeleton_ = spSkeleton_create(data_.skeletonData);
    spSkeleton_updateWorldTransform(skeleton_);
    RenderStateManager::SetBlendFactors(5, 6);
    // The z expected in the drawn vertices comes from this global.
    GR_Depth = 0.25f;
    // Drops whatever was recorded during setup, so tests count their own draws.
    gpu.draws.clear();
  }
  void TearDown() override {
    // The current view may still point at a shader made by the test, so it is cleared before the
    // device goes down.
    g_CurrentShaderView = CurrentShaderView{};
    // The skeleton refers to the skeleton data, so it goes before SkeletonSprite_Free.
    spSkeleton_dispose(skeleton_);
    SkeletonSprite_Free(&data_);
    // The flag is global to the runtime and would carry over into other tests.
    spBone_setYDown(false);
    // The page descriptors of the load name this fixture's entry: forget them.
    SkeletonAnimation_Reset();
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // Gives nullptr for an unknown name, but callers use the result unchecked, so pass a slot name
  // that kJson defines.
  spSlot* Slot(const char* name) {
    for (int i = 0; i < skeleton_->slotCount; ++i)
      if (strcmp(skeleton_->slots[i]->data->name, name) == 0) return skeleton_->slots[i];
    return nullptr;
  }
  // Only the slot named shows its attachment.
  void ShowOnly(std::initializer_list<const char*> names) {
    for (int i = 0; i < skeleton_->slotCount; ++i) {
      bool keep = false;
      for (const char* n : names) keep = keep || strcmp(skeleton_->slots[i]->data->name, n) == 0;
      // Only this skeleton's slot is emptied. The attachment stays in the skin, and
      // spSkeleton_setSlotsToSetupPose can bring it back.
      if (!keep) skeleton_->slots[i]->attachment = nullptr;
    }
  }
  std::vector<Vertex> Drawn() {
    // Vertices still waiting in the batch are not recorded yet, so flush before reading.
    Graphics::FlushBatch();
    std::vector<Vertex> out;
    for (const test::RecordedDraw& d : gpu.draws) {
      // Returns the vertices of all draws since gpu.draws was last cleared, in draw order. It
      // assumes the 24-byte textured layout; 16-byte line vertices would come out as nonsense.
      for (size_t k = 0; k + sizeof(Vertex) <= d.vertices.size(); k += sizeof(Vertex)) {
        Vertex v;
        memcpy(&v, d.vertices.data() + k, sizeof v);
        out.push_back(v);
      }
    }
    return out;
  }
  spAtlasPage* Page() { return data_.atlas->pages; }
  // A shader made current whose vertex block holds the named float4 at offset 0.
  D3DShader* Shader(const char* uniform) {
    // Writes a minimal vertex and pixel shader block, creates the shader from them and makes it
    // current. When creation fails it returns nullptr and leaves the current view as it was.
    test::ShaderBlockDesc vs;
    vs.buffers = {{"$Globals", 0, 16}};
    vs.variables = {{uniform, 0, 0, 16, 3, 4, 1, 0}};
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    test::ShaderBlockDesc ps;
    const auto vb = test::WriteShaderBlock(vs), pb = test::WriteShaderBlock(ps);
    const int32_t id = Graphics::CreateShader(vb.data(), static_cast<uint32_t>(vb.size()), pb.data(),
                                              static_cast<uint32_t>(pb.size()));
    if (id < 0) return nullptr;
    g_CurrentShaderView = {g_Shaders[id], 0};
    return g_Shaders[id];
  }

  int32_t texture_ = -1;
  // The page descriptors made by the load refer to this entry, so it must stay in place as long as
  // they do.
  TexturePageEntry entry_{};
  SkeletonSpriteData data_{};
  spSkeleton* skeleton_ = nullptr;
};

// With blend modes on, the slot's mode and the page's pma flag pick the factors, even when the
// override is on too. With them off, the override changes a 5, 6 pair to 2, 6 on a premultiplied
// page and leaves other pairs alone.
TEST_F(SkeletonDraw, BlendsFollowTheSwitchesThePageAndTheSlotAndComeBack) {
  struct Case {
    const char* name;
    bool modes, override;
    // The source and destination set before the call, which must also be in force after it.
    uint32_t current[2];
    bool pma;
    spSlotBlend mode;
    int32_t drawn[2];  // the draw's source and destination
  } cases[] = {
      {"override on a premultiplied page", false, true, {5, 6}, true, spSlotBlend::Normal, {2, 6}},
      {"override on a straight page", false, true, {5, 6}, false, spSlotBlend::Normal, {5, 6}},
      {"another blend is left alone", false, true, {2, 2}, true, spSlotBlend::Normal, {2, 2}},
      {"override off", false, false, {5, 6}, true, spSlotBlend::Normal, {5, 6}},
      {"additive, straight", true, true, {9, 4}, false, spSlotBlend::Additive, {5, 2}},
      {"additive, premultiplied", true, true, {5, 6}, true, spSlotBlend::Additive, {2, 2}},
      {"multiply, straight", true, false, {5, 6}, false, spSlotBlend::Multiply, {9, 6}},
      {"multiply, premultiplied", true, false, {5, 6}, true, spSlotBlend::Multiply, {9, 6}},
      {"screen, straight", true, false, {2, 2}, false, spSlotBlend::Screen, {2, 4}},
      {"screen, premultiplied", true, false, {5, 6}, true, spSlotBlend::Screen, {2, 4}},
  };
  ShowOnly({"back"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkeletonBlendModesEnabled = c.modes;
    SkeletonBlendOverride = c.override;
    Page()->pma = c.pma;
    Slot("back")->data->blendMode = c.mode;
    RenderStateManager::SetBlendFactors(c.current[0], c.current[1]);
    // Pushes out leftovers before the clear, so that the single draw counted below belongs to this
    // case.
    Graphics::FlushBatch();
    gpu.draws.clear();
    SkeletonInstance_Draw(&data_, skeleton_, 0xFFFFFF, 0, 0, 1, 0);
    // By now the call has put the caller's factors back, yet the recorded draw must carry the pair
    // chosen for the slot.
    Graphics::FlushBatch();
    ASSERT_EQ(gpu.draws.size(), 1u);
    EXPECT_EQ(gpu.draws[0].blend.src, c.drawn[0]);
    EXPECT_EQ(gpu.draws[0].blend.dest, c.drawn[1]);
    // The device turns colour factors into their alpha forms for the alpha channel.
    auto alphaForm = [](int32_t f) { return f == 9 ? 7 : f == 4 ? 6 : f; };
    EXPECT_EQ(gpu.draws[0].blend.srcAlpha, alphaForm(c.drawn[0]));
    EXPECT_EQ(gpu.draws[0].blend.destAlpha, alphaForm(c.drawn[1]));
    // The stored alpha states hold the plain factors, not their alpha forms. After the case that
    // starts from 9 and 4 they read 9 and 4 again, not 7 and 6.
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), c.current[0]);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), c.current[1]);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), c.current[0]);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), c.current[1]);
  }
}

TEST_F(SkeletonDraw, ARegionIsTwoTrianglesTurnedMovedAndColoured) {
  ShowOnly({"back"});
  // Skeleton colour, slot colour, tint and alpha argument are multiplied together, so each is
  // given a different share here to show in the packed result.
  skeleton_->color = {1, 1, 1, 0.5f};
  Slot("back")->color = {0.5f, 1, 1, 1};
  // Red 255 x 0.5 = 127.5 truncates to 127; green 0x80 / 255 of 255; alpha 0.5 x 0.8.
  SkeletonInstance_Draw(&data_, skeleton_, 0x0080FF, 100, 50, 0.8f, 0);
  std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  const float corners[4][2] = {{0, 10}, {0, 0}, {10, 0}, {10, 10}};  // lower left, upper left, upper right, lower right (y down)
  // The two triangles share the diagonal from lower left to upper right. Index 2 of the output is
  // therefore the upper right corner, which the turned case below relies on.
  const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const int i = order[k];
    EXPECT_FLOAT_EQ(v[k].x, 100 + corners[i][0]);
    EXPECT_FLOAT_EQ(v[k].y, 50 + corners[i][1]);
    EXPECT_FLOAT_EQ(v[k].z, 0.25f);
    // Alpha is 0.5 x 0.8 = 0.4, and 0.4 x 255 = 102. Red is the lowest byte both in the tint
    // argument and in the packed vertex, so 0x0080FF means red 255, green 128, blue 0.
    EXPECT_EQ(v[k].colour, 127u | 128u << 8 | 0u << 16 | 102u << 24);
  }
  // The uvs are the attachment's, corner by corner.
  const auto* region = reinterpret_cast<const spRegionAttachment*>(Slot("back")->attachment);
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].u, region->uvs[order[k] * 2]);
    EXPECT_FLOAT_EQ(v[k].v, region->uvs[order[k] * 2 + 1]);
  }
  // At angle 90 the skeleton point (10, 0) lands at (x, y - 10).
  gpu.draws.clear();
  SkeletonInstance_Draw(&data_, skeleton_, 0xFFFFFF, 100, 50, 1, 90);
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // The third vertex is the corner (10, 0). Turned by 90 it becomes (0, -10), and moved by (100,
  // 50) it lands at (100, 40). The tolerance covers the cosine of 90 degrees not being exactly
  // zero in floats.
  EXPECT_NEAR(v[2].x, 100, 1e-4);
  EXPECT_NEAR(v[2].y, 40, 1e-4);
}

TEST_F(SkeletonDraw, AMeshEmitsItsTriangleList) {
  // The mesh alone: its six indices in order.
  ShowOnly({"mesh"});
  SkeletonInstance_Draw(&data_, skeleton_, 0xFFFFFF, 0, 0, 1, 0);
  std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // Vertices 0, 1, 2, 2, 3, 0 of the attachment, with y flipped by the y-down flag: (30, -10) is
  // drawn at (30, 10).
  const float expect[6][2] = {{20, 0}, {30, 0}, {30, 10}, {30, 10}, {20, 10}, {20, 0}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, expect[k][0]);
    EXPECT_FLOAT_EQ(v[k].y, expect[k][1]);
  }
}

// The clip polygon covers world 0..5 in both directions while front covers 0..10, so a working
// clip brings the farthest x of front down to 5.
TEST_F(SkeletonDraw, AClipCutsTheSlotsUpToItsEndSlot) {
  spSkeleton* fresh = skeleton_;
  struct Case {
    const char* name;
    std::vector<const char*> shown;
    float maxX;  // the farthest x drawn by the clipped slots
  } cases[] = {
      {"front is cut to the clip square", {"clip", "front"}, 5},
      {"the mesh after the end slot is whole", {"clip", "front", "mesh"}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back the attachments emptied in the previous round, since both cases share one
    // skeleton.
    spSkeleton_setSlotsToSetupPose(fresh);
    for (int i = 0; i < fresh->slotCount; ++i) {
      bool keep = false;
      for (const char* n : c.shown) keep = keep || strcmp(fresh->slots[i]->data->name, n) == 0;
      if (!keep) fresh->slots[i]->attachment = nullptr;
    }
    gpu.draws.clear();
    SkeletonInstance_Draw(&data_, fresh, 0xFFFFFF, 0, 0, 1, 0);
    // Starts below every x in the scene, so a draw that yields no vertices fails the comparison.
    float maxX = -1;
    for (const Vertex& w : Drawn()) maxX = std::max(maxX, w.x);
    EXPECT_NEAR(maxX, c.maxX, 1e-4);
    ASSERT_NE(data_.clipper, nullptr);
    // The clipper is kept in the shared sprite data. If it were still clipping after the call, the
    // next draw would be cut as well.
    EXPECT_FALSE(spSkeletonClipping_isClipping(data_.clipper));
  }
  // An empty end slot ends the clip too: front shows nothing, the mesh is whole.
  spSkeleton_setSlotsToSetupPose(fresh);
  Slot("back")->attachment = nullptr;
  // Only the clip and the mesh have something to act on now. If the clip ran on past the empty
  // front slot, the mesh at 20..30 would fall outside the 0..5 square and maxX would stay -1.
  Slot("front")->attachment = nullptr;
  gpu.draws.clear();
  SkeletonInstance_Draw(&data_, fresh, 0xFFFFFF, 0, 0, 1, 0);
  float maxX = -1;
  for (const Vertex& w : Drawn()) maxX = std::max(maxX, w.x);
  EXPECT_NEAR(maxX, 30, 1e-4);
}

TEST_F(SkeletonDraw, APageWithoutTextureDrawsNothingAndTheRestStillDraws) {
  ShowOnly({"back", "mesh"});
  auto* record = static_cast<AtlasPageTexture*>(Page()->rendererObject);
  ASSERT_NE(record, nullptr);
  // The mesh keeps its page; only the region loses it through its own region record.
  auto* region = reinterpret_cast<spRegionAttachment*>(Slot("back")->attachment);
  // Works on local copies of the page and region, because the mesh uses the same atlas region and
  // must keep its texture.
  spAtlasPage bare = *Page();
  bare.rendererObject = nullptr;
  spAtlasRegion detached = *region->region;
  detached.page = &bare;
  spAtlasRegion* kept = region->region;
  region->region = &detached;
  SkeletonInstance_Draw(&data_, skeleton_, 0xFFFFFF, 0, 0, 1, 0);
  // Restored before the assertions: a failing ASSERT returns at once, and the attachment would be
  // left pointing at a dead local.
  region->region = kept;
  std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // The region spans x 0..10, so a first vertex at 20 shows that the six vertices are the mesh's.
  EXPECT_FLOAT_EQ(v[0].x, 20);
}

// Each upload flushes the batch first, so the draws counted show the uploads.
TEST_F(SkeletonDraw, TheTintUniformIsUploadedOnlyWhenItChanges) {
  // With a dark colour on back, its tint is uploaded and back is batched; the mesh then needs
  // black, and that upload flushes back as the first draw, leaving the mesh as the second. Without
  // it both slots share one value, so one draw results.
  ShowOnly({"back", "mesh"});
  spColor dark = {0.5f, 0.25f, 1, 1};
  struct Case {
    const char* name;
    const char* uniform;  // none: no shader
    bool darkOnBack;
    size_t draws;
    float value[4];  // the uniform after the call
  } cases[] = {
      {"no shader", nullptr, true, 1, {}},
      {"a shader without the uniform", "other", true, 1, {}},
      {"two slots without dark colour upload once", "kv_SpineTintBlackColour", false, 1, {0, 0, 0, 0.5f}},
      {"a dark colour then none", "kv_SpineTintBlackColour", true, 2, {0, 0, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shader for each case that names a uniform, so its constant buffer holds nothing from
    // the case before.
    D3DShader* shader = c.uniform != nullptr ? Shader(c.uniform) : nullptr;
    if (c.uniform != nullptr) ASSERT_NE(shader, nullptr);
    Slot("back")->darkColor = c.darkOnBack ? &dark : nullptr;
    Graphics::FlushBatch();
    gpu.draws.clear();
    // The alpha of 0.5 reappears as the fourth component of the expected tint. It also sets that
    // value apart from an untouched, all-zero buffer.
    SkeletonInstance_Draw(&data_, skeleton_, 0xFF00FF, 0, 0, 0.5f, 0);
    Graphics::FlushBatch();
    // The colour is a local of this test, so the slot must let go of it before the skeleton is
    // disposed.
    Slot("back")->darkColor = nullptr;
    EXPECT_EQ(gpu.draws.size(), c.draws);
    if (shader != nullptr && strcmp(c.uniform, "other") != 0) {
      float value[4];
      // The uniform was declared at offset 0, so the first four floats of the buffer's copy are
      // its value.
      memcpy(value, shader->buffers[0].copy, sizeof value);
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(value[k], c.value[k]) << k;
    } else if (shader != nullptr) {
      const float zero[4] = {0, 0, 0, 0};
      EXPECT_EQ(memcmp(shader->buffers[0].copy, zero, sizeof zero), 0) << "nothing uploaded";
    }
    g_CurrentShaderView = CurrentShaderView{};
  }
}

// Under a shader the lines take the textured layout with zero uvs and no offset.
TEST_F(SkeletonDraw, LinesUnderAShaderUseTheTexturedLayout) {
  ASSERT_NE(Shader("other"), nullptr);
  g_DrawColour = 0x80112233u;
  SkeletonDraw_Line(1, 2, 3, 4);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  // Also guards the copy below, which reads exactly two vertices.
  ASSERT_EQ(gpu.draws[0].vertices.size(), 2 * sizeof(Vertex));
  Vertex v[2];
  memcpy(v, gpu.draws[0].vertices.data(), sizeof v);
  EXPECT_EQ(gpu.draws[0].topology, host::gpu::Topology::LineList);
  const float points[2][2] = {{1, 2}, {3, 4}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(v[k].u, 0.0f);
    EXPECT_EQ(v[k].v, 0.0f);
    EXPECT_EQ(v[k].colour, 0x80112233u);
    EXPECT_EQ(v[k].x, points[k][0]);
    EXPECT_EQ(v[k].y, points[k][1]);
    EXPECT_EQ(v[k].z, 0.25f);
  }
}

TEST_F(SkeletonDraw, OutlinesDrawTheBoxThenEachPolygonClosed) {
  spSkeletonBounds* bounds = spSkeletonBounds_create();
  // Collects the polygons of bounding box attachments; box is the one slot that has such an
  // attachment, hence a count of 1.
  spSkeletonBounds_update(bounds, skeleton_, true);
  ASSERT_EQ(bounds->count, 1);
  SkeletonBounds_DrawOutline(bounds, 100, 200);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  std::vector<float> points;
  const auto& bytes = gpu.draws[0].vertices;
  // No shader is current here, so the lines use the 16-byte layout of position and colour.
  for (size_t k = 0; k + 16 <= bytes.size(); k += 16) {
    VertexColour c;
    memcpy(&c, bytes.data() + k, sizeof c);
    // This layout has the primitive offset added to its positions; taking it off gives back the
    // coordinates passed in.
    points.push_back(c.x - g_PrimitiveOffsetX);
    points.push_back(c.y - g_PrimitiveOffsetY);
  }
  // Box 40..50 x 0..10 at (100, 200); then the polygon as the attachment lists it.
  const std::vector<float> expect = {140, 200, 140, 210, 140, 210, 150, 210, 150, 210, 150, 200, 150, 200, 140, 200,
                                     140, 200, 140, 210, 140, 210, 150, 210, 150, 210, 150, 200, 150, 200, 140, 200};
  // Two closed outlines of four edges with two ends each make 16 points, or 32 floats. Both halves
  // are equal because the polygon is itself an upright rectangle listed in the same order as the
  // box.
  ASSERT_EQ(points.size(), expect.size());
  for (size_t k = 0; k < expect.size(); ++k) EXPECT_FLOAT_EQ(points[k], expect[k]) << k;
  // No polygons: the empty box alone.
  gpu.draws.clear();
  spSkeletonBounds* none = spSkeletonBounds_create();
  SkeletonBounds_DrawOutline(none, 0, 0);
  Graphics::FlushBatch();
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].vertices.size(), 8u * 16u);
  spSkeletonBounds_dispose(none);
  spSkeletonBounds_dispose(bounds);
}

// Points are in world space with y down. Edges count as outside, so (25, 5) on the mesh's diagonal
// belongs to neither triangle, while (22, 5) and (28, 5) fall in one each. A point attachment is
// not hit even at its own position.
TEST_F(SkeletonDraw, SlotPointTests) {
  struct Case {
    const char* slot;
    float x, y;
    bool hit;
  } cases[] = {
      {"back", 5, 5, true},       {"back", 10, 5, false},  // on the edge
      {"back", 11, 5, false},     {"mesh", 22, 5, true},  {"mesh", 28, 5, true},
      {"mesh", 25, 5, false},  // on the shared diagonal
      {"box", 45, 5, true},       {"box", 50, 5, false},  {"box", 55, 5, false},
      {"empty", 5, 5, false},     {"dot", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slot) + " " + std::to_string(c.x));
    const spSlot* s = Slot(c.slot);
    // All three tests are asked about every slot, so they must also answer false for an empty slot
    // or another attachment type.
    const bool hit = SkeletonRegion_ContainsPoint(s, c.x, c.y) || SkeletonMesh_ContainsPoint(s, c.x, c.y) ||
                     SkeletonBoundingBox_ContainsPoint(s, c.x, c.y);
    EXPECT_EQ(hit, c.hit);
  }
}

// Bounds and shape tests over a bounds set holding one hand-made polygon.
class BoundsShapes : public ::testing::Test {
 protected:
  void SetUp() override { bounds_ = spSkeletonBounds_create(); }
  void TearDown() override {
    // Disposing a set also releases the polygons it still lists, so tests must detach the
    // hand-made ones first. Those are owned by polygons_ and deleted below.
    for (spSkeletonBounds* b : {bounds_, other_}) {
      if (b == nullptr) continue;
      spSkeletonBounds_dispose(b);
    }
    for (spBoundsPolygon* p : polygons_) {
      delete[] p->vertices;
      delete p;
    }
  }
  // Makes v the single polygon of b and fits the box around it. v holds x, y pairs and needs at
  // least one, since the box starts from the first vertex.
  void Polygon(spSkeletonBounds* b, std::vector<float> v) {
    auto* p = new spBoundsPolygon{new float[v.size()], static_cast<int>(v.size()), static_cast<int>(v.size())};
    memcpy(p->vertices, v.data(), v.size() * sizeof(float));
    polygons_.push_back(p);
    // The set points straight into the vector's storage. Tests reserve room beforehand, because
    // growth on a second push would leave the first set with a dangling pointer.
    b->polygons = &polygons_.back();
    b->boundingBoxes = &boxPointer_;
    b->count = 1;
    b->minX = b->maxX = v[0];
    b->minY = b->maxY = v[1];
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
      b->minX = std::min(b->minX, v[k]);
      b->maxX = std::max(b->maxX, v[k]);
      b->minY = std::min(b->minY, v[k + 1]);
      b->maxY = std::max(b->maxY, v[k + 1]);
    }
  }
  spSkeletonBounds* bounds_ = nullptr;
  spSkeletonBounds* other_ = nullptr;
  std::vector<spBoundsPolygon*> polygons_;
  spBoundingBoxAttachment box_{};
  spBoundingBoxAttachment* boxPointer_ = &box_;
};

TEST_F(BoundsShapes, RotateTurnsEveryVertexAndTheBoxFollows) {
  polygons_.reserve(2);
  Polygon(bounds_, {10, 5, 12, 5, 12, 7});
  // About (5, 5), the vertex (10, 5) goes to (5, 10), (12, 5) to (5, 12) and (12, 7) to (3, 12),
  // which gives the box 3..5 x 10..12. In these coordinates 90 takes +x to +y, whereas
  // SkeletonInstance_Draw takes it to -y.
  SkeletonBounds_Rotate(bounds_, 90, 5, 5);
  EXPECT_NEAR(bounds_->polygons[0]->vertices[0], 5, 1e-5);
  EXPECT_NEAR(bounds_->polygons[0]->vertices[1], 10, 1e-5);
  EXPECT_NEAR(bounds_->minX, 3, 1e-5);
  EXPECT_NEAR(bounds_->maxX, 5, 1e-5);
  EXPECT_NEAR(bounds_->minY, 10, 1e-5);
  EXPECT_NEAR(bounds_->maxY, 12, 1e-5);
  // Detaches the polygon and box pointer, which belong to the fixture, before TearDown disposes
  // the set. An ASSERT above this point could return early and skip it.
  bounds_->polygons = nullptr;
  bounds_->boundingBoxes = nullptr;
  bounds_->count = 0;
}

TEST_F(BoundsShapes, RectanglesEllipsesAndOtherSkeletons) {
  polygons_.reserve(2);
  // A small square 10..12 x 10..12.
  Polygon(bounds_, {10, 10, 12, 10, 12, 12, 10, 12});
  // The corner order matters. The surrounding rectangle has no edge touching the square, and its
  // diagonal from (0, 30) to (30, 0.5) has only come down to y 18.2 at x 12, so no hit is
  // expected. The opposite diagonal would cross the square.
  struct RectCase {
    const char* name;
    float ax, ay, bx, by;
    bool hit;
  } rects[] = {
      {"the diagonal crosses", 0, 0, 20, 20, true},
      {"an edge crosses", 11, 0, 20, 11, true},
      {"wholly around, off the diagonal", 0, 30, 30, 0.5f, false},
      {"apart", 20, 20, 30, 30, false},
  };
  for (const RectCase& c : rects) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkeletonBounds_HitsRect(bounds_, c.ax, c.ay, c.bx, c.by), c.hit);
  }
  struct EllipseCase {
    const char* name;
    // Left, top, right, bottom. {8, 8, 14, 14} is a circle of radius 3 around (11, 11), which
    // holds the whole square, so containing the polygon counts as a hit here.
    float box[4];
    float rotation;
    bool hit;
  } ellipses[] = {
      {"over the square", {8, 8, 14, 14}, 0, true},
      {"beside it", {20, 8, 26, 14}, 0, false},
      // Below the threshold: no unrotated box is needed.
      {"rotation 0.00005 takes the plain branch", {8, 8, 14, 14}, 0.00005f, true},
      {"turned without an unrotated box", {8, 8, 14, 14}, 30, false},
      {"zero width through the square", {11, 0, 11, 20}, 0, true},
      {"zero width beside", {30, 0, 30, 20}, 0, false},
  };
  for (const EllipseCase& c : ellipses) {
    SCOPED_TRACE(c.name);
    // The null argument stands for the unrotated box. The 30 degree case needs it and must report
    // no hit, although its circle covers the square.
    EXPECT_EQ(SkeletonBounds_HitsEllipse(bounds_, nullptr, c.box, c.rotation), c.hit);
  }

  other_ = spSkeletonBounds_create();
  // Second push into polygons_, within the two places reserved at the top of the test.
  Polygon(other_, {0, 0, 2, 0, 2, 2, 0, 2});
  struct PairCase {
    const char* name;
    // The offset moves the second set: (13, 13) puts its square at 13..15, across the corner of
    // the 10..14 one. At (11, 11) it lies at 11..13, inside with no edges meeting, and that is not
    // a hit.
    float dx, dy;
    bool hit;
  } pairs[] = {
      {"edge on edge", 12, 10, true},
      {"crossing", 13, 13, true},
      {"nested without crossing", 11, 11, false},
      {"apart", 30, 30, false},
  };
  // The 2 x 2 square is smaller than 10..12 only when scaled: make the outer one bigger.
  bounds_->polygons[0]->vertices[2] = bounds_->polygons[0]->vertices[4] = 14;
  bounds_->polygons[0]->vertices[5] = bounds_->polygons[0]->vertices[7] = 14;
  // The vertices were changed directly, so the box has to be enlarged by hand to match.
  bounds_->maxX = bounds_->maxY = 14;
  for (const PairCase& c : pairs) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkeletonBounds_HitsBounds(bounds_, other_, c.dx, c.dy), c.hit);
  }
  // Both sets borrow fixture storage and must be emptied before TearDown disposes them.
  for (spSkeletonBounds* b : {bounds_, other_}) {
    b->polygons = nullptr;
    b->boundingBoxes = nullptr;
    b->count = 0;
  }
}

TEST_F(BoundsShapes, NoPolygonsHitNothing) {
  // Large enough to cover any shape used in these tests, so a false answer can only come from the
  // set having no polygons.
  const float box[4] = {-100, -100, 100, 100};
  EXPECT_FALSE(SkeletonBounds_HitsRect(bounds_, -100, -100, 100, 100));
  EXPECT_FALSE(SkeletonBounds_HitsEllipse(bounds_, bounds_, box, 0));
  spSkeletonBounds* empty = spSkeletonBounds_create();
  EXPECT_FALSE(SkeletonBounds_HitsBounds(bounds_, empty, 0, 0));
  // Nothing was attached to this set, so it can be disposed without detaching first.
  spSkeletonBounds_dispose(empty);
}

}  // namespace
