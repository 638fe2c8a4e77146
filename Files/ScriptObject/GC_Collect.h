#pragma once
// The generational collector. Objects live in generations 0 (youngest) to 4;
// a collection of generation g marks from g's remembered set and the runtime
// roots, frees what it did not reach among generations 0..g, shifts the
// younger sets and promotes, and compacts the slot table when it got sparse.
// The frame's call (-1) marks within a time budget and resumes next frame;
// a generation of 0 to 4 runs to the end within the call.
#include <cstdint>

#include "Files/ScriptObject/GC_State.h"

struct QVObjectBase;
class CInstance;

// One collector step: -1 automatic, 0..4 a forced collection of that
// generation (4 = everything). 5 or more only clears the mark bitmap.
void GC_Collect(int32_t generation);

// Takes the object out of the sets of generations 0 up to its own (and out
// of the mark list when queued). Called before an object is destroyed
// outside the collector.
void GC_RemoveObject(QVObjectBase* obj);

// Empties every generation record (game change and shutdown).
void GC_Reset();
void GC_FullCollectForGameChange();
// Clears the global pointers that root the object graph so that the next
// full collection frees everything.
void GC_ReleaseGlobalRoots();

// Collector switches and statistics (the gc_* builtins read and write these).
extern bool g_GCEnabled;                    // true at start
extern bool g_GCForceCollect;               // set by gc_collect
extern int32_t g_GCNextGeneration;          // 0 at start
extern int32_t g_GCLastCollectedGeneration;
extern int32_t g_GCCollectionCounter;
extern bool g_GCFinishedThisFrame;
extern int64_t g_GCTimeBudget;              // microseconds per step, 100 at start
extern bool g_GCMultithreaded;              // free through the free-list thread
extern bool g_GCRequestedMultithreaded;     // taken over at the next sweep

// Phase timestamps of the last collection (Timing_GetTime microseconds).
struct GCPhaseTimes {
  int64_t sweepStart;
  int64_t disposeStart;
  int64_t freeStart;
  int64_t setShiftStart;
  int64_t compactionStart;
};
extern GCPhaseTimes g_GCPhaseTimes;

// Marking does at least this much work per step before it looks at the
// clock, so that it keeps pace with allocation: the live-count growth per
// step, smoothed.
extern int32_t g_GCPreviousLiveCount;  // -1 until the first step
extern float g_GCSmoothedGrowth;

// The generation the next automatic collection starts from, chosen from the
// statistics of the collection of g that just ended.
int32_t GC_ChooseNextGeneration(int32_t g);
