#pragma once
// Saves the process-wide state records of the areas and puts them back when
// it goes, so a fixture holds one guard instead of saving and assigning
// globals by hand: the foundation's state, the runner flags, the error
// reporter and the shell's frame statistics. A report shown during the guard's life
// (g_ErrorLast) is released when the saved one comes back.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Object/Object_State.h"
#include "Files/Run/Run_Main.h"
#include "support/FoundationStateGuard.h"

namespace test {

class StateGuard {
 public:
  StateGuard() : runner_(g_RunnerFlags), error_(g_ErrorState), run_(g_RunState), object_(g_ObjectState) {}
  ~StateGuard() {
    g_RunnerFlags = runner_;
    if (g_ErrorState.last != error_.last) ReleaseRefStringSafe(g_ErrorState.last);
    g_ErrorState = error_;
    g_RunState = run_;
    g_ObjectState = object_;
  }
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

  // Every area's record at its start-up values, for a test that wants a
  // fresh run's state (the guard still puts the saved one back).
  void ResetAll() {
    RunnerFlags_Reset();
    if (g_ErrorState.last == error_.last) g_ErrorState.last = nullptr;  // the saved record keeps it
    ErrorReporter_Reset();
    g_RunState = RunState{};
    g_ObjectState = ObjectAreaState{};
  }

 private:
  FoundationStateGuard foundation_;
  RunnerFlags runner_;
  ErrorReporterState error_;
  RunState run_;
  ObjectAreaState object_;
};

}  // namespace test
