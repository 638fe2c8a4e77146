#pragma once
// The remote debugger's state as the interpreter, the error reporter and the
// collector read it, and the three services they call. The debugger link
// (Files/Debug/Debug_State.h) fills the state and installs the services.
#include <cstdint>

struct CCode;
class IBuffer;

constexpr int DEBUG_BREAKPOINT_COUNT = 256;

// One breakpoint: the bytecode word it replaced, where it sits, and an
// optional compiled condition.
struct DebugBreakpoint {
  uint32_t savedWord;
  uint32_t* address;  // (uint32_t*)0xFFFFFFFF marks a free entry
  int32_t conditionLength;
  const uint8_t* condition;  // null for an unconditional breakpoint
};
static_assert(sizeof(DebugBreakpoint) == 32, "breakpoint entries are 32 bytes");

enum DebugStepMode : int32_t {
  DEBUG_STEP_NONE = -1,
  DEBUG_STEP_INTO = 0,
  DEBUG_STEP_OVER = 1,
  DEBUG_STEP_OUT = 2,
};

struct DebuggerStateRecord {
  void* attached = nullptr;  // non-null while a debugger is attached
  bool connected = false;  // a debugger is logged in
  int32_t stepMode = DEBUG_STEP_NONE;
  // Where the step began.
  CCode* stepCode = nullptr;
  int32_t stepLine = -1;
  void* stepSelf = nullptr;
  int32_t stepDepth = 0;
  bool pauseRequest = false;
  bool breakRegardless = false;
  bool breakpointsSuspended = false;
  int64_t lastServiceTime = 0;
  DebugBreakpoint breakpoints[DEBUG_BREAKPOINT_COUNT];
  bool waitRequest = false;
  int32_t pauseState = 0;  // -1: paused by a runtime error
  const char* currentError = nullptr;  // offered to the debugger while paused
  bool paused = false;  // the game is paused by the debugger
  bool quitRequested = false;  // the window was asked to close: the pause loop ends
  bool halted = false;  // stopped by the debugger or a modal dialog: frames are not profiled
  bool killRequest = false;  // the debugger's quit: its server goes once no debugger is connected
  bool breakpointsReceived = false;  // the first breakpoint list has come
  bool pacingEnabled = true;  // clear: frames skip their pacing wait
  // A packet is being handled: the pause loop, which would read the same
  // socket into the same buffers, returns at once.
  bool serving = false;
  // A watch or condition runs: a break word or a pause ends it as failed
  // rather than holding the game inside the evaluation.
  bool evaluating = false;

  DebuggerStateRecord();
};

extern DebuggerStateRecord DebuggerState;

// Services the debugger socket and the discovery ping.
void TickDebugger();

// Pauses the game for the debugger and services it until it resumes (true)
// or the game stops (false). While a packet is being served it returns false
// at once and changes nothing.
bool Debug_PauseLoop();

// Reads a compiled breakpoint condition from the buffer, runs it and returns
// its value; the breakpoint fires above 0.5. Without an evaluator from the
// debugger link the condition cannot be read, and the breakpoint stops like
// an unconditional one (1.0).
double Debug_EvaluateExpression(IBuffer* condition);

// The services above, installed by the debugger link; null leaves one
// undone. The pause service returns true when the debugger resumed the
// game, false when the game stops.
struct DebuggerHooks {
  void (*tick)() = nullptr;
  bool (*pauseLoop)() = nullptr;
  double (*evaluate)(IBuffer* condition) = nullptr;
};
void Debug_SetHooks(const DebuggerHooks& hooks);

// An object the debugger keeps; the collector marks from it while it is set.
struct QVObjectBase;
extern QVObjectBase* g_DebuggerRootObject;
