/*
 * Times nested markers and adds them up in a call tree held in g_Profiler. Push steps from the
 * current node to the child for its category and id, and Pop adds the elapsed time to that child
 * and steps back to its parent. BeginFrame decides from the requested and suspended flags whether
 * markers run, and restarts the walk at the root. The totals build up over frames until
 * WriteToDebugger sends and clears them; Dump writes them to a text file and leaves them in place.
 * Profiler_Start has to allocate the stack and the tree before anything can be recorded.
 */
#include "Files/Debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

ProfilerState g_Profiler;

namespace {

constexpr int32_t kStackGrow = 10;
constexpr int32_t kInitialNodes = 128;
constexpr size_t kLineSize = 1022;

// Indexed by section id, so the order must match the PROFILE_ section values. A name left off the
// end would be a null pointer, which EntryName prints as "<?>".
const char* const kSectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

Profiler::ClockFn s_Clock = &Timing_GetTime;

uint64_t Now() { return static_cast<uint64_t>(s_Clock()); }

// Category 2 with id 5 gives 0x20000005. Bits of the id above the low 28 are dropped so that they
// cannot alter the category.
uint32_t MakeKey(uint32_t category, uint32_t id) { return (id & 0x0FFFFFFFu) | (category << 28); }

// Sets every field, since slots are used again after a reset. The links use -1 for none because 0
// is a valid index, the root's.
void ClearNode(ProfilerNode& node, uint32_t key) {
  node.key = key;
  node.calls = 0;
  node.total = 0;
  node.firstChild = -1;
  node.nextSibling = -1;
  node.frameTime = 0;
}

// The tree doubles (zero-filled) once it is within one node of full.
bool EnsureNodeRoom() {
  ProfilerState& p = g_Profiler;
  // With 128 slots the tree grows when the count reaches 127. A capacity of 0 also fails this
  // test, so the first block can be made here too.
  if (p.nodeCount < p.nodeCapacity - 1) return true;
  const int32_t grown = p.nodeCapacity > 0 ? p.nodeCapacity * 2 : kInitialNodes;
  void* block =
      MemoryManager::Realloc(p.nodes, sizeof(ProfilerNode) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true);
  if (block == nullptr) return false;
  // The block may have moved, so callers hold node indices across this call, not pointers or
  // references. On failure the old block and capacity stay in use.
  p.nodes = static_cast<ProfilerNode*>(block);
  p.nodeCapacity = grown;
  return true;
}

// Leaves only the root, node 0, which stands for no marker and is the parent of the outermost
// ones. The buffer is kept. If no root can be made the count stays 0, and FindOrAddChild then
// refuses every key.
void ResetTree() {
  ProfilerState& p = g_Profiler;
  p.stackCount = 0;
  p.nodeCount = 0;
  p.currentNode = 0;
  if (!EnsureNodeRoom()) return;
  ClearNode(p.nodes[0], 0);
  p.nodeCount = 1;
}

// The child of the current node with the key, appended when missing; -1 when
// the tree cannot grow.
int32_t FindOrAddChild(uint32_t key) {
  ProfilerState& p = g_Profiler;
  if (p.nodes == nullptr || p.currentNode >= static_cast<uint32_t>(p.nodeCount)) return -1;
  int32_t last = -1;
  // Siblings are searched in the order they were first seen. The last one is remembered so that a
  // new child can be linked behind it without a second walk.
  for (int32_t n = p.nodes[p.currentNode].firstChild; n >= 0; n = p.nodes[n].nextSibling) {
    if (p.nodes[n].key == key) return n;
    last = n;
  }
  if (!EnsureNodeRoom()) return -1;
  const int32_t index = p.nodeCount++;
  ClearNode(p.nodes[index], key);
  if (last >= 0) {
    p.nodes[last].nextSibling = index;
  } else {
    p.nodes[p.currentNode].firstChild = index;
  }
  return index;
}

void FreeCodeNames() {
  ProfilerState& p = g_Profiler;
  for (int32_t i = 0; i < p.codeNameCount; ++i)
    if (p.codeNames[i] != nullptr) MemoryManager::Free(p.codeNames[i]);
  if (p.codeNames != nullptr) MemoryManager::Free(p.codeNames);
  p.codeNames = nullptr;
  p.codeNameCount = 0;
  p.codeNamesBuilt = false;
}

void BuildCodeNames() {
  ProfilerState& p = g_Profiler;
  // Set before the early returns, so a failed or empty build is not tried again at every dump;
  // FreeCodeNames clears it.
  p.codeNamesBuilt = true;
  const int32_t count = g_CodeTableCount;
  if (count <= 0 || g_ppCodeTable == nullptr) return;
  p.codeNames =
      static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * static_cast<uint64_t>(count), __FILE__, __LINE__, true));
  if (p.codeNames == nullptr) return;
  p.codeNameCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const CCode* code = g_ppCodeTable[i];
    if (code == nullptr || code->name == nullptr || code->index < 0 || code->index >= count) continue;
    // The first block with a given index keeps the slot. Overwriting it would lose the earlier
    // copy, which FreeCodeNames could then no longer free.
    if (p.codeNames[code->index] == nullptr) p.codeNames[code->index] = DuplicateString(code->name);
  }
}

