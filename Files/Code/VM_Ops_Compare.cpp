// set: compares a (below) with b (top) and leaves a raw 32-bit bool.
// Numbers compare within the game's tolerance; strings by text; arrays,
// structs and pointers by identity.
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsShared.h"

using namespace vmops;

namespace {

// Sorts each operand into one of these classes, then lets the pair of classes choose the rule.
// DoSet first answers real pairs directly; otherwise Read turns both stack slots into a Side, and
// numbers, text, identities and undefined values go to their own comparisons. A string meeting a
// number is parsed and joins the number path. Sides only borrow what the slots hold, so the slots
// are released after the comparison. The order of the enumerators matters: IsNumeric accepts
// everything up to C_B.
enum Class : uint8_t { C_D, C_I, C_L, C_B, C_S, C_ARRAY, C_POINTER, C_UNDEFINED };

// cls tells which union member may be read: d for C_D, i for C_I and C_B, s for C_S, address for
// the two identity classes, and l for C_L and C_UNDEFINED.
struct Side {
  Class cls;
  union {
    double d;
    int32_t i;
    int64_t l;
    RefCountedString* s;
    uintptr_t address;
  };
};

bool IsNumeric(Class c) { return c <= C_B; }
bool IsIdentity(Class c) { return c == C_ARRAY || c == C_POINTER; }
bool IsOrdering(int cmp) { return cmp == VMCMP_LT || cmp == VMCMP_LE || cmp == VMCMP_GE || cmp == VMCMP_GT; }

// false: a malformed value, already reported.
bool Read(int type, uint8_t* p, Side* out) {
  switch (type) {
    case VMT_DOUBLE:
      out->cls = C_D;
      memcpy(&out->d, p, 8);
      return true;
    // Widened to double, so a float shares the class and the tolerance of the reals.
    case VMT_FLOAT: {
      float f;
      memcpy(&f, p, 4);
      out->cls = C_D;
      out->d = f;
      return true;
    }
    case VMT_INT:
      out->cls = C_I;
      memcpy(&out->i, p, 4);
      return true;
    case VMT_LONG:
      out->cls = C_L;
      memcpy(&out->l, p, 8);
      return true;
    case VMT_BOOL:
      out->cls = C_B;
      memcpy(&out->i, p, 4);
      return true;
    case VMT_STRING:
      out->cls = C_S;
      memcpy(&out->s, p, 8);
      return true;
    case VMT_VAR: {
      const RValue v = LoadValue(p);
      switch (GetRValueKind(&v)) {
        case VALUE_REAL:
        // A bool inside a value keeps its number in val and so compares as a real; only a raw
        // VMT_BOOL slot becomes C_B.
        case VALUE_BOOL:
          out->cls = C_D;
          out->d = v.val;
          return true;
        case VALUE_STRING:
          out->cls = C_S;
          out->s = v.pRefString;
          return true;
        case VALUE_INT32:
        // A reference takes part through its 32-bit number, which lets it meet plain numbers.
        case VALUE_REF:
          out->cls = C_I;
          out->i = v.v32;
          return true;
        case VALUE_INT64:
          out->cls = C_L;
          out->l = v.v64;
          return true;
        case VALUE_ARRAY:
          out->cls = C_ARRAY;
          out->address = reinterpret_cast<uintptr_t>(v.ptr);
          return true;
        case VALUE_PTR:
        case VALUE_OBJECT:
          out->cls = C_POINTER;
          out->address = reinterpret_cast<uintptr_t>(v.ptr);
          return true;
        case VALUE_UNDEFINED:
          out->cls = C_UNDEFINED;
          out->l = v.v64;
          return true;
        default: return false;
      }
    }
    default: return false;
  }
}

// Comparison of an exact signed difference sign.
bool FromOrder(int cmp, int order) {
  switch (cmp) {
    case VMCMP_LT: return order < 0;
    case VMCMP_LE: return order <= 0;
    case VMCMP_EQ: return order == 0;
    case VMCMP_NE: return order != 0;
    case VMCMP_GE: return order >= 0;
    case VMCMP_GT: return order > 0;
    default: return false;
  }
}

// Compares instead of subtracting, so operands far apart cannot overflow the result.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Expects a numeric side; the default branch reads d, which only C_D has set. An int64 beyond 2^53
// may be rounded here.
double AsReal(const Side& s) {
  switch (s.cls) {
    case C_I:
    case C_B: return static_cast<double>(s.i);
    case C_L: return static_cast<double>(s.l);
    default: return s.d;
  }
}
// Only for the integer classes: a C_D side would have its double's bits read as an int.
int64_t AsInteger(const Side& s) { return s.cls == C_L ? s.l : s.i; }

// One real operand makes the whole comparison real. Two integers are subtracted before the
// conversion to double: 9007199254740993 against 9007199254740992 gives 1, while converting each
// first would give 0.
bool CompareNumbers(int cmp, const Side& a, const Side& b) {
  if (a.cls == C_D || b.cls == C_D) return CompareReals(cmp, AsReal(a), AsReal(b));
  return FromDifference(cmp, static_cast<double>(Sub64(AsInteger(a), AsInteger(b))), false);
}

// The string side is parsed as the kind of the number it meets. An equality
// test with text that is no number is simply unequal; an ordering reports it
// and goes on with what the parser read (the report releases both operands
// first, as it may be thrown as an exception).
bool CompareStringWithNumber(const BinaryFrame& f, int cmp, Side str, Side num, bool stringIsA) {
  // Fetched before str is overwritten, since the parsed number goes into the same union as s.
  const char* text = StringText(str.s);
  const bool ordering = IsOrdering(cmp);
  bool ok;
  switch (num.cls) {
    case C_I:
    case C_L: {
      int64_t l = 0;
      ok = TryParseInt64(text, &l);
      if (!ok && ordering) ReportUnparsed(f, text, "int64");
      str.cls = C_L;
      str.l = l;
      break;
    }
    // Reached only for a raw bool; against a bool held in a value the text is parsed as a real.
    case C_B: {
      bool b = false;
      ok = ParseBoolNoReport(text, &b);
      if (!ok && ordering) ReportUnparsed(f, text, "bool");
      str.cls = C_B;
      str.i = b ? 1 : 0;
      break;
    }
    default: {
      double d = 0.0;
      ok = TryParseReal(text, &d);
      if (!ok && ordering) ReportUnparsed(f, text, "float");
      str.cls = C_D;
      str.d = d;
      break;
    }
  }
  // With "abc" against 5, equal gives false and not-equal gives true.
  if (!ok && !ordering) return cmp == VMCMP_NE;
  // Restores the operand order, which matters for orderings: 5 < "3" arrives with the string as b
  // and must test 5 < 3, not 3 < 5.
  return stringIsA ? CompareNumbers(cmp, str, num) : CompareNumbers(cmp, num, str);
}

bool CompareStrings(int cmp, const RefCountedString* a, const RefCountedString* b) {
  const char* x = StringText(a);
  const char* y = StringText(b);
  if (cmp == VMCMP_EQ || cmp == VMCMP_NE) {
    bool equal;
    if (x == y) {
      equal = true;
    } else {
      // A null string counts as length 0. Lengths are compared first, so memcmp stays within both
      // texts.
      int32_t lx = a != nullptr ? a->Length() : 0;
      int32_t ly = b != nullptr ? b->Length() : 0;
      equal = lx == ly && memcmp(x, y, static_cast<size_t>(lx)) == 0;
    }
    return cmp == VMCMP_EQ ? equal : !equal;
  }
  // Ordering goes by byte value, so "B" (66) comes before "a" (97).
  return FromOrder(cmp, strcmp(x, y));
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  const int cmp = VM_Comparison(word);
  // b lies at sp and a above it at sp + 8. The two take 16 bytes and the bool 4, so it goes to sp
  // + 12, ending where a ended.
  if (VM_TypeByte(word) == 0x00) {
    // Two numbers: the most frequent form.
    double x, y;
    memcpy(&y, sp, 8);
    memcpy(&x, sp + 8, 8);
    return PutComparison(sp + 12, CompareReals(cmp, x, y));
  }

  const BinaryFrame f = FrameOf(word, sp);
  // Null means the pair was not handled there and the general path goes on.
  if (uint8_t* r = RealPairCompare(cmp, f)) return r;
  Side b, a;
  // Both slots are released even though only one is malformed, and before the report, so nothing
  // stays held if the report does not return.
  if (!Read(f.typeB, f.pB, &b)) {
    ReleaseSlot(f.typeB, f.pB);
    ReleaseSlot(f.typeA, f.pA);
    VMError(ctx, "DoSet :1: Malformed variable");
    return f.end - 4;
  }
  if (!Read(f.typeA, f.pA, &a)) {
    ReleaseSlot(f.typeB, f.pB);
    ReleaseSlot(f.typeA, f.pA);
    VMError(ctx, "DoSet :2: Malformed variable");
    return f.end - 4;
  }
  // Arrays may only be tested for equality; an ordering is refused whatever the other operand is.
  if ((a.cls == C_ARRAY || b.cls == C_ARRAY) && IsOrdering(cmp)) {
    ReleaseSlot(f.typeB, f.pB);
    ReleaseSlot(f.typeA, f.pA);
    VMError(ctx, "illegal array use");
    return f.end - 4;
  }

  bool result;
  if (IsNumeric(a.cls) && IsNumeric(b.cls)) {
    result = CompareNumbers(cmp, a, b);
  } else if (a.cls == C_S && IsNumeric(b.cls)) {
    result = CompareStringWithNumber(f, cmp, a, b, true);
  } else if (b.cls == C_S && IsNumeric(a.cls)) {
    result = CompareStringWithNumber(f, cmp, b, a, false);
  } else if (a.cls == C_S && b.cls == C_S) {
    result = CompareStrings(cmp, a.s, b.s);
  } else if (IsIdentity(a.cls) && IsIdentity(b.cls)) {
    // An array and a pointer or struct may meet here too; only the addresses count.
    result = FromOrder(cmp, Order(static_cast<int64_t>(a.address), static_cast<int64_t>(b.address)));
  } else if (a.cls == C_UNDEFINED && b.cls == C_UNDEFINED) {
    result = FromOrder(cmp, Order(a.l, b.l));
  } else {
    // Classes with no common rule are unequal, and every ordering between them is false: undefined
    // against 0 fails both < and >=.
    result = cmp == VMCMP_NE;
  }

  // Must follow the comparison, because a string side still points at the text its slot holds.
  ReleaseSlot(f.typeB, f.pB);
  ReleaseSlot(f.typeA, f.pA);
  return PutComparison(f.end - 4, result);
}
