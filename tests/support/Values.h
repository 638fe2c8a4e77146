#pragma once
// The test kit's value makers: plain values built field by field, so a test
// states exactly what it hands the engine. None takes or releases a
// reference, except StringValue, whose new string the caller frees.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"

namespace test {

inline RValue Kind(uint32_t kind, int64_t bits = 0) {
  RValue v;
  v.v64 = bits;
  v.flags = 0;
  v.kind = kind;
  return v;
}
inline RValue Real(double d) {
  RValue v = Kind(VALUE_REAL);
  v.val = d;
  return v;
}
inline RValue Bool(bool b) {
  RValue v = Kind(VALUE_BOOL);
  v.val = b ? 1.0 : 0.0;
  return v;
}
inline RValue Int32(int32_t i) { return Kind(VALUE_INT32, static_cast<uint32_t>(i)); }
inline RValue Int64(int64_t i) { return Kind(VALUE_INT64, i); }
inline RValue Ptr(void* p) { return Kind(VALUE_PTR, static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }
inline RValue Undefined() { return Kind(VALUE_UNDEFINED); }
inline RValue Unset() { return Kind(VALUE_UNSET); }
inline RValue Ref(RefKind type, int32_t index) {
  return Kind(VALUE_REF, static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index)));
}
inline RValue ObjectValue(QVObjectBase* object) {
  RValue v = Kind(VALUE_OBJECT);
  v.pObj = object;
  return v;
}
inline RValue StringValue(const char* text) {
  RValue v = Kind(VALUE_UNDEFINED);
  CreateRValueString(&v, text);
  return v;
}

}  // namespace test
