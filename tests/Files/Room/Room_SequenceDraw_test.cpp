// Sequence elements drawn from hand-filled evaluation nodes: the colour,
// frame and nested-head rules on their own; the track walk, placement,
// clip masks and text blocks drawn on the OpenGL device into a 32 x 32
// surface with a depth-stencil buffer and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Room/Room_TextDraw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"
#include "support/SequenceDrawTree.h"

namespace {

using test::ClipMask;
using test::Graphic;
using test::Part;
using test::TrackSpec;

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
      {2, 10, 15, 1, 5, -1},  {2, 10, 25, -1, 5, 1}, {2, 10, -3, -1, 3, 1}, {2, 10, 4, -1, 4, -1},
      {2, 10, 30, 1, 10, -1}, {2, 10, 20, -1, 0, 1},
      // a ping-pong sequence without length has no span to reflect in
      {2, 0, 7, -1, 0, 1},    {2, -4, -7, -1, 0, 1},
      {1, 10, 12, 1, 2, 1},   {1, 10, -3, 1, 7, 1},  {1, 10, 10, -1, 0, -1}, {1, 0, 12, 1, 12, 1},
      {0, 10, -1, 1, 0, 1},   {0, 10, 15, 1, 10, 1}, {0, 10, 4.5f, 1, 4.5f, 1},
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
  TrackSpec self;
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
