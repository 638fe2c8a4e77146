/*
 * Checks hit testing against bounding box polygons by building a tiny skeleton from JSON text made
 * on the spot. The fixture takes vertex lists, turns them into slots and skin entries, loads them,
 * poses the skeleton and fills the bounds, so a test can query straight away. The bounds are a
 * snapshot of the pose: after a slot changes, a test has to call the update again before it reads
 * them.
 */
#include "skel/SkeletonBounds.h"

#include <gtest/gtest.h>

#include <string>

#include "skel/SkeletonJson.h"

namespace {

// One root bone at the origin, y up; each slot shows the bounding box of its vertices.
struct Shapes {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data = nullptr;
  spSkeleton* skeleton = nullptr;
  spSkeletonBounds* bounds = spSkeletonBounds_create();

  explicit Shapes(std::initializer_list<const char*> polygons) {
    std::string slots, skin;
    int i = 0;
    for (const char* vertices : polygons) {
      std::string name = "s" + std::to_string(i++);
      int floats = 1;
      // Floats are one more than the commas: "0,0, 10,0, 10,10, 0,10" has 7 commas, so 8 floats
      // and a vertexCount of 4.
      for (const char* c = vertices; *c; c++) floats += *c == ',';
      slots += std::string(slots.empty() ? "" : ",") + "{\"name\": \"" + name + "\", \"bone\": \"root\", \"attachment\": \"" + name + "\"}";
      skin += std::string(skin.empty() ? "" : ",") + "\"" + name + "\": {\"" + name +
              "\": {\"type\": \"boundingbox\", \"vertexCount\": " + std::to_string(floats / 2) + ", \"vertices\": [" +
              vertices + "]}}";
    }
    std::string text = "{\"bones\": [{\"name\": \"root\"}], \"slots\": [" + slots +
                       "], \"skins\": [{\"name\": \"default\", \"attachments\": {" + skin + "}}]}";
    data = spSkeletonJson_readSkeletonData(json, text.c_str());
    EXPECT_NE(data, nullptr) << json->error;
    // A constructor cannot use ASSERT, so it records the failure and leaves the skeleton null.
    if (!data) return;
    skeleton = spSkeleton_create(data);
    // The setting takes no skeleton and is shared, so it is set here before the world transform
    // rather than left to test order.
    spBone_setYDown(false);
    spSkeleton_updateWorldTransform(skeleton);
    spSkeletonBounds_update(bounds, skeleton, true);
  }
  ~Shapes() {
    // Users go before what they were built from: the skeleton before its data, the loader before
    // its atlas.
    spSkeletonBounds_dispose(bounds);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
};

TEST(SkeletonBoundsTest, SquareHitsAndMisses) {
  Shapes s({"0,0, 10,0, 10,10, 0,10"});
  ASSERT_EQ(s.bounds->count, 1);
  EXPECT_EQ(s.bounds->polygons[0]->count, 8);
  EXPECT_EQ(s.bounds->minX, 0);
  EXPECT_EQ(s.bounds->minY, 0);
  EXPECT_EQ(s.bounds->maxX, 10);
  EXPECT_EQ(s.bounds->maxY, 10);
  struct Point {
    float x, y;
    bool inside;
  };
  for (const Point& p : {Point{5, 5, true}, Point{15, 5, false}, Point{-1, 5, false}, Point{5, 11, false}}) {
    EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, p.x, p.y) != nullptr, p.inside) << p.x << "," << p.y;
  }
  EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, 5, 5), s.bounds->boundingBoxes[0]);
  struct Segment {
    float x1, y1, x2, y2;
    bool crosses;
  };
  // Edges are what count: 2,2 to 8,8 lies wholly inside and misses, while 10,-5 to 10,0 hits by
  // just touching a corner.
  for (const Segment& g : {Segment{-5, 5, 5, 5, true}, Segment{11, 0, 11, 10, false}, Segment{2, 2, 8, 8, false},
                           Segment{10, -5, 10, 0, true}, Segment{-5, -5, 15, 15, true}}) {
    EXPECT_EQ(spSkeletonBounds_intersectsSegment(s.bounds, g.x1, g.y1, g.x2, g.y2) != nullptr, g.crosses)
        << g.x1 << "," << g.y1 << " " << g.x2 << "," << g.y2;
  }
}

TEST(SkeletonBoundsTest, ConcavePolygonsAndSeveralBoxes) {
  // A U open at the top, and a square off to the right.
  Shapes s({"0,0, 30,0, 30,30, 20,30, 20,10, 10,10, 10,30, 0,30", "40,0, 50,0, 50,10, 40,10"});
  ASSERT_EQ(s.bounds->count, 2);
  EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, 5, 20), s.bounds->boundingBoxes[0]);
  // This point is within the U's own extents, 0 to 30 both ways, so a mere box check would wrongly
  // hit.
  EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, 15, 20), nullptr);  // in the notch
  EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, 45, 5), s.bounds->boundingBoxes[1]);
  EXPECT_EQ(s.bounds->maxX, 50);
  EXPECT_EQ(s.bounds->maxY, 30);

  // A slot that stops showing its box leaves the polygon out.
  spSlot_setAttachment(s.skeleton->slots[0], nullptr);
  spSkeletonBounds_update(s.bounds, s.skeleton, true);
  ASSERT_EQ(s.bounds->count, 1);
  // The square has moved to index 0, and the U's old extents no longer count.
  EXPECT_EQ(s.bounds->minX, 40);
  EXPECT_EQ(spSkeletonBounds_containsPoint(s.bounds, 5, 20), nullptr);
  spSlot_setAttachment(s.skeleton->slots[1], nullptr);
  spSkeletonBounds_update(s.bounds, s.skeleton, true);
  EXPECT_EQ(s.bounds->count, 0);
  // With no polygons left the extents fall back to 0 instead of keeping 50.
  EXPECT_EQ(s.bounds->maxX, 0);
}

}  // namespace
