#pragma once
// Operand handling shared by the two-operand instruction files: reading an
// operand of its written type, resolving script values by kind, placing the
// result over both operands, and the error texts each instruction names.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Platform/Truncate.h"

namespace vmops {

using ::TruncToInt32;
using ::TruncToInt64;

// Effective operand types after resolution.
enum OpType : uint8_t { OT_D, OT_I, OT_L, OT_S, OT_B, OT_NONE };

struct Operand {
  uint8_t type;
  union {
    double d;
    int32_t i;
    int64_t l;
    RefCountedString* s;
  };
};

// Why an operand could not be resolved.
enum class Fault : uint8_t { None, Array, Pointer, Undefined, Reference, Malformed, String, Pair };

// The texts one instruction reports; index 0 names operand b (":1:"),
// index 1 operand a (":2:").
struct OpMessages {
  const char* array[2];
  const char* pointer[2];
  const char* undefinedValue[2];
  const char* reference[2];
  const char* malformed[2];
  const char* stringInB;  // an unparsable string value in b
  const char* stringOther;  // any other unparsable string; null: the parse report is all
  const char* pair;
};


// Wrapping integer arithmetic (script integers wrap; signed overflow must not
// be undefined).
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t Sub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t Mul64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Truncating division and remainder; the one overflowing quotient wraps.
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Sub32(0, a) : a / b; }
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
inline int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline double AsDouble(const Operand& o) {
  switch (o.type) {
    case OT_I:
    case OT_B: return static_cast<double>(o.i);
    case OT_L: return static_cast<double>(o.l);
    default: return o.d;
  }
}
inline int64_t AsInt64(const Operand& o) {
  switch (o.type) {
    case OT_I:
    case OT_B: return o.i;
    case OT_L: return o.l;
    default: return TruncToInt64(o.d);
  }
}
inline int32_t AsInt32(const Operand& o) {
  switch (o.type) {
    case OT_I:
    case OT_B: return o.i;
    case OT_L: return static_cast<int32_t>(o.l);
    default: return TruncToInt32(o.d);
  }
}

inline const char* StringText(const RefCountedString* s) { return s != nullptr ? s->Text() : ""; }

// Stack slots are 4-byte aligned: a script value on the stack is copied in
// and out rather than accessed in place.
inline RValue LoadValue(const uint8_t* p) {
  RValue v;
  memcpy(static_cast<void*>(&v), p, sizeof v);
  return v;
}
inline void StoreValue(uint8_t* p, const RValue& v) { memcpy(p, static_cast<const void*>(&v), sizeof v); }
inline void StoreValue(uint8_t* p, uint32_t kind, int64_t bits) {
  RValue v;
  v.v64 = bits;
  v.flags = 0;
  v.kind = kind;
  StoreValue(p, v);
}
inline void StoreReal(uint8_t* p, uint32_t kind, double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = kind;
  StoreValue(p, v);
}

// Releases what an operand slot of the written type holds and leaves it
// harmless for a second release.
inline void ReleaseSlot(int type, uint8_t* p) {
  if (type == VMT_VAR) {
    RValue v = LoadValue(p);
    FreeRValue(&v);
    v.kind = VALUE_UNDEFINED;
    StoreValue(p, v);
  } else if (type == VMT_STRING) {
    RefCountedString* s;
    memcpy(&s, p, sizeof s);
    ReleaseRefStringSafe(s);
    s = nullptr;
    memcpy(p, &s, sizeof s);
  }
}

