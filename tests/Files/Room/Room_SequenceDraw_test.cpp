// Sequence elements drawn: the colour, frame and nested-head rules on their
// own; the track walk, placement, clip masks, text blocks, instance and
// particle tracks drawn on the OpenGL device into a 32 x 32 surface with a
// depth-stencil buffer and read back. Nodes come from the sequence step
// where it can make what a test needs, else they are filled by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_NodeDraw.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Room/Room_TextDraw.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "support/GraphicsFixture.h"
#include "support/InstanceWorld.h"
#include "support/SequenceDrawTree.h"

namespace {

using test::ClipMask;
using test::Graphic;
using test::Part;
using test::TrackShape;

SequenceEvalNode* NodeWith(const float (&multiply)[4], const float (&add)[4]) {
  auto* n = new SequenceEvalNode();
  for (int k = 0; k < 4; ++k) {
    n->colormultiply[k] = multiply[k];
    n->coloradd[k] = add[k];
  }
  return n;
}

class SequenceDrawRules : public test::SequenceWorld {
 protected:
  void TearDown() override {
    tree.reset();
    test::SequenceWorld::TearDown();
  }
  std::unique_ptr<test::SequenceDrawTree> tree = std::make_unique<test::SequenceDrawTree>();
};

// Family objects belong to the collector: the tests make them and let go.
TEST_F(SequenceDrawRules, NodeColourIsTheBlendTimesMultiplyPlusAddClampedAndTruncated) {
  struct Case {
    uint32_t blend;
    float alpha;
    float multiply[4], add[4];
    uint32_t colour;
    float outAlpha;
  } cases[] = {
      {0xFFFFFF, 1.0f, {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFFFFFF, 1.0f},
      // red 200 x 0.5 = 100, green 100 x (0.5 + 0.25) = 75, blue 10 x 0.999 truncated to 9
      {0x0A64C8, 0.5f, {0.5f, 0.5f, 0.999f, 1}, {0, 0.25f, 0, 0}, 0x094B64, 0.5f},
      // above 255 and below 0 clamp; alpha stops at 1 but may go below 0
      {0x808080, 0.8f, {3, -1, 1, 2}, {0, 0, -0.5f, 0}, 0x4000FF, 1.0f},
      {0xFFFFFF, 0.5f, {1, 1, 1, -1}, {0, 0, 0, 0}, 0xFFFFFF, -0.5f},
      // the top byte of the blend is not a channel
      {0xFF000000u, 1.0f, {1, 1, 1, 1}, {0, 0, 0, 0}, 0, 1.0f},
  };
  for (const Case& c : cases) {
    const NodeColourValue v = NodeColour(c.blend, c.alpha, NodeWith(c.multiply, c.add));
    EXPECT_EQ(v.colour, c.colour) << std::hex << c.blend;
    EXPECT_FLOAT_EQ(v.alpha, c.outAlpha) << std::hex << c.blend;
  }
}

TEST(SequenceDrawNestedHead, LoopModesBringTheHeadOntoTheTimeline) {
  struct Case {
    int32_t mode;
    float length, head, direction;
    float wantHead, wantDirection;
  } cases[] = {
      {2, 10, 15, 1, 5, -1},
      {2, 10, 25, -1, 5, 1},
      {2, 10, -3, -1, 3, 1},
      {2, 10, 4, -1, 4, -1},
      {2, 10, 30, 1, 10, -1},
      {2, 10, 20, -1, 0, 1},
      // a ping-pong sequence without length has no span to reflect in
      {2, 0, 7, -1, 0, 1},
      {2, -4, -7, -1, 0, 1},
      {1, 10, 12, 1, 2, 1},
      {1, 10, -3, 1, 7, 1},
      {1, 10, 10, -1, 0, -1},
      {1, 0, 12, 1, 12, 1},
      {0, 10, -1, 1, 0, 1},
      {0, 10, 15, 1, 10, 1},
      {0, 10, 4.5f, 1, 4.5f, 1},
      {5, 10, 42, 1, 42, 1},
  };
  for (const Case& c : cases) {
    float head = c.head, direction = c.direction;
    SequenceDraw_WrapNestedHead(c.mode, c.length, &head, &direction);
    EXPECT_FLOAT_EQ(head, c.wantHead) << c.mode << " " << c.length << " " << c.head;
    EXPECT_EQ(direction, c.wantDirection) << c.mode << " " << c.length << " " << c.head;
  }
}

TEST_F(SequenceDrawRules, GraphicTrackFramesFollowTheSpriteRateAgainstTheSequence) {
  auto* track = new GraphicTrack();
  test::AddKey<SequenceGraphicKeyframeData>(track, 0.0f, 20.0f);
  SequenceKeyframeStoreBase* store = track->GetKeyframeStore();
  auto* sequence = new CSequence();
  sequence->m_length = 60.0f;
  CSprite sprite;
  sprite.m_frameCount = 4;
  sprite.m_playbackSpeed = 15.0f;
  sprite.m_playbackSpeedType = 0;
  auto* node = new SequenceEvalNode();
  struct Case {
    float sequenceSpeed;
    int32_t frames, spriteSpeedType;
    float spriteSpeed;
    uint8_t flags;
    float imageIndex, head;
    int32_t want;
  } cases[] = {
      {30, 4, 0, 15, 0, 0, 6, 3},
      {30, 4, 0, 15, 0, 0, 10, 1},
      {30, 4, 0, 15, 0, 0, 25, 2},  // held at the keyframe's end: 20 x 0.5 = 10
      {30, 1, 0, 15, 0, 0, 13, 0},
      // a sequence standing still keeps the sprite's own rate
      {0, 4, 0, 15, 0, 0, 6, 2},
      // frames per game frame: the speed is the factor
      {30, 4, 1, 2, 0, 0, 3, 2},
      {30, 4, 0, 0, 0, 0, 7, 3},
      // the script's image index, clamped to the frames
      {30, 4, 0, 15, kEvalNodeImageIndex, 2.9f, 6, 2},
      {30, 4, 0, 15, kEvalNodeImageIndex, 7.0f, 6, 3},
      {30, 4, 0, 15, kEvalNodeImageIndex, -1.5f, 6, 0},
  };
  for (const Case& c : cases) {
    sequence->m_playbackSpeed = c.sequenceSpeed;
    sprite.m_frameCount = c.frames;
    sprite.m_playbackSpeed = c.spriteSpeed;
    sprite.m_playbackSpeedType = c.spriteSpeedType;
    node->overrideFlags = c.flags;
    node->imageindex = c.imageIndex;
    EXPECT_EQ(GraphicTrack_ImageIndex(&sprite, store, 0, node, sequence, c.head, c.head), c.want)
        << c.sequenceSpeed << " " << c.frames << " " << c.head;
  }
}

TEST_F(SequenceDrawRules, ASequenceInsideItselfStopsAndThePathIsBalanced) {
  SequenceEvalNode* root = nullptr;
  // Index 0 is the sequence being made: its track shows itself.
  TrackShape self;
  self.type = 7;
  self.sequence = 0;
  self.children = {Graphic(-1)};
  CSequence* s = tree->NewSequence({self, Graphic(-1)}, &root);
  ASSERT_EQ(s->m_index, 0);
  // Each level's node leads to a copy of the whole tree again.
  root->firstChild = root;
  CLayerSequenceElement* e = tree->Play(s, root, 5.0f);
  const int32_t before = g_SequenceEvalPath.count;
  DrawSequenceElement(&tree->layer, e);
  EXPECT_EQ(g_SequenceEvalPath.count, before);
  e->m_x = 3.0f;
  e->m_angle = 30.0f;
  DrawSequenceElement(&tree->layer, e);
  EXPECT_EQ(g_SequenceEvalPath.count, before);
  root->firstChild = nullptr;
}

}  // namespace

namespace {

using test::ClipMask;
using test::Graphic;
using test::Part;
using test::TrackShape;

constexpr int32_t kSize = 32;
// Read-back pixels: red in the low byte.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// The graphics fixture's set-up and tear-down, run inside a sequence world.
class GraphicsSession : public test::GraphicsFixtureBase {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  bool OpenDisplay() { return Open(0, kSize, kSize); }
};

class SequencePixels : public test::SequenceWorld {
 protected:
  void SetUp() override {
    test::SequenceWorld::SetUp();
    graphics_.Start();
    ASSERT_TRUE(graphics_.OpenDisplay());
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    surface_ = GR_Surface_Create(kSize, kSize, -1, kSurfaceRGBA8Unorm);
    ASSERT_GE(surface_, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface_, surface_));
    GR_Port_Set(0, 0, kSize, kSize);
    GR_View_Set2D(0, 0, kSize, kSize, 0);
    Graphics::Clear(kBlack, 0, 7, 1.0f);
    savedSprites_ = g_SpriteTable;
    g_SpriteTable = SpriteTableRecord{};
  }
  void TearDown() override {
    tree.reset();
    if (Graphics::HasDevice()) {
      for (CSprite* s : sprites_) delete s;
      g_SpriteTable = savedSprites_;
      GR_Surface_ResetTarget();
      GR_Surface_Free(surface_, true);
      Graphics_FrameEnd(false);
    }
    graphics_.Stop();
    test::SequenceWorld::TearDown();
  }

