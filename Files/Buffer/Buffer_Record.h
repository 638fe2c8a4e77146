#pragma once
// Typed values of saved records in a binary buffer: numbers handed to the
// buffer's typed write, and reads that remember the first one that ran past
// the end, so a record is read whole and checked once.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"

inline void Record_Put(IBuffer* b, int32_t type, double v) {
  RValue r;
  SetRValueReal(&r, v);
  b->Write(type, &r);
}
inline void Record_PutS32(IBuffer* b, int32_t v) { Record_Put(b, BUFFER_S32, v); }
inline void Record_PutU32(IBuffer* b, uint32_t v) { Record_Put(b, BUFFER_U32, v); }
inline void Record_PutF32(IBuffer* b, float v) { Record_Put(b, BUFFER_F32, v); }

struct RecordReader {
  IBuffer* b;
  bool ok = true;

  double Next(int32_t type) {
    RValue r;
    SetRValueReal(&r, 0.0);
    if (!ok || b->Read(type, &r) != 0) {
      ok = false;
      return 0.0;
    }
    const double d = RValueToReal(&r);
    FreeRValue(&r);
    return d;
  }
  int32_t S32() { return DoubleToInt32Sat(Next(BUFFER_S32)); }
  uint32_t U32() { return DoubleToUInt32Sat(Next(BUFFER_U32)); }
  float F32() { return static_cast<float>(Next(BUFFER_F32)); }
  int32_t BytesLeft() const { return b->size > b->position ? b->size - b->position : 0; }
};
