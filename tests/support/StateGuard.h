#pragma once
// Saves the process-wide state records of the areas and puts them back when
// it goes, so a fixture holds one guard instead of saving and assigning
// globals by hand: the foundation's state, the runner flags, the error
// reporter, the interpreter's run state, the collector's switches, the
// consoles and the shell's frame statistics. The collection state is left
// alone: its epoch must only move forward while objects live. A report
// shown during the guard's life (g_ErrorLast), and an exception value or
// handler set during it, are released when the saved ones come back.
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_State.h"
#include "Files/Object/Object_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "support/FoundationStateGuard.h"

namespace test {

class StateGuard {
 public:
  StateGuard()
      : runner_(g_RunnerFlags),
        error_(g_ErrorState),
        run_(g_RunState),
        object_(g_ObjectState),
        vm_(g_VMState),
        gcSwitches_(g_GCSwitches),
        consoles_(g_ConsoleState),
        outputLog_(g_OutputLogPath != nullptr ? g_OutputLogPath : ""),
        debugLog_(g_DebugLogPath != nullptr ? g_DebugLogPath : ""),
        outputDebug_(OutputDebugSwitch.load()),
        outputHook_(ConsoleOutputHook.load()) {}
  ~StateGuard() {
    g_RunnerFlags = runner_;
    if (g_ErrorState.last != error_.last) ReleaseRefStringSafe(g_ErrorState.last);
    g_ErrorState = error_;
    g_RunState = run_;
    g_ObjectState = object_;
    ReleaseIfReplaced(g_VMState.exceptionValue, vm_.exceptionValue);
    ReleaseIfReplaced(g_VMState.unhandledExceptionHandler, vm_.unhandledExceptionHandler);
    g_VMState = vm_;
    g_GCSwitches = gcSwitches_;
    RestoreConsoles();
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
    // The saved record keeps the values it holds; release only newer ones.
    ReleaseIfReplaced(g_VMState.exceptionValue, vm_.exceptionValue);
    ReleaseIfReplaced(g_VMState.unhandledExceptionHandler, vm_.unhandledExceptionHandler);
    g_VMState = VMState{};
    GC_ResetSwitches();
    // A console capture the test holds keeps receiving the text.
    const ConsoleOutputFn hook = ConsoleOutputHook.load();
    Console_Reset();
    ConsoleOutputHook.store(hook);
  }

 private:
  static bool SameValue(const RValue& a, const RValue& b) {
    return a.kind == b.kind && a.flags == b.flags && a.v64 == b.v64;
  }
  static void ReleaseIfReplaced(RValue& current, const RValue& saved) {
    if (!SameValue(current, saved)) FreeRValue(&current);
  }
  void RestoreConsoles() {
    const char* nowOutput = g_OutputLogPath != nullptr ? g_OutputLogPath : "";
    if (outputLog_ != nowOutput) SetOutputLogFile(outputLog_.empty() ? nullptr : outputLog_.c_str());
    const char* nowDebug = g_DebugLogPath != nullptr ? g_DebugLogPath : "";
    if (debugLog_ != nowDebug) SetDebugLogFile(debugLog_.empty() ? nullptr : debugLog_.c_str());
    DebugConsole = consoles_.debugConsole;
    ReleaseConsole = consoles_.releaseConsole;
    ErrorConsole = consoles_.errorConsole;
    OutputDebugSwitch.store(outputDebug_);
    ConsoleOutputHook.store(outputHook_);
  }

  FoundationStateGuard foundation_;
  RunnerFlags runner_;
  ErrorReporterState error_;
  RunState run_;
  ObjectAreaState object_;
  VMState vm_;
  GCSwitches gcSwitches_;
  ConsoleState consoles_;
  std::string outputLog_;
  std::string debugLog_;
  uint8_t outputDebug_;
  ConsoleOutputFn outputHook_;
};

}  // namespace test
