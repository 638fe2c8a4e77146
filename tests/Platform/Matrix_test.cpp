/*
 * Checks the 4x4 matrix functions by sending row vectors through their results and comparing with
 * values worked out by hand. Matrices are flat arrays of 16 floats with the translation in
 * elements 12 to 14. The vector helper does its own multiplication, so an error in the tested
 * product cannot hide itself. Exact comparison is used where no rounding is expected, and a
 * tolerance where trigonometry or a square root is involved.
 */
#include "Platform/Matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Vec4 = std::array<float, 4>;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row vector times matrix.
Vec4 Transform(const Vec4& v, const float* m) {
  // The fourth component decides whether elements 12 to 14 count: points carry 1 and are moved,
  // directions carry 0 and are just turned.
  Vec4 out{};
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  return out;
}

void ExpectVecNear(const Vec4& got, const Vec4& want, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

void ExpectMatrixNear(const float* got, const float* want, float tol, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

TEST(MatrixMultiply, IdentityAndTranslation) {
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  float out[16];
  MatrixMultiply(out, kIdentity, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);
  MatrixMultiply(out, m, kIdentity);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);

  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1};
  // The translation row is (3, -4, 5), so the point becomes (1 + 3, 2 - 4, 3 + 5) = (4, -2, 8).
  ExpectVecNear(Transform({1, 2, 3, 1}, t), {4, -2, 8, 1}, "translated");
}

// Row vectors on the left: a x b applies a first, then b.
TEST(MatrixMultiply, OrderIsRowVectorOrder) {
  float rot[16], move[16], ab[16], ba[16];
  MatrixBuildRotationZ(rot, 90.0f);
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  for (int i = 0; i < 16; ++i) move[i] = t[i];
  // Rotating first takes (1, 0) to (0, -1), and the move makes it (10, -1). The other way round,
  // the move gives (11, 0) and the rotation turns that into (0, -11).
  MatrixMultiply(ab, rot, move);
  MatrixMultiply(ba, move, rot);
  ExpectVecNear(Transform({1, 0, 0, 1}, ab), {10, -1, 0, 1}, "rotate then move");
  ExpectVecNear(Transform({1, 0, 0, 1}, ba), {0, -11, 0, 1}, "move then rotate");
}

TEST(MatrixProduct, MayBeStoredOverAnInput) {
  const float a[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  float b[16] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float expected[16];
  MatrixMultiply(expected, a, b);
  // The product comes back by value, so it is complete before the loop below overwrites b, one of
  // its inputs.
  Matrix4 p = MatrixProduct(a, b);
  for (int i = 0; i < 16; ++i) b[i] = p.m[i];
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], expected[i]);
}

// The frame builders chain steps onto the matrix they hold: m = m x step.
TEST(MatrixPostMultiply, AppendsAStepToTheMatrixItHolds) {
  float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  const float step[16] = {3, 1, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 7, -8, 0, 1};
  float expected[16];
  // Has to be computed before the next call, which replaces the left operand with the result.
  MatrixMultiply(expected, m, step);
  MatrixPostMultiply(m, step);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << "element " << i;
}

TEST(MatrixBuildLookAt, FromBehindTheOrigin) {
  const float eye[3] = {0, 0, -10}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  float m[16];
  MatrixBuildLookAt(m, eye, at, up);
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  ExpectMatrixNear(m, expected, 1e-6f, "look-at");
}

