#pragma once
// The epoch of what function values remember of the code they enter
// (FunctionEntryCache): it moves whenever a code record goes away (its body
// goes with it), so that no remembered entry outlives its code, and with
// every new generation of the names (NextNameMapGeneration).
#include <cstdint>

inline uint64_t g_FunctionEntryEpoch = 1;
inline void ForgetFunctionEntries() { ++g_FunctionEntryEpoch; }
