/*
 * Builds and multiplies 4x4 matrices in plain scalar code. The single-axis rotations and the
 * degenerate projection start from an identity matrix, while the look-at, axis rotation and normal
 * projection write their elements without it. Results go straight into the caller's 16 floats, and
 * no state is kept between calls.
 */
#include "Platform/Matrix.h"

#include <cmath>
#include <cstring>

#include "Platform/MathConstants.h"

// Separate multiplies and adds, never fused, so results match bit for bit on
// every machine.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

void SetIdentity(float* out) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// Row r of a times column c of b. The sum runs strictly from left to right: float addition is not
// associative, so another order could change the last bits.
float Element(const float* a, const float* b, int r, int c) {
  float p0 = a[4 * r + 0] * b[c];
  float p1 = a[4 * r + 1] * b[4 + c];
  float p2 = a[4 * r + 2] * b[8 + c];
  float p3 = a[4 * r + 3] * b[12 + c];
  float sum = p0 + p1;
  sum = sum + p2;
  sum = sum + p3;
  return sum;
}

// Needs a vector with length: for a zero vector the reciprocal is infinite, and 0 times infinity
// leaves NaN in the components.
void Normalise(float* v) {
  const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] *= inv;
  v[1] *= inv;
  v[2] *= inv;
}

void Cross(float* out, const float* a, const float* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void MatrixMultiply(float* out, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = Element(a, b, r, c);
}

Matrix4 MatrixProduct(const float* a, const float* b) {
  Matrix4 result;
  MatrixMultiply(result.m, a, b);
  return result;
}

void MatrixBuildLookAt(float* out, const float* eye, const float* at, const float* up) {
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Normalise(z);
  float upUnit[3] = {up[0], up[1], up[2]};
  Normalise(upUnit);
  float x[3];
  // The operand order sets the handedness: up (0, 1, 0) and z (0, 0, 1) give x (1, 0, 0). An up
  // parallel to z gives a zero vector here, which cannot be normalised.
  Cross(x, upUnit, z);
  Normalise(x);
  float y[3];
  Cross(y, z, x);
  Normalise(y);
  for (int r = 0; r < 3; ++r) {
    out[4 * r + 0] = x[r];
    out[4 * r + 1] = y[r];
    out[4 * r + 2] = z[r];
    out[4 * r + 3] = 0.0f;
  }
  // The axes stand in the columns, so these negated dot products make the eye point itself map to
  // the origin.
  out[12] = -Dot(x, eye);
  out[13] = -Dot(y, eye);
  out[14] = -Dot(z, eye);
  out[15] = 1.0f;
}

// Row 1 becomes (0, c, -s), so 90 degrees takes +y to -z.
void MatrixBuildRotationX(float* out, float degrees) {
  const float rad = degrees * kDegToRadF;
  const float c = std::cos(rad), s = std::sin(rad);
  SetIdentity(out);
  out[5] = c;
  out[6] = -s;
  out[9] = s;
  out[10] = c;
}

void MatrixBuildRotationY(float* out, float degrees) {
  const float rad = degrees * kDegToRadF;
  const float c = std::cos(rad), s = std::sin(rad);
  SetIdentity(out);
  out[0] = c;
  out[2] = s;
  out[8] = -s;
  out[10] = c;
}

void MatrixBuildRotationZ(float* out, float degrees) {
  const float rad = degrees * kDegToRadF;
  const float c = std::cos(rad), s = std::sin(rad);
  SetIdentity(out);
  out[0] = c;
  out[1] = -s;
  out[4] = s;
  out[5] = c;
}

// With axis (0, 0, 1) and 90 degrees out[1] is 1, so +x goes to +y; MatrixBuildRotationZ takes it
// to -y.
void MatrixBuildRotationAxis(float* out, float* axis, float degrees) {
  Normalise(axis);
  const float x = axis[0], y = axis[1], z = axis[2];
  const float rad = degrees * kDegToRadF;
  const float c = std::cos(rad), s = std::sin(rad), t = 1.0f - c;
  out[0] = t * x * x + c;
  out[1] = t * x * y + z * s;
  out[2] = t * x * z - y * s;
  out[3] = 0.0f;
  out[4] = t * x * y - z * s;
  out[5] = t * y * y + c;
  out[6] = t * y * z + x * s;
  out[7] = 0.0f;
  out[8] = t * x * z + y * s;
  out[9] = t * y * z - x * s;
  out[10] = t * z * z + c;
  out[11] = 0.0f;
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

void MatrixBuildPerspectiveFov(float* out, float fov, float aspect, float zNear, float zFar) {
  if (fov == 0.0f || aspect == 0.0f || zNear == zFar) {
    SetIdentity(out);
    return;
  }
  const float yScale = 1.0f / std::tan(fov / 2.0f);
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = yScale / aspect;
  out[5] = yScale;
  // With zNear 1 and zFar 101 this is 1.01 and out[14] is -1.01. After the divide by w, which is
  // z, depth 1 gives 0 and depth 101 gives 1.
  out[10] = zFar / (zFar - zNear);
  out[11] = 1.0f;
  out[14] = -zNear * zFar / (zFar - zNear);
}