// Reads an operand of written type `type` at p. String operands become
// strings when keepStrings, otherwise they are parsed as reals. A parsed
// string's reference is released; one that fails to parse gives
// Fault::String and stays in its slot, in out->s, for the caller to report
// (ReportUnparsed) once it can release both operands.
inline Fault ReadOperand(int type, uint8_t* p, bool keepStrings, Operand* out) {
  switch (type) {
    case VMT_DOUBLE:
      out->type = OT_D;
      memcpy(&out->d, p, 8);
      return Fault::None;
    case VMT_INT:
      out->type = OT_I;
      memcpy(&out->i, p, 4);
      return Fault::None;
    case VMT_LONG:
      out->type = OT_L;
      memcpy(&out->l, p, 8);
      return Fault::None;
    case VMT_BOOL:
      out->type = OT_B;
      memcpy(&out->i, p, 4);
      return Fault::None;
    case VMT_STRING:
    case VMT_VAR: {
      RefCountedString* s;
      if (type == VMT_VAR) {
        const RValue v = LoadValue(p);
        switch (GetRValueKind(&v)) {
          case VALUE_REAL:
          case VALUE_BOOL:
            out->type = OT_D;
            out->d = v.val;
            return Fault::None;
          case VALUE_INT32:
            out->type = OT_I;
            out->i = v.v32;
            return Fault::None;
          case VALUE_INT64:
            out->type = OT_L;
            out->l = v.v64;
            return Fault::None;
          case VALUE_STRING: s = v.pRefString; break;
          case VALUE_ARRAY: return Fault::Array;
          case VALUE_PTR: return Fault::Pointer;
          case VALUE_UNDEFINED: return Fault::Undefined;
          case VALUE_REF: return Fault::Reference;
          default: return Fault::Malformed;
        }
      } else {
        memcpy(&s, p, sizeof s);
      }
      if (keepStrings) {
        out->type = OT_S;
        out->s = s;
        return Fault::None;
      }
      double d = 0.0;
      if (!TryParseReal(StringText(s), &d)) {
        out->type = OT_S;
        out->s = s;
        return Fault::String;
      }
      ReleaseSlot(type, p);
      out->type = OT_D;
      out->d = d;
      return Fault::None;
    }
    default: out->type = OT_NONE; return Fault::Pair;
  }
}

// The text for a fault of operand `which` (0 = b, 1 = a).
inline const char* FaultMessage(const OpMessages& m, Fault f, int which, bool stringValueInB) {
  switch (f) {
    case Fault::Array: return m.array[which];
    case Fault::Pointer: return m.pointer[which];
    case Fault::Undefined: return m.undefinedValue[which];
    case Fault::Reference: return m.reference[which];
    case Fault::Malformed: return m.malformed[which];
    case Fault::String: return stringValueInB && m.stringInB != nullptr ? m.stringInB : m.stringOther;
    default: return m.pair;
  }
}

// Where the result of a two-operand instruction goes: over both operands,
// 16 bytes when either written type is a script value, else its natural size.
struct BinaryFrame {
  int typeB;
  int typeA;
  uint8_t* pB;
  uint8_t* pA;
  uint8_t* end;
  bool wide;
};

// Reports a string operand that does not parse as `kind`. The report may
// be thrown as a script exception, which abandons the stack without the
// handler's releases: the message takes its copy of the text first, then the
// operands are released (left empty, so a release after it does nothing).
inline void ReportUnparsed(int typeB, uint8_t* pB, int typeA, uint8_t* pA, const char* text, const char* kind) {
  char message[1024];
  snprintf(message, sizeof message, "unable to convert string \"%s\" to %s", text, kind);
  ReleaseSlot(typeB, pB);
  if (pA != nullptr) ReleaseSlot(typeA, pA);
  QVError("%s", message);
}
inline void ReportUnparsed(int type, uint8_t* p, const char* text, const char* kind) {
  ReportUnparsed(type, p, type, nullptr, text, kind);
}
inline void ReportUnparsed(const BinaryFrame& f, const char* text, const char* kind) {
  ReportUnparsed(f.typeB, f.pB, f.typeA, f.pA, text, kind);
}

inline BinaryFrame FrameOf(uint32_t word, uint8_t* sp) {
  BinaryFrame f;
  f.typeB = VM_Type1(word);
  f.typeA = VM_Type2(word);
  f.pB = sp;
  f.pA = sp + VM_StackSize[f.typeB];
  f.end = f.pA + VM_StackSize[f.typeA];
  f.wide = f.typeA == VMT_VAR || f.typeB == VMT_VAR;
  return f;
}

