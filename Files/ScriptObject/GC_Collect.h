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

// Phase timestamps of the last collection (Timing_GetTime microseconds).
struct GCPhaseTimes {
  int64_t sweepStart;
  int64_t disposeStart;
  int64_t freeStart;
  int64_t setShiftStart;
  int64_t compactionStart;
};

// Collector switches and statistics (the gc_* builtins read and write these).
struct GCSwitches {
  bool enabled = true;
  bool forceCollect = false;  // set by gc_collect
  int32_t nextGeneration = 0;
  int32_t lastCollectedGeneration = 0;
  int32_t collectionCounter = 0;
  bool finishedThisFrame = false;
  int64_t timeBudget = 100;  // microseconds per step
  bool multithreaded = true;  // free through the free-list thread
  bool requestedMultithreaded = true;  // taken over at the next sweep
  GCPhaseTimes phaseTimes{};
  // Marking does at least this much work per step before it looks at the
  // clock, so that it keeps pace with allocation: the live-count growth per
  // step, smoothed.
  int32_t previousLiveCount = -1;  // -1 until the first step
  float smoothedGrowth = 0.0f;
};
extern GCSwitches g_GCSwitches;

inline bool& g_GCEnabled = g_GCSwitches.enabled;
inline bool& g_GCForceCollect = g_GCSwitches.forceCollect;
inline int32_t& g_GCNextGeneration = g_GCSwitches.nextGeneration;
inline int32_t& g_GCLastCollectedGeneration = g_GCSwitches.lastCollectedGeneration;
inline int32_t& g_GCCollectionCounter = g_GCSwitches.collectionCounter;
inline bool& g_GCFinishedThisFrame = g_GCSwitches.finishedThisFrame;
inline int64_t& g_GCTimeBudget = g_GCSwitches.timeBudget;
inline bool& g_GCMultithreaded = g_GCSwitches.multithreaded;
inline bool& g_GCRequestedMultithreaded = g_GCSwitches.requestedMultithreaded;
inline GCPhaseTimes& g_GCPhaseTimes = g_GCSwitches.phaseTimes;
inline int32_t& g_GCPreviousLiveCount = g_GCSwitches.previousLiveCount;
inline float& g_GCSmoothedGrowth = g_GCSwitches.smoothedGrowth;
// Back to the start-up switches (the collection state is GC_Reset's).
void GC_ResetSwitches();

// The generation the next automatic collection starts from, chosen from the
// statistics of the collection of g that just ended.
int32_t GC_ChooseNextGeneration(int32_t g);
