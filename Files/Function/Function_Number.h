#pragma once
// Random numbers, the seed, and the arithmetic, rounding, logarithmic and
// trigonometric builtins, plus min, max, mean, median, choose, clamp, lerp.
// Every handler makes its result a number first.
#include <cstdint>

struct RValue;
class CInstance;

// The handlers of the Math group's number names, in registration order.
#define KOVRA_NUMBER_BUILTINS(X)                                                                          \
  X(F_Random) X(F_RandomRange) X(F_IRandom) X(F_IRandomRange) X(F_RandomSetSeed) X(F_RandomGetSeed)   \
  X(F_Randomize) X(F_Abs) X(F_Round) X(F_Floor) X(F_Ceil) X(F_Sign) X(F_Frac) X(F_Sqrt) X(F_Sqr)      \
  X(F_Exp) X(F_Ln) X(F_Log2) X(F_Log10) X(F_Sin) X(F_Cos) X(F_Tan) X(F_ArcSin) X(F_ArcCos) X(F_ArcTan) \
  X(F_ArcTan2) X(F_DSin) X(F_DCos) X(F_DTan) X(F_DArcSin) X(F_DArcCos) X(F_DArcTan) X(F_DArcTan2)     \
  X(F_DegToRad) X(F_RadToDeg) X(F_Power) X(F_Logn) X(F_Min) X(F_Max) X(F_Mean) X(F_Median) X(F_Choose) \
  X(F_Clamp) X(F_Lerp)

#define KOVRA_DECLARE_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
KOVRA_NUMBER_BUILTINS(KOVRA_DECLARE_BUILTIN)
#undef KOVRA_DECLARE_BUILTIN

// C-level forms of the random builtins.
double RandomReal(double n);
double RandomRange(double a, double b);
double IRandomRange(int64_t a, int64_t b);
double IRandom(double n);