inline uint8_t* PutReal(const BinaryFrame& f, double d) {
  if (f.wide) {
    StoreReal(f.end - 16, VALUE_REAL, d);
    return f.end - 16;
  }
  memcpy(f.end - 8, &d, 8);
  return f.end - 8;
}
inline uint8_t* PutInt32(const BinaryFrame& f, int32_t i) {
  if (f.wide) {
    StoreValue(f.end - 16, VALUE_INT32, static_cast<int64_t>(static_cast<uint32_t>(i)));
    return f.end - 16;
  }
  memcpy(f.end - 4, &i, 4);
  return f.end - 4;
}
inline uint8_t* PutInt64(const BinaryFrame& f, int64_t l) {
  if (f.wide) {
    StoreValue(f.end - 16, VALUE_INT64, l);
    return f.end - 16;
  }
  memcpy(f.end - 8, &l, 8);
  return f.end - 8;
}
inline uint8_t* PutBool(const BinaryFrame& f, int32_t b) {
  if (f.wide) {
    StoreReal(f.end - 16, VALUE_BOOL, b != 0 ? 1.0 : 0.0);
    return f.end - 16;
  }
  memcpy(f.end - 4, &b, 4);
  return f.end - 4;
}
inline uint8_t* PutString(const BinaryFrame& f, RefCountedString* s) {
  if (f.wide) {
    StoreValue(f.end - 16, VALUE_STRING, static_cast<int64_t>(reinterpret_cast<uintptr_t>(s)));
    return f.end - 16;
  }
  memcpy(f.end - 8, &s, 8);
  return f.end - 8;
}

// Reads an operand that is a plain number: a double, an int32, or a script
// value of kind number or bool. Counts the real ones.
inline bool ReadPlainNumber(int type, const uint8_t* p, double* out, int* reals) {
  switch (type) {
    case VMT_DOUBLE:
      memcpy(out, p, 8);
      ++*reals;
      return true;
    case VMT_INT: {
      int32_t i;
      memcpy(&i, p, 4);
      *out = static_cast<double>(i);
      return true;
    }
    case VMT_VAR: {
      uint32_t kind;
      memcpy(&kind, p + offsetof(RValue, kind), 4);
      kind &= KIND_MASK;
      if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
      memcpy(out, p, 8);
      ++*reals;
      return true;
    }
    default: return false;
  }
}

// Both operands as doubles when each is a plain number and at least one is a
// real, so that the instruction works in reals: such pairs need no
// resolution and hold nothing to release. Anything else takes the general
// path.
inline bool ReadRealPair(const BinaryFrame& f, double* a, double* b) {
  int reals = 0;
  return ReadPlainNumber(f.typeB, f.pB, b, &reals) && ReadPlainNumber(f.typeA, f.pA, a, &reals) && reals > 0;
}

// Both operands script values holding reals, as the arithmetic over values
// meets them most: read without the operand sizes. False for anything else,
// which ReadRealPair reads (a the value below, b the top one).
inline bool ReadValueReals(uint32_t word, const uint8_t* sp, double* a, double* b) {
  constexpr uint32_t kBothValues = static_cast<uint32_t>(VMT_VAR | VMT_VAR << 4) << 16;
  if ((word & (0xFFu << 16)) != kBothValues) return false;
  uint32_t kindB, kindA;
  memcpy(&kindB, sp + offsetof(RValue, kind), 4);
  memcpy(&kindA, sp + 16 + offsetof(RValue, kind), 4);
  static_assert(VALUE_REAL == 0, "one test finds two reals");
  if (((kindA | kindB) & KIND_MASK) != VALUE_REAL) return false;
  memcpy(b, sp, 8);
  memcpy(a, sp + 16, 8);
  return true;
}

// add, sub, mul or div ('+', '-', '*', '/') of two reals.
template <char Op>
constexpr double RealArith(double x, double y) {
  return Op == '+' ? x + y : Op == '-' ? x - y : Op == '*' ? x * y : x / y;
}

// add, sub, mul and div of a plain real pair: the result over both
// operands; null when the pair is no such pair.
template <char Op>
inline uint8_t* RealPairArith(const BinaryFrame& f) {
  double x, y;
  if (!ReadRealPair(f, &x, &y)) return nullptr;
  return PutReal(f, RealArith<Op>(x, y));
}

// Comparison of a difference of reals within the game's tolerance.
inline bool FromDifference(int cmp, double d, bool bothInfinite) {
  if (std::isnan(d)) {
    if (!bothInfinite) return cmp == VMCMP_NE;
    d = 0.0;
  }
  const double e = g_CompareEpsilon;
  switch (cmp) {
    case VMCMP_LT: return d < -e;
    case VMCMP_LE: return d <= e;
    case VMCMP_EQ: return d >= -e && d <= e;
    case VMCMP_NE: return d < -e || d > e;
    case VMCMP_GE: return d >= -e;
    case VMCMP_GT: return d > e;
    default: return false;
  }
}

