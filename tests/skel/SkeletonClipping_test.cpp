/*
 * Checks the clipping of triangles against a mask polygon, by the area, corners and interpolated
 * uvs of the output. The fixture loads a three-slot skeleton whose first slot shows the mask; a
 * test starts clipping, passes triangles in, reads the result arrays from the clipper and ends
 * clipping through a slot or outright. The mask is cut into triangles, and an input triangle is
 * clipped against each of them, so one input can come back as several pieces.
 */
#include "skel/SkeletonClipping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "skel/SkeletonJson.h"

namespace {

// Slots "mask" (showing the clipping attachment of the given vertices, ending
// at "face"), "face" and "after", all on a root at the origin, y up.
struct Clip {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data = nullptr;
  spSkeleton* skeleton = nullptr;
  spSkeletonClipping* clipping = spSkeletonClipping_create();

  explicit Clip(const std::string& vertices, int count) {
    std::string text =
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"mask\", \"bone\": \"root\", \"attachment\": \"clip\"},"
        "{\"name\": \"face\", \"bone\": \"root\"}, {\"name\": \"after\", \"bone\": \"root\"}],"
        "\"skins\": [{\"name\": \"default\", \"attachments\": {\"mask\": {\"clip\": {\"type\": \"clipping\", \"end\": \"face\","
        "\"vertexCount\": " + std::to_string(count) + ", \"vertices\": [" + vertices + "]}}}}]}";
    data = spSkeletonJson_readSkeletonData(json, text.c_str());
    EXPECT_NE(data, nullptr) << json->error;
    if (!data) return;
    // Set before the world transform, which places the mask's vertices.
    spBone_setYDown(false);
    skeleton = spSkeleton_create(data);
    spSkeleton_updateWorldTransform(skeleton);
  }
  ~Clip() {
    spSkeletonClipping_dispose(clipping);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
  // Gives the number of pieces the mask was cut into, or 0 when clipping is already on. The cast
  // relies on the JSON above, which makes slot 0 show a clipping attachment.
  int Start() {
    spSlot* mask = skeleton->slots[0];
    return spSkeletonClipping_clipStart(clipping, mask, reinterpret_cast<spClippingAttachment*>(mask->attachment));
  }
  // The summed area of the clipped triangles.
  float Area() const {
    // The area is signed by winding, so callers take its absolute value. The triangle count is a
    // count of indexes, hence the step of 3, and an index is doubled to reach its x,y pair.
    float area = 0;
    const float* v = clipping->clippedVertices;
    for (int t = 0; t < clipping->clippedTriangleCount; t += 3) {
      const unsigned short* i = clipping->clippedTriangles + t;
      area += ((v[i[1] * 2] - v[i[0] * 2]) * (v[i[2] * 2 + 1] - v[i[0] * 2 + 1]) -
               (v[i[2] * 2] - v[i[0] * 2]) * (v[i[1] * 2 + 1] - v[i[0] * 2 + 1])) / 2;
    }
    return area;
  }
};

const unsigned short kTriangle[] = {0, 1, 2};

TEST(SkeletonClippingTest, TriangleClippedBySquare) {
  // The same square in both windings, which must give the same result.
  for (const char* square : {"0,0, 10,0, 10,10, 0,10", "0,10, 10,10, 10,0, 0,0"}) {
    SCOPED_TRACE(square);
    Clip c(square, 4);
    ASSERT_NE(c.data, nullptr);
    EXPECT_FALSE(spSkeletonClipping_isClipping(c.clipping));
    EXPECT_EQ(c.Start(), 2);
    EXPECT_TRUE(spSkeletonClipping_isClipping(c.clipping));
    EXPECT_EQ(c.Start(), 0);  // already clipping

    // Clockwise, as a y-down drawing gives it.
    const float vertices[] = {0, 0, 0, 15, 15, 0};
    const float uvs[] = {0, 0, 0, 1, 1, 0};
    spSkeletonClipping_clipTriangles(c.clipping, vertices, 6, kTriangle, 3, uvs, 2);
    // The square's lower-left half whole, and its upper-right half cut by the edge x + y = 15.
    EXPECT_EQ(c.clipping->clippedTriangleCount, 9);
    // The whole half has 3 corners and the cut half 4, so 7 pairs make 14 floats; 1 + 2 triangles
    // make the 9 indexes.
    EXPECT_EQ(c.clipping->clippedVertexCount, 14);
    std::set<std::pair<float, float>> corners;
    for (int i = 0; i < c.clipping->clippedVertexCount; i += 2) {
      float x = c.clipping->clippedVertices[i], y = c.clipping->clippedVertices[i + 1];
      // Both halves contain 10,0 and 0,10. Rounding to thousandths lets the set merge such
      // repeats, so the 7 corners become 5.
      corners.insert({std::round(x * 1000) / 1000, std::round(y * 1000) / 1000});
      // The input's uvs run from 0 to 1 over 15 units, so a corner made by the cut, such as 10,5,
      // must get 10/15 and 5/15.
      EXPECT_NEAR(c.clipping->clippedUVs[i], x / 15, 1e-5f);
      EXPECT_NEAR(c.clipping->clippedUVs[i + 1], y / 15, 1e-5f);
    }
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 5}, {5, 10}, {0, 10}}));
    // The square's 100 less the corner cut off beyond x + y = 15, which is 5 * 5 / 2 = 12.5.
    EXPECT_NEAR(std::fabs(c.Area()), 87.5f, 1e-3f);

    // A triangle wholly outside gives nothing.
    const float away[] = {20, 20, 30, 20, 20, 30};
    spSkeletonClipping_clipTriangles(c.clipping, away, 6, kTriangle, 3, uvs, 2);
    // Output is replaced by each call, so the 9 indexes from before are gone.
    EXPECT_EQ(c.clipping->clippedTriangleCount, 0);

    // Only the end slot stops clipping.
    spSkeletonClipping_clipEnd(c.clipping, c.skeleton->slots[0]);
    EXPECT_TRUE(spSkeletonClipping_isClipping(c.clipping));
    spSkeletonClipping_clipEnd(c.clipping, c.skeleton->slots[1]);
    EXPECT_FALSE(spSkeletonClipping_isClipping(c.clipping));
    EXPECT_EQ(c.Start(), 2);
    spSkeletonClipping_clipEnd2(c.clipping);
    EXPECT_FALSE(spSkeletonClipping_isClipping(c.clipping));
  }
}

