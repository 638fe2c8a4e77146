// Layer elements drawn on the recording device: what each kind leaves in
// the batch (or draws), the state a background fill restores, the world
// matrix around a particle system, which instances draw, and a draw event
// of draw_self alone.
#include "Files/Room/Room_ElementDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_State.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/Assembler.h"
#include "support/BuiltinCall.h"
#include "support/CodeRunner.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"

namespace {

// One 16 x 16 sprite (origin 8, 8) on a page entry, in sprite slot 0.
class ElementDraw : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open(0, 640, 480));
    ASSERT_TRUE(Graphics_FrameBegin());
    page_ = GR_Texture_Create(64, 64, false, kTextureFormatRGBA8);
    Graphics::SetProjectionOrtho2D(0, 0, 640, 480, 0);
    g_SpriteCullDisabled = 0;
    entry_.sourceWidth = entry_.sourceHeight = entry_.targetWidth = entry_.targetHeight = 16;
    entry_.frameWidth = entry_.frameHeight = 16;
    entry_.texturePage = static_cast<int16_t>(page_);
    sprite_.m_name = "spr_box";
    sprite_.m_width = sprite_.m_height = 16;
    sprite_.m_xorigin = sprite_.m_yorigin = 8;
    sprite_.ComputeCullRadius();
    sprite_.m_frameCount = 1;
    sprite_.m_entryCount = 1;
    sprite_.m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*)));
    sprite_.m_entries[0] = &entry_;
    savedTable_ = g_SpriteTable;
    slots_[0] = &sprite_;
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = slots_;
    world_.Object(0, "o");
    world_.room.width = 1024;
    world_.room.height = 768;
    layer_.m_xoffset = 5;
    layer_.m_yoffset = 7;
    g_ViewBounds = {view_[0], view_[1], view_[2], view_[3]};  // the layer walk hands the draws this record
    Graphics::FlushBatch();
    gpu.draws.clear();
  }
  void TearDown() override {
    g_SpriteTable = savedTable_;
    sprite_.Clear();
    ParticleSystem_FreeAll();
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  std::vector<VertexTextured> Batch() const {
    std::vector<VertexTextured> v(static_cast<size_t>(g_Batch.count));
    if (!v.empty()) std::memcpy(v.data(), g_Batch.staging, v.size() * sizeof(VertexTextured));
    return v;
  }
  // The bounds of the batch's vertices: left, top, right, bottom.
  std::vector<float> Bounds() const {
    const std::vector<VertexTextured> v = Batch();
    if (v.empty()) return {};
    std::vector<float> b = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (const VertexTextured& p : v) {
      b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
      b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
    }
    return b;
  }
  LayerBackgroundSettings Background(int32_t sprite) const {
    LayerBackgroundSettings s{};
    s.visible = 1;
    s.index = sprite;
    s.xscale = s.yscale = 1;
    s.blend = 0xFFFFFF;
    s.alpha = 1;
    return s;
  }

  int32_t page_ = -1;
  TexturePageEntry entry_{};
  CSprite sprite_;
  CSprite* slots_[1] = {};
  SpriteTableRecord savedTable_;
  test::InstanceWorld world_;
  CLayer layer_;
  const float view_[4] = {0, 0, 640, 480};
};

// The stretch flag scales the sprite to the room from the layer's offsets,
// with its origin ignored (and kept); tiling covers the view area.
TEST_F(ElementDraw, BackgroundsStretchFromTheOffsetsOrTileOverTheView) {
  sprite_.m_width = sprite_.m_height = 256;
  entry_.sourceWidth = entry_.sourceHeight = entry_.targetWidth = entry_.targetHeight = 256;
  entry_.frameWidth = entry_.frameHeight = 256;
  LayerBackgroundSettings s = Background(0);
  s.stretch = 1;
  CLayerBackgroundElement e;
  e.m_pBackground = &s;
  DrawBackgroundElement(view_, &layer_, &e);
  EXPECT_EQ(Bounds(), (std::vector<float>{5, 7, 5 + 256 * 4, 7 + 256 * 3}));
  EXPECT_EQ(sprite_.m_xorigin, 8);
  EXPECT_EQ(sprite_.m_yorigin, 8);
  Graphics::FlushBatch();
  s.stretch = 0;
  s.htiled = s.vtiled = 1;
  s.xscale = s.yscale = 0.25f;  // 64-pixel tiles
  DrawBackgroundElement(view_, &layer_, &e);
  const std::vector<float> b = Bounds();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_LE(b[0], 0);
  EXPECT_LE(b[1], 0);
  EXPECT_GE(b[2], 640);
  EXPECT_GE(b[3], 480);
  e.m_pBackground = nullptr;
}

