/*
 * Runs ConvexHullOfPixels on small frames written as text and compares the hull, flattened to x, y
 * pairs, exactly and in order. The last test checks that Sprite_GetConvexHull returns an empty
 * hull for indices that name no sprite.
 */
#include "Files/Sprite/Sprite_ConvexHull.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// A frame from rows of '#' (opaque) and '.' (clear).
struct Frame {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  // The width comes from the first row, so there must be at least one row and all must be equally
  // long.
  explicit Frame(const std::vector<std::string>& rows) {
    h = static_cast<int32_t>(rows.size());
    w = static_cast<int32_t>(rows[0].size());
    // Clear pixels are white with zero alpha, so a test for a nonzero pixel instead of alpha would
    // take them as opaque.
    for (const std::string& r : rows)
      for (char c : r) pixels.push_back(c == '#' ? kOpaque : 0x00FFFFFFu);
  }
};

std::vector<float> Flat(const std::vector<HullPoint>& hull) {
  std::vector<float> out;
  for (const HullPoint& p : hull) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

TEST(ConvexHull, PointsMergeAndBoxes) {
  const std::vector<std::string> example = {"##..", "####"};
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    // Left, top, right, bottom, with both ends included: {0, 0, 3, 1} covers the 4 x 2 example.
    std::vector<float> box;
    // Merging replaces an edge by its midpoint. At 3, the edge (1, 0)-(0, 0) ties at length 1 with
    // the next and goes first, giving (0.5, 0); at 2, that point and (0, 1) give (0.25, 0.5).
    int32_t maxPoints;
    std::vector<float> hull;
  } cases[] = {
      {"the example", example, {0, 0, 3, 1}, -1, {3, 1, 1, 0, 0, 0, 0, 1}},
      {"max 3 merges the first shortest edge", example, {0, 0, 3, 1}, 3, {3, 1, 0.5f, 0, 0, 1}},
      {"max 2", example, {0, 0, 3, 1}, 2, {3, 1, 0.25f, 0.5f}},
      {"max 0 merges nothing", example, {0, 0, 3, 1}, 0, {3, 1, 1, 0, 0, 0, 0, 1}},
      {"max above the size", example, {0, 0, 3, 1}, 9, {3, 1, 1, 0, 0, 0, 0, 1}},
      {"a horizontal line: right end first", {"....", ".###"}, {0, 0, 3, 1}, -1, {3, 1, 1, 1}},
      {"one pixel", {"..", ".#"}, {0, 0, 1, 1}, -1, {1, 1}},
      {"points on an edge are dropped", {"###", "###", "###"}, {0, 0, 2, 2}, -1, {2, 2, 2, 0, 0, 0, 0, 2}},
      {"nothing opaque", {"..", ".."}, {0, 0, 1, 1}, -1, {}},
      {"bottom above top", example, {0, 1, 3, 0}, -1, {}},
      {"only inside the box", example, {0, 0, 1, 0}, -1, {1, 0, 0, 0}},
      // A box past the frame reads only the frame (ASan checks the reads).
      {"a box larger than the frame", example, {-5, -5, 40, 40}, -1, {3, 1, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Frame f(c.rows);
    EXPECT_EQ(Flat(ConvexHullOfPixels(f.pixels.data(), f.w, f.h, c.box.data(), c.maxPoints)), c.hull) << c.what;
  }
}

TEST(ConvexHull, CollinearPointsWithTheFirstGiveTheSameHullWhateverTheirOrder) {
  // The diagonal row ends fall on one ray from the first point.
  const Frame f({"#...", ".#..", "..#.", "####"});
  const float box[4] = {0, 0, 3, 3};
  // Seen from (3, 3), the points (2, 2), (1, 1) and (0, 0) lie in one direction, and only the
  // farthest is a corner.
  EXPECT_EQ(Flat(ConvexHullOfPixels(f.pixels.data(), f.w, f.h, box, -1)),
            (std::vector<float>{3, 3, 0, 0, 0, 3}));
}

TEST(ConvexHull, NoSpriteGivesNothing) {
  EXPECT_TRUE(Sprite_GetConvexHull(-1, -1, 0).empty());
  EXPECT_TRUE(Sprite_GetConvexHull(1 << 20, -1, 0).empty());
}

}  // namespace
