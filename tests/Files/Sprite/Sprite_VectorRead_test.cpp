// Vector sprite blocks read into their records: the smallest blocks, the
// layouts of each version, sizes, boxes and transforms, and the refusal of
// blocks whose counts, lengths or indices do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "support/ConsoleCapture.h"
#include "support/PackageFixture.h"
#include "support/SpriteChunkWriter.h"
#include "support/StateGuard.h"
#include "support/VectorBlockWriter.h"

namespace {

// Builds vector sprite blocks as bytes, hands them to CSprite and checks the items, timeline, box
// and sizes it keeps. RichBlock gives a valid block with fringes, a gradient and an item of
// unknown type; the version test reads it in several layouts, and the refusal test breaks it in
// one place per case. Reading a gradient makes a texture in the shared g_Textures, so the fixture
// frees the textures after each test. The last test sends the same block through a whole package,
// where the sprite record's own origin and box win over the block's.
class VectorRead : public ::testing::Test {
 protected:
  // GoogleTest calls this before it destroys the fixture's members, so guard_ and console_ are
  // still in place while the textures go.
  void TearDown() override { GR_Texture_FreeAll(); }
  bool Swf(CSprite& s, const std::vector<uint8_t>& b, int32_t xo = 0, int32_t yo = 0) {
    return s.ReadSWFData(b.data(), b.size(), xo, yo);
  }
  test::StateGuard guard_;
  test::ConsoleCapture console_;
};

// One shape item whose subshape has fill and line fringes.
test::SwfBlock RichBlock(uint32_t version) {
  test::SwfBlock b;
  b.version = version;
  test::VItem item;
  item.shape = test::SolidSquare(20, 0xFF0000FF);
  // The square's group already has one fill, so the gradient pushed below becomes fill style 1.
  // Two styles in all make index 2 the first bad one.
  test::VGroup& g = item.shape.groups[0];
  g.lines = {0xFF00FF00};
  test::VFill gradient;
  gradient.type = 2;
  gradient.page = 3;
  gradient.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
  g.fills.push_back(gradient);
  test::VSubshape& s = g.subshapes[0];
  s.line = 0;
  // Edges are pairs of vertex indices, so these four numbers make two edges. The vectors hold an x
  // and a y for each of the square's four vertices.
  s.fillAAEdges = {0, 1, 1, 2};
  s.fillAAVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  // Three line vertices as x, y pairs, joined by one triangle. The fringe edge 0-1 indexes these
  // same vertices, and each of them has its own pair in lineAAVectors.
  s.lineVerts = {0, 0, 1, 0, 1, 1};
  s.lineTris = {0, 1, 2};
  s.lineAAEdges = {0, 1};
  s.lineAAVectors = {0, 1, 0, 1, 0, 1};
  b.items.push_back(item);
  test::VItem other;
  // Type 7 is no known item: it reads back with type 0 and id 0, so the 9 is dropped too.
  other.type = 7;
  other.id = 9;
  b.items.push_back(other);
  b.frames.resize(1);
  b.frames[0].objects.resize(1);
  return b;
}

TEST_F(VectorRead, TheSmallestSWFBlockGivesAnEmptySpriteWithTheRadiusOfItsOrigin) {
  // Eleven zero words: no items, no frames and an empty stage. The radius is the length of the
  // origin (3, 4): 9 + 16 = 25, whose root is 5.
  const std::vector<uint8_t> block(44, 0);
  CSprite s;
  ASSERT_TRUE(Swf(s, block, 3, 4));
  EXPECT_EQ(s.m_swfItemCount, 0);
  ASSERT_NE(s.m_swfTimeline, nullptr);
  EXPECT_TRUE(s.m_swfTimeline->frames.empty());
  EXPECT_EQ(s.m_frameCount, 0);
  EXPECT_EQ(s.m_width, 0);
  EXPECT_EQ(s.m_height, 0);
  for (float edge : s.m_bbox) EXPECT_EQ(edge, 0.0f);
  EXPECT_EQ(s.m_cullRadius, 5);
  EXPECT_EQ(s.m_collisionKind, 0);
  EXPECT_FALSE(s.ReadSWFData(nullptr, 0, 0, 0));
}

TEST_F(VectorRead, EachVersionHasItsSubshapeHeaderAndGradientWords) {
  struct Case {
    // When false, the block is written without a version word, and the reader has to take it as
    // the oldest layout, version 4.
    bool versionWord;
    uint32_t version;
    // Edges expected from RichBlock's fringes: fill fringes are read from version 5 on, line
    // fringes from version 6 on. An older layout leaves the count at 0.
    uint32_t fillAAEdges, lineAAEdges;
    // RichBlock always asks for page 3, but the word exists only in version 8; before that the
    // fill keeps -1.
    int32_t page;
  } cases[] = {
      {false, 4, 0, 0, -1}, {true, 5, 2, 0, -1}, {true, 6, 2, 1, -1}, {true, 7, 2, 1, -1}, {true, 8, 2, 1, 3},
  };
  for (const Case& c : cases) {
    test::SwfBlock b = RichBlock(c.version);
    b.versionWord = c.versionWord;
    CSprite s;
    ASSERT_TRUE(Swf(s, test::WriteSwfBlock(b))) << c.version;
    ASSERT_EQ(s.m_swfItemCount, 2);
    // The cast on the next line is valid only for a shape item, so a wrong type has to end the
    // test here.
    ASSERT_EQ(s.m_swfItems[0]->type, 1u);
    const VectorShape& shape = static_cast<SWFShapeItem*>(s.m_swfItems[0])->shape;
    const VectorSubshape& sub = shape.groups[0].subshapes[0];
    EXPECT_EQ(sub.fillAAEdgeCount, c.fillAAEdges) << c.version;
    EXPECT_EQ(sub.lineAAEdgeCount, c.lineAAEdges) << c.version;
    EXPECT_EQ(sub.lineTriangleCount, 1u);
    const auto* g = static_cast<VectorGradientFill*>(shape.groups[0].fillStyles[1].get());
    EXPECT_EQ(g->texturePageIndex, c.page) << c.version;
    EXPECT_GE(g->textureId, 0) << "a linear ramp is made whatever the page index";
    // The item after the shape is read from the right place.
    EXPECT_EQ(s.m_swfItems[1]->type, 0u) << c.version;
    EXPECT_EQ(s.m_swfItems[1]->id, 0u);
    EXPECT_EQ(s.m_frameCount, 1);
  }
}

TEST_F(VectorRead, AVersionWordOfSixPutsTheItemCountThird) {
  // The high bit of the first word marks a block with a version word, here 6, and the item count
  // follows as 1. Taking the 6 or the 5 as the count would fail the check for one item.
  const uint32_t words[] = {0x80000000u, 6, 1, 5, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> block(sizeof words);
  memcpy(block.data(), words, sizeof words);
  CSprite s;
  ASSERT_TRUE(Swf(s, block));
  ASSERT_EQ(s.m_swfItemCount, 1);
  EXPECT_EQ(s.m_swfItems[0]->type, 0u) << "type 5 is no known item";
}

TEST_F(VectorRead, Version8BitmapsHoldOnlyTheirSizeWordsAndPageIndex) {
  test::SwfBlock b;
  test::VItem bitmap;
  bitmap.type = 2;
  bitmap.bitmap.format = 6;
  bitmap.bitmap.width = bitmap.bitmap.height = 4;
  bitmap.bitmap.page = 2;
  // The same bitmap twice: the second one comes out right only if the first was read to its exact
  // end.
  b.items = {bitmap, bitmap};
  CSprite s;
  ASSERT_TRUE(Swf(s, test::WriteSwfBlock(b)));
  ASSERT_EQ(s.m_swfItemCount, 2);
  const auto* item = static_cast<SWFBitmapItem*>(s.m_swfItems[1]);
  EXPECT_EQ(item->texturePageIndex, 2);
  EXPECT_EQ(item->textureId, -1);
  // The width of 4 in the block is read past and not copied to the item; the item keeps just its
  // page.
  EXPECT_EQ(item->width, 0u);
}

TEST_F(VectorRead, SizesBoxesColourTransformsAndDisplayEntriesAsStored) {
  test::SwfBlock b;
  b.stage[0] = -200;  // twips: -10 .. 90 by 0 .. 50 pixels
  // The stage is stored left, right, top, bottom, while m_bbox holds left, top, right, bottom. At
  // 20 twips a pixel, 1800 becomes 90 in m_bbox[2].
  b.stage[1] = 1800;
  b.stage[3] = 1000;
  test::VObject o;
  o.word0 = 0;
  o.item = 99;  // not drawn, so not checked
  // Bytes 0 and 2 change places on reading, so 10, 20, 30, 40 is kept as 30, 20, 10, 40.
  const int32_t mul[4] = {10, 20, 30, 40};
  memcpy(o.mulStored, mul, sizeof mul);
  o.bounds[1] = 20;
  // Unlike the bounds, where 20 becomes 1.0, the translation is kept as stored: 40 stays 40.
  o.m[2] = 40;
  b.frames.resize(1);
  b.frames[0].objects = {o};
  CSprite s;
  ASSERT_TRUE(Swf(s, test::WriteSwfBlock(b)));
  EXPECT_EQ(s.m_width, 90) << "the stage's right edge, not its width";
  EXPECT_EQ(s.m_height, 50);
  EXPECT_EQ(s.m_bbox[0], -10.0f);
  EXPECT_EQ(s.m_bbox[2], 90.0f);
  const SWFFrameObject& stored = s.m_swfTimeline->frames[0].objects[0];
  EXPECT_EQ(stored.word0, 0u);
  EXPECT_EQ(stored.colourMul[0], 30);
  EXPECT_EQ(stored.colourMul[1], 20);
  EXPECT_EQ(stored.colourMul[2], 10);
  EXPECT_EQ(stored.colourMul[3], 40);
  EXPECT_FLOAT_EQ(stored.bounds[1], 1.0f);
  EXPECT_EQ(stored.matrix[12], 40.0f) << "the translation sits in the fourth row";
  EXPECT_EQ(stored.matrix[0], 1.0f);
  EXPECT_EQ(stored.matrix[15], 1.0f);
}

TEST_F(VectorRead, SVGBlocksGiveFramesShapesSizesAndTheRadius) {
  test::SvgBlock b;
  test::VShape box = test::SolidSquare(30, 0xFF0000FF);
  // Shape bounds are in pixels here, not twips. A bottom edge of 40 on a square of 30 tells height
  // and width apart.
  box.bounds[3] = 40;
  b.shapes = {box};
  CSprite s;
  const auto bytes = test::WriteSvgBlock(b);
  // The version comes in as the last argument. The radius is again the length of the origin: 225 +
  // 400 = 625, whose root is 25.
  ASSERT_TRUE(s.ReadVectorData(bytes.data(), bytes.size(), 15, 20, 8));
  EXPECT_EQ(s.m_cullRadius, 25);
  EXPECT_EQ(s.m_width, 30);
  EXPECT_EQ(s.m_height, 40);
  EXPECT_EQ(s.m_bbox[2], 30.0f);
  EXPECT_EQ(s.m_bbox[3], 40.0f);
  ASSERT_EQ(s.m_vectorShapeCount, 1);
  // The square's two triangles have three corners each, and the vertex count follows those six
  // corners, not the four points they share.
  EXPECT_EQ(s.m_vectorShapes[0]->vertexCount, 6u);

  // Before version 4: one frame showing shape 0, no counts in front.
  b.version = 3;
  const auto old = test::WriteSvgBlock(b);
  CSprite t;
  ASSERT_TRUE(t.ReadVectorData(old.data(), old.size(), 0, 0, 3));
  EXPECT_EQ(t.m_frameCount, 1);
  ASSERT_EQ(t.m_vectorShapeCount, 1);
  EXPECT_EQ(t.m_vectorFrameShapes[0], 0u);

  // No frames at all: read, with nothing to show.
  b.version = 8;
  // The shape stays in the block; only the list of frames is emptied, so the frame table has to be
  // null rather than an allocation of size 0.
  b.frameShapes.clear();
  const auto none = test::WriteSvgBlock(b);
  CSprite u;
  ASSERT_TRUE(u.ReadVectorData(none.data(), none.size(), 0, 0, 8));
  EXPECT_EQ(u.m_frameCount, 0);
  EXPECT_EQ(u.m_vectorFrameShapes, nullptr);
}

TEST_F(VectorRead, BlocksThatDoNotFitAreRefusedWithOneLineAndLeaveNothing) {
  using Change = std::function<void(test::SwfBlock&)>;
  struct Case {
    const char* what;
    Change change;
  };
  // Returns a reference, so that each change below lands in the block that is then written, not in
  // a copy.
  auto sub = [](test::SwfBlock& b) -> test::VSubshape& { return b.items[0].shape.groups[0].subshapes[0]; };
  const Case cases[] = {
      {"triangle index at 65535", [&](test::SwfBlock& b) { sub(b).tris[5] = 65535; }},
      {"triangle index past the vertices", [&](test::SwfBlock& b) { sub(b).tris[0] = 4; }},
      {"line triangle past its vertices", [&](test::SwfBlock& b) { sub(b).lineTris[2] = 3; }},
      {"fringe edge past the vectors", [&](test::SwfBlock& b) { sub(b).fillAAVectors.resize(4); }},
      {"line fringe edge past its vertices", [&](test::SwfBlock& b) { sub(b).lineAAEdges[1] = 3; }},
      {"fill style past the styles", [&](test::SwfBlock& b) { sub(b).fill = 2; }},
      {"line style past the colours", [&](test::SwfBlock& b) { sub(b).line = 1; }},
      {"baked colours fewer than the vertices",
       [&](test::SwfBlock& b) {
         // Fill 1 is the gradient. Two baked colours against four vertices would leave vertices 2
         // and 3 without one.
         sub(b).fill = 1;
         sub(b).colours = {1, 2};
       }},
      {"display entry past the items", [](test::SwfBlock& b) { b.frames[0].objects[0].item = 2; }},
      {"mask box too large",
       [](test::SwfBlock& b) {
         // 400000 twips are 20000 pixels across. The mask itself is a single short run, so it is
         // the box that causes the refusal.
         b.stage[1] = 20.0f * 20000;
         b.masks = {{0x00}};
       }},
  };
  for (const Case& c : cases) {
    test::SwfBlock b = RichBlock(8);
    c.change(b);
    // Taken before the read, because a good RichBlock would add a ramp. An equal count afterwards
    // shows that the refusal left no texture behind.
    const int32_t textures = g_Textures.count();
    CSprite s;
    // Drops the text of the previous case; the check for a single newline below counts this case
    // alone.
    console_.Clear();
    EXPECT_FALSE(Swf(s, test::WriteSwfBlock(b))) << c.what;
    EXPECT_EQ(s.m_swfItems, nullptr) << c.what;
    EXPECT_EQ(s.m_swfTimeline, nullptr) << c.what;
    EXPECT_EQ(g_Textures.count(), textures) << c.what << ": no ramp made for a refused block";
    const std::string text = console_.All();
    EXPECT_NE(text.find("Vector sprite data of a sprite is broken"), std::string::npos) << c.what;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what;
  }
  // Every block cut short at a word is refused; counts then pass the end.
  const auto whole = test::WriteSwfBlock(RichBlock(8));
  // Starts at length 0 and stops one word before the full length. The pointer still leads to the
  // whole block, so the reader has to go by the length it is given.
  for (size_t n = 0; n < whole.size(); n += 4) {
    CSprite s;
    EXPECT_FALSE(s.ReadSWFData(whole.data(), n, 0, 0)) << n;
  }
  // SVG: a frame naming a shape past the shapes, a negative count.
  test::SvgBlock svg;
  // One shape makes 0 the only valid index, so the second frame's 1 is just past the end.
  svg.shapes = {test::SolidSquare(4, 1)};
  svg.frameShapes = {0, 1};
  auto bytes = test::WriteSvgBlock(svg);
  CSprite s;
  EXPECT_FALSE(s.ReadVectorData(bytes.data(), bytes.size(), 0, 0, 8));
  // The frame list is made valid again, so the first word, now -1 as a signed number, is the only
  // thing wrong.
  svg.frameShapes = {0};
  bytes = test::WriteSvgBlock(svg);
  bytes[0] = 0xFF, bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0xFF;
  EXPECT_FALSE(s.ReadVectorData(bytes.data(), bytes.size(), 0, 0, 8));
  EXPECT_EQ(s.m_vectorShapes, nullptr);
}

class VectorPackage : public test::PackageFixture {};

TEST_F(VectorPackage, ThePackageCheckRefusesABrokenVectorBlockAndReadsAGoodOne) {
  for (bool broken : {false, true}) {
    test::SwfBlock b = RichBlock(8);
    // An index of 65535 is far past the square's four vertices, and here it has to stop the load
    // of the whole package.
    if (broken) b.items[0].shape.groups[0].subshapes[0].tris[1] = 65535;
    test::SpriteRecordDesc r;
    r.version = 3;
    r.kind = 1;
    r.xorigin = 3;
    r.vectorData = test::WriteSwfBlock(b);
    test::PackageWriter w;
    test::WriteSprites(w, {r});
    EXPECT_EQ(Load(w), !broken);
    if (broken) {
      // One bad sprite leaves the sprite table empty, so there is no sprite to look at and the
      // round ends here.
      EXPECT_EQ(g_SpriteTable.count, 0);
      continue;
    }
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_type, kSpriteVector);
    EXPECT_EQ(s->m_swfItemCount, 2);
    EXPECT_EQ(s->m_xorigin, 3) << "the record's origin stays";
    EXPECT_EQ(s->m_bbox[2], 15.0f) << "the record's box stays";
    // The good package comes first in the loop. It is forgotten here so that the broken one is not
    // loaded on top of it.
    Game_ForgetPackage();
  }
}

}  // namespace
