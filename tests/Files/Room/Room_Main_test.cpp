// Room and timeline names, as error reports read them.
#include "Files/Room/Room_Main.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Files/Object/Object_Event.h"

namespace {

class RoomNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's arrays stand in for the tables and are taken back before
    // the tables could free them.
    RoomTable.rooms.count = 3;
    RoomTable.rooms.items = reinterpret_cast<void**>(rooms_);
    RoomTable.names = {3, const_cast<char**>(roomNames_)};
    TimelineTable = {2, timelines_, timelineNames_};
  }
  void TearDown() override {
    RoomTable.rooms.count = 0;
    RoomTable.rooms.items = nullptr;
    RoomTable.names = {};
    TimelineTable = {};
  }
  CRoom room0_, room2_;
  CRoom* rooms_[3] = {&room0_, nullptr, &room2_};
  const char* roomNames_[3] = {"rm_first", "rm_gone", "rm_third"};
  int timelineRecord_ = 0;
  CTimeLine* timelines_[2] = {reinterpret_cast<CTimeLine*>(&timelineRecord_), nullptr};
  const char* timelineNames_[2] = {"tl_intro", "tl_gone"};
};

TEST_F(RoomNames, NameOnlyRoomsAndTimelinesThatExist) {
  EXPECT_STREQ(Room_GetName(0), "rm_first");
  EXPECT_STREQ(Room_GetName(2), "rm_third");
  EXPECT_STREQ(Room_GetName(1), "<undefined>");  // empty slot
  EXPECT_STREQ(Room_GetName(-1), "<undefined>");
  EXPECT_STREQ(Room_GetName(3), "<undefined>");
  EXPECT_STREQ(Room_GetName(INT32_MIN), "<undefined>");
  EXPECT_EQ(Room_Find("rm_third"), 2);
  EXPECT_EQ(Room_Find("rm_gone"), -1);  // the name of an empty slot names nothing
  EXPECT_STREQ(Timeline_GetName(0), "tl_intro");
  EXPECT_EQ(Timeline_GetName(1), nullptr);
  EXPECT_EQ(Timeline_GetName(2), nullptr);
  EXPECT_EQ(Timeline_GetName(-5), nullptr);
}

TEST(RoomNamesEmpty, NoTableNamesNothing) {
  EXPECT_STREQ(Room_GetName(0), "<undefined>");
  EXPECT_EQ(Timeline_GetName(0), nullptr);
  EXPECT_EQ(Room_GetCurrent(), nullptr);
}

}  // namespace
