/*
 * Holds the world, view and projection matrices that the drawing code reads, plus the 2D view
 * rectangle, culling bounds, port and frustum kept beside them. Matrix setters share one path:
 * Begin flushes the pending batch, the matrix is written into g_MatrixBlock, and Apply rebuilds
 * the products and hands them to the shaders. Matrices are row-major and meant for row vectors, so
 * a product reads left to right as world, view, projection. Changes to view or projection also set
 * g_ViewChanged, which makes the next GR_View_GetFrustum recompute the planes; world changes leave
 * it alone.
 */
#include "Files/Graphics/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"

// Identity, as the built-in matrix buffer starts.
const MatrixBlock kInitialMatrices = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
MatrixBlock g_MatrixBlock = kInitialMatrices;
View2D g_View2D = {};
ViewBounds g_ViewBounds = {};
PortRect g_Port = {};
// Starts true so that the first GR_View_GetFrustum computes the planes instead of returning
// whatever they held before.
bool g_ViewChanged = true;
uint8_t g_SpriteCullDisabled = 0;
void (*g_RoomSizeQuery)(int32_t* width, int32_t* height) = nullptr;

namespace {
constexpr float kOrthoDepth = 3.1250977e-05f;  // 1 / 31999
constexpr float kPerspectiveDepth = 1.0000312f;  // 32000 / 31999
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Slots 0 to 2 are the inputs; slots 3 and 4 are derived from them in Apply, so a write through
// these pointers must be followed by Apply.
float* View() { return g_MatrixBlock.m[0]; }
float* Projection() { return g_MatrixBlock.m[1]; }
float* World() { return g_MatrixBlock.m[2]; }

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged instead of being divided by its length, so degenerate input
// yields zeros rather than NaN.
Vec3 Normalise(Vec3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0.0f ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

// Products, the world/view/projection the constant buffers read, the dirty bit.
void Apply() {
  // The order matters: slot 4 is built from the slot 3 computed just before it.
  MatrixMultiply(g_MatrixBlock.m[3], World(), View());
  MatrixMultiply(g_MatrixBlock.m[4], g_MatrixBlock.m[3], Projection());
  memcpy(g_BuiltinMatrices.world, World(), 64);
  memcpy(g_BuiltinMatrices.view, View(), 64);
  memcpy(g_BuiltinMatrices.projection, Projection(), 64);
  g_D3DDirty |= DIRTY_MATRICES;
  Shader_UploadMatrices();
}

// Called before a matrix is touched: vertices already queued belong to the old matrices and have
// to be drawn with them. Without a device it returns false and the caller leaves the matrices as
// they are.
bool Begin() {
  if (!Graphics::HasDevice()) return false;
  Graphics::FlushBatch();
  return true;
}

// Left-handed view matrix: the camera's axes form the columns, and the last row moves `from` to
// the origin. `up` need not be perpendicular to the line of sight, since y is rebuilt from z and
// x, but it must not be parallel to it, or the cross product and with it x and y become zero.
void LookAt(float* out, Vec3 from, Vec3 to, Vec3 up) {
  const Vec3 z = Normalise(Sub(to, from));
  const Vec3 x = Normalise(Cross(Normalise(up), z));
  const Vec3 y = Normalise(Cross(z, x));
  const float m[16] = {x.x, y.x, z.x, 0, x.y,           y.y,           z.y,           0,
                       x.z, y.z, z.z, 0, -Dot(x, from), -Dot(y, from), -Dot(z, from), 1};
  memcpy(out, m, 64);
}

// The three axis rotations take degrees. With row vectors the sign layout turns (1, 0) by 90
// degrees about Z into (0, -1), which is upwards where y grows downwards.
void RotationX(float* m, float angle) {
  const float c = std::cos(angle * kDegToRadF), s = std::sin(angle * kDegToRadF);
  const float r[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
  memcpy(m, r, 64);
}
void RotationY(float* m, float angle) {
  const float c = std::cos(angle * kDegToRadF), s = std::sin(angle * kDegToRadF);
  const float r[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
  memcpy(m, r, 64);
}
void RotationZ(float* m, float angle) {
  const float c = std::cos(angle * kDegToRadF), s = std::sin(angle * kDegToRadF);
  const float r[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(m, r, 64);
}
void RotationAxis(float* m, float x, float y, float z, float angle) {
  const Vec3 n = Normalise({x, y, z});
  // The angle is negated so that the general formula agrees with the functions above: the axis (0,
  // 0, 1) gives the same matrix as RotationZ.
  const float a = -angle * kDegToRadF, c = std::cos(a), s = std::sin(a), t = 1 - c;
  const float r[16] = {t * n.x * n.x + c,
                       t * n.x * n.y + n.z * s,
                       t * n.x * n.z - n.y * s,
                       0,
                       t * n.x * n.y - n.z * s,
                       t * n.y * n.y + c,
                       t * n.y * n.z + n.x * s,
                       0,
                       t * n.x * n.z + n.y * s,
                       t * n.y * n.z - n.x * s,
                       t * n.z * n.z + c,
                       0,
                       0,
                       0,
                       0,
                       1};
  memcpy(m, r, 64);
}
void Translation(float* m, float x, float y, float z) {
  memcpy(m, kIdentity, 64);
  // With row vectors the offset sits in the last row, elements 12 to 14.
  m[12] = x;
  m[13] = y;
  m[14] = z;
}
void Scaling(float* m, float x, float y, float z) {
  memcpy(m, kIdentity, 64);
  m[0] = x;
  m[5] = y;
  m[10] = z;
}

void SetWorld(const float* m) {
  if (!Begin()) return;
  memcpy(World(), m, 64);
  Apply();
}
void AddWorld(const float* m) {
  if (!Begin()) return;
  // The product goes to a local first, so that the world matrix is not input and output of the
  // same multiplication.
  float out[16];
  MatrixMultiply(out, World(), m);
  memcpy(World(), out, 64);
  Apply();
}

// The world replaced by, or multiplied on the right by, a built matrix.
template <typename Build, typename... Args>
void Replace(Build build, Args... args) {
  float m[16];
  build(m, args...);
  SetWorld(m);
}
template <typename Build, typename... Args>
void Append(Build build, Args... args) {
  float m[16];
  build(m, args...);
  AddWorld(m);
}

// `a` is in radians, already negated by the callers. The camera sits 16000 in front of the plane z
// = 0, over the rectangle's centre, and the angle tilts only its up vector, so the view turns
// about that centre. A zero width or height gives an identity projection instead of a division by
// zero, while the view matrix is still set.
void Ortho2DMatrices(float x, float y, float w, float h, float a) {
  const float cx = x + w / 2, cy = y + h / 2;
  LookAt(View(), {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  if (w == 0.0f || h == 0.0f) {
    memcpy(Projection(), kIdentity, 64);
    return;
  }
  // The negative y scale puts the rectangle's top edge at clip y = 1. View depth 1 maps to 0 and
  // 32000 to 1, so the plane z = 0, at view depth 16000, lands at 15999 / 31999, about the middle
  // of the range.
  const float p[16] = {2 / w, 0, 0, 0, 0, 2 / -h, 0, 0, 0, 0, kOrthoDepth, 0, 0, 0, -kOrthoDepth, 1};
  memcpy(Projection(), p, 64);
}
}  // namespace

namespace Graphics {

void SetMatrix(int32_t type, const float* matrix) {
  // Begin comes last in the test, so a rejected call does not flush the batch.
  if (matrix == nullptr || type < 0 || type > 2 || !Begin()) return;
  float* target = type == kMatrixView ? View() : type == kMatrixProjection ? Projection() : World();
  memcpy(target, matrix, 64);
  Apply();
  if (type != kMatrixWorld) g_ViewChanged = true;
}

// A null pointer keeps that matrix. The three share one flush and one Apply, where separate
// SetMatrix calls would repeat both.
void SetMatrices(const float* world, const float* view, const float* projection) {
  if (!Begin()) return;
  if (world != nullptr) memcpy(World(), world, 64);
  if (view != nullptr) memcpy(View(), view, 64);
  if (projection != nullptr) memcpy(Projection(), projection, 64);
  Apply();
  if (view != nullptr || projection != nullptr) g_ViewChanged = true;
}

void SetWorldIdentity() { SetWorld(kIdentity); }
void SetWorldTranslation(float x, float y, float z) { Replace(Translation, x, y, z); }
void SetWorldScaling(float x, float y, float z) { Replace(Scaling, x, y, z); }
void SetWorldRotationX(float angle) { Replace(RotationX, angle); }
void SetWorldRotationY(float angle) { Replace(RotationY, angle); }
void SetWorldRotationZ(float angle) { Replace(RotationZ, angle); }
void SetWorldRotationAxis(float x, float y, float z, float angle) { Replace(RotationAxis, x, y, z, angle); }
// The appended step acts after the existing world. With a world that scales by 2, appending a
// translation of 10 takes x = 3 to 16; in the opposite order it would be 26.
void AddWorldTranslation(float x, float y, float z) { Append(Translation, x, y, z); }
void AddWorldScaling(float x, float y, float z) { Append(Scaling, x, y, z); }
void AddWorldRotationX(float angle) { Append(RotationX, angle); }
void AddWorldRotationY(float angle) { Append(RotationY, angle); }
void AddWorldRotationZ(float angle) { Append(RotationZ, angle); }
void AddWorldRotationAxis(float x, float y, float z, float angle) { Append(RotationAxis, x, y, z, angle); }

void SetViewLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz) {
  if (!Begin()) return;
  LookAt(View(), {fx, fy, fz}, {tx, ty, tz}, {ux, uy, uz});
  Apply();
  g_ViewChanged = true;
}

// Sets the view as well as the projection. `angle` is the vertical field of view in degrees: 90
// gives ys = 1 / tan(45 degrees) = 1. Depth znear maps to 0 and zfar to 1 after the divide by w. A
// zero angle or aspect, or equal planes, would divide by zero and gives an identity projection
// instead.
void SetProjectionPerspectiveFov(const float* from, const float* to, const float* up, float angle, float aspect,
                                 float znear, float zfar) {
  if (!Begin()) return;
  LookAt(View(), {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, {up[0], up[1], up[2]});
  const float a = angle * kDegToRadF;
  if (a != 0.0f && aspect != 0.0f && znear != zfar) {
    const float ys = 1.0f / std::tan(a / 2), q = zfar / (zfar - znear);
    const float p[16] = {ys / aspect, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -znear * q, 0};
    memcpy(Projection(), p, 64);
  } else {
    memcpy(Projection(), kIdentity, 64);
  }
  Apply();
  g_ViewChanged = true;
  g_SpriteCullDisabled = 0;
}

void SetProjectionOrtho2D(float x, float y, float w, float h, float angle) {
  if (!Begin()) return;
  Ortho2DMatrices(x, y, w, h, -angle * kPiF / 180.0f);
  Apply();
  g_ViewChanged = true;
  g_SpriteCullDisabled = 1;
}

void SetProjectionPerspective2D(float x, float y, float w, float h, float angle) {
  if (!Begin()) return;
  const float a = -angle * kDegToRadF, cx = x + w / 2, cy = y + h / 2;
  // The camera stands w away from the plane z = 0, so the distance follows the width of the
  // rectangle.
  LookAt(View(), {cx, cy, -w}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  const float nw = w != 0.0f ? w / w : 0.0f, nh = w != 0.0f ? h / w : 0.0f;
  if (nw == 0.0f || nh == 0.0f) {
    memcpy(Projection(), kIdentity, 64);
  } else {
    // Points on z = 0 have view depth w, so after the divide x = w / 2 gives 2 * (w / 2) / w = 1,
    // and y = h / 2 likewise gives 1: the rectangle fills the view exactly at that depth. Nearer
    // things look larger.
    const float p[16] = {2 / nw, 0, 0, 0, 0, 2 / nh, 0, 0, 0, 0, kPerspectiveDepth, 1, 0, 0, -kPerspectiveDepth, 0};
    memcpy(Projection(), p, 64);
  }
  Apply();
  g_ViewChanged = true;
  g_SpriteCullDisabled = 0;
}

}  // namespace Graphics

void GR_View_Set2D(float x, float y, float w, float h, float angle) {
  // The rectangle and its bounds are stored before the device check, so they are current even when
  // no matrix can be set.
  g_View2D = {x, y, w, h, angle};
  GR_View_SetBounds(x, y, w, h, angle);
  if (!Begin()) return;
  Ortho2DMatrices(x, y, w, h, -angle * kDegToRadF);
  Apply();
  g_ViewChanged = true;
}

// `x` and `y` are the corner of the unrotated rectangle. Almost unrotated views get a margin of
// 0.999 on each side; others get the box around the rectangle turned about its centre. For 200 x
// 100 at (0, 0) and 90 degrees, bw = 100 and bh = 200, so the bounds are (50, -50) to (150, 150).
void GR_View_SetBounds(float x, float y, float w, float h, float angle) {
  if (std::fabs(angle) < 0.001f) {
    g_ViewBounds = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
    return;
  }
  const float a = angle * kDegToRadF;
  const float bw = std::fabs(std::cos(a)) * w + std::fabs(std::sin(a)) * h;
  const float bh = std::fabs(std::sin(a)) * w + std::fabs(std::cos(a)) * h;
  g_ViewBounds = {x + (w - bw) / 2, y + (h - bh) / 2, x + (w + bw) / 2, y + (h + bh) / 2};
}

// Derives g_View2D and the bounds from matrices, without touching g_MatrixBlock or the device.
// `projection` is always read; `view` is needed only when an orthographic projection comes without
// one of the inverses.
void GR_View_SetFromMatrices(const float* view, const float* projection, const float* inverseView,
                             const float* inverseViewProjection) {
  // Element 11 copies view depth into w, so a non-zero value marks a perspective projection. That
  // has no single rectangle, and the whole room stands in for it.
  if (projection[11] != 0.0f) {
    int32_t rw = 1, rh = 1;
    if (g_RoomSizeQuery != nullptr) g_RoomSizeQuery(&rw, &rh);
    g_View2D = {0, 0, static_cast<float>(rw), static_cast<float>(rh), 0};
  } else {
    float iv[16], ivp[16];
    if (inverseView != nullptr) {
      memcpy(iv, inverseView, 64);
    } else {
      memcpy(iv, view, 64);
      MatrixInverse(iv);
    }
    if (inverseViewProjection != nullptr) {
      memcpy(ivp, inverseViewProjection, 64);
    } else {
      MatrixMultiply(ivp, view, projection);
      MatrixInverse(ivp);
    }
    // The middles of the left, right, bottom and top edges in clip space. Taken back to the room,
    // the first two are one view width apart and the last two one view height.
    const float pts[4][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
    float out[4][4];
    for (int i = 0; i < 4; ++i) MatrixTransformPoint(ivp, pts[i], out[i]);
    const float w = std::hypot(out[1][0] - out[0][0], out[1][1] - out[0][1]);
    const float h = std::hypot(out[3][0] - out[2][0], out[3][1] - out[2][1]);
    const float dx = out[3][0] - out[2][0], dy = out[3][1] - out[2][1];
    float angle = 0.0f;
    if (h != 0.0f) {
      // The angle is measured from the positive y axis. The clamp keeps rounding from pushing the
      // ratio past 1, where acos gives NaN. As acos covers only half a turn, a negative dx selects
      // the other half: dy = 0 with dx = -h gives 360 - 90 = 270 degrees.
      angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dy / h)));
      if (dx / h < 0.0f) angle = kTwoPiF - angle;
    }
    angle = angle / kTwoPiF * 360.0f;
    // The last row of the inverse view is the camera's position, which is the centre of the
    // rectangle.
    g_View2D = {iv[12] - w / 2, iv[13] - h / 2, w, h, angle};
  }
  GR_View_SetBounds(g_View2D.x, g_View2D.y, g_View2D.w, g_View2D.h, g_View2D.angle);
}

// The planes are cached until g_ViewChanged is set. The product is made afresh because slot 4 of
// g_MatrixBlock also contains the world matrix. The pointer leads to shared storage that a later
// recomputation overwrites.
const float* GR_View_GetFrustum() {
  if (g_ViewChanged) {
    float m[16];
    MatrixMultiply(m, View(), Projection());
    Frustum_SetFromMatrix(m);
    g_ViewChanged = false;
  }
  return &g_ViewFrustum.planes[0][0];
}

void GR_Port_Set(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!Graphics::HasDevice()) return;
  // Queued vertices were meant for the old port, so they are drawn before it changes.
  Graphics::FlushBatch();
  g_Port = {x, y, w, h};
  Graphics::SetViewPort(x, y, w, h);
}
