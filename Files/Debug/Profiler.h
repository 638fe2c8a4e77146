#pragma once
// The profiler: begin and end markers around engine sections, compiled code
// blocks and builtins build a call tree with call counts and times in
// microseconds, measured on a clock corrected for the profiler's own cost.
// The figures go to the remote debugger on request and, with "-profiledump",
// to a text file every few seconds. The markers themselves are in
// Files/Code/Code_Profile.h; the profiler fills their hooks before main.
// Main thread only.
#include <cstdint>

#include "Files/Code/Code_Profile.h"

class IBuffer;

struct ProfilerStackEntry {
  uint32_t category;
  uint32_t id;
  uint32_t node;
  uint64_t start;  // corrected clock
};

struct ProfilerNode {
  uint32_t key;  // id in the low 28 bits, category in the high 4
  uint64_t calls;
  uint64_t total;  // microseconds
  int32_t firstChild;  // -1 none
  int32_t nextSibling;  // -1 none
  uint32_t frameTime;  // microseconds, added to with the total
};

struct ProfilerState {
  uint64_t overhead = 0;  // microseconds spent inside Push since the frame began
  ProfilerStackEntry* stack = nullptr;
  int32_t stackCount = 0;
  int32_t stackCapacity = 0;
  ProfilerNode* nodes = nullptr;
  int32_t nodeCapacity = 0;
  int32_t nodeCount = 0;
  uint32_t currentNode = 0;
  uint8_t enabled = 0;  // read by every marker site
  bool initialised = false;
  bool requested = false;
  bool suspended = false;
  bool inFrame = false;
  bool periodicDump = false;
  bool capture = false;
  char* dumpPath = nullptr;
  int32_t dumpInterval = 0;  // seconds
  int64_t lastDumpTime = 0;
  char** codeNames = nullptr;  // by code index, built on the first dump
  int32_t codeNameCount = 0;
  bool codeNamesBuilt = false;
  uint32_t frameCount = 0;
  int64_t frameStart = 0;
  int64_t frameTotal = 0;
  int64_t framePeriodTotal = 0;
  int64_t stepStart = 0;
  int64_t lastStepTime = 0;
  int64_t stepTotal = 0;
  uint64_t frameOverhead = 0;  // the overhead of the previous frame, for the frame loop
  uint32_t builtinCount = 0;  // registered builtins when profiling started
  uint32_t codeBlockCount = 0;  // code blocks when profiling started
};
extern ProfilerState g_Profiler;

// Sets the profiler up afresh, stopping a running one first (its buffers
// would otherwise be lost). A dump file makes "-profiledump" output: a bare
// name goes to the save area. Markers stay off until a frame asks for them.
void Profiler_Start(const char* dumpFile, int32_t dumpIntervalSeconds);
// Frees the stack, the call tree, the dump name and the code names; a
// second stop does nothing.
void Profiler_Stop();

// "HandleCollision" .. "End_Frame"; null past the table.
const char* Profiler_SectionName(uint32_t id);

class Profiler {
 public:
  static void Start(const char* dumpPath, int32_t dumpIntervalSeconds) {
    Profiler_Start(dumpPath, dumpIntervalSeconds);
  }
  static void Shutdown() { Profiler_Stop(); }
  static void BeginFrame();
  static void EndFrame();
  static void BeginStep();
  static void EndStep();
  static void Push(uint32_t category, uint32_t id);
  static void Pop();
  static void AddTime(uint32_t category, uint32_t id, uint64_t microseconds);
  static void Reset();
  static void WriteToDebugger(IBuffer* buffer);
  static void Dump();

  static bool IsEnabled() { return g_Profiler.enabled != 0; }
  // The microsecond clock the profiler reads (Timing_GetTime unless replaced).
  using ClockFn = int64_t (*)();
  static void SetClock(ClockFn clock);
};