// The sum of all tree nodes that share a key, wherever in the tree they were called from.
struct MergedEntry {
  uint32_t key;
  uint64_t calls;
  uint64_t total;
};

void WriteLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* file, const char* format, ...) {
  // Longer text is cut to fit the buffer. The newline is written separately, so even a cut line
  // ends properly.
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fputs(line, file);
  fputs("\n", file);
}

// The result may point into scratch, so it is good only as long as that buffer is. Engine sections
// get brackets, as in "[DoAStep]", which sets them apart from code and builtin names.
const char* EntryName(uint32_t key, char* scratch, size_t size) {
  const uint32_t category = key >> 28;
  const uint32_t id = key & 0x0FFFFFFFu;
  const ProfilerState& p = g_Profiler;
  if (category == PROFILE_ENGINE) {
    if (const char* section = Profiler_SectionName(id)) {
      snprintf(scratch, size, "[%s]", section);
      return scratch;
    }
  } else if (category == PROFILE_CODE) {
    if (id < static_cast<uint32_t>(p.codeNameCount) && p.codeNames[id] != nullptr) return p.codeNames[id];
  } else if (category == PROFILE_BUILTIN) {
    if (id < static_cast<uint32_t>(g_BuiltinCount) && g_BuiltinTable[id].name != nullptr)
      return g_BuiltinTable[id].name;
  }
  return "<?>";
}

// Time spent paused by the debugger is not the game's.
void Halt() {
  // Clearing enabled alone would last only until the next BeginFrame, which turns it on again
  // while requested is set.
  g_Profiler.requested = false;
  g_Profiler.enabled = 0;
}

// The engine's markers reach the profiler from before main.
const bool s_HooksInstalled = [] {
  // g_Profiler and s_Clock both start from constant values, so they are ready even if a marker in
  // another file's initialiser runs first. The hook takes the address of enabled, so later changes
  // to the flag show through it.
  Profile_SetHooks({&g_Profiler.enabled, &Profiler::Push, &Profiler::Pop, &Halt});
  return true;
}();

}  // namespace

const char* Profiler_SectionName(uint32_t id) { return id < PROFILE_SECTION_COUNT ? kSectionNames[id] : nullptr; }

void Profiler::SetClock(ClockFn clock) { s_Clock = clock != nullptr ? clock : &Timing_GetTime; }