  // A sprite of w x h texels (0xAARRGGBB) in the next sprite slot.
  int32_t Sprite(int32_t w, int32_t h, const std::vector<uint32_t>& texels) {
    auto* s = new CSprite();
    EXPECT_TRUE(s->LoadStrip(texels.data(), w, h, 1, false, false, false, 0, 0, true));
    sprites_.push_back(s);
    table_.push_back(s);
    g_SpriteTable.sprites = table_.data();
    g_SpriteTable.count = static_cast<int32_t>(table_.size());
    return g_SpriteTable.count - 1;
  }
  int32_t Solid(int32_t w, int32_t h, uint32_t argb) {
    return Sprite(w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), argb));
  }

  std::vector<uint32_t> Pixels() const {
    Graphics::FlushBatch();
    uint32_t* p =
        Graphics::ReadPixels(GR_Texture_GetDeviceTexture(GR_Surface_GetTexture(surface_)), 0, 0, kSize, kSize);
    std::vector<uint32_t> out(p, p + kSize * kSize);
    MemoryManager::Free(p);
    return out;
  }
  struct Probe {
    int32_t x, y;
    uint32_t colour;
  };
  void ExpectProbes(const std::vector<Probe>& probes, const char* what) const {
    const std::vector<uint32_t> p = Pixels();
    for (const Probe& q : probes)
      EXPECT_EQ(p[static_cast<size_t>(q.y * kSize + q.x)], q.colour) << what << " at " << q.x << "," << q.y;
  }

  // The tracks drawn at the head from the nodes the sequence step makes of
  // them; byHand: from the hand-filled ones instead.
  void Draw(const std::vector<TrackShape>& tracks, float head = 0.0f, bool byHand = false) {
    SequenceEvalNode* root = nullptr;
    CSequence* s = tree->NewSequence(tracks, &root);
    element = tree->Play(s, root, head);
    if (!byHand) ASSERT_NE(tree->Evaluate(element), nullptr);
    const int32_t path = g_SequenceEvalPath.count;
    DrawSequenceElement(&tree->layer, element);
    EXPECT_EQ(g_SequenceEvalPath.count, path);
    EXPECT_EQ(g_ClipMaskDepth, 0);
  }

  std::unique_ptr<test::SequenceDrawTree> tree = std::make_unique<test::SequenceDrawTree>();
  CLayerSequenceElement* element = nullptr;

 private:
  GraphicsSession graphics_;
  int32_t surface_ = -1;
  SpriteTableRecord savedSprites_;
  std::vector<CSprite*> sprites_, table_;
};

