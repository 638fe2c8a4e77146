#pragma once
// A scratch value, undefined at first, released when it goes out of scope.
#include "Files/Code/RValue.h"

struct ScopedRValue {
  RValue v;
  ScopedRValue() { SetRValueUndefined(&v); }
  ~ScopedRValue() { FreeRValue(&v); }
  ScopedRValue(const ScopedRValue&) = delete;
  ScopedRValue& operator=(const ScopedRValue&) = delete;
};
