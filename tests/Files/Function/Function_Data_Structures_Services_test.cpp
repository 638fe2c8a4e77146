// The C-level data-structure services and the extension slots they fill.
#include <gtest/gtest.h>

#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Data_Structures_Services.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"

namespace {

class DsServicesTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    Function_ResetRegistry();
    DS_InitFunctions();
    Buffer_FreeAll();
  }
  void TearDown() override {
    Buffer_FreeAll();
    dstest::ContainerTest::TearDown();
    Function_ResetRegistry();
  }
};

TEST_F(DsServicesTest, ListsAndMapsFilledFromC) {
  const int32_t list = DsListCreate();
  const int32_t map = DsMapCreate();
  ASSERT_EQ(list, 0);
  ASSERT_EQ(map, 0);
  DsListAddInt(list, 4);
  DsListAddText(list, "four");
  DsListAddMap(list, map);
  ASSERT_EQ(DsListSizeChecked(list), 3);
  EXPECT_NE(DsList_Get(list)->m_Elements.items[2].kind & DS_MARK_MAP, 0u) << "the new last element is marked";
  EXPECT_STREQ(DsListGetText(list, 1), "four");
  EXPECT_EQ(DsListGetText(list, 1), DsListGetText(list, 1)) << "the element's own text, no new reference";
  EXPECT_EQ(DsListGetText(list, 0), nullptr);
  EXPECT_EQ(DsListGetReal(list, 0), 4);

  DsListAddReal(7, 1);
  EXPECT_EQ(call.TakeErrors(), "Unknown Function argument 1 invalid reference to (ds_list) - requested 7 max is 1");

  const int32_t other = DsMapCreate();
  DsMapAddText(other, "k", "v");
  DsMapAddReal(other, "n", 2);
  EXPECT_EQ(FindDsMap(other)->Count(), 2);
  DsMapClear(other);
  EXPECT_EQ(FindDsMap(other)->Count(), 0);
  DsListClear(list);
  EXPECT_EQ(DsTables.maps.Find(map), nullptr) << "the marked map went with the list";
}

TEST_F(DsServicesTest, QueuesGridsAndBuffers) {
  const int32_t queue = DsQueueCreate();
  DsQueueEnqueueValues(queue, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "two");
  EXPECT_EQ(DsQueueSize(queue), 2);
  RValue out;
  SetRValueUndefined(&out);
  DsQueueDequeue(queue, &out);
  EXPECT_EQ(out.val, 1);
  FreeRValue(&out);
  EXPECT_EQ(DsQueueSize(queue + 5), 0);
  EXPECT_NE(call.TakeErrors(), "") << "a bad index reports";
  DsQueueClear(queue + 5);
  call.TakeErrors();
  DsQueueClear(queue);
  EXPECT_EQ(DsQueueSize(queue), 0);

  RValue ref;
  SetRValueUndefined(&ref);
  CreateDsGrid(&ref, 2, 2);
  RValue seven;
  SetRValueReal(&seven, 7);
  test::ConsoleCapture console;
  DsGrid_SetCell(0, 1, 1, &seven);
  DsGrid_SetCell(0, -1, 0, &seven);
  EXPECT_TRUE(console.Contains("Grid 0, index out of bounds writing [-1,0] - size is [2,2]\n"));
  RValue cell;
  SetRValueUndefined(&cell);
  EXPECT_EQ(DsGrid_GetCell(&cell, 0, 1, 1)->val, 7);
  DsGrid_GetCell(&cell, 3, 0, 0);
  EXPECT_EQ(call.TakeErrors(), "Data structure with index does not exist.");

  const int32_t fixed = Buffer_Create(16, BUFFER_FIXED, 1);
  const int32_t grow = Buffer_Create(16, BUFFER_GROW, 1);
  EXPECT_FALSE(Buffer_ResizeGrow(fixed, 64));
  EXPECT_EQ(Buffer_GetByIndex(fixed)->size, 16);
  EXPECT_TRUE(Buffer_ResizeGrow(grow, 64));
  EXPECT_FALSE(Buffer_ResizeGrow(99, 64));
}

TEST_F(DsServicesTest, ExtensionSlotsPointAtTheServices) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  EXPECT_EQ(table.entries[56], reinterpret_cast<void*>(&DsListCreate));
  EXPECT_EQ(table.entries[57], reinterpret_cast<void*>(&DsMapAddList));
  EXPECT_EQ(table.entries[58], reinterpret_cast<void*>(&DsListAddMap));
  EXPECT_EQ(table.entries[59], reinterpret_cast<void*>(&DsMapClear));
  EXPECT_EQ(table.entries[60], reinterpret_cast<void*>(&DsListClear));
  EXPECT_EQ(table.entries[66], reinterpret_cast<void*>(&DsListAddInt64));
}

// An extension's view: a map made, filled and a buffer made through the
// table's slots alone.
TEST_F(DsServicesTest, ExtensionsMakeAndFillMapsAndBuffersThroughTheirSlots) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  using Create = int32_t (*)(int32_t, ...);
  using AddDouble = bool (*)(int32_t, const char*, double);
  using AddString = bool (*)(int32_t, const char*, const char*);
  using MakeBuffer = int32_t (*)(int32_t, int32_t, int32_t);
  ASSERT_NE(table.entries[47], nullptr);
  ASSERT_NE(table.entries[48], nullptr);
  ASSERT_NE(table.entries[49], nullptr);
  ASSERT_NE(table.entries[53], nullptr);
  const int32_t map = reinterpret_cast<Create>(table.entries[47])(1, "id", 4.0, static_cast<const char*>(nullptr));
  CDsMap* m = FindDsMap(map);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(reinterpret_cast<AddDouble>(table.entries[48])(map, "status", 200.0));
  EXPECT_FALSE(reinterpret_cast<AddDouble>(table.entries[48])(map, "status", 404.0));
  EXPECT_TRUE(reinterpret_cast<AddString>(table.entries[49])(map, "result", "ok"));
  EXPECT_FALSE(reinterpret_cast<AddString>(table.entries[49])(map, "id", "again"));
  EXPECT_FALSE(reinterpret_cast<AddDouble>(table.entries[48])(map + 5, "status", 1.0));
  EXPECT_EQ(m->Count(), 3);
  EXPECT_EQ(m->FindString("status")->value.val, 200.0);
  EXPECT_STREQ(RValueStringText(&m->FindString("result")->value), "ok");
  EXPECT_EQ(m->FindString("id")->value.val, 4.0);
  const int32_t buffer = reinterpret_cast<MakeBuffer>(table.entries[53])(32, BUFFER_GROW, 4);
  ASSERT_NE(Buffer_GetByIndex(buffer), nullptr);
  EXPECT_EQ(Buffer_GetByIndex(buffer)->size, 32);
  EXPECT_EQ(Buffer_GetByIndex(buffer)->type, BUFFER_GROW);
  EXPECT_EQ(RUNNER_INTERFACE_SIZE, 100);
}

}  // namespace
