/*
 * Loads three small objects, builds the per-event object lists and compares them with the expected
 * indices. An inherited event counts for the heir, and a second build must give the same lists
 * rather than append to them.
 */
#include "Files/Object/Object_EventLists.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ObjectChunk.h"

namespace {

using ObjectEventListsTest = test::ObjectPackageFixture;

std::vector<int32_t> List(int32_t type, int32_t number) {
  const ObjectEventList& l = ObjectEventLists.lists[type][number];
  return std::vector<int32_t>(l.indices, l.indices + l.count);
}

TEST_F(ObjectEventListsTest, ObjectsAreListedByTheEventsTheyCanRun) {
  ASSERT_TRUE(LoadObjects({
      Named("alarm_without_code", -1, {{2, 3, -1}, {3, 0, -1}}),
      Named("stepper", -1, {{3, 0, 0}, {8, 78, 0}, {8, 77, 1}, {0, 0, 0}}),
      Named("heir", 1),
  }));
  Object_BuildEventLists();
  EXPECT_EQ(List(2, 3), std::vector<int32_t>{0});
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(List(8, 77), (std::vector<int32_t>{1, 2}));
  // Code alone does not list an object here: {8, 78} has code 0 yet stays empty, while {8, 77} is
  // listed.
  EXPECT_TRUE(List(8, 78).empty());
  EXPECT_EQ(List(0, 0), (std::vector<int32_t>{1, 2}));
  // Rebuilding starts the counts afresh and grows by five.
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ObjectEventLists.lists[3][0].capacity, 5);
}

}  // namespace
