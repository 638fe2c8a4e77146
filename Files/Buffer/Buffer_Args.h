#pragma once
// The argument checks and result setters the buffer builtins share.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"

namespace buffer_args {

inline void SetReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}

// A reference value of RefType buffer (the index may name no buffer).
void SetBufferRef(RValue* v, int32_t index);

// The index an argument designates, with the invalid-reference report for
// indices outside the table.
int32_t BufferIndexArg(RValue* args, int i);

// The buffer check: the buffer, or null after reporting `illegal` (with the index).
IBuffer* BufferArg(RValue* args, int i, const char* illegal = "Illegal Buffer Index %d");

}  // namespace buffer_args