void Profiler_Start(const char* dumpPath, int32_t dumpIntervalSeconds) {
  // Also clears requested, enabled and the old buffers, which the code below takes as its starting
  // point.
  Profiler_Stop();
  ProfilerState& p = g_Profiler;
  p.initialised = true;
  p.periodicDump = dumpPath != nullptr;
  p.capture = false;
  p.lastDumpTime = 0;
  p.frameCount = 0;
  p.frameStart = p.frameTotal = p.framePeriodTotal = 0;
  p.stepStart = p.lastStepTime = p.stepTotal = 0;
  p.overhead = p.frameOverhead = 0;
  p.builtinCount = static_cast<uint32_t>(g_BuiltinCount);
  p.codeBlockCount = static_cast<uint32_t>(g_CodeTableCount > 0 ? g_CodeTableCount : 0);
  p.stack = static_cast<ProfilerStackEntry*>(
      MemoryManager::Alloc(sizeof(ProfilerStackEntry) * kStackGrow, __FILE__, __LINE__, true));
  p.stackCapacity = p.stack != nullptr ? kStackGrow : 0;
  p.nodes =
      static_cast<ProfilerNode*>(MemoryManager::Alloc(sizeof(ProfilerNode) * kInitialNodes, __FILE__, __LINE__, true));
  p.nodeCapacity = p.nodes != nullptr ? kInitialNodes : 0;
  ResetTree();
  p.enabled = 0;
  p.dumpInterval = dumpIntervalSeconds;
  // Without a dump path requested stays false, so BeginFrame keeps the markers off until something
  // else sets it.
  if (dumpPath == nullptr) return;
  p.requested = true;
  // A bare file name goes to the save area; any other path is used as given.
  const bool hasFolder = strpbrk(dumpPath, "/\\:") != nullptr;
  char resolved[kLoadSavePathSize];
  const char* path = dumpPath;
  // "profile.txt" is looked up in the save area, while "logs/profile.txt" is not. If the lookup
  // fails or gives an empty path, the name is used as it was passed.
  if (!hasFolder && LoadSave_ResolveSavePath(resolved, dumpPath) == 0 && resolved[0] != '\0') path = resolved;
  // A copy is needed because path may point into resolved, which ends with this function.
  p.dumpPath = DuplicateString(path);
}

void Profiler_Stop() {
  ProfilerState& p = g_Profiler;
  if (p.stack != nullptr) MemoryManager::Free(p.stack);
  if (p.nodes != nullptr) MemoryManager::Free(p.nodes);
  if (p.dumpPath != nullptr) MemoryManager::Free(p.dumpPath);
  FreeCodeNames();
  p.stack = nullptr;
  p.stackCount = p.stackCapacity = 0;
  p.nodes = nullptr;
  p.nodeCount = p.nodeCapacity = 0;
  p.currentNode = 0;
  p.dumpPath = nullptr;
  p.initialised = false;
  p.requested = false;
  p.enabled = 0;
  p.inFrame = false;
}

void Profiler::BeginFrame() {
  ProfilerState& p = g_Profiler;
  if (p.requested && !p.suspended) {
    p.enabled = 1;
    p.inFrame = true;
    // The overhead is zeroed before the start time is read, so the raw time stored in frameStart
    // is also the corrected one that EndFrame subtracts from.
    p.frameOverhead = p.overhead;
    p.overhead = 0;
    // Drops markers still open from the last frame, so an unmatched Push cannot shift the nesting
    // of this one.
    p.stackCount = 0;
    p.currentNode = 0;
    const int64_t now = static_cast<int64_t>(Now());
    // A start of 0 means the previous frame was not profiled. The else branch sets it, which keeps
    // a pause from being counted as one very long period.
    if (p.frameStart != 0) p.framePeriodTotal += now - p.frameStart;
    p.frameStart = now;
  } else {
    p.enabled = 0;
    p.frameStart = 0;
  }
}

void Profiler::EndFrame() {
  ProfilerState& p = g_Profiler;
  p.inFrame = false;
  if (p.enabled != 0) {
    p.frameCount += 1;
    // A frame that starts at 1000, ends at 17000 and spent 500 inside Push adds 15500
    // microseconds.
    p.frameTotal += static_cast<int64_t>(Now() - p.overhead) - p.frameStart;
  }
  if (p.periodicDump && p.dumpInterval > 0) {
    const int64_t now = static_cast<int64_t>(Now());
    // The first call only starts the interval, so the first dump comes a full interval later.
    if (p.lastDumpTime == 0) p.lastDumpTime = now;
    // Widened to 64 bits before the multiplication, as 2148 seconds in microseconds already passes
    // the 32-bit range.
    if (now - p.lastDumpTime > static_cast<int64_t>(p.dumpInterval) * 1000000) {
      Dump();
      p.lastDumpTime = now;
    }
  }
}

void Profiler::BeginStep() {
  ProfilerState& p = g_Profiler;
  // Read before the Push, and EndStep reads its end after the Pop, so the step time encloses the
  // DoAStep marker. Neither function tests enabled; that is left to the caller.
  p.stepStart = static_cast<int64_t>(Now() - p.overhead);
  p.lastStepTime = 0;
  Push(PROFILE_ENGINE, PROFILE_DO_A_STEP);
}

