#pragma once
// The interpreter's process-wide run state, one record: the running code and
// its arguments, the exception in flight, the counters the loop keeps and the
// switches builtins set. The rest of the engine uses the names below, which
// refer to the record's members.
#include <cstdint>

#include "Files/Code/RValue.h"

struct VMExecContext;
struct ArrayObject;
struct BuiltinFunction;

constexpr double kDefaultCompareEpsilon = 0.00001;

// Exception state written by the exception dispatcher: which run catches, where
// its stack resumes and what to restore there.
struct VMCatchState {
  VMExecContext* context;
  uint8_t* stackPosition;
  int32_t argumentCount;
  RValue* arguments;
  int32_t contextDepth;
};

struct VMState {
  VMExecContext* currentExec = nullptr;
  // The arguments outside any run, or those a call from native code gives
  // (argumentsGiven set): inside a run the running function's are its
  // frame's, which VM_CurrentArguments (VM_Frame.h) reads.
  int32_t argumentCount = 0;
  RValue* arguments = nullptr;
  bool argumentsGiven = false;
  bool exceptionPending = false;
  VMCatchState catchState{};
  RValue exceptionValue{};
  // Set by every throw, cleared by @@finish_catch@@ (and when nothing catches).
  bool exceptionInFlight = false;
  // The unhandled-exception handler (undefined, or a callable value).
  RValue unhandledExceptionHandler{{0}, 0, VALUE_UNDEFINED};
  // The record of the builtin running right now (set around each call), or null.
  BuiltinFunction* currentBuiltin = nullptr;
  // Instructions since the debugging loop last looked at the clock.
  uint32_t debugInstructionCounter = 0;
  // Branches taken; every 4096th pumps the window messages.
  uint32_t branchCount = 0;
  // Set to 1 around a constructor call by `new`; a constructor entered without
  // it is reported.
  int32_t constructorPermission = 0;
  // Equality tolerance of number comparisons (math_set_epsilon).
  double compareEpsilon = kDefaultCompareEpsilon;
  // While set, a target that cannot be resolved reads as undefined and writes
  // nothing instead of being reported.
  uint8_t suppressUnresolvedTargetErrors = 0;
  // Set when the last target access found no usable instance or named
  // nothing; cleared at the start of each access.
  bool instanceNotFound = false;
  // Owner id of arrays made by the code running now; 0 when nothing owns.
  int64_t currentArrayOwner = 0;
  // The holder written through by the last write-mode access; null after a read.
  ArrayObject* lastWrittenArray = nullptr;
  // The saved copy of the last written array (savearef / restorearef).
  ArrayObject* savedLastWrittenArray = nullptr;
  // Arrays and structs being printed right now; strings inside them are quoted.
  int32_t textNestingDepth = 0;
  // RValueToString calls in progress.
  int32_t rValueToStringCount = 0;
};
extern VMState g_VMState;

inline VMExecContext*& g_pCurrentExec = g_VMState.currentExec;
inline int32_t& g_ArgumentCount = g_VMState.argumentCount;
inline RValue*& g_Arguments = g_VMState.arguments;
inline bool& g_ArgumentsGiven = g_VMState.argumentsGiven;
inline bool& g_ExceptionPending = g_VMState.exceptionPending;
inline VMCatchState& g_CatchState = g_VMState.catchState;
inline RValue& g_ExceptionValue = g_VMState.exceptionValue;
inline bool& g_ExceptionInFlight = g_VMState.exceptionInFlight;
inline RValue& g_UnhandledExceptionHandler = g_VMState.unhandledExceptionHandler;
inline BuiltinFunction*& g_pCurrentBuiltin = g_VMState.currentBuiltin;
inline uint32_t& g_DebugInstructionCounter = g_VMState.debugInstructionCounter;
inline uint32_t& g_BranchCount = g_VMState.branchCount;
inline int32_t& g_ConstructorPermission = g_VMState.constructorPermission;
inline double& g_CompareEpsilon = g_VMState.compareEpsilon;
inline uint8_t& g_SuppressUnresolvedTargetErrors = g_VMState.suppressUnresolvedTargetErrors;
inline bool& g_InstanceNotFound = g_VMState.instanceNotFound;
inline int64_t& g_CurrentArrayOwner = g_VMState.currentArrayOwner;
inline ArrayObject*& g_LastWrittenArray = g_VMState.lastWrittenArray;
inline ArrayObject*& g_SavedLastWrittenArray = g_VMState.savedLastWrittenArray;
inline int32_t& g_TextNestingDepth = g_VMState.textNestingDepth;
inline int32_t& g_RValueToStringCount = g_VMState.rValueToStringCount;

// Back to the start-up state; the exception value and the handler are
// released (the handler leaves the collector's roots).
void VMState_Reset();
