// Room and timeline names, as error reports read them.
#include "Files/Room/Room_Main.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Files/Object/Object_Event.h"

namespace {

class RoomNames : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomTable = {3, rooms_, roomNames_};
    TimelineTable = {2, timelines_, timelineNames_};
  }
  void TearDown() override {
    RoomTable = {};
    TimelineTable = {};
  }
  CRoom room0_, room2_;
  CRoom* rooms_[3] = {&room0_, nullptr, &room2_};
  const char* roomNames_[3] = {"rm_first", "rm_gone", "rm_third"};
  int timelineRecord_ = 0;
  CTimeline* timelines_[2] = {reinterpret_cast<CTimeline*>(&timelineRecord_), nullptr};
  const char* timelineNames_[2] = {"tl_intro", "tl_gone"};
};

TEST_F(RoomNames, NameOnlyRoomsAndTimelinesThatExist) {
  EXPECT_STREQ(Room_GetName(0), "rm_first");
  EXPECT_STREQ(Room_GetName(2), "rm_third");
  EXPECT_EQ(Room_GetName(1), nullptr);  // empty slot
  EXPECT_EQ(Room_GetName(-1), nullptr);
  EXPECT_EQ(Room_GetName(3), nullptr);
  EXPECT_EQ(Room_GetName(INT32_MIN), nullptr);
  EXPECT_STREQ(Timeline_GetName(0), "tl_intro");
  EXPECT_EQ(Timeline_GetName(1), nullptr);
  EXPECT_EQ(Timeline_GetName(2), nullptr);
  EXPECT_EQ(Timeline_GetName(-5), nullptr);
}

TEST(RoomNamesEmpty, NoTableNamesNothing) {
  EXPECT_EQ(Room_GetName(0), nullptr);
  EXPECT_EQ(Timeline_GetName(0), nullptr);
  EXPECT_EQ(Room_GetCurrent(), nullptr);
}

}  // namespace
