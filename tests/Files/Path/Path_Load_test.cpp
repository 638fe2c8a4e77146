// The PATH chunk through the package reader.
#include <gtest/gtest.h>

#include "Files/Path/Path_Main.h"
#include "support/PackageFixture.h"
#include "support/PackageWriter.h"

namespace {

class PathPackageTest : public test::PackageFixture {};

// Writes a table of three entries whose middle one is 0, a gap. With named false, the first path
// gets 0 where its name offset belongs, and the rest of the record stays well formed.
void AddPaths(test::PackageWriter& writer, bool named) {
  test::ChunkBody& body = writer.chunk("PATH");
  body.u32(3).ref("walk").u32(0).ref("loop");
  body.label("walk");
  if (named) body.text("path_walk");
  else body.u32(0);
  body.u32(0).u32(0).u32(4).u32(2);
  // Two points, (0, 0) at speed 100 and (30, 40) at speed 50. They are 50 apart, and halfway
  // between them the speed is 75.
  body.f32(0).f32(0).f32(100).f32(30).f32(40).f32(50);
  body.label("loop").text("path_loop").u32(1).u32(1).u32(2).u32(3);
  body.f32(0).f32(0).f32(100).f32(100).f32(0).f32(100).f32(100).f32(100).f32(100);
}

TEST_F(PathPackageTest, PathsLoadWithTheirNamesAndGaps) {
  test::PackageWriter writer;
  AddPaths(writer, true);
  ASSERT_TRUE(Load(writer)) << Console();
  EXPECT_EQ(PathTable.count, 3);
  EXPECT_STREQ(Path_GetName(0), "path_walk");
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_Find("path_loop"), 2);
  EXPECT_FLOAT_EQ(Path_Get(0)->m_length, 50);
  EXPECT_EQ(Path_Get(0)->GetPosition(0.5f).speed, 75);
  EXPECT_EQ(Path_Get(2)->m_kind, 1);
  EXPECT_TRUE(Path_Get(2)->m_closed);
  Game_ForgetPackage();
  EXPECT_EQ(PathTable.count, 0);
}

TEST_F(PathPackageTest, APathWithoutANameRefusesThePackage) {
  test::PackageWriter writer;
  AddPaths(writer, false);
  EXPECT_FALSE(Load(writer));
  // The message has to name the path and the field at fault, and the refused package must leave
  // the table empty.
  EXPECT_NE(Console().find("PATH chunk: path 0 name lies outside the package"), std::string::npos) << Console();
  EXPECT_EQ(PathTable.count, 0);
}

}  // namespace
