// Timeline moments, the "TMLN" chunk and the timeline store.
#include "Files/TimeLine/TimeLine_Main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Type.h"
#include "support/ObjectChunk.h"
#include "support/TimeLineChunk.h"

namespace {

std::vector<int32_t> Times(const CTimeLine& t) { return std::vector<int32_t>(t.times, t.times + t.momentCount); }

bool IsScript(uint64_t entry) { return (entry & 1) != 0; }

TEST(TimeLineMoments, AddingKeepsTheTimesAscendingAndSkipsTakenTimes) {
  CTimeLine t;
  t.AddMoment(20);
  t.AddMoment(5);
  const uint64_t at5 = t.Entry(0), at20 = t.Entry(1);
  t.AddMoment(10);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 20}));
  EXPECT_EQ(t.Entry(0), at5);
  EXPECT_EQ(t.Entry(2), at20);
  ASSERT_NE(t.Entry(1), 0u);
  EXPECT_EQ(reinterpret_cast<const CEvent*>(t.Entry(1))->code, nullptr);
  const uint64_t at10 = t.Entry(1);
  t.AddMoment(10);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 20}));
  EXPECT_EQ(t.Entry(1), at10);
  // A script at 3 goes first; at a taken time it does nothing.
  t.AddScript(3, 7);
  t.AddScript(20, 8);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{3, 5, 10, 20}));
  EXPECT_EQ(t.Entry(0), (uint64_t{7} << 1) | 1);
  t.AddScript(30, 9);
  EXPECT_EQ(t.Entry(4), (uint64_t{9} << 1) | 1);
  EXPECT_EQ(t.entries.count, 5u);
}

TEST(TimeLineMoments, DeletingAMomentKeepsTheOthersInOrder) {
  CTimeLine t;
  for (int32_t time : {5, 10, 20}) t.AddMoment(time);
  const uint64_t at5 = t.Entry(0), at20 = t.Entry(2);
  t.DeleteMoment(7);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 20}));
  t.DeleteMoment(10);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 20}));
  EXPECT_EQ(t.Entry(0), at5);
  EXPECT_EQ(t.Entry(1), at20);
  EXPECT_EQ(t.entries.count, 2u);
  t.DeleteMoment(20);
  t.DeleteMoment(5);
  EXPECT_EQ(t.momentCount, 0);
  EXPECT_EQ(t.times, nullptr);
  t.DeleteMoment(5);
}

TEST(TimeLineMoments, ClearingScriptMomentsFreesNothingAndLeavesNoMoments) {
  CTimeLine t;
  t.AddScript(1, 100);
  t.AddScript(2, 101);
  EXPECT_TRUE(IsScript(t.Entry(0)));
  t.Clear();
  EXPECT_EQ(t.momentCount, 0);
  EXPECT_EQ(t.entries.count, 0u);
  EXPECT_EQ(t.self, &t);
}

class TimeLineStore : public test::ObjectPackageFixture {
 protected:
  void TearDown() override {
    TimeLine_Free();
    ObjectPackageFixture::TearDown();
    std::free(image_);
  }
  // Loads the written package from a block of exactly its size, outside the
  // engine's allocator, so a read before or past it is caught.
  bool LoadExact() {
    writer_.header().version = 17;
    test::WriteObjectChunk(writer_, {}, 17);
    built_ = writer_.build();
    image_ = static_cast<uint8_t*>(std::malloc(built_.size()));
    std::memcpy(image_, built_.base(), built_.size());
    return LoadGameData(image_, built_.size());
  }
  test::Package built_;
  uint8_t* image_ = nullptr;
};

TEST_F(TimeLineStore, TheChunkGivesTimelinesWithTheirMomentsAndCode) {
  const int32_t code = AddCode("krl_Timeline_moment", "exit.i");
  test::WriteTimeLineChunk(
      writer_, {{true, "tl_intro", {{0, code}, {15, -1}, {30, code, false}}}, {false, "", {}}, {true, "tl_outro", {}}});
  ASSERT_TRUE(LoadObjects({}));
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_TRUE(TimeLine_Exists(0));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(-1), "<undefined>");
  EXPECT_EQ(TimeLine_Find("tl_outro"), 2);
  EXPECT_EQ(TimeLine_Find("tl_none"), -1);
  const CTimeLine* t = TimeLine_Get(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Times(*t), (std::vector<int32_t>{0, 15, 30}));
  EXPECT_NE(reinterpret_cast<const CEvent*>(t->Entry(0))->code, nullptr);
  // No code index, or no action list: the moment exists and runs nothing.
  EXPECT_EQ(reinterpret_cast<const CEvent*>(t->Entry(1))->code, nullptr);
  EXPECT_EQ(reinterpret_cast<const CEvent*>(t->Entry(2))->code, nullptr);
  std::vector<int32_t> ids;
  TimeLine_GetIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  // New timelines always append, named by their index.
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_EQ(TimeLine_Add(), 4);
  EXPECT_STREQ(TimeLine_GetName(4), "__newtimeline4");
  EXPECT_TRUE(TimeLine_Delete(3));
  EXPECT_FALSE(TimeLine_Delete(3));
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_EQ(TimeLine_Count(), 5);
  EXPECT_EQ(TimeLine_Add(), 5);
  EXPECT_TRUE(TimeLine_Delete(0));  // a package name is not freed
}

// Whether a name is the store's own is known, not read from the bytes before
// it: forgetting the package leaves the package's names alone however the
// image around them looks, and frees the names the store made.
TEST_F(TimeLineStore, ForgettingThePackageFreesOnlyTheNamesTheStoreMade) {
  writer_.addCode("krl_Object_a_Step_0", {0});
  test::ChunkBody& b = writer_.chunk("TMLN");
  b.u32(3).ref("$near").ref("$marked").ref("$plain");
  b.label("$near").u32(8).u32(0);  // a text at image offset 8: the first chunk's tag
  b.label("$marked").ref("$marked:name").u32(0);
  b.label("$plain").text("tl_plain").u32(0);
  // The engine allocator's two header marks 20 bytes before the name.
  b.u32(0xDEADC0DEu).u32(0xBAADB00Bu).u32(0).u32(0).u32(0).label("$marked:name").cstring("tl_marked").align4();
  ASSERT_TRUE(LoadExact()) << Console();
  ASSERT_EQ(TimeLine_Count(), 3);
  EXPECT_STREQ(TimeLine_GetName(1), "tl_marked");
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_EQ(TimeLine_Add(), 4);
  Game_ForgetPackage();
  EXPECT_EQ(TimeLine_Count(), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(image_ + built_.label("$marked:name")), "tl_marked");
}

TEST_F(TimeLineStore, ABrokenChunkIsRefused) {
  test::ChunkBody& b = writer_.chunk("TMLN");
  b.u32(1).u32(0x7FFFFFF0u);
  EXPECT_FALSE(LoadObjects({}));
  EXPECT_NE(Console().find("TMLN chunk: timeline 0 record lies outside the package"), std::string::npos);
  EXPECT_EQ(TimeLine_Count(), 0);
}

}  // namespace
