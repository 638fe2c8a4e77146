#pragma once
// A fixture for the data-structure containers: a collector with a root set,
// every table emptied and forgotten afterwards (later tests expect tables
// that never had a slot), and the reports of QVError collected.
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GCTestSupport.h"

namespace dstest {

// Every table emptied of its slots, as in a run that never made one.
inline void ForgetTables() {
  auto forget = [](auto& table) {
    MemoryManager::Free(table.slots);
    table.slots = nullptr;
    table.length = table.capacity = 0;
    table.freed.Reset();
  };
  forget(DsTables.maps);
  forget(DsTables.lists);
  forget(DsTables.stacks);
  forget(DsTables.queues);
  forget(DsTables.grids);
  forget(DsTables.priorities);
}

// Stores the value under the key and marks it as the marking builtins do:
// owning the structure it names now.
inline void AddMarked(CDsMap* map, const RValue* key, const RValue* value, uint32_t mark) {
  if (!map->Add(key, value)) return;
  DsMapPair* pair = map->Find(key);
  DsMarkStored(&pair->value, &pair->nested, mark);
}
inline void AddMarked(CDsList* list, const RValue* value, uint32_t mark) {
  if (list->Add(value)) list->MarkElement(list->m_Size - 1, mark);
}

class ContainerTest : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
  }
  void TearDown() override {
    DataStructures_FreeAll();
    ForgetTables();
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
  test::BuiltinCaller call;  // collects reports
};

}  // namespace dstest
