/*
 * Checks the table that owns the paths by id: adding, deleting, copying, finding by name, and
 * filling it from a PATH chunk. The chunk tests build a small image in memory, patch its offsets,
 * and pass it first to the check and then to the loader. The check has to come first, because it
 * is what refuses offsets and counts that would lead outside the image. The table outlives a
 * single test, so it is emptied around each one.
 */
#include "Files/Path/Path_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/PackageView.h"
#include "support/ConsoleCapture.h"
#include "support/ReportCapture.h"

namespace {

class PathTableTest : public ::testing::Test {
 protected:
  // Emptying the table also restarts the ids, which is why the tests can expect the first added
  // path to be 0.
  void SetUp() override { Path_FreeAll(); }
  void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTableTest, AddedPathsAreNamedByIdAndDeletedIdsStayEmpty) {
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_STREQ(Path_GetName(0), "__newpath0");
  EXPECT_EQ(Path_Add(), 1);
  Path_Get(1)->AddPoint(3, 4, 100);
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Exists(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_STREQ(Path_GetName(0), "<undefined>");
  EXPECT_EQ(Path_Add(), 2);  // ids are not reused
  EXPECT_EQ(Path_Find("__newpath2"), 2);
  EXPECT_EQ(Path_Find("__newpath0"), -1);
  std::vector<int32_t> ids;
  Path_ListIndices(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));

  // The copy takes the points of path 1 but is named after its own new id. Duplicating a deleted
  // id gives -1 and adds nothing.
  const int32_t copy = Path_Duplicate(1);
  ASSERT_EQ(copy, 3);
  EXPECT_STREQ(Path_GetName(3), "__newpath3");
  EXPECT_EQ(Path_Get(3)->m_pointCount, 1);
  EXPECT_EQ(Path_Duplicate(0), -1);
  for (int32_t bad : {-1, 99}) {
    EXPECT_FALSE(Path_Exists(bad));
    EXPECT_STREQ(Path_GetName(bad), "<undefined>");
  }
}

TEST_F(PathTableTest, AssigningRefusesItselfAndFillsAnEmptySlot) {
  Path_Add();
  Path_Add();
  Path_Get(0)->AddPoint(1, 2, 100);
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([] { Path_Assign(0, 0); }), "ERROR: Can not assign a path to itself!");
  // A deleted id keeps its slot in the table, so it can still be assigned to. Ids 5 and 7 lie past
  // the table and are refused, as target and as source.
  ASSERT_TRUE(Path_Delete(1));
  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_EQ(Path_Get(1)->m_pointCount, 1);
  EXPECT_FALSE(Path_Assign(5, 0));
  EXPECT_FALSE(Path_Assign(0, 7));
}

// A PATH chunk in an image: the count, the record offsets, then the
// records and their names.
struct PathImage {
  // Offsets in the image count from its first byte, so this pad also keeps real records and names
  // away from offset 0.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);  // room for the chunk header and a leading pad
  uint32_t body = 0;

  void U32(uint32_t v) {
    uint8_t b[4];
    WriteLE32(b, v);
    bytes.insert(bytes.end(), b, b + 4);
  }
  void F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(v);
  }
  PackageView View() { return PackageView{bytes.data(), static_cast<uint32_t>(bytes.size())}; }
};

// One record per entry: name (or none), kind, closed, point count as
// written, points actually written.
PathImage Build(const std::vector<std::pair<const char*, int32_t>>& records, bool zeroName = false) {
  PathImage image;
  image.body = static_cast<uint32_t>(image.bytes.size());
  image.U32(static_cast<uint32_t>(records.size()));
  const size_t table = image.bytes.size();
  // Placeholders for the record offsets, overwritten below once the position of each record is
  // known.
  for (size_t i = 0; i < records.size(); ++i) image.U32(0);
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(image.bytes.size());
    // The address is taken from data() afresh for each patch, because the inserts in between may
    // have moved the buffer.
    WriteLE32(image.bytes.data() + table + 4 * i, at);
    image.U32(0);  // name offset, patched below
    image.U32(0);  // straight
    image.U32(1);  // closed
    image.U32(4);
    // This count is whatever the caller asked for, while two points are always written below. The
    // mismatch is what the broken cases use.
    image.U32(static_cast<uint32_t>(records[i].second));
    for (int32_t p = 0; p < 2; ++p) image.F32(static_cast<float>(p * 10)), image.F32(0), image.F32(100);
    const uint32_t name = static_cast<uint32_t>(image.bytes.size());
    const char* text = records[i].first;
    image.bytes.insert(image.bytes.end(), text, text + strlen(text) + 1);
    if (!zeroName) WriteLE32(image.bytes.data() + at, name);
  }
  return image;
}

TEST_F(PathTableTest, TheChunkLoadsCopiesOfItsPathsAndNames) {
  PathImage image = Build({{"path_a", 2}, {"path_b", 2}});
  ASSERT_TRUE(Path_CheckChunk(image.View(), image.body, static_cast<uint32_t>(image.bytes.size() - image.body)));
  EXPECT_TRUE(Path_LoadChunk(image.View(), image.body));
  // The bytes are overwritten in place, so a name or point still read from the image would come
  // out as garbage here.
  image.bytes.assign(image.bytes.size(), 0xEE);  // nothing may point into the image
  EXPECT_STREQ(Path_GetName(1), "path_b");
  EXPECT_EQ(Path_Find("path_a"), 0);
  ASSERT_NE(Path_Get(0), nullptr);
  EXPECT_TRUE(Path_Get(0)->m_closed);
  // Two points 10 apart and closed: the way back to the first adds a third sample and makes the
  // length 20.
  EXPECT_EQ(Path_Get(0)->m_sampleCount, 3);
  EXPECT_FLOAT_EQ(Path_Get(0)->m_length, 20);
}

TEST_F(PathTableTest, BrokenRecordsAreRefusedBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    PathImage image;
    // The record of "p" starts at 24 (16 pad, 4 count, 4 offset) and the image is 70 bytes long.
    // Cutting 40 leaves 30, so 6 bytes of the 20-byte record head remain.
    uint32_t cut;  // bytes taken off the end
  } cases[] = {
      {"name at offset 0", Build({{"p", 2}}, true), 0},
      {"points past the end", Build({{"p", 2000}}), 0},
      {"negative point count", Build({{"p", -1}}), 0},
      {"record cut short", Build({{"p", 2}}), 40},
  };
  for (Case& c : cases) {
    test::ConsoleCapture console;
    c.image.bytes.resize(c.image.bytes.size() - c.cut);
    const uint32_t length = static_cast<uint32_t>(c.image.bytes.size() - c.image.body);
    EXPECT_FALSE(Path_CheckChunk(c.image.View(), c.image.body, length)) << c.what;
    EXPECT_TRUE(console.Contains("PATH chunk")) << c.what;
  }
  PathImage table = Build({{"p", 2}});
  // 6 bytes hold the count and half of the single 4-byte offset.
  EXPECT_FALSE(Path_CheckChunk(table.View(), table.body, 6));  // the offset table itself is cut
}

}  // namespace
