// add, sub, mul, div, rem and mod: a (below) op b (top), operand types from
// the instruction, script values resolved by kind.
#include <cmath>
#include <cstring>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsShared.h"
#include "Platform/MemoryManager.h"

using namespace vmops;

namespace {

// Computes the six arithmetic instructions on the two topmost stack values and returns the stack
// pointer at the result. Control runs from a handler at the end into the template Arith, which
// tries a shortcut for two reals, resolves both operands to typed values, then picks real, 64-bit
// or 32-bit arithmetic. Kept strings leave that path for StringPair, which joins, adds or repeats.
// Failures go through Fail with a text taken from a constant table indexed by operation. The
// operands must be resolved before their types are compared.
enum ArithOp { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD };

// Builds the five pairs of operand texts for one handler by joining string literals, so N must
// itself be a literal. The first text of a pair is for b, the value on top, and the second is for
// a below it. The last two pairs have the same wording.
#define KOVRA_OPERAND_MESSAGES(N)                                   \
  {N " :1: illegal array use", N " :2: illegal array use"},         \
      {N " :1: illegal pointer use", N " :2: illegal pointer use"}, \
      {N " :1: undefined value", N " :2: undefined value"},         \
      {N " :1: Malformed variable", N " :2: Malformed variable"}, { \
    N " :1: Malformed variable", N " :2: Malformed variable"        \
  }

// Indexed by ArithOp, so the rows must stay in the order of the enum; a row out of place would
// make one instruction report under another's name.
const OpMessages kMessages[] = {
    {KOVRA_OPERAND_MESSAGES("DoAdd"), nullptr, nullptr, "DoAdd :: Execution Error"},
    {KOVRA_OPERAND_MESSAGES("DoSub"), nullptr, "DoSub :: Execution Engine - Cannot operate on string type",
     "DoSub:: Execution Error"},
    // mul names itself in neither operand message.
    {{"illegal array use", "illegal array use"},
     {"illegal pointer use", "illegal pointer use"},
     {"undefined value", "undefined value"},
     {"Variable is malformed", "Variable is malformed"},
     {"Variable is malformed", "Variable is malformed"},
     nullptr,
     nullptr,
     "DoMul :: Execution Error"},
    {KOVRA_OPERAND_MESSAGES("DoDiv"), "DoDiv :1: Execution Engine - Cannot operate on string type",
     "DoDiv :: Execution Engine - Cannot operate on string type", "DoDiv :: Execution Error"},
    {KOVRA_OPERAND_MESSAGES("DoRem"), "DoRem :1: Execution Engine - Cannot operate on string type",
     "DoRem :: Execution Engine - Cannot operate on string type", "DoRem :: Execution Error"},
    {KOVRA_OPERAND_MESSAGES("DoMod"), nullptr, "DoMod :: Execution Engine - Cannot operate on string type",
     "DoMod :: Execution Error"},
};

#undef KOVRA_OPERAND_MESSAGES

// A record over a new text of its own; the empty string when memory runs out
// (the allocator has reported it).
RefCountedString* Concatenate(const RefCountedString* x, const RefCountedString* y) {
  // Lengths are widened to 64 bits before they are added, so two long texts cannot wrap the sum. A
  // null record counts as length 0, which also keeps the copies below from touching it.
  const uint64_t lx = x != nullptr ? static_cast<uint64_t>(x->Length()) : 0;
  const uint64_t ly = y != nullptr ? static_cast<uint64_t>(y->Length()) : 0;
  const uint64_t total = lx + ly;
  RValue empty;
  // The record takes its length as an int32_t, so totals of 0x7fffffff and above are refused
  // before anything is allocated.
  if (total >= 0x7fffffffu) {
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(total + 1));
    CreateRValueEmptyString(&empty);
    return empty.pRefString;
  }
  auto* text = static_cast<char*>(QVAlloc(total + 1));
  // The record is requested only once the text buffer exists, so a single null test covers both
  // failures, and a buffer left without its record is freed.
  void* mem =
      text != nullptr ? MemoryManager::CheckedAlloc(sizeof(RefCountedString), __FILE__, __LINE__, false) : nullptr;
  if (mem == nullptr) {
    QVFree(text);
    CreateRValueEmptyString(&empty);
    return empty.pRefString;
  }
  if (lx != 0) memcpy(text, x->Text(), lx);
  if (ly != 0) memcpy(text + lx, y->Text(), ly);
  text[total] = '\0';
  return ::new (mem) RefCountedString(text, static_cast<int32_t>(total));
}

