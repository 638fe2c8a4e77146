/*
 * Turns script arguments into numbers, computes one value and stores it in result; min, max and
 * choose copy one of their arguments whole instead. Storing 0 before the work means that a path
 * which reports an error, or finds no arguments, still leaves a number behind. The random handlers
 * draw from the generator behind Platform/Random.h, and both seed writers pass one shared lock
 * test first. Handlers that take a list respect argc; the others ignore it, so args must hold as
 * many entries as they read.
 */
#include "Files/Function/Function_Number.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MathConstants.h"
#include "Platform/Random.h"

namespace {

inline void Number(RValue* result, double d) { SetRValueReal(result, d); }
// Multiplies before dividing. Folding kPi / 180 into one constant rounds differently and can
// change the last bits of the results.
inline double ToRadians(double x) { return (x * kPi) / 180.0; }
inline double ToDegrees(double x) { return (x * 180.0) / kPi; }

// Seeding is refused while a rollback session holds the seed.
bool SeedWritable() {
  // Asked by both seed writers before they touch the generator. Drawing numbers does not pass
  // through here, so it goes on while the seed is locked.
  if (!RandomSeedReadOnly) return true;
  QVError("The random number seed is set to be read-only");
  return false;
}

// The argument of an inverse sine or cosine within the epsilon of [-1, 1],
// clamped; false (reported) outside it or for NaN.
bool UnitArgument(double x, const char* message, double* out) {
  const double eps = g_CompareEpsilon;
  // Written as a negated range test because comparisons with NaN are false, which sends NaN into
  // the error branch. With an epsilon of 0.00001, 1.000005 passes and is cut to 1.0, where asin
  // would otherwise give NaN. On false, out is left unwritten, so callers must not use it.
  if (!(x >= -1.0 - eps && x <= 1.0 + eps)) {
    QVError("%s", message);
    return false;
  }
  *out = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
  return true;
}

// The argument whose number value wins the strict comparison; the first of
// equal values is kept and a NaN never wins.
void PickExtreme(RValue* result, int32_t argc, RValue* args, bool wantLargest) {
  SetRValueReal(result, 0.0);
  if (argc <= 0) return;
  // Copies the argument itself, not the number read from it; best only serves the comparison. For
  // max(3, 7, 7) index 1 replaces index 0, and index 2 is not strictly larger, so index 1 stays.
  AssignRValue(result, &args[0]);
  double best = QVGR(args, 0);
  for (int32_t i = 1; i < argc; ++i) {
    const double v = QVGR(args, i);
    if (wantLargest ? v > best : v < best) {
      AssignRValue(result, &args[i]);
      best = v;
    }
  }
}

int CompareDoubles(const void* a, const void* b) {
  const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
  if (d < 0.0) return -1;
  return d == 0.0 ? 0 : 1;
}

}  // namespace

double RandomReal(double n) { return n * Random_Next(1.0); }

// The bounds may come in either order: (5, 2) gives lo 2 and span 3, so a draw of 0.5 returns 3.5.
double RandomRange(double a, double b) {
  const double lo = a < b ? a : b;
  const double span = a < b ? b - a : a - b;
  // The volatile store rounds the product to a double before the addition. Without it the two
  // could be fused into one operation with a single rounding and a different last bit.
  const volatile double product = Random_Next(1.0) * span;
  return lo + product;
}

double IRandomRange(int64_t a, int64_t b) {
  const int64_t lo = a < b ? a : b;
  // Subtracts as unsigned because b - a can overflow int64_t. The added 1 counts both ends: 3 to 5
  // gives 3. Across the full int64_t range the 1 wraps the span to 0, so n is 0 there too.
  const uint64_t span = (a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                               : static_cast<uint64_t>(a) - static_cast<uint64_t>(b)) +
                        1u;
  // A span past INT64_MAX does not fit the draw: it gives the lower bound.
  const int64_t n = span > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(span);
  return static_cast<double>(lo + Random_NextInt64(n));
}

