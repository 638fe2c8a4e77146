#pragma once
// The one shape of a guarded wrapper: the guard with the wrapper's name,
// the library call, its result checked; the out value starts at the default.
#include "Files/Sound/Audio_Interface.h"
#include "QVAL/src/Audio_Main.h"

template <typename T, typename Call>
T Audio_GuardedGet(const char* wrapper, T fallback, Call call) {
  T out = fallback;
  if (Audio_Guard(wrapper)) Audio_CheckResult(call(&out));
  return out;
}

template <typename Call>
void Audio_GuardedCall(const char* wrapper, Call call) {
  if (Audio_Guard(wrapper)) Audio_CheckResult(call());
}