// A nine-slice sprite as a background is reported at every draw and tiled
// all the same; an invisible background draws nothing.
TEST_F(ElementDraw, ANineSliceBackgroundIsReportedEachTimeAndDrawnTiled) {
  auto* nine = new NineSlice();
  nine->enabled = true;
  sprite_.SetNineSlice(nine);
  test::BuiltinCaller errors;
  LayerBackgroundSettings s = Background(0);
  s.htiled = 1;
  CLayerBackgroundElement e;
  e.m_pBackground = &s;
  for (int frame = 0; frame < 2; ++frame) {
    Graphics::FlushBatch();
    DrawBackgroundElement(view_, &layer_, &e);
    EXPECT_GT(g_Batch.count, 6) << "tiled along the row";
  }
  EXPECT_EQ(errors.TakeErrors(),
            "Background can't draw sprites that have nine-slice drawing enabled\n|"
            "Background can't draw sprites that have nine-slice drawing enabled\n");
  s.visible = 0;
  Graphics::FlushBatch();
  DrawBackgroundElement(view_, &layer_, &e);
  EXPECT_EQ(g_Batch.count, 0);
  EXPECT_EQ(errors.TakeErrors(), "");
  e.m_pBackground = nullptr;
}

// Without a sprite the whole target takes the colour, alpha x 255 truncated
// and clamped. An opaque colour over the whole target is a clear of it and
// no pass; any other is four vertices of a strip over clip space at depth 1.
// Either way matrices and render states are as before.
TEST_F(ElementDraw, ABackgroundWithoutASpriteFillsTheTargetAndRestoresTheState) {
  struct Case {
    float alpha;
    uint32_t top;
  } cases[] = {{1.0f, 0xFF}, {0.5f, 0x7F}, {2.0f, 0xFF}, {-1.0f, 0x00}};
  RenderStateManager::SetRenderState(RS_CULLMODE, 2);
  RenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  Graphics::SetWorldTranslation(3, 4, 0);
  const host::gpu::Handle screen = g_Display.screenTexture->targetView;
  for (const Case& c : cases) {
    std::vector<uint32_t> states;
    for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) states.push_back(RenderStateManager::GetRenderState(id));
    const MatrixBlock matrices = g_MatrixBlock;
    LayerBackgroundSettings s = Background(-1);
    s.blend = 0x123456;
    s.alpha = c.alpha;
    CLayerBackgroundElement e;
    e.m_pBackground = &s;
    gpu.draws.clear();
    gpu.clears.clear();
    DrawBackgroundElement(view_, &layer_, &e);
    e.m_pBackground = nullptr;
    if (c.top == 0xFF) {
      EXPECT_TRUE(gpu.draws.empty()) << c.alpha;
      ASSERT_EQ(gpu.clears.size(), 1u) << c.alpha;
      EXPECT_EQ(gpu.clears[0].view, screen);
      const float want[4] = {0x56 / 255.0f, 0x34 / 255.0f, 0x12 / 255.0f, 1.0f};
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(gpu.clears[0].rgba[k], want[k]) << c.alpha << ", channel " << k;
    } else {
      EXPECT_TRUE(gpu.clears.empty()) << c.alpha;
      ASSERT_EQ(gpu.draws.size(), 1u) << c.alpha;
      const test::RecordedDraw& d = gpu.draws[0];
      EXPECT_EQ(d.topology, host::gpu::Topology::TriangleStrip);
      ASSERT_EQ(d.count, 4u);
      ASSERT_EQ(d.vertices.size(), 4 * sizeof(VertexColour));
      VertexColour v[4];
      std::memcpy(v, d.vertices.data(), sizeof v);
      for (const VertexColour& p : v) {
        EXPECT_EQ(std::fabs(p.x), 1.0f);
        EXPECT_EQ(std::fabs(p.y), 1.0f);
        EXPECT_EQ(p.z, 1.0f);
        EXPECT_EQ(p.colour, c.top << 24 | 0x123456u) << c.alpha;
      }
    }
    std::vector<uint32_t> after;
    for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) after.push_back(RenderStateManager::GetRenderState(id));
    EXPECT_EQ(after, states);
    EXPECT_EQ(std::memcmp(&g_MatrixBlock, &matrices, sizeof matrices), 0);
  }
}