// Whatever the placement, the eye lands on the origin, the target straight
// ahead on +z at its distance, and up stays up (left-handed view space).
TEST(MatrixBuildLookAt, EyeToOriginTargetAlongZ) {
  // The up vectors have lengths 1, 5 and 2, so the builder must normalise them. In the second case
  // the target lies (3, 4, 0) from the eye, at distance 5.
  struct Case {
    float eye[3], at[3], up[3];
  };
  const Case cases[] = {
      {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
      {{1, 2, 3}, {4, 6, 3}, {0, 0, 5}},
      {{0, 5, 0}, {0, 5, 7}, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    float m[16];
    MatrixBuildLookAt(m, c.eye, c.at, c.up);
    const float dx = c.at[0] - c.eye[0], dy = c.at[1] - c.eye[1], dz = c.at[2] - c.eye[2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    ExpectVecNear(Transform({c.eye[0], c.eye[1], c.eye[2], 1}, m), {0, 0, 0, 1}, "eye");
    ExpectVecNear(Transform({c.at[0], c.at[1], c.at[2], 1}, m), {0, 0, dist, 1}, "target");
    const Vec4 upView = Transform({c.up[0], c.up[1], c.up[2], 0}, m);
    EXPECT_GT(upView[1], 0.0f);
    EXPECT_NEAR(upView[0], 0.0f, 1e-5f);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
  }
}

// With eye and target equal, the view direction has length 0 and normalising it cannot give a
// finite result. The caller gets those values back, so it has to avoid such input or check for it.
TEST(MatrixBuildLookAt, ZeroLengthGivesNonFiniteNotACrash) {
  const float eye[3] = {1, 1, 1}, up[3] = {0, 1, 0};
  float m[16];
  MatrixBuildLookAt(m, eye, eye, up);
  EXPECT_FALSE(std::isfinite(m[2]));
}

TEST(MatrixBuildRotation, SingleAxes) {
  struct Case {
    const char* name;
    void (*build)(float*, float);
    Vec4 in, out;
  };
  const Case cases[] = {
      {"z 90", MatrixBuildRotationZ, {1, 0, 0, 1}, {0, -1, 0, 1}},
      {"z 90 y", MatrixBuildRotationZ, {0, 1, 0, 1}, {1, 0, 0, 1}},
      {"x 90", MatrixBuildRotationX, {0, 1, 0, 1}, {0, 0, -1, 1}},
      {"y 90", MatrixBuildRotationY, {1, 0, 0, 1}, {0, 0, 1, 1}},
      {"z 180", nullptr, {1, 0, 0, 1}, {-1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    float m[16];
    // A null builder marks the one row that uses 180 degrees; the others are built with 90.
    if (c.build) c.build(m, 90.0f);
    else MatrixBuildRotationZ(m, 180.0f);
    ExpectVecNear(Transform(c.in, m), c.out, c.name);
    EXPECT_EQ(m[15], 1.0f);
  }
  float m[16];
  MatrixBuildRotationX(m, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], kIdentity[i]);
}

// The axis form turns the other way from the single-axis builders, and
// leaves the caller's axis normalised.
TEST(MatrixBuildRotationAxis, OppositeOfSingleAxisAndNormalisesInPlace) {
  struct Case {
    float axis[3];
    float unit[3];
    void (*single)(float*, float);
  };
  Case cases[] = {
      {{0, 0, 2}, {0, 0, 1}, MatrixBuildRotationZ},
      {{3, 0, 0}, {1, 0, 0}, MatrixBuildRotationX},
      {{0, 0.5f, 0}, {0, 1, 0}, MatrixBuildRotationY},
  };
  for (Case& c : cases) {
    for (float deg : {30.0f, 90.0f, -135.0f}) {
      // A fresh copy for each angle, because the builder writes the unit axis back. Reusing the
      // array would leave nothing to normalise from the second angle on.
      float axis[3] = {c.axis[0], c.axis[1], c.axis[2]};
      float m[16], single[16];
      MatrixBuildRotationAxis(m, axis, deg);
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(axis[i], c.unit[i]);
      c.single(single, -deg);
      ExpectMatrixNear(m, single, 1e-6f, "axis vs single");
    }
  }
  // A diagonal axis: the axis itself is fixed, and three turns of 120 degrees
  // permute the coordinate axes.
  float axis[3] = {1, 1, 1};
  float m[16];
  MatrixBuildRotationAxis(m, axis, 120.0f);
  // The component of a unit vector along (1, 1, 1); a turn about that line must leave it where it
  // is.
  const float k = 1.0f / std::sqrt(3.0f);
  ExpectVecNear(Transform({k, k, k, 0}, m), {k, k, k, 0}, "axis fixed");
  ExpectVecNear(Transform({1, 0, 0, 0}, m), {0, 1, 0, 0}, "x to y");
}

TEST(MatrixBuildPerspectiveFov, DegenerateInputsGiveIdentity) {
  struct Case {
    float fov, aspect, zn, zf;
  };
  const Case cases[] = {{0, 1, 1, 100}, {1, 0, 1, 100}, {1, 1, 5, 5}};
  for (const Case& c : cases) {
    float m[16];
    // Filled with 7 first, so that the identity must really have been written and is not left
    // over.
    for (float& f : m) f = 7;
    MatrixBuildPerspectiveFov(m, c.fov, c.aspect, c.zn, c.zf);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], kIdentity[i]);
  }
}

// The angle is in radians here, while the rotation builders take degrees. For a 90 degree view the
// y scale is 1 / tan(45) = 1, and x is that divided by the aspect of 2, so 0.5. Depth uses 101 /
// (101 - 1) = 1.01.
TEST(MatrixBuildPerspectiveFov, MapsDepthRangeToZeroOne) {
  const float pi = 3.14159265f;
  float m[16];
  MatrixBuildPerspectiveFov(m, pi / 2, 2.0f, 1.0f, 101.0f);
  const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0};
  ExpectMatrixNear(m, expected, 1e-6f, "perspective");
  for (float z : {1.0f, 101.0f}) {
    const Vec4 p = Transform({0, 0, z, 1}, m);
    // The divide by the fourth component finishes the mapping: depth 1 gives (1.01 - 1.01) / 1 =
    // 0, and depth 101 gives (102.01 - 1.01) / 101 = 1.
    EXPECT_NEAR(p[2] / p[3], z == 1.0f ? 0.0f : 1.0f, 1e-6f);
  }
}

}  // namespace