// Steps one away from zero, then the cast drops the fraction: 5.7 becomes 6.7 and draws with 6, -5
// draws with -6, and 0 with 1. The stepped value must fit int64_t, since the cast is undefined
// otherwise.
double IRandom(double n) {
  const double sign = n < 0.0 ? -1.0 : 1.0;
  return static_cast<double>(Random_NextInt64(static_cast<int64_t>(n + sign)));
}

void F_Random(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, RandomReal(QVGR(args, 0)));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, RandomRange(QVGR(args, 0), QVGR(args, 1)));
}

void F_IRandom(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  // Read as an integer instead of going through IRandom, whose double cannot hold every whole
  // number above 2^53.
  const int64_t n = QVGI64(args, 0);
  // n + 1 and n - 1 away from zero; the extremes keep their own value.
  const int64_t span = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
  Number(result, static_cast<double>(Random_NextInt64(span)));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const int64_t a = QVGI64(args, 0);
  const int64_t b = QVGI64(args, 1);
  Number(result, IRandomRange(a, b));
}

void F_RandomSetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  // Read before the lock is tested, so the argument is converted even when the seed is then
  // refused.
  const uint32_t seed = QVGU32(args, 0);
  if (SeedWritable()) Random_SetSeed(seed);
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  Number(result, static_cast<double>(Random_GetSeed()));
}

void F_Randomize(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  Number(result, 0.0);
  // A refused call answers with the seed in force, not with the 0 stored above.
  if (!SeedWritable()) {
    Number(result, static_cast<double>(Random_GetSeed()));
    return;
  }
  const int64_t t = g_Timing.base + Timing_GetTime();
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t hi = static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32);
  // Folds the 64-bit time into 32 bits. Swapping the halves of lo carries its fast-changing low
  // bits into the top half: with hi 0, lo 0x00012345 gives 0x23442344. The seed is also the
  // result, so a script can hand it to F_RandomSetSeed to repeat a run.
  const uint32_t seed = (hi + lo) ^ (lo >> 16) ^ (lo << 16);
  Random_SetSeed(seed);
  Number(result, static_cast<double>(seed));
}

void F_Abs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, std::fabs(QVGR(args, 0)));
}

void F_Round(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double x = QVGR(args, 0);
  // Beyond 2^63 every double is already whole: keep it rather than lose it
  // in the integer conversion.
  if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775808.0) {
    Number(result, x);
    return;
  }
  // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4. Passing through int64_t also turns the -0.0 that comes from -0.4 into plain 0.
  Number(result, static_cast<double>(static_cast<int64_t>(std::nearbyint(x))));
}

void F_Floor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, std::floor(QVGR(args, 0)));
}

void F_Ceil(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, std::ceil(QVGR(args, 0)));
}

void F_Sign(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double x = QVGR(args, 0);
  // Compares with exact zero, without the epsilon that sqrt applies, so 1e-12 gives 1.
  Number(result, x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0));
}