// Sprite elements: DrawExt from the offsets plus the position, or tiled.
TEST_F(ElementDraw, SpriteElementsDrawTransformedOrTiled) {
  CLayerSpriteElement e;
  e.m_spriteIndex = 0;
  e.m_x = 100;
  e.m_y = 50;
  e.m_xScale = 2;
  DrawSpriteElement(view_, &layer_, &e);
  EXPECT_EQ(Bounds(), (std::vector<float>{105 - 16, 57 - 8, 105 + 16, 57 + 8}));
  Graphics::FlushBatch();
  e.m_spriteIndex = 3;
  DrawSpriteElement(view_, &layer_, &e);
  EXPECT_EQ(g_Batch.count, 0) << "an invalid sprite draws nothing";
  e.m_spriteIndex = 0;
  e.m_xScale = 1;
  e.m_htiled = 1;
  DrawSpriteElement(view_, &layer_, &e);
  const std::vector<float> b = Bounds();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_LE(b[0], 0);
  EXPECT_GE(b[2], 640);
}

// A legacy tile wholly left of (or above, right of, below) the view is not
// drawn; one touching the view's edge is. Tile batches cull each tile.
TEST_F(ElementDraw, TilesAreCulledAgainstTheView) {
  struct Case {
    const char* what;
    float x, y, xscale;
    bool drawn;
  } cases[] = {
      {"inside", 100, 100, 1, true},     {"wholly left", -30, 100, 1, false}, {"touching the left", -16, 100, 1, true},
      {"wholly above", 100, -30, 1, false}, {"wholly below", 100, 481, 1, false},
      {"beyond the right", 641, 100, 1, false},
      {"touching the right", 640, 100, 1, true}, {"mirrored back into view", 10, 100, -1, true},
      {"mirrored out of view", -6, 100, -1, false},
  };
  for (const Case& c : cases) {
    CLayerTileElement t;
    t.m_visible = 1;
    t.m_index = 0;
    t.m_x = c.x;
    t.m_y = c.y;
    t.m_width = t.m_height = 16;
    t.m_xScale = c.xscale;
    Graphics::FlushBatch();
    DrawTileElement(view_, &layer_, &t);
    EXPECT_EQ(g_Batch.count > 0, c.drawn) << c.what;
  }
  CLayerTileBatchElement batch;
  auto* block = static_cast<LegacyTileBlock*>(QV_CALLOC(sizeof(LegacyTileBlock)));
  block->count = 3;
  const float xs[3] = {-30, 100, 200};
  for (int k = 0; k < 3; ++k) {
    LegacyTileEntry& t = block->tiles[k];
    t.x = xs[k], t.y = 10, t.index = 0, t.width = t.height = 16, t.xscale = t.yscale = 1, t.blend = 0xFFFFFF;
    t.alpha = 1, t.visible = k != 2;
  }
  batch.m_tileBlocks.head = batch.m_tileBlocks.tail = block;
  batch.m_tileBlocks.count = 1;
  Graphics::FlushBatch();
  DrawTileBatchElement(view_, &layer_, &batch);
  EXPECT_EQ(Bounds(), (std::vector<float>{105, 17, 121, 33})) << "only the visible tile in view";
  batch.m_tileBlocks.head = batch.m_tileBlocks.tail = nullptr;
  batch.m_tileBlocks.count = 0;
  MemoryManager::Free(block);
}

