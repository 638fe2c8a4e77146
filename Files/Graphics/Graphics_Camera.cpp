#include "Files/Graphics/Graphics_Camera.h"

#include <cmath>
#include <cstring>

#include "Platform/MemoryManager.h"

CameraStoreRecord CameraStore;

namespace {

void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

// Gauss-Jordan; a singular matrix leaves the identity.
void Invert(const float* m, float* out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-12) {
      for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
      return;
    }
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(a[r][c + 4]);
}

void UpdateCombined(CCamera* camera) {
  Multiply(camera->viewMatrix, camera->projectionMatrix, camera->viewProjectionMatrix);
  Invert(camera->viewProjectionMatrix, camera->inverseViewProjectionMatrix);
  camera->CheckAxisAligned();
}

}  // namespace

void CCamera::BuildViewMatrix(float lookAtX, float lookAtY) {
  // Row vectors: up is the screen's -y turned by the angle.
  const double radians = static_cast<double>(angle) * M_PI / 180.0;
  const float upX = static_cast<float>(std::sin(radians));
  const float upY = static_cast<float>(std::cos(radians));
  const float m[16] = {upY, -upX, 0, 0, upX, upY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(viewMatrix, m, sizeof m);
  viewMatrix[12] = -(lookAtX * upY + lookAtY * upX);
  viewMatrix[13] = -(-lookAtX * upX + lookAtY * upY);
  viewMatrix[14] = 16000.0f;
  UpdateCombined(this);
}

void CCamera::CheckAxisAligned() {
  const float* m = viewProjectionMatrix;
  axisAligned = m[1] == 0.0f && m[4] == 0.0f;
}

void CCamera::CopyFrom(const CCamera& source) {
  viewX = source.viewX;
  viewY = source.viewY;
  viewWidth = source.viewWidth;
  viewHeight = source.viewHeight;
  speedX = source.speedX;
  speedY = source.speedY;
  borderX = source.borderX;
  borderY = source.borderY;
  angle = source.angle;
  followObject = source.followObject;
  updateScript = source.updateScript;
  beginScript = source.beginScript;
  endScript = source.endScript;
  std::memcpy(viewMatrix, source.viewMatrix, sizeof viewMatrix);
  std::memcpy(projectionMatrix, source.projectionMatrix, sizeof projectionMatrix);
  UpdateCombined(this);
  flags[0] = 1;
  flags[1] = source.flags[1];
}

CCamera* Camera_Create() {
  CameraStoreRecord& store = CameraStore;
  int32_t slot = 0;
  while (slot < store.capacity && store.cameras[slot] != nullptr) ++slot;
  if (slot == store.capacity) {
    const int32_t grown = store.capacity == 0 ? 8 : store.capacity * 2;
    void* mem = MemoryManager::Realloc(store.cameras, sizeof(CCamera*) * static_cast<uint64_t>(grown), __FILE__,
                                       __LINE__, false);
    if (mem == nullptr) return nullptr;
    store.cameras = static_cast<CCamera**>(mem);
    for (int32_t i = store.capacity; i < grown; ++i) store.cameras[i] = nullptr;
    store.capacity = grown;
  }
  auto* camera = new CCamera();
  if (camera == nullptr) return nullptr;
  camera->id = ++store.lastId;
  store.cameras[slot] = camera;
  return camera;
}

CCamera* Camera_Find(int32_t id) {
  if (id < 0) return nullptr;
  const CameraStoreRecord& store = CameraStore;
  for (int32_t i = 0; i < store.capacity; ++i)
    if (store.cameras[i] != nullptr && store.cameras[i]->id == id) return store.cameras[i];
  return nullptr;
}

void Camera_Destroy(int32_t id) {
  CameraStoreRecord& store = CameraStore;
  for (int32_t i = 0; i < store.capacity; ++i) {
    if (store.cameras[i] == nullptr || store.cameras[i]->id != id) continue;
    delete store.cameras[i];
    store.cameras[i] = nullptr;
    return;
  }
}

void Camera_FreeAll() {
  CameraStoreRecord& store = CameraStore;
  for (int32_t i = 0; i < store.capacity; ++i) delete store.cameras[i];
  MemoryManager::Free(store.cameras);
  store = CameraStoreRecord{};
}
