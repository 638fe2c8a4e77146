#include "Files/Time/TimeSource.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeSources, BothRootsAndTheirChildrenAdvance) {
  TimeSources_Advance(5);  // no manager: nothing happens
  TimeSourceManager_Create();
  ASSERT_NE(g_TimeSourceManager, nullptr);
  TimeSource* game = g_TimeSourceManager->roots[kTimeSourceGame];
  TimeSource* child = new TimeSource();
  game->AddChild(child);
  EXPECT_EQ(game->ChildCount(), 1);
  TimeSources_Advance(1500);
  TimeSources_Advance(500);
  EXPECT_EQ(game->Elapsed(), 2000);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceReal]->Elapsed(), 2000);
  EXPECT_EQ(child->Elapsed(), 2000);
  // A second run's manager starts from nothing.
  TimeSourceManager_Create();
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->ChildCount(), 0);
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->Elapsed(), 0);
  TimeSourceManager_Delete();
  EXPECT_EQ(g_TimeSourceManager, nullptr);
  TimeSourceManager_Delete();
}

}  // namespace