TEST_F(SequencePixels, TheWalkPairsTracksWithNodesAndDrawsSubTracksAfterTheirParent) {
  const int32_t red = Solid(4, 4, 0xFFFF0000u), green = Solid(4, 4, 0xFF00FF00u), blue = Solid(2, 2, 0xFF0000FFu);
  TrackShape hidden = Graphic(green, 0, 8);
  hidden.hidden = true;
  TrackShape disabled = Graphic(green, 0, 16);
  disabled.disabled = true;
  TrackShape real;
  real.type = 3;
  TrackShape parent = Graphic(red, 8, 8);
  parent.children = {Graphic(blue, 1, 1)};  // in the parent's space: (9, 9)
  TrackShape without = Graphic(green, 24, 0);
  without.node = false;
  // Nodes: hidden, parent (+ child), the last graphic; the others have none.
  Draw({hidden, disabled, real, parent, without, Graphic(green, 16, 24)}, 0.0f, true);
  ExpectProbes({{0, 8, kBlack},
                {0, 16, kBlack},
                {8, 8, kRed},
                {11, 11, kRed},
                {9, 9, kBlue},
                {10, 10, kBlue},
                {12, 12, kBlack},
                {24, 0, kBlack},
                {16, 24, kGreen},
                {19, 27, kGreen}},
               "walk");
}

