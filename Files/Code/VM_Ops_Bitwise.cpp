// and, or, xor, shl, shr on the integers of any numeric type, and the
// in-place neg and not.
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsShared.h"

using namespace vmops;

namespace {

// Applies the bitwise and shift instructions to two stack values, and neg and not to the one on
// top. The binary handlers go through Binary, which resolves both operands and passes them to
// Logic or Shift; these choose the width and type of the result and write it where the operands
// were. The unary handlers go through Unary, which switches on the instruction's type and rewrites
// the slot without moving the stack pointer. Reals are truncated to integers for the bit
// operations and converted back where the result is real.
enum BitOp { OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };

// B and A are the literal prefixes for the top operand and the one below it, which lets shl word
// its b texts differently from the rest.
#define KOVRA_OPERAND_MESSAGES(B, A)                                                                      \
  {B " illegal array use", A " illegal array use"}, {B " illegal pointer use", A " illegal pointer use"}, \
      {B " undefined value", A " undefined value"}, {B " Malformed variable", A " Malformed variable"}, { \
    B " Malformed variable", A " Malformed variable"                                                      \
  }

// Fills one whole row: the operand texts, then the texts for the operation as such. N and B are
// joined as adjacent literals, so neither can be a variable.
#define KOVRA_BIT_MESSAGES(N, B)                                                                              \
  {                                                                                                           \
    KOVRA_OPERAND_MESSAGES(N B, N " :2:"), nullptr, N " :: Execution Engine - Cannot operate on string type", \
        N " :: Execution Error"                                                                               \
  }

// Indexed by BitOp, so a new operation needs its row at the same position as its enumerator.
const OpMessages kMessages[] = {
    KOVRA_BIT_MESSAGES("DoAnd", " :1:"),
    KOVRA_BIT_MESSAGES("DoOr", " :1:"),
    KOVRA_BIT_MESSAGES("DoXor", " :1:"),
    // shl names no operand number for b.
    KOVRA_BIT_MESSAGES("DoShl", " ::"),
    KOVRA_BIT_MESSAGES("DoShr", " :1:"),
};

#undef KOVRA_BIT_MESSAGES
#undef KOVRA_OPERAND_MESSAGES

// A bool result keeps the computed integer as its payload.
uint8_t* PutBoolValue(const BinaryFrame& f, int32_t v) {
  // f.end lies just past both operands, and the result is placed to finish there. A wide frame
  // takes a 16-byte value whose bool payload is a double; otherwise the bool is a 4-byte integer.
  if (f.wide) {
    StoreReal(f.end - 16, VALUE_BOOL, static_cast<double>(v));
    return f.end - 16;
  }
  memcpy(f.end - 4, &v, 4);
  return f.end - 4;
}

// Without a match for and or or, the operation is xor; the shifts must not be instantiated here.
template <BitOp Op>
int64_t Combine(int64_t x, int64_t y) {
  if constexpr (Op == OP_AND) return x & y;
  if constexpr (Op == OP_OR) return x | y;
  return x ^ y;
}

template <BitOp Op>
uint8_t* Logic(const BinaryFrame& f, const Operand& a, const Operand& b, VMExecContext* ctx) {
  const OpMessages& m = kMessages[Op];
  const bool boolA = a.type == OT_B, boolB = b.type == OT_B;
  if (boolA || boolB) {
    if (boolA && boolB) {
      int32_t r;
      // and and or reduce two bools to 0 or 1, while xor works on the payloads themselves, so 2
      // xor 1 gives 3.
      if constexpr (Op == OP_AND) r = (a.i != 0 && b.i != 0) ? 1 : 0;
      else if constexpr (Op == OP_OR) r = (a.i == 0 && b.i == 0) ? 0 : 1;
      else r = a.i ^ b.i;
      return PutBoolValue(f, r);
    }
    const Operand& other = boolA ? b : a;
    const Operand& flag = boolA ? a : b;
    // A bool mixes only with a real, and only for and and or; xor and bools beside integers are
    // refused.
    if (Op == OP_XOR || other.type != OT_D) return Fail(f, ctx, m.pair);
    int64_t x = TruncToInt64(other.d);
    // The real is cut to an integer and combined with the flag: 6.0 and true gives 0.0, while 6.0
    // or true sets the lowest bit and gives 7.0. For or, a flag payload other than 1 sets nothing.
    int64_t r = Op == OP_AND ? (x & static_cast<int64_t>(flag.i)) : (x | (flag.i == 1 ? 1 : 0));
    return PutReal(f, static_cast<double>(r));
  }
  // l with anything gives l, and so does d with l; d otherwise gives d.
  if (a.type == OT_L || b.type == OT_L) return PutInt64(f, Combine<Op>(AsInt64(a), AsInt64(b)));
  if (a.type == OT_D || b.type == OT_D) return PutReal(f, static_cast<double>(Combine<Op>(AsInt64(a), AsInt64(b))));
  return PutInt32(f, static_cast<int32_t>(Combine<Op>(a.i, b.i)));
}

// The left operand decides the width unless the count is an int64. An int32 1 shl 33.0 uses count
// 33 & 31 = 1 and gives 2.0, whereas 1.0 shl 33 runs in 64 bits and gives 8589934592.0.
template <BitOp Op>
uint8_t* Shift(uint32_t word, const BinaryFrame& f, const Operand& a, const Operand& b, VMExecContext* ctx) {
  if (a.type == OT_B || b.type == OT_B) return Fail(f, ctx, kMessages[Op].pair);
  const bool clearSign = Op == OP_SHR && (word & VM_SHR_CLEAR_SIGN) != 0;
  if (a.type == OT_I && b.type != OT_L) {
    // A 32-bit shift: the count is taken modulo 32.
    uint32_t count = static_cast<uint32_t>(AsInt32(b)) & 31u;
    // The left shift is done on the unsigned form, since shifting a signed value into its sign bit
    // is not defined in older C++. The right shift copies the sign down: -8 shr 1 is -4.
    int32_t r = Op == OP_SHL ? static_cast<int32_t>(static_cast<uint32_t>(a.i) << count) : (a.i >> count);
    // Clears the top bit alone, after the shift, so the copied sign bits below it remain: -8 shr 1
    // becomes 2147483644. It also applies when the count is 0.
    if (clearSign) r &= 0x7FFFFFFF;
    if (b.type == OT_D) return PutReal(f, static_cast<double>(r));
    return PutInt32(f, r);
  }
  uint32_t count = static_cast<uint32_t>(AsInt64(b)) & 63u;
  int64_t x = AsInt64(a);
  int64_t r = Op == OP_SHL ? static_cast<int64_t>(static_cast<uint64_t>(x) << count) : (x >> count);
  if (clearSign) r &= 0x7FFFFFFFFFFFFFFFll;
  // Unlike in Logic, a real outranks an int64 here, so a shift mixing the two gives a real.
  if (a.type == OT_D || b.type == OT_D) return PutReal(f, static_cast<double>(r));
  return PutInt64(f, r);
}

// Asks ResolveBoth not to keep strings, which is why neither Logic nor Shift has a branch for
// them. On failure, out is the stack pointer to return.
template <BitOp Op>
uint8_t* Binary(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const BinaryFrame f = FrameOf(word, sp);
  Operand b, a;
  uint8_t* out;
  if (!ResolveBoth(f, false, kMessages[Op], ctx, &b, &a, &out)) return out;
  if constexpr (Op == OP_SHL || Op == OP_SHR) return Shift<Op>(word, f, a, b, ctx);
  else return Logic<Op>(f, a, b, ctx);
}

// neg and not change the value on top in place.
enum UnaryOp { OP_NEG, OP_NOT };

struct UnaryMessages {
  const char* array;
  const char* pointer;
  const char* undefinedValue;
  const char* reference;
  const char* malformed;
  const char* string;
};
// Indexed by UnaryOp. not uses its malformed-variable text for pointers, undefined values and
// references as well.
const UnaryMessages kUnary[] = {
    {"DoNeg :1: illegal array use", "DoNeg :1: illegal pointer use", "DoNeg :1: undefined value",
     "DoNeg :1: illegal reference use", "DoNeg :1: Malformed variable",
     "DoNeg :: Execution Engine - Cannot operate on string type"},
    {"DoNot :: illegal array use", "DoNot :: Malformed variable", "DoNot :: Malformed variable",
     "DoNot :: Malformed variable", "DoNot :: Malformed variable",
     "DoNot :: Execution Engine - Cannot operate on string type"},
};

// The slot is released before the error is raised, so its contents are given up even if VMError
// does not return.
uint8_t* UnaryFail(int type, uint8_t* sp, VMExecContext* ctx, const char* message) {
  ReleaseSlot(type, sp);
  VMError(ctx, "%s", message);
  return sp;
}

// not drops the fraction before inverting the bits: 5.7 becomes 5 and then -6.0.
double UnaryReal(UnaryOp op, double d) { return op == OP_NEG ? -d : static_cast<double>(~TruncToInt64(d)); }

// A result must fit the slot of its operand, because sp is returned unchanged and nothing above or
// below is moved.
template <UnaryOp Op>
uint8_t* Unary(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const UnaryMessages& m = kUnary[Op];
  const int type = VM_Type1(word);
  switch (type) {
    case VMT_DOUBLE: {
      double d;
      memcpy(&d, sp, 8);
      d = UnaryReal(Op, d);
      memcpy(sp, &d, 8);
      return sp;
    }
    case VMT_FLOAT: {
      float x;
      memcpy(&x, sp, 4);
      x = Op == OP_NEG ? -x : static_cast<float>(~TruncToInt32(x));
      memcpy(sp, &x, 4);
      return sp;
    }
    case VMT_INT:
    case VMT_BOOL: {
      int32_t i;
      memcpy(&i, sp, 4);
      // not is logical for a bool, turning 0 into 1 and other values into 0, but inverts all bits
      // of an int: 5 gives -6.
      if (Op == OP_NEG) i = Sub32(0, i);
      else i = type == VMT_BOOL ? (i == 0 ? 1 : 0) : ~i;
      memcpy(sp, &i, 4);
      return sp;
    }
    case VMT_LONG: {
      int64_t l;
      memcpy(&l, sp, 8);
      l = Op == OP_NEG ? Sub64(0, l) : ~l;
      memcpy(sp, &l, 8);
      return sp;
    }
    case VMT_STRING: {
      RefCountedString* s;
      memcpy(&s, sp, 8);
      double d = 0.0;
      // The text is parsed, and reported if unreadable, before its record is released. The double
      // then replaces the 8-byte string pointer, and it is stored before VMError is called.
      bool ok = TryParseReal(StringText(s), &d);
      if (!ok) ReportUnparsed(type, sp, StringText(s), "float");
      else ReleaseRefStringSafe(s);
      d = UnaryReal(Op, d);
      memcpy(sp, &d, 8);
      if (!ok) VMError(ctx, "%s", m.string);
      return sp;
    }
    case VMT_VAR: {
      // Works on a copy and changes just the payload, so numbers keep their kind when the value is
      // stored back. Strings and refused kinds return from inside the switch and never reach that
      // store.
      RValue v = LoadValue(sp);
      switch (GetRValueKind(&v)) {
        case VALUE_REAL:
        case VALUE_BOOL: v.val = UnaryReal(Op, v.val); break;
        case VALUE_INT32: v.v32 = Op == OP_NEG ? Sub32(0, v.v32) : ~v.v32; break;
        case VALUE_INT64: v.v64 = Op == OP_NEG ? Sub64(0, v.v64) : ~v.v64; break;
        case VALUE_STRING: {
          const char* text = StringText(v.pRefString);
          double d = 0.0;
          bool ok = TryParseReal(text, &d);
          if (!ok) ReportUnparsed(type, sp, text, "float");
          else FreeRValue(&v);
          // Here the kind changes too: the slot held a string and must now be marked as a real.
          StoreReal(sp, VALUE_REAL, UnaryReal(Op, d));
          if (!ok) VMError(ctx, "%s", m.string);
          return sp;
        }
        case VALUE_ARRAY: return UnaryFail(type, sp, ctx, m.array);
        case VALUE_PTR: return UnaryFail(type, sp, ctx, m.pointer);
        case VALUE_UNDEFINED: return UnaryFail(type, sp, ctx, m.undefinedValue);
        case VALUE_REF: return UnaryFail(type, sp, ctx, m.reference);
        default: return UnaryFail(type, sp, ctx, m.malformed);
      }
      StoreValue(sp, v);
      return sp;
    }
    default: VMError(ctx, "%s", m.malformed); return sp;
  }
}

}  // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  return Binary<OP_AND>(word, sp, ctx);
}
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Binary<OP_OR>(word, sp, ctx); }
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  return Binary<OP_XOR>(word, sp, ctx);
}
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  return Binary<OP_SHL>(word, sp, ctx);
}
// The whole instruction word is passed down because shr reads its clear-sign flag from it.
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  return Binary<OP_SHR>(word, sp, ctx);
}
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Unary<OP_NEG>(word, sp, ctx); }
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Unary<OP_NOT>(word, sp, ctx); }
