/*
 * Compares two script values by reducing each kind to a small class and switching on the pair of
 * classes. Reals are subtracted and judged against an epsilon, integers are ordered exactly, and a
 * string met by a number is parsed first. Pairs without a case of their own drop to the rules at
 * the end of RValueCompare, which are tried in order. Several mixed pairs give 1 whichever way
 * round they are passed, so a result of 1 does not prove an order.
 */
#include "Files/Support/Support_Data_Structures_Compare.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"

namespace {

// Comparison classes of the kinds; everything not named compares by the
// fallback rule.
enum Class : uint32_t { N, S, A, P, U, O, I, L, B, R, X, Z, kClassCount };

// The dense numbers serve twice: Pair combines two of them into a case label and InSet uses them
// as bit positions. A kind not listed becomes Z, which has no case and belongs to no set, so it
// ends at the final fallback.
constexpr uint32_t ClassOf(uint32_t kind) {
  switch (kind) {
    case VALUE_REAL: return N;
    case VALUE_STRING: return S;
    case VALUE_ARRAY: return A;
    case VALUE_PTR: return P;
    case VALUE_UNDEFINED: return U;
    case VALUE_OBJECT: return O;
    case VALUE_INT32: return I;
    case VALUE_INT64: return L;
    case VALUE_BOOL: return B;
    case VALUE_REF: return R;
    case VALUE_UNSET: return X;
    default: return Z;
  }
}

// Unique for each ordered pair because b stays below kClassCount. With 12 classes Pair(S, I) is 1
// * 12 + 6 = 18, while Pair(I, S) is 6 * 12 + 1 = 73.
constexpr uint32_t Pair(uint32_t a, uint32_t b) { return a * kClassCount + b; }

// The bound is inclusive: with an epsilon of 0.5, d = -0.5 gives 0 and d = -0.75 gives -1. A NaN
// fails both tests and comes out as 1.
inline int32_t Epsilon(double d, double epsilon) {
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

template <class T>
inline int32_t Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

inline int32_t Low32(const RValue* v) { return v->v32; }
inline int32_t Trunc32(double d) { return DoubleToInt32Sat(d); }
inline int64_t Trunc64(double d) { return DoubleToInt64Sat(d); }

int32_t RealDifference(double a, double b, double epsilon, int32_t nanResult) {
  const double d = a - b;
  // Infinities of the same sign subtract to NaN and count as equal; opposite signs leave d
  // infinite, so Epsilon orders them. Otherwise the NaN came from a NaN operand, and the caller
  // chooses its result.
  if (std::isnan(d)) return std::isinf(a) && std::isinf(b) ? 0 : nanResult;
  return Epsilon(d, epsilon);
}

// A number against a string's text: parse failure and NaN give 1.
int32_t RealAgainstText(double a, const RValue* text, bool textFirst, double epsilon) {
  double parsed = 0.0;
  if (!TryParseReal(RValueStringOrEmpty(text), &parsed)) return 1;
  // The subtraction keeps the caller's argument order so the sign holds: text "5" against 3 gives
  // 1 when the text is first and -1 when it is second.
  return textFirst ? RealDifference(parsed, a, epsilon, 1) : RealDifference(a, parsed, epsilon, 1);
}

bool ParseInt64(const RValue* text, int64_t* out) { return TryParseInt64(RValueStringOrEmpty(text), out); }

bool ParseBool(const RValue* text, int32_t* out) {
  bool failed = false;
  const bool value = TryParseBool(RValueStringOrEmpty(text), false, &failed);
  *out = value ? 1 : 0;
  return !failed;
}

int32_t CompareTexts(const RValue* a, const RValue* b) {
  const char* ta = RValueStringText(a);
  const char* tb = RValueStringText(b);
  // A null text equals an empty one and differs from any other without an order, so both argument
  // orders give 1.
  if (ta == nullptr || tb == nullptr) {
    if (ta == tb) return 0;
    const char* other = ta != nullptr ? ta : tb;
    return other[0] == '\0' ? 0 : 1;
  }
  // strcmp promises no more than a sign, so the result is brought into -1, 0 or 1 and cannot be
  // taken for RVALUE_NOT_COMPARABLE.
  const int c = strcmp(ta, tb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareAddresses(const void* a, const void* b) {
  if (a == b) return 0;
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? 1 : -1;
}

bool InSet(uint32_t c, uint32_t set) { return ((1u << c) & set) != 0; }
// Strings and pointers are left out, so an undefined or array value against one of them passes the
// rules using this set and takes the final fallback.
constexpr uint32_t kScalarAndObject = (1u << N) | (1u << O) | (1u << I) | (1u << L) | (1u << B) | (1u << R);

}  // namespace

const char* RValueStringOrEmpty(const RValue* v) {
  if (GetRValueKind(v) != VALUE_STRING) return "";
  const char* text = RValueStringText(v);
  return text != nullptr ? text : "";
}

int32_t RValueCompare(const RValue* a, const RValue* b, double epsilon) {
  const uint32_t ca = ClassOf(GetRValueKind(a));
  const uint32_t cb = ClassOf(GetRValueKind(b));
  switch (Pair(ca, cb)) {
    case Pair(N, N):
    case Pair(N, B):
    case Pair(B, N):
    case Pair(B, B): return RealDifference(a->val, b->val, epsilon, RVALUE_NOT_COMPARABLE);
    // Both sides are narrowed to float before the subtraction, so 16777216.0 against the integer
    // 16777217 gives 0. The 64-bit cases below work in double instead.
    case Pair(N, I):
    case Pair(N, R): return Epsilon(static_cast<float>(a->val) - static_cast<float>(Low32(b)), epsilon);
    case Pair(I, N):
    case Pair(R, N): return Epsilon(static_cast<float>(Low32(a)) - static_cast<float>(b->val), epsilon);
    case Pair(N, L): return Epsilon(a->val - static_cast<double>(b->v64), epsilon);
    case Pair(L, N): return Epsilon(static_cast<double>(a->v64) - b->val, epsilon);
    case Pair(N, S): return RealAgainstText(a->val, b, false, epsilon);
    case Pair(S, N): return RealAgainstText(b->val, a, true, epsilon);
    case Pair(S, S): return CompareTexts(a, b);
    case Pair(S, I):
    case Pair(S, R): {
      int64_t parsed = 0;
      if (!ParseInt64(a, &parsed)) return 1;
      return Order(static_cast<int32_t>(parsed), Low32(b));
    }
    case Pair(I, S):
    case Pair(R, S): {
      int64_t parsed = 0;
      if (!ParseInt64(b, &parsed)) return 1;
      return Order(Low32(a), static_cast<int32_t>(parsed));
    }
    case Pair(S, L): {
      int64_t parsed = 0;
      if (!ParseInt64(a, &parsed)) return 1;
      return Order(parsed, b->v64);
    }
    case Pair(L, S): {
      int64_t parsed = 0;
      if (!ParseInt64(b, &parsed)) return 1;
      return Order(a->v64, parsed);
    }
    case Pair(S, B): {
      int32_t parsed = 0;
      if (!ParseBool(a, &parsed)) return 1;
      return Order(parsed, Trunc32(b->val));
    }
    case Pair(B, S): {
      int32_t parsed = 0;
      if (!ParseBool(b, &parsed)) return 1;
      return Order(Trunc32(a->val), parsed);
    }
    case Pair(I, I):
    case Pair(I, R):
    case Pair(R, I): return Order(Low32(a), Low32(b));
    case Pair(L, L):
    // Two VALUE_REF values compare on all 64 bits, while one against an int32 uses its low 32.
    case Pair(R, R): return Order(a->v64, b->v64);
    case Pair(I, L):
    case Pair(R, L): return Order(static_cast<int64_t>(Low32(a)), b->v64);
    case Pair(L, I):
    case Pair(L, R): return Order(a->v64, static_cast<int64_t>(Low32(b)));
    case Pair(I, B):
    case Pair(R, B): return Order(Low32(a), Trunc32(b->val));
    case Pair(B, I):
    case Pair(B, R): return Order(Trunc32(a->val), Low32(b));
    case Pair(L, B): return Order(a->v64, Trunc64(b->val));
    case Pair(B, L): return Order(Trunc64(a->val), b->v64);
    case Pair(U, U): return 0;
    // A null array counts as equal to undefined.
    case Pair(A, U): return a->pArray != nullptr ? 1 : 0;
    case Pair(U, A): return b->pArray != nullptr ? 1 : 0;
    // Arrays compare by identity and their contents are not looked at. Two null arrays give 1.
    case Pair(A, A): return a->pArray != nullptr && a->pArray == b->pArray ? 0 : 1;
    case Pair(P, P):
    case Pair(O, O): return CompareAddresses(a->ptr, b->ptr);
    default: break;
  }
  if ((ca == U && InSet(cb, kScalarAndObject)) || (cb == U && InSet(ca, kScalarAndObject)))
    return RVALUE_NOT_COMPARABLE;
  if ((ca == A && InSet(cb, kScalarAndObject)) || (cb == A && InSet(ca, kScalarAndObject))) return 1;
  constexpr uint32_t kUnsetPartners = kScalarAndObject | (1u << A) | (1u << X);
  if ((ca == X && InSet(cb, kUnsetPartners)) || (cb == X && InSet(ca, kUnsetPartners))) {
    QVError("Cannot compare unset variables");
    return 0;
  }
  // A real in first place sorts before whatever is left, such as a pointer; with the real second
  // the answer is 1.
  return ca == N ? -1 : 1;
}
