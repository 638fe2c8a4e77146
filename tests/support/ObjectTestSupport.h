#pragma once
// Helpers for tests of the object layer: a clean collector state per test
// and small value makers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Function/Function_Method.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/Values.h"

namespace objtest {

// The kit's value makers under this folder's names.
inline RValue Number(double d) { return test::Real(d); }
using test::Undefined;
inline RValue String(const char* text) { return test::StringValue(text); }
inline RValue Struct(QVObjectBase* obj) { return test::ObjectValue(obj); }

// Drops every object still registered and returns the object table, free
// lists and collector globals to their start-up state, so each test sees the
// table as a fresh run does.
inline void ResetObjectLayer() {
  // Dead arrays must not count references on each other while they go.
  g_ArrayCopyOnWrite = 0;
  GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity; ++i) {
    QVObjectBase* obj = t.objects[i];
    if (obj != nullptr) GC_FreeObjectSlot(obj, false);
  }
  PurgeFreeLists();
  MemoryManager::Free(t.objects);
  MemoryManager::Free(t.ranges);
  MemoryManager::Free(t.usedBits);
  memset(&t, 0, sizeof(t));
  for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
    g_GCGenerations[g].objects.Clear(false, false);
    g_GCGenerations[g].lowestSlot = 0x7fffffff;
    g_GCGenerations[g].highestSlot = -1;
    GenerationRecord_ClearClassCounts(&g_GCGenerations[g]);
  }
  g_GCEpoch = 1;
  g_GCState = GC_STATE_IDLE;
  g_GCCollectGeneration = GC_NO_LIMIT;
  g_GCBarrierLimit = GC_NO_LIMIT;
  g_GCMarkIgnoreLimitOnce = 0;
  g_GCMarkedCount = 0;
  g_GCRequestedGeneration = -1;
  g_GCAllocGeneration = 0;
  g_GCMarkList.count = 0;
  g_GCMarkList.processed = 0;
  g_ContextStack.count = 0;
  g_ContextStack.lostPushes = 0;
  g_VariableOwner = nullptr;
  // The globals that kept objects of the table would point at freed ones.
  GlobalObject = nullptr;
  GlobalScopeChain = nullptr;
  g_StepHookInstance = nullptr;
  g_CameraRootObject = nullptr;
  g_DebuggerRootObject = nullptr;
  // The shared prototypes went with the objects.
  g_pFunctionPrototype = nullptr;
  g_pStructObjectPrototype = nullptr;
  QVObjectBase::ForgetNativePrototypes();
  UnboundMethodCache.Clear(false, true);
}

class ObjectLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetObjectLayer(); }
  void TearDown() override { ResetObjectLayer(); }
};

}  // namespace objtest