TEST_F(SequencePixels, TheElementPlacesTheSequenceByPositionScaleAndOrigin) {
  // A 2 x 2 sprite: red, green over blue, white.
  const int32_t quad = Sprite(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  SequenceEvalNode* root = nullptr;
  CSequence* s = tree->NewSequence({Graphic(quad)}, &root);
  element = tree->Play(s, root);
  ASSERT_NE(tree->Evaluate(element), nullptr);
  element->m_x = 16.0f;
  element->m_y = 16.0f;
  element->m_xScale = element->m_yScale = 2.0f;
  DrawSequenceElement(&tree->layer, element);
  ExpectProbes({{16, 16, kRed}, {18, 16, kGreen}, {16, 18, kBlue}, {19, 19, 0xFFFFFFFFu}, {15, 15, kBlack}}, "scaled");
  // The sequence's origin moves it back; the world matrix is as before.
  Graphics::Clear(kBlack, 0, 7, 1.0f);
  s->m_xorigin = 2.0f;
  s->m_yorigin = 1.0f;
  element->m_xScale = element->m_yScale = 1.0f;
  float before[16];
  std::memcpy(before, g_MatrixBlock.m[kMatrixWorld], sizeof before);
  DrawSequenceElement(&tree->layer, element);
  ExpectProbes({{14, 15, kRed}, {15, 16, 0xFFFFFFFFu}, {16, 16, kBlack}}, "origin");
  EXPECT_EQ(std::memcmp(before, g_MatrixBlock.m[kMatrixWorld], sizeof before), 0);
}

TEST_F(SequencePixels, ANestedKeyframeShowsItsSequenceFromItsStartAndOnlyFromItsFirstWholeFrame) {
  const int32_t red = Solid(4, 4, 0xFFFF0000u);
  // The nested sequence shows red only while its head is in 8 .. 10.
  TrackShape late;
  late.type = 1;
  CSequence* nested = tree->NewSequence({late}, nullptr, 30.0f);
  test::AddKey<SequenceGraphicKeyframeData>(tree->tracks.back(), 8.0f, 2.0f)->spriteIndex = red;
  struct Case {
    float keyStart, head;
    bool shown;
  } cases[] = {
      {10.0f, 19.5f, true},  // nested head 9: the keyframe's last whole frame
      {10.0f, 17.9f, false},  // nested head 7.9
      {10.0f, 18.0f, true},
      {10.5f, 10.7f, false},  // found, but frame 10 lies before the key's start
  };
  for (const Case& c : cases) {
    TrackShape shows;
    shows.type = 7;
    shows.children = {Graphic(-1)};  // the node the nested walk pairs with its graphic track
    SequenceEvalNode* root = nullptr;
    CSequence* s = tree->NewSequence({shows}, &root);
    SequenceTrack* track = tree->tracks[tree->tracks.size() - 2];
    test::AddKey<SequenceSequenceKeyframeData>(track, c.keyStart, 10.0f)->sequenceIndex = nested->m_index;
    ASSERT_EQ(track->GetKeyframeStore()->Index(c.head, s->m_length), 0);
    Graphics::Clear(kBlack, 0, 7, 1.0f);
    element = tree->Play(s, root, c.head);
    ASSERT_NE(tree->Evaluate(element), nullptr);
    DrawSequenceElement(&tree->layer, element);
    ExpectProbes({{1, 1, c.shown ? kRed : kBlack}}, "nested");
  }
}

TEST_F(SequencePixels, ANineSliceSpriteStretchesBySliceAndACollapsedNodeDrawsNothing) {
  const int32_t red = Solid(4, 4, 0xFFFF0000u);
  CSprite* sprite = Sprite_Get(red);
  auto* slices = new NineSlice();
  slices->enabled = true;
  slices->left = slices->top = slices->right = slices->bottom = 1;
  sprite->SetNineSlice(slices);
  TrackShape scaled = Graphic(red, 2, 2);
  scaled.scale = 3.0f;
  TrackShape collapsed = Graphic(red, 20, 20);
  collapsed.scale = 0.0f;
  Draw({scaled, collapsed});
  ExpectProbes({{2, 2, kRed}, {13, 13, kRed}, {14, 14, kBlack}, {20, 20, kBlack}}, "nine-slice");
  sprite->SetNineSlice(nullptr);
}

// An 8 x 8 opaque mask whose four corner texels are transparent.
std::vector<uint32_t> CornerlessMask() {
  std::vector<uint32_t> t(64, 0xFFFFFFFFu);
  for (int i : {0, 7, 56, 63}) t[static_cast<size_t>(i)] = 0x00FFFFFFu;
  return t;
}

class ClipMaskPixels : public SequencePixels {
 protected:
  // Blue over the whole target: nothing may be left masked or unwritten.
  void CoverBlue() {
    if (blue_ < 0) blue_ = Solid(kSize, kSize, 0xFF0000FFu);
    Sprite_Get(blue_)->DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  }
  void ExpectAllBlue(const char* what) const {
    const std::vector<uint32_t> p = Pixels();
    int32_t other = 0;
    for (uint32_t c : p) other += c != kBlue ? 1 : 0;
    EXPECT_EQ(other, 0) << what;
  }
  int32_t blue_ = -1;
};

TEST_F(ClipMaskPixels, TheSubjectShowsOnlyUnderTheOpaqueMaskAndEverythingAfterDrawsAgain) {
  const int32_t red = Solid(16, 16, 0xFFFF0000u), mask = Sprite(8, 8, CornerlessMask());
  Draw({ClipMask({Graphic(mask, 4, 4)}, {Graphic(red)})});
  ExpectProbes({{8, 8, kRed},
                {5, 4, kRed},
                {4, 4, kBlack},
                {11, 11, kBlack},
                {11, 4, kBlack},
                {2, 2, kBlack},
                {12, 12, kBlack},
                {15, 15, kBlack}},
               "clipped");
  CoverBlue();
  ExpectAllBlue("after the mask");
}

TEST_F(ClipMaskPixels, TwoMasksSideBySideEachFindTheStencilAsItWas) {
  const int32_t red = Solid(16, 16, 0xFFFF0000u), green = Solid(16, 16, 0xFF00FF00u);
  const int32_t mask = Sprite(8, 8, CornerlessMask());
  // The second mask covers the first one's area: it only clips there when the
  // first gave the stencil back.
  Draw({ClipMask({Graphic(mask, 4, 4)}, {Graphic(red)}), ClipMask({Graphic(mask, 4, 4)}, {Graphic(green)}),
        ClipMask({Graphic(mask, 20, 20)}, {Graphic(red, 16, 16)})});
  ExpectProbes({{8, 8, kGreen}, {5, 4, kGreen}, {2, 2, kBlack}, {24, 24, kRed}, {18, 18, kBlack}, {20, 20, kBlack}},
               "side by side");
}

TEST_F(ClipMaskPixels, ANestedMaskClipsItsSubjectByBothAndTheOuterSubjectGoesOnVisibly) {
  const int32_t red = Solid(16, 16, 0xFFFF0000u), green = Solid(16, 16, 0xFF00FF00u);
  const int32_t blue = Solid(2, 2, 0xFF0000FFu), outer = Sprite(8, 8, CornerlessMask());
  const int32_t inner = Solid(8, 8, 0xFFFFFFFFu);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 0);
  uint32_t before[RENDER_STATE_COUNT];
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) before[id] = RenderStateManager::GetRenderState(id);
  // Inner mask over (8, 8) .. (15, 15): only (8, 8) .. (11, 11) lies in both.
  Draw({ClipMask({Graphic(outer, 4, 4)},
                 {Graphic(red), ClipMask({Graphic(inner, 8, 8)}, {Graphic(green)}), Graphic(blue, 6, 4)})});
  ExpectProbes({{9, 9, kGreen},
                {10, 10, kGreen},
                {5, 5, kRed},
                {10, 5, kRed},
                {6, 4, kBlue},
                {7, 5, kBlue},
                {12, 12, kBlack},
                {13, 9, kBlack},
                {11, 11, kBlack}},
               "nested");
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id)
    EXPECT_EQ(RenderStateManager::GetRenderState(id), before[id]) << "render state " << id;
  // The stencil is back at 0 everywhere: an equal-to-0 test passes on every pixel.
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  RenderStateManager::SetRenderState(RS_STENCILFUNC, 3);
  RenderStateManager::SetRenderState(RS_STENCILREF, 0);
  CoverBlue();
  Graphics::FlushBatch();
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
  ExpectAllBlue("stencil level");
}

