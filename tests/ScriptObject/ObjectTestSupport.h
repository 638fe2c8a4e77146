#pragma once
// Helpers for tests of the object layer: a clean collector state per test,
// capture of console text, and small value makers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Option/Option_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace objtest {

// Everything a console prints while the capture lives.
class ConsoleCapture {
 public:
  ConsoleCapture() : previous_(ConsoleOutputHook.exchange(&Hook)) { Text().clear(); }
  ~ConsoleCapture() { ConsoleOutputHook.store(previous_); }
  static std::string& Text() {
    static std::string text;
    return text;
  }

 private:
  static void Hook(const char* text) { Text() += text; }
  ConsoleOutputFn previous_;
};

inline RValue Number(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

inline RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

inline RValue String(const char* text) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  SetRValueString(&v, text);
  return v;
}

// A value of any kind with the given payload bits.
inline RValue Bits(uint32_t kind, int64_t bits) {
  RValue v;
  v.v64 = bits;
  v.flags = 0;
  v.kind = kind;
  return v;
}

inline RValue Struct(QVObjectBase* obj) {
  RValue v;
  v.pObj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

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
  // The shared prototypes went with the objects.
  g_pFunctionPrototype = nullptr;
  g_pStructObjectPrototype = nullptr;
}

class ObjectLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetObjectLayer(); }
  void TearDown() override { ResetObjectLayer(); }
};

}  // namespace objtest