void Profiler::EndStep() {
  ProfilerState& p = g_Profiler;
  Pop();
  p.lastStepTime = static_cast<int64_t>(Now() - p.overhead) - p.stepStart;
  p.stepTotal += p.lastStepTime;
}

void Profiler::Push(uint32_t category, uint32_t id) {
  ProfilerState& p = g_Profiler;
  // The clock is read first so that the search and any growth of the tree or stack fall between t0
  // and t1 and count as overhead.
  const uint64_t t0 = Now();
  const int32_t node = FindOrAddChild(MakeKey(category, id));
  if (node < 0) return;
  if (p.stackCount >= p.stackCapacity) {
    const int32_t grown = p.stackCapacity + kStackGrow;
    void* block = MemoryManager::Realloc(p.stack, sizeof(ProfilerStackEntry) * static_cast<uint64_t>(grown), __FILE__,
                                         __LINE__, false);
    if (block == nullptr) return;
    p.stack = static_cast<ProfilerStackEntry*>(block);
    p.stackCapacity = grown;
  }
  ProfilerStackEntry& entry = p.stack[p.stackCount++];
  entry.category = category;
  entry.id = id;
  entry.node = static_cast<uint32_t>(node);
  p.currentNode = static_cast<uint32_t>(node);
  const uint64_t t1 = Now();
  p.overhead += t1 - t0;
  // With no overhead so far, t0 = 1000 and t1 = 1004 give an overhead of 4 and a start of 1000. A
  // Pop at 1100 then yields 1100 - 4 - 1000 = 96. If a nested Push cost 6 in between, the overhead
  // is 10 and the result 90, so the cost of inner markers is not charged to the outer one.
  entry.start = t1 - p.overhead;
}

void Profiler::Pop() {
  ProfilerState& p = g_Profiler;
  // Also covers markers that were open when ResetTree or BeginFrame emptied the stack: their Pop
  // does nothing.
  if (p.stackCount <= 0) return;
  const ProfilerStackEntry entry = p.stack[--p.stackCount];
  const uint64_t elapsed = Now() - p.overhead - entry.start;
  ProfilerNode& node = p.nodes[entry.node];
  node.calls += 1;
  // The time includes that of nested markers, so a parent's total covers its children's.
  node.total += static_cast<uint32_t>(elapsed);
  node.frameTime += static_cast<uint32_t>(elapsed);
  // Back to the marker below on the stack, or to the root when none is left.
  p.currentNode = p.stackCount > 0 ? p.stack[p.stackCount - 1].node : 0;
}

// Books time measured elsewhere as one call under the current node. The stack, the overhead and
// the node's frameTime are not touched.
void Profiler::AddTime(uint32_t category, uint32_t id, uint64_t microseconds) {
  if (g_Profiler.enabled == 0) return;
  const int32_t node = FindOrAddChild(MakeKey(category, id));
  if (node < 0) return;
  g_Profiler.nodes[node].calls += 1;
  g_Profiler.nodes[node].total += microseconds;
}

// The buffers and frameStart are kept, so the next BeginFrame still adds the period that spans the
// reset.
void Profiler::Reset() {
  ProfilerState& p = g_Profiler;
  p.frameCount = 0;
  p.frameTotal = 0;
  p.stepTotal = 0;
  p.framePeriodTotal = 0;
  ResetTree();
}