TEST(SkeletonClippingTest, ConcavePolygonClipsByItsEars) {
  Clip c("0,0, 20,0, 20,10, 10,10, 10,20, 0,20", 6);
  ASSERT_NE(c.data, nullptr);
  // Six corners give 6 - 2 = 4 triangles.
  EXPECT_EQ(c.Start(), 4);
  // Two triangles over the whole L, vertices 4 floats apart with uvs beside them.
  const float packed[] = {-100, -100, 0, 0, 300, -100, 1, 0, -100, 300, 0, 1, 300, 300, 1, 1};
  const unsigned short two[] = {0, 1, 2, 1, 3, 2};
  // The uvs start 2 floats into the same array and share its stride of 4.
  spSkeletonClipping_clipTriangles(c.clipping, packed, 16, two, 6, packed + 2, 4);
  // The L is 20 * 10 + 10 * 10 = 300. The first triangle reaches x + y = 200 and covers it alone,
  // so the second must add nothing.
  EXPECT_NEAR(std::fabs(c.Area()), 300, 1e-2f);
  for (int i = 0; i < c.clipping->clippedVertexCount; i += 2) {
    float x = c.clipping->clippedVertices[i], y = c.clipping->clippedVertices[i + 1];
    EXPECT_FALSE(x > 10.001f && y > 10.001f) << x << "," << y;  // nothing in the notch
    EXPECT_NEAR(c.clipping->clippedUVs[i], (x + 100) / 400, 1e-5f);
  }
  // An index past the vertices is skipped, not read.
  const unsigned short bad[] = {0, 1, 9};
  spSkeletonClipping_clipTriangles(c.clipping, packed, 16, bad, 3, packed + 2, 4);
  // The whole triangle is dropped although 0 and 1 are valid, as the 4 vertices end at index 3.
  EXPECT_EQ(c.clipping->clippedTriangleCount, 0);
}

}  // namespace
