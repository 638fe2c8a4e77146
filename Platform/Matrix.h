#pragma once
// 4x4 single-precision matrices: 16 floats, row-major (element (r, c) at
// 4r + c). Vectors are row vectors multiplied on the left (v' = v x M), so an
// affine matrix keeps its translation in row 3. Left-handed, as Direct3D:
// the look-at matrix looks along +z and projection maps depth to 0 .. 1.
// Angles are in degrees, except the perspective field of view (radians).

// out = a x b, written element by element: out must not be a or b.
void MatrixMultiply(float* out, const float* a, const float* b);

struct Matrix4 {
  float m[16];
};
// a x b by value; the result may be stored over either input.
Matrix4 MatrixProduct(const float* a, const float* b);
// m = m x b.
inline void MatrixPostMultiply(float* m, const float* b) {
  const Matrix4 product = MatrixProduct(m, b);
  for (int i = 0; i < 16; ++i) m[i] = product.m[i];
}

void MatrixBuildLookAt(float* out, const float* eye, const float* at, const float* up);
void MatrixBuildRotationX(float* out, float degrees);
void MatrixBuildRotationY(float* out, float degrees);
void MatrixBuildRotationZ(float* out, float degrees);
// Normalises the caller's axis in place. Rotates the opposite way from the
// single-axis builders for the same axis and angle.
void MatrixBuildRotationAxis(float* out, float* axis, float degrees);
// Identity when fov or aspect is 0 or near equals far.
void MatrixBuildPerspectiveFov(float* out, float fov, float aspect, float zNear, float zFar);
