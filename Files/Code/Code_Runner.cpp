#include "Files/Code/Code_Runner.h"

RunnerFlags g_RunnerFlags;

namespace {
PumpWindowMessagesFn s_Pump = nullptr;
}  // namespace

// Shown with the FPS view until the command line says otherwise.
uint32_t g_DebugOverlayMask = 0x40000002u;

void RunnerFlags_Reset() { g_RunnerFlags = RunnerFlags{}; }

void SetPumpWindowMessagesHook(PumpWindowMessagesFn pump) { s_Pump = pump; }

void PumpWindowMessages() {
  if (s_Pump != nullptr) s_Pump();
}