TEST_F(ClipMaskPixels, AMaskWithoutASubjectDrawsNothingAndStaysBalanced) {
  const int32_t red = Solid(16, 16, 0xFFFF0000u), mask = Sprite(8, 8, CornerlessMask());
  TrackShape clip = ClipMask({Graphic(mask, 4, 4)}, {Graphic(red)});
  clip.children.pop_back();
  const int32_t depth = g_RenderStateCache.depth;
  Draw({clip, Graphic(red, 16, 16)});
  EXPECT_EQ(g_RenderStateCache.depth, depth);
  ExpectProbes({{8, 8, kBlack}, {20, 20, kRed}}, "no subject");
}

// Pixels that are not black, inside and outside a rectangle [x0, x1) x [y0, y1).
struct Coverage {
  int32_t inside = 0, outside = 0;
};
Coverage CoverageOf(const std::vector<uint32_t>& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Coverage c;
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      if (p[static_cast<size_t>(y * kSize + x)] == kBlack) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? c.inside : c.outside) += 1;
    }
  return c;
}

class TextPixels : public ClipMaskPixels {
 protected:
  // The built-in font's texture belongs to the device of its test.
  void SetUp() override {
    ClipMaskPixels::SetUp();
    Font_FreeDefault();
  }
  void TearDown() override {
    Font_FreeDefault();
    for (CLayerTextElement* e : texts_) {
      MemoryManager::Free(e->m_text);
      delete e;
    }
    ClipMaskPixels::TearDown();
  }
  CLayerTextElement* Text(const char* text) {
    auto* e = new CLayerTextElement();
    e->m_text = static_cast<char*>(MemoryManager::Alloc(strlen(text) + 1, __FILE__, __LINE__, true));
    strcpy(e->m_text, text);
    e->m_blend = 0xFFFFFF;
    texts_.push_back(e);
    return e;
  }
  std::vector<CLayerTextElement*> texts_;
};

