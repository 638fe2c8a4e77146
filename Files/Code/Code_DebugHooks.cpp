/*
 * Holds the debugger state record and forwards ticks, pauses and condition evaluation to the
 * functions installed through Debug_SetHooks, falling back to a fixed result while one is missing.
 */
#include "Files/Code/Code_DebugHooks.h"

DebuggerStateRecord DebuggerState;
QVObjectBase* g_DebuggerRootObject = nullptr;

namespace {
DebuggerHooks g_hooks;
}

DebuggerStateRecord::DebuggerStateRecord() {
  for (DebugBreakpoint& b : breakpoints) {
    b.savedWord = 0;
    b.address = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});
    b.conditionLength = 0;
    b.condition = nullptr;
  }
}

void Debug_SetHooks(const DebuggerHooks& hooks) { g_hooks = hooks; }

void TickDebugger() {
  if (g_hooks.tick != nullptr) g_hooks.tick();
}

bool Debug_PauseLoop() {
  if (DebuggerState.serving) return false;
  // Set only around the service call, so other code can see that the game is held.
  DebuggerState.paused = true;
  // Without a debugger link nothing can resume the game.
  bool resumed = g_hooks.pauseLoop != nullptr && g_hooks.pauseLoop();
  DebuggerState.paused = false;
  return resumed;
}

double Debug_EvaluateExpression(IBuffer* condition) {
  if (g_hooks.evaluate == nullptr) return 1.0;
  return g_hooks.evaluate(condition);
}