// The pairs that involve a kept string (add and mul only).
uint8_t* StringPair(ArithOp op, const BinaryFrame& f, const Operand& a, const Operand& b, VMExecContext* ctx) {
  const OpMessages& m = kMessages[op];
  // The string has to be on top: text below a number, such as "2" + 1, is refused for both add and
  // mul.
  if (b.type != OT_S) return Fail(f, ctx, m.pair);
  if (op == OP_ADD) {
    const char* text = StringText(b.s);
    switch (a.type) {
      case OT_S: {
        // The joined text is built before either slot is released, because the copy reads from
        // both operands. The result is stored last, since it takes over space the operands
        // occupied.
        RefCountedString* joined = Concatenate(a.s, b.s);
        ReleaseSlot(f.typeB, f.pB);
        ReleaseSlot(f.typeA, f.pA);
        return PutString(f, joined);
      }
      case OT_D: {
        double parsed = 0.0;
        if (!TryParseReal(text, &parsed)) ReportUnparsed(f, text, "float");
        // Just the whole part of the parsed number is added: 1.5 + "2.7" gives 1.5 + 2 = 3.5.
        double sum = a.d + static_cast<double>(TruncToInt32(parsed));
        ReleaseSlot(f.typeB, f.pB);
        return PutReal(f, sum);
      }
      case OT_I:
      case OT_L: {
        int64_t parsed = 0;
        // The text is parsed as a 64-bit integer for both widths. An int32 on the left then
        // narrows it and gives an int32, while an int64 keeps it whole: 5 + "7" is 12 in the type
        // of a.
        if (!TryParseInt64(text, &parsed)) ReportUnparsed(f, text, "int64");
        ReleaseSlot(f.typeB, f.pB);
        if (a.type == OT_I) return PutInt32(f, Add32(a.i, static_cast<int32_t>(parsed)));
        return PutInt64(f, Add64(a.l, parsed));
      }
      default: return Fail(f, ctx, m.pair);
    }
  }
  // mul: a number of repetitions of b's text.
  if (a.type != OT_D && a.type != OT_I) return Fail(f, ctx, m.pair);
  // RepeatString takes the count from result and leaves its answer there. The text value borrows
  // b's record without adding a reference, so b's slot may be released only after the call.
  RValue result;
  result.val = static_cast<double>(AsInt32(a));
  result.flags = 0;
  result.kind = VALUE_REAL;
  RValue text;
  text.v64 = 0;
  text.pRefString = b.s;
  text.flags = 0;
  text.kind = VALUE_STRING;
  RepeatString(&result, &text);
  ReleaseSlot(f.typeB, f.pB);
  return PutString(f, GetRValueKind(&result) == VALUE_STRING ? result.pRefString : nullptr);
}

