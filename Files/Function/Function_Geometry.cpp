/*
 * Computes distances, dot products, directions and vector components from numbers read by position
 * out of args, and stores the answer as a real in result. The geometry handlers keep no state
 * between calls; the two epsilon handlers share g_CompareEpsilon, one writing it and the other
 * reading it back. Angles are in degrees, turning anticlockwise on a screen whose y grows
 * downwards, so both the direction and the y component flip the sign of y.
 */
#include "Files/Function/Function_Geometry.h"

#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Ops.h"
#include "Platform/MathConstants.h"

namespace {

inline void SetFloat(RValue* result, float f) { SetRValueReal(result, static_cast<double>(f)); }

// Drops a fraction below 0.0001 so cos 90 and sin 180 give exact zeros.
double SnapNearWhole(float v) {
  // modf keeps the sign on both parts, so fabs is needed for negative values: -3.00005 has
  // fraction -0.00005 and becomes -3, while -3.2 passes through unchanged.
  float whole;
  const float fraction = std::modf(v, &whole);
  return static_cast<double>(std::fabs(fraction) < 0.0001f ? whole : v);
}

}  // namespace

void F_PointDistance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float dx = QVGF(args, 2) - QVGF(args, 0);
  const float dy = QVGF(args, 3) - QVGF(args, 1);
  SetFloat(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float dx = QVGF(args, 3) - QVGF(args, 0);
  const float dy = QVGF(args, 4) - QVGF(args, 1);
  const float dz = QVGF(args, 5) - QVGF(args, 2);
  SetFloat(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, QVGR(args, 0) * QVGR(args, 2) + QVGR(args, 1) * QVGR(args, 3));
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, QVGR(args, 0) * QVGR(args, 3) + QVGR(args, 1) * QVGR(args, 4) + QVGR(args, 2) * QVGR(args, 5));
}

// Divides the dot product by both lengths, which leaves the cosine of the angle between the
// vectors: (3,0) and (0,5) give 0, (3,0) and (5,0) give 1.
void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), x2 = QVGF(args, 2), y2 = QVGF(args, 3);
  SetFloat(result, (x1 * x2 + y1 * y2) / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1)));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x1 = QVGF(args, 0), y1 = QVGF(args, 1), z1 = QVGF(args, 2);
  const float x2 = QVGF(args, 3), y2 = QVGF(args, 4), z2 = QVGF(args, 5);
  SetFloat(result, (x1 * x2 + y1 * y2 + z1 * z2) /
                       (std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1)));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float dx = QVGF(args, 2) - QVGF(args, 0);
  const float dy = QVGF(args, 3) - QVGF(args, 1);
  float direction;
  if (dx != 0.0f) {
    // atan2 measures with y downwards, so the sign is turned over: dx 1, dy -1 gives -45 and
    // becomes 45, while dx 1, dy 1 gives 45 and becomes 315.
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    direction = a <= 0.0f ? -a : 360.0f - a;
  } else {
    // Vertical lines get exact constants instead of a rounded atan2 result, and two equal points
    // give 0.
    direction = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  }
  SetFloat(result, direction);
}

void F_LengthdirX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float length = QVGF(args, 0);
  const float direction = QVGF(args, 1);
  SetRValueReal(result, SnapNearWhole(length * std::cos(direction * kPiF / 180.0f)));
}

void F_LengthdirY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float length = QVGF(args, 0);
  const float direction = QVGF(args, 1);
  // The minus makes 90 degrees point up the screen: length 10 at direction 90 gives -10.
  SetRValueReal(result, SnapNearWhole(-(length * std::sin(direction * kPiF / 180.0f))));
}

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Registered with one argument: a call with one reads the second as 0.
  const float a = QVGF(args, 0);
  const float b = argc >= 2 ? QVGF(args, 1) : 0.0f;
  const float d = std::fmod(a - b, 360.0f);
  // Adding 540 keeps the value positive before the second fmod, and the result lies from -180 up
  // to but not including 180. For 10 and 350, d is -340, then 200, then 20; a half turn gives
  // -180.
  SetFloat(result, std::fmod(d + 540.0f, 360.0f) - 180.0f);
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const double epsilon = QVGR(args, 0);
  // Negative values, values of 1 or more and NaN leave the old epsilon in place. Zero is stored as
  // a tiny positive number, so the epsilon set here is never exactly zero.
  if (epsilon >= 0.0 && epsilon < 1.0) g_CompareEpsilon = epsilon == 0.0 ? 0.00000000001 : epsilon;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_CompareEpsilon);
}
