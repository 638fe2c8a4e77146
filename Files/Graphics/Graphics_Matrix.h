#pragma once
// World, view and projection: every change draws the pending batch first,
// recomputes the products and marks the constant buffers for the next draw.
// Around them the two-dimensional view state: the view rectangle, the
// bounds drawing culls against, the port and the frustum. Main thread only.
#include <cstdint>

constexpr int32_t kMatrixView = 0;
constexpr int32_t kMatrixProjection = 1;
constexpr int32_t kMatrixWorld = 2;

// view, projection, world, world-view, world-view-projection (row-major).
struct MatrixBlock {
  float m[5][16];
};
extern const MatrixBlock kInitialMatrices;
extern MatrixBlock g_MatrixBlock;

struct View2D {
  float x, y, w, h, angle;
};
struct ViewBounds {
  float left, top, right, bottom;
};
struct PortRect {
  int32_t x, y, w, h;
};
extern View2D g_View2D;
extern ViewBounds g_ViewBounds;
extern PortRect g_Port;
extern bool g_ViewChanged;
extern uint8_t g_SpriteCullDisabled;
// The room's size for a perspective view (1 x 1 without a room).
extern void (*g_RoomSizeQuery)(int32_t* width, int32_t* height);

namespace Graphics {
void SetMatrix(int32_t type, const float* matrix);
void SetMatrices(const float* world, const float* view, const float* projection);
void SetWorldIdentity();
void SetWorldTranslation(float x, float y, float z);
void SetWorldScaling(float x, float y, float z);
void SetWorldRotationX(float angle);
void SetWorldRotationY(float angle);
void SetWorldRotationZ(float angle);
void SetWorldRotationAxis(float x, float y, float z, float angle);
void AddWorldTranslation(float x, float y, float z);
void AddWorldScaling(float x, float y, float z);
void AddWorldRotationX(float angle);
void AddWorldRotationY(float angle);
void AddWorldRotationZ(float angle);
void AddWorldRotationAxis(float x, float y, float z, float angle);
void SetViewLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz);
void SetProjectionPerspectiveFov(const float* from, const float* to, const float* up, float angle, float aspect,
                                 float znear, float zfar);
void SetProjectionOrtho2D(float x, float y, float w, float h, float angle);
void SetProjectionPerspective2D(float x, float y, float w, float h, float angle);
}  // namespace Graphics

void GR_View_Set2D(float x, float y, float w, float h, float angle);
void GR_View_SetFromMatrices(const float* view, const float* projection, const float* inverseView,
                             const float* inverseViewProjection);
void GR_View_SetBounds(float x, float y, float w, float h, float angle);
const float* GR_View_GetFrustum();
void GR_Port_Set(int32_t x, int32_t y, int32_t w, int32_t h);
