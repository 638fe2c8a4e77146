#include "Files/Run/Run_VirtualKeys.h"

#include <gtest/gtest.h>

#include "Files/Extension/Extension_VirtualKeys.h"

namespace {

TEST(BuildVirtualKeyVertices, KeysMapFromGuiCoordinatesIntoTheLetterbox) {
  const struct {
    const char* what;
    VirtualKeyView view;
    float l, t, r, b;  // the key (0, 0, 100, 50) in window pixels
  } cases[] = {
      {"no GUI size: window coordinates", {-1, -1, 800, 600, false, 0, 0}, 0, 0, 100, 50},
      {"GUI size scales", {400, 300, 800, 600, false, 0, 0}, 0, 0, 200, 100},
      {"one GUI dimension set", {400, -1, 800, 600, false, 0, 0}, 0, 0, 200, 50},
      // A 4:3 surface in a 16:9 window: bars left and right of 160 pixels.
      {"pillarbox", {640, 480, 1280, 720, true, 640, 480}, 160, 0, 160 + 150, 75},
      // A 16:9 surface in a 4:3 window: bars above and below of 75 pixels.
      {"letterbox", {640, 360, 800, 600, true, 640, 360}, 0, 75, 125, 75 + 62.5f},
      {"letterbox off: no bars", {640, 480, 1280, 720, false, 640, 480}, 0, 0, 200, 75},
  };
  VirtualKeyTable = {{kVirtualKeyInUse | kVirtualKeyShown, 0, 0, 100, 50, 1}};
  std::vector<VirtualKeyVertex> v;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BuildVirtualKeyVertices(c.view, &v), 1);
    ASSERT_EQ(v.size(), 6u);
    const float expect[6][2] = {{c.l, c.t}, {c.r, c.t}, {c.r, c.b}, {c.r, c.b}, {c.l, c.b}, {c.l, c.t}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, expect[i][0]) << i;
      EXPECT_FLOAT_EQ(v[i].y, expect[i][1]) << i;
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
      EXPECT_FLOAT_EQ(v[i].z, 0.5f);
      EXPECT_FLOAT_EQ(v[i].u, 0.0f);
      EXPECT_FLOAT_EQ(v[i].v, 0.0f);
    }
  }
  // Only shown keys count; a zero-sized reference draws nothing.
  VirtualKeyTable.push_back({kVirtualKeyInUse, 0, 0, 1, 1, 2});
  VirtualKeyTable.push_back({kVirtualKeyShown, 0, 0, 1, 1, 3});
  EXPECT_EQ(BuildVirtualKeyVertices({-1, -1, 800, 600, false, 0, 0}, &v), 2);
  EXPECT_EQ(v.size(), 12u);
  EXPECT_EQ(BuildVirtualKeyVertices({-1, -1, 0, 0, false, 0, 0}, &v), 0);
  EXPECT_TRUE(v.empty());
  VirtualKeys_Free();
}

}  // namespace