void Profiler::WriteToDebugger(IBuffer* buffer) {
  ProfilerState& p = g_Profiler;
  // Inside a frame markers may still be open and their times not yet added. A lone 0 in place of
  // the frame count says there is no data, and the totals are kept for a later request.
  if (p.inFrame || p.frameCount == 0) {
    Debug_WriteS32(buffer, 0);
    return;
  }
  Debug_WriteS32(buffer, static_cast<int32_t>(p.frameCount));
  Debug_WriteF32(buffer, static_cast<float>(static_cast<double>(p.frameTotal) / 1000.0));
  Debug_WriteF32(buffer, static_cast<float>(static_cast<double>(p.stepTotal) / 1000.0));
  Debug_WriteF32(buffer, static_cast<float>(static_cast<double>(p.framePeriodTotal) / 1000.0));
  Debug_WriteS32(buffer, p.nodeCount);
  // A tree with only its root sends the count 1 and no node records, so the reader must not expect
  // one.
  if (p.nodeCount > 1) {
    for (int32_t i = 0; i < p.nodeCount; ++i) {
      const ProfilerNode& node = p.nodes[i];
      // Category 2 with id 37 is sent as 200037. The two stay separable while ids are below
      // 100000.
      Debug_WriteU32(buffer, (node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu));
      Debug_WriteU32(buffer, static_cast<uint32_t>(node.calls));
      Debug_WriteU32(buffer, static_cast<uint32_t>(node.total));
      Debug_WriteS32(buffer, node.firstChild);
      Debug_WriteS32(buffer, node.nextSibling);
    }
  }
  Debug_WriteU32(buffer, p.capture ? 1u : 0u);
  // Each answer therefore covers only the frames since the one before it.
  Reset();
}

void Profiler::Dump() {
  ProfilerState& p = g_Profiler;
  const char* path = p.dumpPath != nullptr ? p.dumpPath : "";
  FILE* file = FOpenUTF8(path, "w");
  ErrorConsole->Output("Dumping profile data to %s\n", path);
  if (file == nullptr) {
    ErrorConsole->Output("...FAILED to open file\n");
    return;
  }
  if (!p.codeNamesBuilt) BuildCodeNames();

  MergedEntry* merged = nullptr;
  int32_t mergedCount = 0;
  if (p.nodeCount > 1) {
    // There can be no more distinct keys than nodes, so this size is enough. If the allocation
    // fails, the file gets its header and no rows.
    merged = static_cast<MergedEntry*>(
        MemoryManager::Alloc(sizeof(MergedEntry) * static_cast<uint64_t>(p.nodeCount), __FILE__, __LINE__, false));
  }
  if (merged != nullptr) {
    // Starts past the root, which is never timed. A function called 3 times under one parent and 5
    // times under another becomes one row with 8 calls.
    for (int32_t i = 1; i < p.nodeCount; ++i) {
      const ProfilerNode& node = p.nodes[i];
      int32_t at = 0;
      while (at < mergedCount && merged[at].key != node.key) ++at;
      if (at == mergedCount) merged[mergedCount++] = MergedEntry{node.key, 0, 0};
      merged[at].calls += node.calls;
      merged[at].total += node.total;
    }
    // The costliest entries come first.
    std::sort(merged, merged + mergedCount,
              [](const MergedEntry& a, const MergedEntry& b) { return a.total > b.total; });
  }

  const float frameCount = static_cast<float>(p.frameCount);
  const float frameTotalMs = static_cast<float>(p.frameTotal) / 1000.0f;
  const float averageFrame = frameTotalMs / frameCount;
  const float averageStep = (static_cast<float>(p.stepTotal) / 1000.0f) / frameCount;

  WriteLine(file, "%s (%s)\n", g_GameFilePath != nullptr ? g_GameFilePath : "", "Win32");
  WriteLine(file, "%-30s %d", "Frame Count:", static_cast<int>(p.frameCount));
  WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int>(frameTotalMs));
  WriteLine(file, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(averageFrame));
  WriteLine(file, "%-30s %.2f", "Average step time(ms):", static_cast<double>(averageStep));
  WriteLine(file, "%s", "");
  WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  const double frames = static_cast<double>(p.frameCount);
  for (int32_t i = 0; i < mergedCount; ++i) {
    const MergedEntry& e = merged[i];
    char scratch[256];
    // A total of 48000 microseconds in 240 calls over 60 frames prints as 0.800 ms a frame, 0.200
    // ms a call and 4.000 calls a frame.
    const float perFrame = static_cast<float>(static_cast<double>(e.total) / frames * 0.001);
    const float perCall = static_cast<float>(static_cast<double>(e.total) / static_cast<double>(e.calls) * 0.001);
    const float callsPerFrame = static_cast<float>(static_cast<double>(e.calls) / frames);
    WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.key, scratch, sizeof scratch),
              static_cast<double>(perFrame), static_cast<double>(perCall), static_cast<double>(callsPerFrame));
  }
  fclose(file);
  if (merged != nullptr) MemoryManager::Free(merged);
}