// Equal infinities are equal; other differences within the tolerance.
// Without a NaN every comparison is a function of "below -e" and "above e":
// one bit of a four-bit row per comparison, read without a branch (the
// fused runs ask it at every loop test).
inline constexpr uint64_t kComparisonRows = 0x0C5E13A0;  // nibble cmp; bit (below | above << 1)
[[gnu::always_inline]] inline bool CompareReals(int cmp, double x, double y) {
  const double d = x - y;
  // Only a NaN difference asks whether both are the same infinity.
  if (std::isnan(d)) [[unlikely]]
    return FromDifference(cmp, d, std::isinf(x) && std::isinf(y) && std::signbit(x) == std::signbit(y));
  const double e = g_CompareEpsilon;
  const unsigned at = static_cast<unsigned>(d < -e) | static_cast<unsigned>(d > e) << 1;
  return ((kComparisonRows >> ((static_cast<unsigned>(cmp) & 15u) * 4u + at)) & 1u) != 0;
}

// CompareReals for a comparison known where the code is compiled.
template <int Cmp>
[[gnu::always_inline]] inline bool CompareRealsAs(double x, double y) {
  const double d = x - y;
  if (std::isnan(d)) [[unlikely]]
    return FromDifference(Cmp, d, std::isinf(x) && std::isinf(y) && std::signbit(x) == std::signbit(y));
  const double e = g_CompareEpsilon;
  if constexpr (Cmp == VMCMP_LT) return d < -e;
  else if constexpr (Cmp == VMCMP_LE) return d <= e;
  else if constexpr (Cmp == VMCMP_EQ) return d >= -e && d <= e;
  else if constexpr (Cmp == VMCMP_NE) return d < -e || d > e;
  else if constexpr (Cmp == VMCMP_GE) return d >= -e;
  else return d > e;
}

// The raw bool set leaves at out.
inline uint8_t* PutComparison(uint8_t* out, bool result) {
  int32_t r = result ? 1 : 0;
  memcpy(out, &r, 4);
  return out;
}

// set of a plain real pair: the raw bool over both operands; null when the
// pair is no such pair.
inline uint8_t* RealPairCompare(int cmp, const BinaryFrame& f) {
  double x, y;
  if (!ReadRealPair(f, &x, &y)) return nullptr;
  return PutComparison(f.end - 4, CompareReals(cmp, x, y));
}

// A failed instruction consumes both operands and leaves a harmless value
// where its result would be, then raises the interpreter fault. Whether the
// program ends or the block is abandoned, nothing on the stack still owns
// a reference.
inline uint8_t* Fail(const BinaryFrame& f, VMExecContext* ctx, const char* message) {
  ReleaseSlot(f.typeB, f.pB);
  ReleaseSlot(f.typeA, f.pA);
  uint8_t* r;
  if (f.wide) {
    StoreValue(f.end - 16, VALUE_UNDEFINED, 0);
    r = f.end - 16;
  } else {
    memset(f.end - 8, 0, 8);
    r = f.end - 8;
  }
  VMError(ctx, "%s", message);
  return r;
}

// Resolves b, then a. On a fault reports it and returns false with *out set
// to the stack pointer to return.
inline bool ResolveBoth(const BinaryFrame& f, bool keepStrings, const OpMessages& m, VMExecContext* ctx, Operand* b,
                        Operand* a, uint8_t** out) {
  bool bIsStringValue = false;
  if (f.typeB == VMT_VAR) {
    const RValue v = LoadValue(f.pB);
    bIsStringValue = GetRValueKind(&v) == VALUE_STRING;
  }
  Fault fb = ReadOperand(f.typeB, f.pB, keepStrings, b);
  if (fb == Fault::String) ReportUnparsed(f, StringText(b->s), "float");
  if (fb != Fault::None) {
    const char* msg = FaultMessage(m, fb, 0, bIsStringValue);
    *out = Fail(f, ctx, msg != nullptr ? msg : m.pair);
    return false;
  }
  Fault fa = ReadOperand(f.typeA, f.pA, keepStrings, a);
  if (fa == Fault::String) ReportUnparsed(f, StringText(a->s), "float");
  if (fa != Fault::None) {
    const char* msg = FaultMessage(m, fa, 1, false);
    *out = Fail(f, ctx, msg != nullptr ? msg : m.pair);
    return false;
  }
  return true;
}

}  // namespace vmops