TEST_F(TextPixels, WrappedTextTallerThanItsFrameIsClippedAndEveryStateComesBack) {
  CLayerTextElement* e = Text("MMMM MMMM MMMM");
  e->m_wrap = 1;
  e->m_frameW = 40.0f;
  e->m_frameH = 10.0f;
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  uint32_t before[RENDER_STATE_COUNT];
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id) before[id] = RenderStateManager::GetRenderState(id);
  const int32_t font = g_Text.currentIndex;
  const uint32_t colour = g_DrawColour, alpha = g_DrawAlpha;
  DrawTextElement(e);
  const Coverage c = CoverageOf(Pixels(), 0, 0, 41, 11);
  EXPECT_GT(c.inside, 0);
  EXPECT_EQ(c.outside, 0) << "text beyond the frame plus one pixel";
  for (int32_t id = 0; id < RENDER_STATE_COUNT; ++id)
    EXPECT_EQ(RenderStateManager::GetRenderState(id), before[id]) << "render state " << id;
  EXPECT_EQ(TextClipQueue_Count(), 0);
  EXPECT_EQ(g_Text.currentIndex, font);
  EXPECT_EQ(g_DrawColour, colour);
  EXPECT_EQ(g_DrawAlpha, alpha);
  // The same text without wrapping runs past the frame.
  Graphics::Clear(kBlack, 0, 7, 1.0f);
  e->m_wrap = 0;
  DrawTextElement(e);
  EXPECT_GT(CoverageOf(Pixels(), 0, 0, 41, 11).outside, 0);
}

TEST_F(TextPixels, TheOriginCodeMovesTheBlockByWholeFrameHalves) {
  // Code 8 (end, end) with a wrapped 20.7 x 10.2 frame: the origin moves by (20, 10).
  CLayerTextElement* e = Text("MM");
  e->m_wrap = 1;
  e->m_frameW = 20.7f;
  e->m_frameH = 10.2f;
  e->m_origin = 8;
  e->m_x = 24.0f;
  e->m_y = 24.0f;
  e->m_fontIndex = 77;  // no such font: the built-in one
  g_Text.currentIndex = -1;
  DrawTextElement(e);
  const Coverage c = CoverageOf(Pixels(), 4, 14, 32, 32);
  EXPECT_GT(c.inside, 0);
  EXPECT_EQ(c.outside, 0);
  EXPECT_EQ(g_Text.currentIndex, -1);
}

TEST_F(TextPixels, TextInsideAClipMaskIsClippedByTheMaskAloneAndLeavesTheMaskWhole) {
  const int32_t mask = Sprite(8, 8, CornerlessMask()), red = Solid(4, 4, 0xFFFF0000u);
  TrackShape text;
  text.type = 17;
  text.text = "MMMM MMMM MMMM";
  SequenceEvalNode* root = nullptr;
  // A 24 x 24 mask. Text drawn from a sequence starts a line lower, below
  // its 40 x 10 frame; the red square after it, inside both the frame and
  // the mask, needs the mask's stencil where the frame was.
  TrackShape big = Graphic(mask, 4, 4);
  big.scale = 3.0f;
  CSequence* s = tree->NewSequence({ClipMask({big}, {text, Graphic(red, 8, 6)})}, &root);
  // The text track's node: a 40 x 10 frame, wrapped.
  SequenceEvalNode* node = tree->nodes[tree->nodes.size() - 2];
  node->setChannels |= uint64_t{1} << 20;
  node->kind.text.frameSizeX = 40.0f;
  node->kind.text.frameSizeY = 10.0f;
  SequenceTrack* track = tree->tracks[tree->tracks.size() - 2];
  static_cast<SequenceTextKeyframeData*>(Keyframe_GetFirstChannel(track->GetKeyframeStore()->keys[0])->value)->wrap = 1;
  element = tree->Play(s, root);
  DrawSequenceElement(&tree->layer, element);
  ExpectProbes({{8, 6, kRed}, {11, 9, kRed}}, "after the text");
  const Coverage c = CoverageOf(Pixels(), 4, 4, 28, 28);
  EXPECT_GT(c.inside, 16);
  EXPECT_EQ(c.outside, 0);
  EXPECT_EQ(TextClipQueue_Count(), 0);
  CoverBlue();
  ExpectAllBlue("after the text");
}

TEST_F(TextPixels, ATextTrackWithoutAFrameSizeWrapsInNoFrameAndIsNotClipped) {
  TrackShape text;
  text.type = 17;
  text.text = "MM MM";
  SequenceEvalNode* root = nullptr;
  CSequence* s = tree->NewSequence({text}, &root);
  static_cast<SequenceTextKeyframeData*>(Keyframe_GetFirstChannel(tree->tracks[0]->GetKeyframeStore()->keys[0])->value)
      ->wrap = 1;
  element = tree->Play(s, root);
  ASSERT_NE(tree->Evaluate(element), nullptr);
  DrawSequenceElement(&tree->layer, element);
  EXPECT_GT(CoverageOf(Pixels(), 1, 1, kSize, kSize).inside, 16);
  EXPECT_EQ(TextClipQueue_Count(), 0);
}

class InstanceTrackPixels : public SequencePixels {
 protected:
  void SetUp() override {
    // The instance world starts the object layer over: before any sequence object.
    SequencePixels::SetUp();
    if (!Graphics::HasDevice()) return;
    world_ = std::make_unique<test::InstanceWorld>();
    world_->Object(0, "obj");
  }
  void TearDown() override {
    tree.reset();
    ForgetTables();
    world_.reset();
    SequencePixels::TearDown();
  }
  std::unique_ptr<test::InstanceWorld> world_;
};

