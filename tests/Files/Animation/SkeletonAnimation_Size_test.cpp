// The size and box of a skeleton sprite: regions' corners and meshes'
// vertices in the world pose, truncated bound by bound, the current skin
// first and then each skin, and nothing shown at all.
#include "Files/Animation/SkeletonAnimation_Size.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "skel/SkelFixture.h"
#include "skel/Skeleton.h"

namespace {

// One page with two regions, box of 16 x 24 and hat of 10 x 6. The cases give some attachments
// another size than their region, so the box has to come from the attachment.
constexpr const char* kAtlas = "p.png\nsize: 64, 64\nbox\nbounds: 0, 0, 16, 24\nhat\nbounds: 16, 0, 10, 6\n";

// Puts a whole skeleton text together around a root bone. `bones` is appended directly after the
// root, so it must begin with its own comma.
std::string Skeleton(const std::string& slots, const std::string& skins, const std::string& bones = "") {
  return R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"})" + bones + R"(],"slots":[)" + slots +
         R"(],"skins":[)" + skins + "]}";
}

TEST(SkeletonSize, TheBoxOfWhatThePoseShows) {
  // Bounds are y down and cut towards zero one by one. The hat at x 10.6 with width 4 spans 8.6 to
  // 12.6, which gives 8 and 12; the mesh's y of 0 to 6 becomes a top of -6 and a bottom of 0.
  const struct {
    const char* name;
    std::string json;
    bool found;
    float box[4];  // left, top, right, bottom
    int32_t width, height;
  } cases[] = {
      {"a region about the root",
       Skeleton(R"({"name":"s","bone":"root","attachment":"box"})",
                R"({"name":"default","attachments":{"s":{"box":{"width":16,"height":24}}}})"),
       true,
       {-8, -12, 8, 12},
       16,
       24},
      {"a region on a moved bone, truncated",
       Skeleton(R"({"name":"s","bone":"arm","attachment":"hat"})",
                R"({"name":"default","attachments":{"s":{"hat":{"width":4,"height":2}}}})",
                R"(,{"name":"arm","parent":"root","x":10.6})"),
       true,
       {8, -1, 12, 1},
       4,
       2},
      {"a mesh",
       Skeleton(R"({"name":"s","bone":"root","attachment":"hat"})",
                R"({"name":"default","attachments":{"s":{"hat":{"type":"mesh","uvs":[0,0,1,0,1,1,0,1],)"
                R"("triangles":[0,1,2,2,3,0],"hull":4,"vertices":[-5,0,5,0,5,6,-5,6]}}}})"),
       true,
       {-5, -6, 5, 0},
       10,
       6},
      {"only another skin shows something",
       Skeleton(R"({"name":"s","bone":"root","attachment":"box"})",
                R"({"name":"default","attachments":{}},)"
                R"({"name":"alt","attachments":{"s":{"box":{"width":6,"height":4}}}})"),
       true,
       {-3, -2, 3, 2},
       6,
       4},
      {"nothing shown",
       Skeleton(R"({"name":"s","bone":"root"})", R"({"name":"default","attachments":{}})"),
       false,
       {0, 0, 0, 0},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    skeltest::Data d(c.json, kAtlas);
    ASSERT_NE(d.data, nullptr) << (d.json != nullptr && d.json->error != nullptr ? d.json->error : "");
    const SkeletonSpriteData sprite = {d.json, d.data, d.atlas, nullptr};
    // Started at -1, so the case that shows nothing proves that 0 x 0 is really written. Measuring
    // the size succeeds there, while measuring the bounds reports false.
    int32_t w = -1, h = -1;
    ASSERT_TRUE(SkeletonSprite_MeasureSize(&sprite, &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // 99 is in no expected box, so a bounds call that finds nothing must leave all four values
    // alone.
    float box[4] = {99, 99, 99, 99};
    EXPECT_EQ(SkeletonSprite_MeasureBounds(&sprite, box), c.found);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(box[k], c.found ? c.box[k] : 99.0f) << k;
  }
  SkeletonAnimation_Reset();
}

// Without data the calls report false, and the width keeps the 7 it came with.
TEST(SkeletonSize, NoDataMeasuresNothing) {
  const SkeletonSpriteData empty = {};
  int32_t w = 7, h = 7;
  float box[4] = {};
  EXPECT_FALSE(SkeletonSprite_MeasureSize(nullptr, &w, &h));
  EXPECT_FALSE(SkeletonSprite_MeasureSize(&empty, &w, &h));
  EXPECT_FALSE(SkeletonSprite_MeasureBounds(&empty, box));
  EXPECT_EQ(w, 7);
  EXPECT_FALSE(SkeletonBounds(nullptr, box));
}

}  // namespace
