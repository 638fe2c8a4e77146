#include "Files/Run/Run_VirtualKeys.h"

#include <gtest/gtest.h>

#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Buffer/Buffer_Record.h"
#include "Files/Buffer/IBuffer.h"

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

// The saved block: 854, the count 128, then per record s16 flags, s16 index
// and ten s32 (left, top, right, bottom, width, height, two unused words,
// key, button). Every record comes back; a block with another marker or a
// count past the table is refused and the table keeps its state.
TEST(VirtualKeyBlock, SavesAllRecordsAndRefusesOtherBlocks) {
  VirtualKeys_Create();
  VirtualKeyTable[0] = VirtualKeyRecord{kVirtualKeyInUse | kVirtualKeyShown, 1, 2, 11, 22, 65, 0, 0, 10, 20};
  VirtualKeyTable[127] = VirtualKeyRecord{kVirtualKeyInUse, 5, 6, 7, 8, 0, 3, 127, 2, 2};
  CBuffer b(64, BUFFER_GROW, 1);
  IO_SaveVirtualKeys(&b);
  ASSERT_EQ(b.position, 8 + 128 * 44);
  auto s32 = [&](int32_t at) {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<int32_t>(b.data[at + i]) << (8 * i);
    return v;
  };
  EXPECT_EQ(s32(0), 854);
  EXPECT_EQ(s32(4), 128);
  const int32_t last = 8 + 127 * 44;
  EXPECT_EQ(b.data[last] | b.data[last + 1] << 8, kVirtualKeyInUse);
  EXPECT_EQ(b.data[last + 2] | b.data[last + 3] << 8, 127);
  const int32_t want[10] = {5, 6, 7, 8, 2, 2, 0, 0, 0, 3};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s32(last + 4 + 4 * i), want[i]) << "word " << i;

  const std::vector<VirtualKeyRecord> saved = VirtualKeyTable;
  VirtualKeys_Create();
  b.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(IO_LoadVirtualKeys(&b));
  ASSERT_EQ(VirtualKeyTable.size(), 128u);
  for (size_t i = 0; i < 128; ++i) {
    EXPECT_EQ(VirtualKeyTable[i].flags, saved[i].flags) << i;
    EXPECT_EQ(VirtualKeyTable[i].index, saved[i].index) << i;
    EXPECT_EQ(VirtualKeyTable[i].right, saved[i].right) << i;
    EXPECT_EQ(VirtualKeyTable[i].width, saved[i].width) << i;
    EXPECT_EQ(VirtualKeyTable[i].key, saved[i].key) << i;
    EXPECT_EQ(VirtualKeyTable[i].button, saved[i].button) << i;
  }

  struct Case {
    const char* what;
    int32_t marker, count;
    int32_t readTo;  // where the refusal leaves the position
  };
  const Case refused[] = {{"marker 853", 853, 0, 4}, {"count 129", 854, 129, 8}, {"count -1", 854, -1, 8}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    VirtualKeys_Create();
    VirtualKeyTable[3].flags = kVirtualKeyInUse;
    CBuffer block(64, BUFFER_GROW, 1);
    Record_PutS32(&block, c.marker);
    Record_PutS32(&block, c.count);
    for (int i = 0; i < 129 * 11; ++i) Record_PutS32(&block, 1);
    block.Seek(BUFFER_SEEK_START, 0);
    EXPECT_FALSE(IO_LoadVirtualKeys(&block));
    EXPECT_EQ(block.position, c.readTo);
    EXPECT_EQ(VirtualKeyTable[3].flags, kVirtualKeyInUse);
    EXPECT_EQ(VirtualKeyTable[0].flags, 0);
  }
  VirtualKeys_Free();
}

}  // namespace