// The order of the tests matters: bools are refused first, strings leave next, and the numeric
// branches below can then rely on a and b being real, int64 or int32.
template <ArithOp Op>
uint8_t* Arith(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
  const BinaryFrame f = FrameOf(word, sp);
  if constexpr (Op == OP_ADD || Op == OP_SUB || Op == OP_MUL || Op == OP_DIV) {
    constexpr char kSign = Op == OP_ADD ? '+' : Op == OP_SUB ? '-' : Op == OP_MUL ? '*' : '/';
    // A null return means the shortcut did not apply, and the general path continues with the
    // stack unchanged.
    if (uint8_t* r = RealPairArith<kSign>(f)) return r;
  }
  const OpMessages& m = kMessages[Op];
  Operand b, a;
  uint8_t* out;
  constexpr bool kKeepStrings = Op == OP_ADD || Op == OP_MUL;
  // When resolution fails, out already holds the stack pointer to return, so nothing more may be
  // done with the operands here.
  if (!ResolveBoth(f, kKeepStrings, m, ctx, &b, &a, &out)) return out;
  if (a.type == OT_B || b.type == OT_B) return Fail(f, ctx, m.pair);
  if (kKeepStrings && (a.type == OT_S || b.type == OT_S)) return StringPair(Op, f, a, b, ctx);

  // A real on either side outranks an int64, and an int64 outranks an int32. The real branch must
  // therefore be tested before the wide one: 2.5 + an int64 3 gives the real 5.5.
  const bool real = a.type == OT_D || b.type == OT_D;
  const bool wide = a.type == OT_L || b.type == OT_L;

  if constexpr (Op == OP_REM) {
    // The integer quotient; which width it is taken in follows its own table.
    if (real) {
      // A real divisor is tested after truncation, since the quotient is taken on integers: 7.0
      // rem 0.5 is reported as a division by zero.
      if (b.type == OT_D ? TruncToInt32(b.d) == 0 : AsInt64(b) == 0) return Fail(f, ctx, "DoRem :: Divide by zero");
      // A real over an int64 gives an int64; the other mixed forms go back to a real. For example,
      // 7.0 rem 2.0 gives 3.0.
      if (a.type == OT_D && b.type == OT_L) return PutInt64(f, Div64(AsInt64(a), b.l));
      // With an int32 on the left, the real flag can come only from b, so b.d is the member to
      // read.
      if (a.type == OT_I) return PutReal(f, static_cast<double>(Div32(a.i, TruncToInt32(b.d))));
      return PutReal(f, static_cast<double>(Div64(AsInt64(a), AsInt64(b))));
    }
    if (wide) {
      int64_t divisor = AsInt64(b);
      if (divisor == 0) return Fail(f, ctx, "DoRem :: Divide by zero");
      return PutInt64(f, Div64(AsInt64(a), divisor));
    }
    if (b.i == 0) return Fail(f, ctx, "DoRem :: Divide by zero");
    return PutInt32(f, Div32(a.i, b.i));
  } else if constexpr (Op == OP_MOD) {
    if (real) {
      double divisor = AsDouble(b);
      // Divisors closer to zero than 1e-10 count as zero. Otherwise fmod keeps the sign of a: -7.0
      // mod 3.0 gives -1.0.
      if (std::fabs(divisor) < 1e-10) return Fail(f, ctx, "DoMod :: Divide by zero");
      return PutReal(f, std::fmod(AsDouble(a), divisor));
    }
    if (wide) {
      int64_t divisor = AsInt64(b);
      if (divisor == 0) return Fail(f, ctx, "DoMod :: Divide by zero");
      return PutInt64(f, Rem64(AsInt64(a), divisor));
    }
    if (b.i == 0) return Fail(f, ctx, "DoMod :: Divide by zero");
    return PutInt32(f, Rem32(a.i, b.i));
  } else {
    if (real) {
      double x = AsDouble(a), y = AsDouble(b);
      // Real division has no zero test: under IEEE arithmetic it gives an infinity or NaN. The
      // integer forms below need one, because integer division by zero is undefined.
      double r = Op == OP_ADD ? x + y : Op == OP_SUB ? x - y : Op == OP_MUL ? x * y : x / y;
      return PutReal(f, r);
    }
    if (wide) {
      int64_t x = AsInt64(a), y = AsInt64(b);
      if constexpr (Op == OP_DIV) {
        if (y == 0) return Fail(f, ctx, "DoDiv :: Divide by zero");
        return PutInt64(f, Div64(x, y));
      }
      return PutInt64(f, Op == OP_ADD ? Add64(x, y) : Op == OP_SUB ? Sub64(x, y) : Mul64(x, y));
    }
    if constexpr (Op == OP_DIV) {
      if (b.i == 0) return Fail(f, ctx, "DoDiv :: Divide by zero");
      return PutInt32(f, Div32(a.i, b.i));
    }
    return PutInt32(f, Op == OP_ADD ? Add32(a.i, b.i) : Op == OP_SUB ? Sub32(a.i, b.i) : Mul32(a.i, b.i));
  }
}

}  // namespace

// A zero type byte means two 8-byte doubles, b at sp and a at sp + 8. The sum overwrites a and the
// stack shrinks by 8 bytes; other type pairs take the general path.
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  // Two numbers is by far the most frequent form: no resolution step.
  if (VM_TypeByte(word) == 0x00) {
    // Copied with memcpy because 4-byte values share this stack, so a double need not lie on an
    // 8-byte boundary.
    double a, b;
    memcpy(&b, sp, 8);
    memcpy(&a, sp + 8, 8);
    a += b;
    memcpy(sp + 8, &a, 8);
    return sp + 8;
  }
  return Arith<OP_ADD>(word, sp, ctx);
}
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Arith<OP_SUB>(word, sp, ctx); }
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Arith<OP_MUL>(word, sp, ctx); }
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Arith<OP_DIV>(word, sp, ctx); }
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Arith<OP_REM>(word, sp, ctx); }
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) { return Arith<OP_MOD>(word, sp, ctx); }
