/*
 * Declares number handlers that share one signature, so that a function table can hold them, and
 * four plain random functions for C++ callers. A handler answers through result and returns
 * nothing, while the plain functions take and return ordinary numbers. Both kinds draw from the
 * same generator, so a call from C++ also shifts the numbers a script gets next.
 */
#pragma once
// Random numbers, the seed, and the arithmetic, rounding, logarithmic and
// trigonometric builtins, plus min, max, mean, median, choose, clamp, lerp.
// Every handler makes its result a number first.
#include <cstdint>

// Forward declarations are enough, since only pointers to these types appear here.
struct RValue;
class CInstance;

// Reads args[0] without looking at argc, as the other handlers with a fixed argument list do; the
// caller must supply the full list.
void F_Random(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RandomRange(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IRandom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Both ends can be drawn, and they may be given in either order.
void F_IRandomRange(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// While the seed is read-only this reports an error and changes nothing.
void F_RandomSetSeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RandomGetSeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Returns the seed it chose, or the current one when the change is refused.
void F_Randomize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Abs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Halves go to the even neighbour by default, so 0.5 gives 0 and 1.5 gives 2.
void F_Round(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Floor(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Ceil(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sign(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Frac(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Input below zero by no more than the compare epsilon gives 0; anything lower is reported.
void F_Sqrt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sqr(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Exp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Ln(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Log2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Log10(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Cos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Tan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Accepts values past -1 or 1 by up to the compare epsilon, as the other inverse sine and cosine
// handlers do.
void F_ArcSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArcCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArcTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArcTan2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcTan2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DegToRad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RadToDeg(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Power(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The base is the first argument and the value the second.
void F_Logn(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// With no arguments min, max, mean, median and choose all give 0.
void F_Min(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Max(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Mean(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Median(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Choose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Clamp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Lerp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// C-level forms of the random builtins.
double RandomReal(double n);
// Takes its bounds in either order and still draws once when they are equal.
double RandomRange(double a, double b);
double IRandomRange(int64_t a, int64_t b);
// Truncates after stepping n away from zero, so a fraction in n has no effect.
double IRandom(double n);
