#pragma once
// The with statement: pushenv resolves a target into a snapshot of instances
// and keeps an environment record on the VM stack; popenv visits the next
// instance or restores self and other. The instances of an object target are
// gathered in one process-wide intrusive list, so an instance named through
// several objects is taken once.
#include <cstdint>

#include "Files/Code/RValue.h"

struct VMExecContext;
class CInstance;

// Registers pushenv and popenv with the decoder. VM_InitHandlers calls it.
void VM_RegisterWithHandlers();

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx);

// ---------------------------------------------------------------------------
// Gathering list

// The sentinel: an empty list has both ends pointing at the sentinel itself.
struct WithGatherList {
  CInstance* first;
  CInstance* last;
  WithGatherList();
  WithGatherList(const WithGatherList&) = delete;
  WithGatherList& operator=(const WithGatherList&) = delete;
  // The sentinel in the form the instances' links hold it.
  CInstance* Sentinel() { return reinterpret_cast<CInstance*>(this); }
  bool Empty() { return first == Sentinel(); }
};
extern WithGatherList g_WithGatherList;

// Links the instance at the end unless it is already the last entry.
void WithList_Append(CInstance* instance);
// True when the instance was listed already (it is taken out first); either
// way it ends up last.
bool WithList_MoveToEnd(CInstance* instance);
// WithList_MoveToEnd without the answer.
void WithIterator_Unlink(CInstance* instance);
// Empties the list, leaving every link unlisted.
void WithList_Clear();

// ---------------------------------------------------------------------------
// Native form, for engine code that runs a with block itself

struct VMWithState {
  CInstance* outerSelf;
  CInstance* outerOther;
  CInstance* other;  // other inside the block
  CInstance** instances;  // the snapshot in visiting order; engine allocator
  int32_t count;
};

// Resolves the target value (a struct, an undefined value or anything that
// converts to a target number) into a snapshot. "invalid with reference" for
// values of other kinds; the snapshot is then empty.
void VM_WithBegin(VMWithState* state, const RValue* target, CInstance* self, CInstance* other);
// Frees the snapshot and gives back the outer self and other.
void VM_WithEnd(VMWithState* state, CInstance** self, CInstance** other);

// Snapshots of with blocks that a run left without their popenv (an
// abandoned block, an exception leaving the run) are freed when the run ends.
// Nearly every run ends with none alive, which costs one test of the count.
extern int32_t g_VMWithLiveSnapshotCount;
void VM_WithReleaseRunSnapshots(VMExecContext* ctx);
inline void VM_WithReleaseRun(VMExecContext* ctx) {
  if (g_VMWithLiveSnapshotCount != 0) VM_WithReleaseRunSnapshots(ctx);
}
// Snapshots alive now (tests).
int32_t VM_WithLiveSnapshots();