TEST_F(InstanceTrackPixels, EachChannelDrawsItsOwnInstanceInRoomSpaceWhenTheSequenceDrawsIt) {
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  TrackShape instances;
  instances.type = 14;
  instances.x = 5.0f;  // the node's matrix is not the instances' place
  SequenceEvalNode* root = nullptr;
  CSequence* s = tree->NewSequence({instances}, &root);
  SequenceTrack* track = tree->tracks[0];
  std::vector<SequenceKeyframeData*> data;
  for (int32_t k = 0; k < 4; ++k) {
    data.push_back(SequenceKeyframeData_New(14));
    data.back()->channel = k;
  }
  ASSERT_TRUE(track->GetKeyframeStore()->AddKeyframe(false, test::ChannelMap({data[0], data[1], data[2], data[3]}),
                                                     0.0f, 60.0f));
  SequenceKeyframeBase* key = track->GetKeyframeStore()->keys[0];
  element = tree->Play(s, root);
  element->m_x = 3.0f;
  SequenceInstance* owner = SequenceInstance_Get(element->m_instanceIndex);
  // Flags of the four: drawn; left to its own layer by script; invisible; destroyed.
  const uint32_t flags[] = {INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE, INSTANCE_VISIBLE, INSTANCE_DRAWN_BY_SEQUENCE,
                            INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE | INSTANCE_DESTROYED};
  for (int32_t k = 0; k < 4; ++k) {
    CInstance* instance = world_->Instance(100001 + k, 0);
    instance->i_flags |= flags[k];
    instance->i_spriteindex = Solid(4, 4, colours[k]);
    instance->i_x = static_cast<float>(8 * k);
    instance->i_y = 20.0f;
    int64_t entries[] = {static_cast<int64_t>(SequenceEvalPath_Entry(s)),
                         static_cast<int64_t>(SequenceEvalPath_Entry(track)),
                         static_cast<int64_t>(SequenceEvalPath_Entry(key)),
                         static_cast<int64_t>(SequenceEvalPath_Entry(data[static_cast<size_t>(k)]))};
    SequenceTrackInstance record;
    record.keyframeData = data[static_cast<size_t>(k)];
    record.instanceId = 100001 + k;
    ASSERT_TRUE(owner->m_instanceMap.Insert(EvalPath{4, entries}, record));
  }
  float before[16];
  std::memcpy(before, g_MatrixBlock.m[kMatrixWorld], sizeof before);
  DrawSequenceElement(&tree->layer, element);
  ExpectProbes({{0, 20, kRed}, {3, 23, kRed}, {8, 20, kBlack}, {16, 20, kBlack}, {24, 20, kBlack}, {5, 20, kBlack}},
               "instances");
  EXPECT_EQ(std::memcmp(before, g_MatrixBlock.m[kMatrixWorld], sizeof before), 0);
  // A script giving the second back to the sequence lets it draw there.
  Graphics::Clear(kBlack, 0, 7, 1.0f);
  CInstance* second = Instance_FindById(100002);
  second->i_flags |= INSTANCE_DRAWN_BY_SEQUENCE;
  DrawSequenceElement(&tree->layer, element);
  ExpectProbes({{0, 20, kRed}, {8, 20, kGreen}, {16, 20, kBlack}}, "after the script");
}

class ParticleTrackPixels : public SequencePixels {
 protected:
  void SetUp() override {
    SequencePixels::SetUp();
    resource_.index = 0;
    g_ParticleResources.items = {&resource_};
  }
  void TearDown() override {
    tree.reset();
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    g_ParticleResources.items.clear();
    SequencePixels::TearDown();
  }
  CParticleSystemResource resource_;
};

TEST_F(ParticleTrackPixels, TheSystemTheStepMadeDrawsInItsNodesPlaceAndColour) {
  const int32_t white = Solid(4, 4, 0xFFFFFFFFu);
  TrackShape particles;
  particles.type = 18;
  particles.x = 8.0f;
  particles.y = 8.0f;
  SequenceEvalNode* root = nullptr;
  CSequence* s = tree->NewSequence({particles}, &root);
  test::AddKey<SequenceParticleKeyframeData>(tree->tracks[0], 0.0f, 60.0f)->particleSystemIndex = 0;
  element = tree->Play(s, root);
  element->m_blend = 0x0000FF;  // red
  SequenceEvalNode* node = tree->Evaluate(element);
  ASSERT_NE(node, nullptr);
  const int32_t system = node->kind.particleSystemID;
  ASSERT_NE(ParticleSystem_Get(system), nullptr) << "the step made no system for the track";
  const int32_t type = ParticleType_Create();
  ParticleType_Get(type)->sprite = white;
  ParticleSystem_CreateParticles(system, type, 1, 2.0f, 2.0f);
  DrawSequenceElement(&tree->layer, element);
  // The particle at (2, 2) in the node's space, which the position puts at (8, 8).
  ExpectProbes({{10, 10, kRed}, {13, 13, kRed}, {9, 9, kBlack}, {14, 14, kBlack}, {2, 2, kBlack}}, "particle");
  EXPECT_EQ(g_SequenceEvalPath.count, 0);
}

