#pragma once
// Helpers for the collector tests: a clean collector per test, object and
// array makers that store through the write barrier as script code does, and
// checks of the object table.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "support/ObjectTestSupport.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/GC_Lists.h"
#include "Files/Support/Support_Various.h"

namespace gctest {

inline QVObjectBase* NewStruct() { return QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }

// A struct born in the given generation.
inline QVObjectBase* NewStructIn(int32_t generation) {
  const int32_t saved = g_GCAllocGeneration;
  g_GCAllocGeneration = generation;
  QVObjectBase* obj = NewStruct();
  g_GCAllocGeneration = saved;
  return obj;
}

// A new array value (holding its own reference).
inline RValue NewArray() {
  RValue v;
  v.pArray = AllocScriptArray();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  return v;
}

inline RValue StructValue(QVObjectBase* obj) { return objtest::Struct(obj); }

// Stores a value into a member the way script code does: with the container
// on the context stack, so the write barrier sees the store.
inline void SetMember(QVObjectBase* container, int32_t id, const RValue& value) {
  PushContextStack(container);
  AssignRValue(container->FindOrAllocSlot(id), &value);
  PopContextStack();
}

inline void SetElement(RValue* array, int32_t index, const RValue& value) {
  RValue copy = value;
  SetArrayElement(array, &copy, nullptr, index);
}

// True while the object is registered in the table (never reads the object).
inline bool InTable(const void* obj) {
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity; ++i)
    if (t.objects[i] == obj) return true;
  return false;
}

// Every used slot holds an object that knows its slot, every free slot is
// empty, and the used count matches the bits.
inline void ExpectTableConsistent() {
  const GCObjectTable& t = g_GCObjectTable;
  int32_t used = 0;
  for (int32_t i = 0; i < t.capacity; ++i) {
    const bool bit = (t.usedBits[i >> 5] & (1u << (i & 31))) != 0;
    ASSERT_EQ(bit, t.objects[i] != nullptr) << "slot " << i;
    if (!bit) continue;
    used += 1;
    ASSERT_EQ(t.objects[i]->m_slot, i);
    const int32_t g = t.objects[i]->m_generation;
    ASSERT_GE(g, 0);
    ASSERT_LT(g, GC_GENERATION_COUNT);
    // Every object lies inside its generation's slot range.
    EXPECT_LE(g_GCGenerations[g].lowestSlot, i);
    EXPECT_GE(g_GCGenerations[g].highestSlot, i);
  }
  EXPECT_EQ(used, t.used);
}

// Resets the collector around each test; no free-list thread runs unless a
// test starts one.
class CollectorTest : public objtest::ObjectLayerTest {
 protected:
  void SetUp() override {
    // The microsecond clock is set up once at start-up.
    static const bool clockReady = (Timing_Init(), true);
    (void)clockReady;
    objtest::ObjectLayerTest::SetUp();
    ResetCollector();
  }
  void TearDown() override {
    StopArrayFreeListThread();
    GC_ProcessDecRefList();
    ClearRoots();
    objtest::ObjectLayerTest::TearDown();
    ResetCollector();
  }

  static void ClearRoots() {
    GlobalObject = nullptr;
    GlobalScopeChain = nullptr;
    g_StepHookInstance = nullptr;
    g_CameraRootObject = nullptr;
    g_DebuggerRootObject = nullptr;
  }

  static void ResetCollector() {
    ClearRoots();
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) GenerationRecord_Reset(&g_GCGenerations[g]);
    g_GCEnabled = true;
    g_GCForceCollect = false;
    g_GCNextGeneration = 0;
    g_GCLastCollectedGeneration = 0;
    g_GCCollectionCounter = 0;
    g_GCFinishedThisFrame = false;
    g_GCTimeBudget = 100;
    g_GCMultithreaded = true;
    g_GCRequestedMultithreaded = true;
    g_GCPreviousLiveCount = -1;
    g_GCSmoothedGrowth = 0.0f;
    g_GCDisposeVarId = -1;
    g_GameRunning = false;
  }

  // A root struct standing for the game's global object.
  QVObjectBase* MakeGlobal() {
    GlobalObject = NewStruct();
    return GlobalObject;
  }
};

}  // namespace gctest