void F_Frac(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double whole;
  // modf keeps the sign of its input: -2.75 gives -0.75.
  Number(result, std::modf(QVGR(args, 0), &whole));
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double x = QVGR(args, 0);
  // A slightly negative value, such as the rounding error of a sum that should be 0, counts as 0.
  // NaN fails this test and reaches the error below, leaving 0 as the result.
  if (x >= -g_CompareEpsilon) {
    if (!(x > 0.0)) x = 0.0;
    Number(result, std::sqrt(x));
    return;
  }
  QVError(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double x = QVGR(args, 0);
  Number(result, x * x);
}

// The expression is pasted in where x is the converted argument 0. Nothing here checks the domain:
// ln of 0 stores minus infinity and ln of -1 a NaN, without a report.
#define KOVRA_UNARY(name, expression) \
  BUILTIN_HANDLER(name) {             \
    Number(result, 0.0);              \
    const double x = QVGR(args, 0);   \
    Number(result, expression);       \
  }
KOVRA_UNARY(F_Exp, std::exp(x))
KOVRA_UNARY(F_Ln, std::log(x))
KOVRA_UNARY(F_Log2, std::log(x) / std::log(2.0))
KOVRA_UNARY(F_Log10, std::log10(x))
KOVRA_UNARY(F_Sin, std::sin(x))
KOVRA_UNARY(F_Cos, std::cos(x))
KOVRA_UNARY(F_Tan, std::tan(x))
KOVRA_UNARY(F_ArcTan, std::atan(x))
KOVRA_UNARY(F_DSin, std::sin(ToRadians(x)))
KOVRA_UNARY(F_DCos, std::cos(ToRadians(x)))
KOVRA_UNARY(F_DTan, std::tan(ToRadians(x)))
KOVRA_UNARY(F_DArcTan, ToDegrees(std::atan(x)))
KOVRA_UNARY(F_DegToRad, ToRadians(x))
KOVRA_UNARY(F_RadToDeg, ToDegrees(x))
#undef KOVRA_UNARY

void F_ArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double x;
  // Reads through QVGF and widens, where the other three inverse handlers use QVGR; changing the
  // reader changes the results.
  if (UnitArgument(static_cast<double>(QVGF(args, 0)), "Error in function arcsin().", &x)) Number(result, std::asin(x));
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double x;
  if (UnitArgument(QVGR(args, 0), "Error in function arcsin().", &x)) Number(result, ToDegrees(std::asin(x)));
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double x;
  if (UnitArgument(QVGR(args, 0), "Error in function arccos().", &x)) Number(result, std::acos(x));
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  double x;
  if (UnitArgument(QVGR(args, 0), "Error in function arccos().", &x)) Number(result, ToDegrees(std::acos(x)));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  // The vertical part comes first, as in atan2 itself: (1, 0) gives half of pi.
  Number(result, std::atan2(QVGR(args, 0), QVGR(args, 1)));
}

void F_DArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, ToDegrees(std::atan2(QVGR(args, 0), QVGR(args, 1))));
}

void F_Power(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  Number(result, std::pow(QVGR(args, 0), QVGR(args, 1)));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double base = QVGR(args, 0);
  // Argument 0 is the base and argument 1 the value, so (2, 8) gives 3 up to rounding.
  Number(result, std::log(QVGR(args, 1)) / std::log(base));
}

void F_Min(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PickExtreme(result, argc, args, false);
}

void F_Max(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PickExtreme(result, argc, args, true);
}

void F_Mean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Number(result, 0.0);
  if (argc <= 0) return;
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += QVGR(args, i);
  Number(result, sum / argc);
}

void F_Median(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Number(result, 0.0);
  if (argc <= 0) return;
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = QVGR(args, i);
  std::qsort(values.data(), values.size(), sizeof(double), CompareDoubles);
  // An even count takes the upper of the two middle values, with no averaging: 1, 2, 3, 4 has
  // index 2 and gives 3.
  Number(result, values[static_cast<size_t>(argc / 2)]);
}

void F_Choose(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Number(result, 0.0);
  if (argc <= 0) return;
  int32_t index = static_cast<int32_t>(Random_NextInt(argc));
  // Keeps the index inside args should the draw come back as argc.
  if (index >= argc) index = argc - 1;
  AssignRValue(result, &args[index]);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double value = QVGR(args, 0);
  const double lo = QVGR(args, 1);
  const double hi = QVGR(args, 2);
  // The lower bound is applied first and the upper one last, so with crossed bounds the upper
  // wins: value 5, lo 10, hi 3 gives t 10 and then 3.
  const double t = lo > value ? lo : value;
  Number(result, hi < t ? hi : t);
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Number(result, 0.0);
  const double a = QVGR(args, 0);
  const double b = QVGR(args, 1);
  const double t = QVGR(args, 2);
  // t is not limited to 0..1: from 10 to 20, a t of 1.5 gives 25.
  Number(result, (t * (b - a)) + a);
}