// The recording device in place of OpenGL: what one sequence asks of it.
class RecordingSession : public test::GraphicsFixture {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  bool OpenDisplay() { return Open(0, kSize, kSize); }
  test::GpuRecorder& Gpu() { return gpu; }
};

class SequenceDeviceTrace : public test::SequenceWorld {
 protected:
  void SetUp() override {
    test::SequenceWorld::SetUp();
    session_.Start();
    ASSERT_TRUE(session_.OpenDisplay());
    ASSERT_TRUE(Graphics_FrameBegin());
    savedSprites_ = g_SpriteTable;
    g_SpriteTable = SpriteTableRecord{};
  }
  void TearDown() override {
    tree.reset();
    for (CSprite* s : sprites_) delete s;
    g_SpriteTable = savedSprites_;
    Graphics_FrameEnd(false);
    session_.Stop();
    test::SequenceWorld::TearDown();
  }
  int32_t Solid(int32_t w, int32_t h) {
    auto* s = new CSprite();
    std::vector<uint32_t> texels(static_cast<size_t>(w * h), 0xFFFFFFFFu);
    EXPECT_TRUE(s->LoadStrip(texels.data(), w, h, 1, false, false, false, 0, 0, true));
    sprites_.push_back(s);
    g_SpriteTable.sprites = sprites_.data();
    g_SpriteTable.count = static_cast<int32_t>(sprites_.size());
    return g_SpriteTable.count - 1;
  }
  RecordingSession session_;
  std::unique_ptr<test::SequenceDrawTree> tree = std::make_unique<test::SequenceDrawTree>();

 private:
  SpriteTableRecord savedSprites_;
  std::vector<CSprite*> sprites_;
};

TEST_F(SequenceDeviceTrace, EachNodeIsADrawOfItsOwnAndTheMaskPassesSetTheStencilInTurn) {
  const int32_t a = Solid(4, 4), b = Solid(4, 4);
  // A nested sequence of one graphic track, shown by a sequence track.
  SequenceEvalNode* nestedRoot = nullptr;
  CSequence* nested = tree->NewSequence({Graphic(b)}, &nestedRoot);
  TrackShape shows;
  shows.type = 7;
  shows.sequence = nested->m_index;
  shows.children = {Graphic(b, 1, 1)};
  TrackShape group = Part(11, {Graphic(a, 2, 2)});
  TrackShape real;
  real.type = 3;
  TrackShape audio;
  audio.type = 2;
  SequenceEvalNode* root = nullptr;
  CSequence* s = tree->NewSequence(
      {Graphic(a), real, audio, group, shows, ClipMask({Graphic(a, 4, 4)}, {Graphic(b), Graphic(a, 8, 8)})}, &root);
  test::GpuRecorder& gpu = session_.Gpu();
  Graphics::FlushBatch();
  const size_t draws = gpu.draws.size(), states = gpu.depthStencils.size(), blends = gpu.blends.size();
  CLayerSequenceElement* e = tree->Play(s, root);
  ASSERT_NE(tree->Evaluate(e), nullptr);
  e->m_x = 1.0f;
  DrawSequenceElement(&tree->layer, e);
  Graphics::FlushBatch();
  // Draws: the graphic, the group's child, the nested graphic and the
  // sequence track's own sub-track (both under the track's first child node,
  // so one batch), the mask, the two subjects, the mask again.
  std::vector<int32_t> passes;
  for (size_t k = states; k < gpu.depthStencils.size(); ++k)
    if (gpu.depthStencils[k].stencilEnable) passes.push_back(gpu.depthStencils[k].front.passOp);
  const std::vector<int32_t> wantPasses = {7, 1, 8};
  EXPECT_EQ(passes, wantPasses);
  std::vector<int32_t> masks;
  for (size_t k = blends; k < gpu.blends.size(); ++k) masks.push_back(gpu.blends[k].writeMask);
  // Colour writes off for the mask, on for the subject, off to undo.
  ASSERT_GE(masks.size(), 3u);
  const std::vector<int32_t> wantMasks = {0, 15, 0};
  EXPECT_EQ(std::vector<int32_t>(masks.end() - 3, masks.end()), wantMasks);
  EXPECT_EQ(gpu.draws.size() - draws, 7u);
  EXPECT_EQ(g_SequenceEvalPath.count, 0);
  // The next draw finds the states of before: colours written, no stencil.
  Sprite_Get(a)->DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::FlushBatch();
  EXPECT_EQ(gpu.blends.back().writeMask, 15);
  EXPECT_FALSE(gpu.depthStencils.back().stencilEnable);
}

}  // namespace
