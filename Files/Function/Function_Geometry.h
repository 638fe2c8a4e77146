/*
 * Declares script handlers that share one signature: the inputs come from args, argc says how many
 * were passed, and the answer goes into result. F_AngleDifference is the one handler that consults
 * argc; the others that take inputs read fixed positions, so their callers must supply the full
 * number. F_MathSetEpsilon leaves result untouched.
 */
#pragma once
// Distances, dot products, directions in screen convention (90 is up) and
// the maths epsilon. The 2D and 3D geometry works in single precision.
#include <cstdint>

// Forward declarations are enough because the handlers take these types by pointer; code that
// looks inside an RValue needs its full header.
struct RValue;
class CInstance;

void F_PointDistance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointDistance3D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProduct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProduct3D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProductNormalised(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProduct3DNormalised(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointDirection(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LengthdirX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LengthdirY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AngleDifference(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MathSetEpsilon(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MathGetEpsilon(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
