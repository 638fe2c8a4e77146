#include "Files/Debug/Debug_State.h"

DebuggerStateRecord DebuggerState;
QVObjectBase* g_DebuggerRootObject = nullptr;

namespace {
DebuggerServices g_services;
}

DebuggerStateRecord::DebuggerStateRecord() {
  for (DebugBreakpoint& b : breakpoints) {
    b.savedWord = 0;
    b.address = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});
    b.conditionLength = 0;
    b.condition = nullptr;
  }
}

void Debug_SetServices(const DebuggerServices& services) { g_services = services; }

void TickDebugger() {
  if (g_services.tick != nullptr) g_services.tick();
}

bool Debug_PauseLoop() {
  DebuggerState.paused = true;
  // Without a debugger link nothing can resume the game.
  bool resumed = g_services.pauseLoop != nullptr && g_services.pauseLoop();
  DebuggerState.paused = false;
  return resumed;
}

double Debug_EvaluateExpression(IBuffer* condition) {
  if (g_services.evaluate == nullptr) return 1.0;
  return g_services.evaluate(condition);
}