// A particle element draws its system in a batch of its own (the batch
// pending before goes first), and the world matrix the caller set is back
// afterwards; without the automatic draw or without a system nothing draws.
TEST_F(ElementDraw, ParticleSystemsDrawApartAndLeaveTheWorldMatrixAsTheyFoundIt) {
  Particle_SetTextureMaker(
      [](const uint8_t* image, uint32_t size) {
        return Graphics::DecodeTextureImage(image, static_cast<int32_t>(size), nullptr, false);
      },
      [](DeviceTexture* texture) { Graphics::FreeTexture(texture); });
  Particle_CreateTextures();
  const int32_t id = ParticleSystem_Create(-1, true, nullptr, -1);
  CParticleSystem* system = ParticleSystem_Get(id);
  ASSERT_NE(system, nullptr);
  const int32_t type = ParticleType_Create();
  ParticleType_Get(type)->life_min = ParticleType_Get(type)->life_max = 100;
  const int32_t emitter = ParticleEmitter_Create(id);
  ParticleEmitter_CreateParticles(system, system->emitters[static_cast<size_t>(emitter)], type, 1, false, 0, 50, 50);
  for (int k = 0; k < 16; ++k) system->matrix[k] = k % 5 == 0 ? 2.0f : 0.0f;
  system->matrix[12] = 30;
  Graphics::SetWorldTranslation(3, 4, 0);
  float before[16];
  std::memcpy(before, g_MatrixBlock.m[kMatrixWorld], sizeof before);
  CLayerParticleElement e;
  e.m_systemID = id;
  e.m_blend = 0x00FF00;
  e.m_alpha = 0.5f;
  sprite_.DrawExt(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  gpu.draws.clear();
  DrawParticleElement(view_, &layer_, &e);
  Graphics::FlushBatch();
  EXPECT_EQ(gpu.draws.size(), 2u) << "the pending quad, then the system";
  EXPECT_EQ(std::memcmp(g_MatrixBlock.m[kMatrixWorld], before, sizeof before), 0);
  gpu.draws.clear();
  system->automaticDraw = false;
  DrawParticleElement(view_, &layer_, &e);
  e.m_systemID = id + 7;
  DrawParticleElement(view_, &layer_, &e);
  Graphics::FlushBatch();
  EXPECT_TRUE(gpu.draws.empty()) << "no automatic draw, or no system";
  ParticleSystem_FreeAll();
  Particle_FreeTextures();
  Particle_SetTextureMaker(nullptr, nullptr);
}

// Which instances a layer draws itself: visible, alive, an object type, and
// not left to the sequence that made it; the untransformed path while the
// image fields are at their defaults.
TEST_F(ElementDraw, InstancesDrawTheirSpriteUnlessASequenceDrawsThem) {
  CInstance* inst = world_.Instance(100001, 0);
  inst->i_spriteindex = 0;
  inst->i_x = 100;
  inst->i_y = 100;
  inst->i_flags |= INSTANCE_VISIBLE;
  inst->UpdatePlainDrawFlag();
  CLayerInstanceElement e;
  e.m_pInstance = inst;
  layer_.m_layerType = LAYER_TYPE_ROOM;
  struct Case {
    const char* what;
    uint32_t set, clear;
    float xscale;
    std::vector<float> bounds;
    bool ends;
  } cases[] = {
      {"plain", 0, 0, 1, {92, 92, 108, 108}, false},
      {"scaled", 0, 0, 2, {84, 92, 116, 108}, false},
      {"made by a sequence that draws it", INSTANCE_SEQUENCE_DRIVEN | INSTANCE_DRAWN_BY_SEQUENCE, 0, 1, {}, false},
      {"made by a sequence, drawn by its layer", INSTANCE_SEQUENCE_DRIVEN, INSTANCE_DRAWN_BY_SEQUENCE, 1,
       {92, 92, 108, 108}, false},
      {"invisible", 0, INSTANCE_VISIBLE, 1, {}, false},
      {"deactivated", INSTANCE_DEACTIVATED, 0, 1, {}, true},
  };
  const uint32_t flags = inst->i_flags;
  for (const Case& c : cases) {
    inst->i_flags = (flags | c.set) & ~c.clear;
    inst->i_imagescalex = c.xscale;
    inst->UpdatePlainDrawFlag();
    Graphics::FlushBatch();
    EXPECT_EQ(DrawInstanceElement(&layer_, &e), c.ends) << c.what;
    EXPECT_EQ(Bounds(), c.bounds) << c.what;
  }
  inst->i_flags = flags | INSTANCE_DEACTIVATED;
  layer_.m_layerType = LAYER_TYPE_UI;
  EXPECT_FALSE(DrawInstanceElement(&layer_, &e)) << "only a room layer's walk ends";
  inst->i_flags = flags;
}

// A draw event whose code is draw_self alone draws what the same call run
// by the interpreter draws, with the image fields of the instance and its
// pending frame offset taken, and leaves the event state as it found it;
// so does one whose sprite the call may not skip the interpreter for.
TEST_F(ElementDraw, ADrawEventOfDrawSelfAloneDrawsWhatItsCodeDraws) {
  Function_ResetRegistry();
  InitGraphicFunctions();
  const bool running = g_CodeExecutionEnabled;
  g_CodeExecutionEnabled = true;
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("draw_self", &id));
  const std::string call = "call.i " + std::to_string(id) + " 0\npopz.v\n";
  CInstance* inst = world_.Instance(100001, 0);
  inst->i_spriteindex = 0;
  inst->i_x = 100;
  inst->i_y = 90;
  inst->i_flags |= INSTANCE_VISIBLE;
  inst->i_imagescalex = 2;
  inst->i_imagescaley = 1.5f;
  inst->i_imageangle = 30;
  inst->i_imageblend = 0x00FF00;
  inst->i_imagealpha = 0.5f;
  inst->UpdatePlainDrawFlag();
  CLayerInstanceElement e;
  e.m_pInstance = inst;
  layer_.m_layerType = LAYER_TYPE_ROOM;
  CObjectType* type = Object_FindByIndex(0);
  ASSERT_NE(type, nullptr);
  auto* nine = new NineSlice();
  nine->left = nine->top = nine->right = nine->bottom = 4;
  sprite_.SetNineSlice(nine);
  test::CodeRunner runner;
  struct Case {
    const char* what;
    std::string source;
    bool nineSlice;
  } cases[] = {
      {"run by the interpreter", call + "push.d 0\npopz.v\nexit.i", false},
      {"alone", call + "exit.i", false},
      {"alone, without exit.i", call, false},
      {"alone, a nine-slice sprite", call + "exit.i", true},
      {"run by the interpreter, a nine-slice sprite", call + "push.d 0\npopz.v\nexit.i", true},
  };
  std::vector<VertexTextured> expected[2];
  for (const Case& c : cases) {
    CCode* code = runner.KeepCode(runner.NewCode(test::Assemble(c.source).words, "krl_Object_o_Draw_0"));
    CEvent event{code, 0};
    type->m_events.Insert(Event_Key(EVENT_DRAW, 0), &event);
    nine->enabled = c.nineSlice;
    inst->i_imageindexExtra = 1;
    Graphics::FlushBatch();
    const int32_t depth = EventRecursionDepth;
    const int32_t eventType = CurrentEvent.type;
    const int32_t contexts = g_ContextStack.count;
    EXPECT_FALSE(DrawInstanceElement(&layer_, &e)) << c.what;
    EXPECT_EQ(inst->i_imageindexExtra, 0) << c.what;
    EXPECT_EQ(SkeletonEventTarget, nullptr) << c.what;
    EXPECT_EQ(EventRecursionDepth, depth) << c.what;
    EXPECT_EQ(CurrentEvent.type, eventType) << c.what;
    EXPECT_EQ(g_ContextStack.count, contexts) << c.what;
    EXPECT_EQ(g_pCurrentBuiltin, nullptr) << c.what;
    EXPECT_EQ(g_pCurrentExec, nullptr) << c.what;
    const std::vector<VertexTextured> drawn = Batch();
    std::vector<VertexTextured>& want = expected[c.nineSlice ? 1 : 0];
    if (want.empty()) {
      EXPECT_FALSE(drawn.empty()) << c.what;
      want = drawn;
    } else {
      ASSERT_EQ(drawn.size(), want.size()) << c.what;
      EXPECT_EQ(std::memcmp(drawn.data(), want.data(), drawn.size() * sizeof(VertexTextured)), 0) << c.what;
    }
    type->m_events.Delete(Event_Key(EVENT_DRAW, 0));
  }
  g_CodeExecutionEnabled = running;
  Function_ResetRegistry();
}

}  // namespace
