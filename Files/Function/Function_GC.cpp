/*
 * Lets scripts steer the garbage collector and read its figures. The handlers work on the g_GC
 * globals they share with the collector: a setter only stores a value there, and nothing is
 * collected within the call. The statistics handler walks the object table, counts the objects by
 * generation and returns a new struct with those counts and the figures of the last collection.
 * Registration ties the script names to the handlers, so it has to run before scripts can call
 * them.
 */
#include "Files/Function/Function_GC.h"

#include <atomic>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {
constexpr int32_t kGenerations = 5;

// A struct that is not extensible gets no new member; the number is dropped without an error.
void AddNumber(QVObjectBase* obj, const char* name, double d) {
  if ((obj->m_flags & OBJFLAG_EXTENSIBLE) == 0) return;
  QVObjectBase::AddReal(obj, name, d);
}
}  // namespace

void F_GCCollect(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  g_GCForceCollect = true;
  g_GCNextGeneration = 3;
}

void F_GCEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_GCEnabled = QVGB(args, 0); }

void F_GCIsEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ReplaceRValueReal(result, g_GCEnabled ? 1.0 : 0.0);
}

void F_GCTargetFrameTime(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int64_t budget = QVGI64(args, 0);
  // A negative budget is stored as 0, so -5 reads back as 0.
  g_GCTimeBudget = budget < 0 ? 0 : budget;
}

void F_GCGetTargetFrameTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  FreeRValue(result);
  result->v64 = g_GCTimeBudget;
  result->flags = 0;
  result->kind = VALUE_INT64;
}

void F_GCGetStats(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t live[kGenerations] = {0, 0, 0, 0, 0};
  const GCObjectTable& table = g_GCObjectTable;
  int32_t seen = 0;
  // Slots may be null, so the walk ends once it has met table.used objects: with used 3 and
  // objects in slots 0, 4 and 9, it stops after slot 9.
  for (int32_t i = 0; table.objects != nullptr && i < table.capacity && seen < table.used; ++i) {
    QVObjectBase* obj = table.objects[i];
    if (obj == nullptr) continue;
    ++seen;
    if (obj->m_generation >= 0 && obj->m_generation < kGenerations) ++live[obj->m_generation];
  }

  // Undefined is what the script gets when the struct cannot be made.
  ReplaceRValueUndefined(result);
  QVObjectBase* stats = JS_NewEmptyStruct(result);
  if (stats == nullptr) return;

  int32_t touched = 0, freed = 0;
  int64_t time = 0;
  const int32_t g = g_GCLastCollectedGeneration;
  // Unless a collection has finished this frame, these three figures stay 0; the members after
  // them are filled in regardless.
  if (g >= 0 && g < kGenerations && g_GCFinishedThisFrame) {
    touched = g_GCGenerations[g].touched;
    freed = g_GCGenerations[g].freed;
    time = g_GCGenerations[g].timeCurrent;
  }
  AddNumber(stats, "objects_touched", touched);
  AddNumber(stats, "objects_collected", freed);
  AddNumber(stats, "traversal_time", static_cast<double>(time));
  AddNumber(stats, "collection_time", static_cast<uint32_t>(g_FreeListThreadTime.load(std::memory_order_acquire)));
  AddNumber(stats, "gc_frame", g_GCCollectionCounter);
  AddNumber(stats, "generation_collected", g_GCLastCollectedGeneration);
  AddNumber(stats, "num_generations", kGenerations);
  if ((stats->m_flags & OBJFLAG_EXTENSIBLE) == 0) return;
  RValue counts;
  SetRValueUndefined(&counts);
  if (ScriptArray* array = AllocScriptArray()) {
    counts.pArray = array;
    counts.kind = VALUE_ARRAY;
    // Index 4 goes first, so the first write already needs the array's full length.
    for (int32_t i = kGenerations - 1; i >= 0; --i) {
      RValue n;
      n.val = live[i];
      n.flags = 0;
      n.kind = VALUE_REAL;
      SetArrayElement(&counts, &n, nullptr, i);
    }
    QVObjectBase::AddRValue(stats, "num_objects_in_generation", &counts, ERV_Default);
    FreeRValue(&counts);
  }
}

void Function_GC_RegisterFunctions() {
  Function_Add("gc_collect", F_GCCollect, 0);
  Function_Add("gc_enable", F_GCEnable, 1);
  Function_Add("gc_is_enabled", F_GCIsEnabled, 0);
  Function_Add("gc_get_stats", F_GCGetStats, 0);
  Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1);
  Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 1);
}
