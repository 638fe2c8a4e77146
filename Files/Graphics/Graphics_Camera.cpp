/*
 * Keeps the cameras in a table of slots and turns their position, size and angle into the matrices
 * used for drawing. A camera's id is its slot number; Place sets both together, and lookups lean
 * on that before they search. Changing the view or projection refreshes the product and the
 * inverses at once, and Apply hands the result to the view code and the device. FollowTarget moves
 * a camera after its target or runs its update script instead. Destroying a camera clears the
 * stored pointers to it, and script values held by cameras are shown to the garbage collector
 * through a small root object.
 */
#include "Files/Graphics/Graphics_Camera.h"

#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer_Record.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"
#include "Platform/MemoryManager.h"

CameraManager CameraStore;
// The value -1 stands for no default camera; lookups then use the fallback camera.
int32_t g_DefaultCameraId = -1;

namespace {
// Any of these callbacks may be null, so each use tests its pointer first.
CameraServices s_Services;
}  // namespace

void Camera_SetServices(const CameraServices& services) { s_Services = services; }

// Keeps the objects of a camera's method scripts alive for as long as the
// camera lives; the camera detaches it when it dies.
class CameraObject : public SelfDeletingObject {
 public:
  explicit CameraObject(CCamera* camera)
      : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), camera_(camera) {
    // As a root, the object survives without another reference to it, and Mark reaches the scripts
    // through it.
    GC_AddRoot(this);
  }
  void Detach() {
    // The camera's memory goes away after this, so the pointer is cleared to keep a later Mark
    // from reading it. The object itself is not deleted here.
    camera_ = nullptr;
    GC_RemoveRoot(this);
  }
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override {
    // When the base class returns false, the scripts are not walked.
    if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
    if (camera_ == nullptr) return true;
    for (const RValue* v : {&camera_->beginScript, &camera_->endScript, &camera_->updateScript}) MarkHeld(v);
    return true;
  }

 private:
  static void MarkHeld(const RValue* v) {
    const uint32_t kind = GetRValueKind(v);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->pObj != nullptr) {
      GC_AddToMarkList(v->pObj, false);
    } else if (kind == VALUE_ARRAY && v->pArray != nullptr && v->pArray->holder != nullptr) {
      // An array is kept alive through its holder object.
      GC_AddToMarkList(v->pArray->holder, false);
    }
  }
  CCamera* camera_;
};

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int32_t kInstanceIdBase = 100000;

void Inverse(float* out, const float* m) {
  // MatrixInverse works in place, so the input is copied first and stays unchanged.
  std::memcpy(out, m, sizeof(float) * 16);
  MatrixInverse(out);
}

void ReportNoMemory(uint64_t bytes) {
  QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

CCamera* NewCamera() {
  void* mem = MemoryManager::Alloc(sizeof(CCamera), __FILE__, __LINE__, true);
  if (mem == nullptr) {
    ReportNoMemory(sizeof(CCamera));
    return nullptr;
  }
  auto* camera = static_cast<CCamera*>(mem);
  // The memory is raw and no constructor runs, so Init has to set every field before the camera is
  // used.
  camera->Init();
  return camera;
}

void DeleteCamera(CCamera* camera) {
  // Pairs with NewCamera: the destructor is called by hand because the memory came from the memory
  // manager and not from new.
  camera->~CCamera();
  MemoryManager::Free(camera);
}

// Grows the slot array to at least n slots, the new ones empty.
bool Grow(int32_t n) {
  CameraManager& t = CameraStore;
  if (n <= t.capacity) return true;
  void* mem = MemoryManager::Realloc(t.cameras, sizeof(CCamera*) * static_cast<uint64_t>(n), __FILE__, __LINE__, false);
  // The old table is still in place when growing fails, since t.cameras has not been overwritten
  // yet.
  if (mem == nullptr) return false;
  t.cameras = static_cast<CCamera**>(mem);
  // Realloc leaves the added part undefined, and the rest of the code takes a non-null slot for a
  // camera.
  for (int32_t i = t.capacity; i < n; ++i) t.cameras[i] = nullptr;
  t.capacity = n;
  return true;
}

// The lowest free slot from the first slot up, doubling the table when full; -1 out of memory.
// The same work however many cameras there are.
int32_t FreeSlot() {
  CameraManager& t = CameraStore;
  if (t.capacity == 0 && !Grow(1)) return -1;
  const int32_t first = t.firstSlot < 0 ? 0 : t.firstSlot;
  if (t.scanned < first) t.scanned = first;
  // Slots below scanned were searched already, so an empty one among them can only be found
  // through the freed set. This split spares a walk over the whole table for each new camera.
  if (t.scanned > t.capacity) t.scanned = t.capacity;
  // A freed slot may have been filled again by Camera_Insert, so the test checks that it is still
  // empty.
  const int32_t reused =
      t.freed.Lowest(t.scanned, [&t, first](int32_t i) { return i >= first && t.cameras[i] == nullptr; });
  if (reused >= 0) return reused;
  // Cameras placed at their own ids may stand past the searched slots.
  for (; t.scanned < t.capacity; ++t.scanned)
    if (t.cameras[t.scanned] == nullptr) return t.scanned++;
  // The first new slot is the old capacity: a full table of 4 grows to 8, returns slot 4 and
  // leaves scanned at 5.
  const int32_t slot = t.capacity;
  if (!Grow(t.capacity * 2)) return -1;
  t.scanned = slot + 1;
  return slot;
}

// Keeps the rule that a camera's id equals its slot. The slot must be empty, because a camera
// already there would be lost without being freed.
void Place(CCamera* camera, int32_t slot) {
  CameraStore.cameras[slot] = camera;
  camera->id = slot;
  CameraStore.lastFound = slot;
}

void ResetScript(RValue* slot) {
  FreeRValue(slot);
  SetRValueReal(slot, -1.0);
}

// The script's index for a save: methods are not saved.
int32_t SavedScript(const RValue* v) {
  if (GetRValueKind(v) == VALUE_OBJECT) return -1;
  // The conversion takes a non-const value, so it works on a copy.
  RValue copy = *v;
  return QVGI32(&copy, 0);
}

bool IsMethodValue(const RValue* v) {
  return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
}

// One axis of following: the new top-left before the room and speed limits.
float FollowAxis(float target, float border, float size, float at) {
  // Borders that fill the whole view leave no free middle, so the target is centred. Otherwise the
  // view moves just enough to bring the target back to the border: with border 100, size 640 and
  // the view at 0, a target at 600 gives 600 + 100 - 640 = 60, while one at 300 moves nothing.
  if (2.0f * border >= size) return target - size / 2.0f;
  if (target - border < at) return target - border;
  if (target + border > at + size) return target + border - size;
  return at;
}

float LimitAxis(float wanted, float at, float speed) {
  // A negative speed means no limit and 0 holds the view still. With speed 5, a wish to go from 0
  // to 60 gives 5.
  if (speed < 0.0f || std::fabs(wanted - at) <= speed) return wanted;
  return wanted > at ? at + speed : at - speed;
}

// Restores the event object that error reports name.
struct EventObjectScope {
  int32_t saved = 0;
  explicit EventObjectScope(int32_t id) {
    if (s_Services.swapEventObject != nullptr) saved = s_Services.swapEventObject(id);
  }
  ~EventObjectScope() {
    if (s_Services.swapEventObject != nullptr) s_Services.swapEventObject(saved);
  }
  // A copy would restore the saved id a second time, so copying is ruled out.
  EventObjectScope(const EventObjectScope&) = delete;
  EventObjectScope& operator=(const EventObjectScope&) = delete;
};

void SetScript(CCamera* camera, RValue* slot, const char* builtin, RValue* value) {
  // Most cameras hold plain script numbers, which need no collector; the root object is made with
  // the first object value and then kept.
  if (GetRValueKind(value) == VALUE_OBJECT && camera->scriptObject == nullptr)
    camera->scriptObject = new CameraObject(camera);
  // The camera's object is rooted for the camera's life, which covers the assignment.
  AssignRValue(slot, value);
  // The collector must hear of a new reference stored behind an object it may already have marked,
  // or the method could be collected while the camera still uses it.
  if (camera->scriptObject != nullptr && GetRValueKind(value) == VALUE_OBJECT && value->pObj != nullptr)
    GC_WriteBarrier(camera->scriptObject, value->pObj);
  // Stored first: a bad reference is reported and kept all the same.
  CCamera::ValidateScriptRef(builtin, value);
}

}  // namespace

// Overwrites the fields without freeing what they held, so it is meant for a fresh camera and not
// for resetting a used one. The speeds start at 0, so FollowTarget does not move the view until a
// speed is set.
void CCamera::Init() {
  scriptObject = nullptr;
  for (float* m : {projectionMatrix, viewMatrix, viewProjectionMatrix, inverseProjectionMatrix, inverseViewMatrix,
                   inverseViewProjectionMatrix})
    std::memcpy(m, kIdentity, sizeof kIdentity);
  viewX = viewY = viewWidth = viewHeight = 0.0f;
  speedX = speedY = borderX = borderY = 0.0f;
  angle = 0.0f;
  target = -1;
  id = -1;
  for (RValue* s : {&beginScript, &endScript, &updateScript}) SetRValueReal(s, -1.0);
  axisAligned = 1;
  dirty = 0;
  roomCamera = 0;
  keep = 0;
}

CCamera::~CCamera() {
  // Detaching comes first so the root object no longer points at this camera while its scripts are
  // freed.
  if (scriptObject != nullptr) scriptObject->Detach();
  scriptObject = nullptr;
  for (RValue* s : {&beginScript, &endScript, &updateScript}) {
    FreeRValue(s);
    SetRValueUndefined(s);
  }
}

void CCamera::SetViewMatrix(const float* m) {
  std::memcpy(viewMatrix, m, sizeof viewMatrix);
  Inverse(inverseViewMatrix, viewMatrix);
  // Vectors multiply from the left, so the view stands before the projection. The inverse of the
  // product must be taken after it.
  MatrixMultiply(viewProjectionMatrix, viewMatrix, projectionMatrix);
  Inverse(inverseViewProjectionMatrix, viewProjectionMatrix);
  CheckAxisAligned();
}

// Mirrors SetViewMatrix: each of the two refreshes the shared product, so it is right whichever is
// called last.
void CCamera::SetProjMatrix(const float* m) {
  std::memcpy(projectionMatrix, m, sizeof projectionMatrix);
  Inverse(inverseProjectionMatrix, projectionMatrix);
  MatrixMultiply(viewProjectionMatrix, viewMatrix, projectionMatrix);
  Inverse(inverseViewProjectionMatrix, viewProjectionMatrix);
  CheckAxisAligned();
}

void CCamera::CheckAxisAligned() {
  const float* p = projectionMatrix;
  const float* v = viewMatrix;
  // The projection may only scale and shift, and x and y may not affect depth in the view. View
  // elements 1 and 4 are not tested, so a turn about the z axis still passes, while a perspective
  // projection fails on element 11.
  axisAligned = p[1] == 0.0f && p[2] == 0.0f && p[4] == 0.0f && p[6] == 0.0f && p[8] == 0.0f && p[9] == 0.0f &&
                        p[11] == 0.0f && v[2] == 0.0f && v[6] == 0.0f
                    ? 1
                    : 0;
}

namespace {
void LookDown(CCamera* camera, float cx, float cy, float eyeZ) {
  // The up vector carries the angle: 0 degrees gives (0, 1, 0) and 90 degrees gives (-1, 0, 0).
  // Eye and aim point share x and y, so the camera looks straight along z.
  const float a = -camera->angle * kDegToRadF;
  const float eye[3] = {cx, cy, eyeZ};
  const float at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16];
  MatrixBuildLookAt(view, eye, at, up);
  camera->SetViewMatrix(view);
}
}  // namespace

void CCamera::BuildViewMatrix(float cx, float cy) {
  LookDown(this, cx, cy, -16000.0f);
  float p[16];
  std::memcpy(p, kIdentity, sizeof p);
  // A zero side would divide by zero; the projection then stays the identity.
  if (viewWidth != 0.0f && viewHeight != 0.0f) {
    p[0] = 2.0f / viewWidth;
    p[5] = 2.0f / viewHeight;
    // The eye stands at z = -16000 and the depth range is 32000, so z = -16000 maps to 0, z = 0 to
    // 0.5 and z = 16000 to 1.
    p[10] = 1.0f / 32000.0f;
    p[14] = -0.0f;
  }
  SetProjMatrix(p);
  dirty = 0;
}

void CCamera::BuildPerspectiveViewMatrix(float cx, float cy) {
  // The eye stands one view width from the plane z = 0, so the view area fills the screen exactly
  // there: with a width of 640, a point 320 to the side lands at 2 * 320 / 640 = 1.
  LookDown(this, cx, cy, -viewWidth);
  const float q = viewWidth != 0.0f ? -viewHeight / viewWidth : 0.0f;
  float p[16];
  std::memcpy(p, kIdentity, sizeof p);
  if (q != 0.0f) {
    const float f = 32000.0f / 31999.0f;
    std::memset(p, 0, sizeof p);
    p[0] = 2.0f;
    p[5] = 2.0f / q;
    p[10] = f;
    // Copies the view depth into w. Rebuild and FollowTarget later read this element to tell a
    // perspective camera from an orthographic one.
    p[11] = 1.0f;
    // With element 10 this maps depth 1 to 0 and depth 32000 to 1.
    p[14] = -f;
  }
  SetProjMatrix(p);
  dirty = 0;
}

View2DCacheEntry g_View2DCache[kView2DCacheSize];

void Camera_ClearView2DCache() {
  // A stamp of -1 marks an entry as empty; the other fields need no clearing.
  for (View2DCacheEntry& e : g_View2DCache) e.stamp = -1;
}

namespace {
bool Near(float a, float b) { return static_cast<double>(std::fabs(a - b)) <= 1e-05; }

float* CameraMatrix(CCamera* c, int32_t k) {
  // SetView2D uses this order both to store and to read cache entries, so a change here must come
  // with an emptied cache.
  float* all[6] = {c->projectionMatrix,        c->viewMatrix,        c->viewProjectionMatrix,
                   c->inverseProjectionMatrix, c->inverseViewMatrix, c->inverseViewProjectionMatrix};
  return all[k];
}
}  // namespace

void CCamera::SetView2D(float x, float y, float width, float height, float viewAngle) {
  const auto frame = static_cast<int32_t>(g_BatchFrameNumber);
  for (View2DCacheEntry& e : g_View2DCache) {
    if (e.stamp == -1 || !Near(e.height, height) || !Near(e.width, width) || !Near(e.x, x) || !Near(e.y, y) ||
        !Near(e.angle, viewAngle))
      continue;
    // Renewing the stamp on a hit keeps views in use from being chosen for replacement.
    e.stamp = frame;
    for (int32_t k = 0; k < 6; ++k) std::memcpy(CameraMatrix(this, k), e.matrices[k], sizeof e.matrices[k]);
    // The cached values are taken and not the arguments, which may differ by up to 0.00001, so the
    // fields match the copied matrices.
    viewX = e.x;
    viewY = e.y;
    viewWidth = e.width;
    viewHeight = e.height;
    angle = e.angle;
    // Otherwise Apply would rebuild the matrices just copied.
    dirty = 0;
    Apply();
    return;
  }
  viewX = x;
  viewY = y;
  viewWidth = width;
  viewHeight = height;
  angle = viewAngle;
  BuildViewMatrix(x + width * 0.5f, y + height * 0.5f);
  Apply();
  // The first free entry, else the least recently used one not stamped
  // past this frame.
  View2DCacheEntry* slot = nullptr;
  for (View2DCacheEntry& e : g_View2DCache) {
    if (e.stamp == -1) {
      slot = &e;
      break;
    }
    if (e.stamp < frame + 1 && (slot == nullptr || e.stamp < slot->stamp)) slot = &e;
  }
  // With every entry stamped past this frame, the view is simply not cached; it has been applied
  // already.
  if (slot == nullptr) return;
  slot->stamp = frame;
  slot->x = x;
  slot->y = y;
  slot->width = width;
  slot->height = height;
  slot->angle = viewAngle;
  for (int32_t k = 0; k < 6; ++k) std::memcpy(slot->matrices[k], CameraMatrix(this, k), sizeof slot->matrices[k]);
}

CCamera* Camera_SetDefaultView2D(float x, float y, float width, float height, float angle) {
  // The former current camera is returned, so a caller can put it back afterwards.
  CCamera* before = CameraStore.current;
  CCamera* camera = Camera_Find(g_DefaultCameraId);
  if (camera == nullptr) camera = Camera_GetFallback();
  if (camera != nullptr) {
    camera->SetView2D(x, y, width, height, angle);
    CameraStore.current = Camera_Find(camera->id);
    // The cached default camera is in no slot.
    if (CameraStore.current == nullptr) CameraStore.current = camera;
  }
  return before;
}

void CCamera::Rebuild() {
  const float cx = viewX + viewWidth / 2.0f, cy = viewY + viewHeight / 2.0f;
  // Element 11 is nonzero only for a projection that divides by depth, so a rebuild keeps the
  // camera's kind.
  if (projectionMatrix[11] != 0.0f) {
    BuildPerspectiveViewMatrix(cx, cy);
  } else {
    BuildViewMatrix(cx, cy);
  }
}

void CCamera::GetAppliedProjection(float* out) const {
  std::memcpy(out, projectionMatrix, sizeof projectionMatrix);
  // Negates the y column in the copy alone, so the camera's own matrices and inverses stay
  // unflipped.
  for (int32_t r = 0; r < 4; ++r) out[4 * r + 1] = -out[4 * r + 1];
}

void CCamera::Apply() {
  // Must come first, as the matrices read below may be out of date.
  RebuildIfDirty();
  // The view code gets the unflipped projection, even without a device; only the device gets the
  // flipped one.
  GR_View_SetFromMatrices(viewMatrix, projectionMatrix, inverseViewMatrix, inverseViewProjectionMatrix);
  if (!Graphics::HasDevice()) return;
  float flipped[16];
  GetAppliedProjection(flipped);
  Graphics::SetMatrices(nullptr, viewMatrix, flipped);
}

CCamera* CCamera::FollowTarget() {
  // The id is read before the script runs, because afterwards this camera may be gone and its
  // fields unreadable. The caller must go on with the returned pointer, which is null in that
  // case.
  const int32_t self = id;
  if (RunScript(&updateScript)) {
    // The script may have destroyed this camera.
    CCamera* camera = Camera_Find(self);
    if (camera != nullptr) camera->RebuildIfDirty();
    return camera;
  }
  float tx = 0.0f, ty = 0.0f;
  if (s_Services.targetPosition != nullptr && s_Services.targetPosition(target, &tx, &ty)) {
    // Whole pixels keep the view from creeping along with fractions of the target's position.
    const float ix = std::floor(tx), iy = std::floor(ty);
    const float w = viewWidth, h = viewHeight;
    float nx = FollowAxis(ix, borderX, w, viewX);
    float ny = FollowAxis(iy, borderY, h, viewY);
    nx = std::fmax(nx, 0.0f);
    ny = std::fmax(ny, 0.0f);
    int32_t roomWidth = 0, roomHeight = 0;
    if (s_Services.roomSize != nullptr && s_Services.roomSize(&roomWidth, &roomHeight)) {
      // The far edge wins: a view wider than the room ends left of it.
      if (nx + w > static_cast<float>(roomWidth)) nx = static_cast<float>(roomWidth) - w;
      if (ny + h > static_cast<float>(roomHeight)) ny = static_cast<float>(roomHeight) - h;
    }
    // The speed limit comes last, so a view outside the room also returns at its own speed and not
    // in one jump.
    nx = LimitAxis(nx, viewX, speedX);
    ny = LimitAxis(ny, viewY, speedY);
    viewX = nx;
    viewY = ny;
    if (projectionMatrix[11] != 0.0f) {
      BuildPerspectiveViewMatrix(nx + w / 2.0f, ny + h / 2.0f);
    } else {
      BuildViewMatrix(nx + w / 2.0f, ny + h / 2.0f);
    }
  }
  // Reached without a target too, so a camera changed by hand still gets fresh matrices.
  RebuildIfDirty();
  return this;
}

// The result tells whether a script is set, not whether it did anything: true makes FollowTarget
// skip its own movement.
bool CCamera::RunScript(RValue* script) {
  if (script == nullptr) return false;
  EventObjectScope scope(id);
  CInstance* instance = CameraStore.scriptInstance;
  RValue result;
  SetRValueUndefined(&result);
  if (GetRValueKind(script) == VALUE_OBJECT) {
    // An object that is no method is not called but still counts as a set script.
    if (IsMethodValue(script)) {
      auto* method = static_cast<FunctionObject*>(script->pObj);
      QVObjectBase* self = reinterpret_cast<QVObjectBase*>(instance);
      // A method bound to an object runs on that object; otherwise self is the shared script
      // instance, which is passed as the other object in both cases.
      if (GetRValueKind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj != nullptr)
        self = method->m_boundSelf.pObj;
      CallMethod(self, reinterpret_cast<QVObjectBase*>(instance), &result, method, 0, nullptr);
    }
    FreeRValue(&result);
    return true;
  }
  RValue copy = *script;
  int32_t index = QVGI32(&copy, 0);
  // Init stores -1 in each script slot, so this is the case of no script.
  if (index == -1) return false;
  if (instance != nullptr) {
    // Lower numbers are shifted into the range that Script_Perform is given here: 7 becomes
    // 100007, while 100007 stays.
    if (index < kInstanceIdBase) index += kInstanceIdBase;
    Script_Perform(index, instance, instance, 0, &result, nullptr);
  }
  FreeRValue(&result);
  return true;
}

// Numbers pass by kind alone, without a look at whether such a script exists.
bool CCamera::ValidateScriptRef(const char* builtin, const RValue* value) {
  switch (GetRValueKind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    case VALUE_OBJECT:
      if (IsMethodValue(value)) return true;
      break;
    case VALUE_REF:
      if (RefTypeOf(value) == RefKind::Script) return true;
      break;
    default: break;
  }
  QVError("%s :: invalid script reference", builtin);
  return false;
}

void CCamera::SetBeginScript(RValue* value) { SetScript(this, &beginScript, "camera_set_begin_script", value); }
void CCamera::SetEndScript(RValue* value) { SetScript(this, &endScript, "camera_set_end_script", value); }
void CCamera::SetUpdateScript(RValue* value) { SetScript(this, &updateScript, "camera_set_update_script", value); }

// Takes over where the camera looks; its id, scripts, target, speeds and borders stay its own.
void CCamera::CopyTransforms(const CCamera& s) {
  std::memcpy(projectionMatrix, s.projectionMatrix, sizeof projectionMatrix);
  std::memcpy(viewMatrix, s.viewMatrix, sizeof viewMatrix);
  std::memcpy(viewProjectionMatrix, s.viewProjectionMatrix, sizeof viewProjectionMatrix);
  std::memcpy(inverseProjectionMatrix, s.inverseProjectionMatrix, sizeof inverseProjectionMatrix);
  std::memcpy(inverseViewMatrix, s.inverseViewMatrix, sizeof inverseViewMatrix);
  std::memcpy(inverseViewProjectionMatrix, s.inverseViewProjectionMatrix, sizeof inverseViewProjectionMatrix);
  viewX = s.viewX;
  viewY = s.viewY;
  viewWidth = s.viewWidth;
  viewHeight = s.viewHeight;
  angle = s.angle;
}

// Writes fields in a fixed order without names or a version, so Deserialise must read exactly the
// same sequence. Method scripts are written as -1 and are therefore gone after loading.
void CCamera::Serialise(IBuffer* b) const {
  Record_PutS32(b, id);
  for (const float* m : {projectionMatrix, viewMatrix, viewProjectionMatrix, inverseProjectionMatrix, inverseViewMatrix,
                         inverseViewProjectionMatrix})
    for (int32_t k = 0; k < 16; ++k) Record_PutF32(b, m[k]);
  for (float v : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, angle}) Record_PutF32(b, v);
  Record_PutS32(b, target);
  for (const RValue* s : {&beginScript, &endScript, &updateScript}) Record_PutS32(b, SavedScript(s));
  Record_PutS32(b, axisAligned != 0 ? 1 : 0);
  Record_PutS32(b, dirty != 0 ? 1 : 0);
}

// The camera must have been through Init, since the script slots are freed before they are filled.
// A short buffer is reported only at the end, when the fields have been overwritten, so the caller
// has to discard the camera on false.
bool CCamera::Deserialise(IBuffer* b) {
  RecordReader in{b};
  id = in.S32();
  float* matrices[6] = {projectionMatrix,        viewMatrix,        viewProjectionMatrix,
                        inverseProjectionMatrix, inverseViewMatrix, inverseViewProjectionMatrix};
  for (float* m : matrices)
    for (int32_t k = 0; k < 16; ++k) m[k] = in.F32();
  for (float* v : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &angle})
    *v = in.F32();
  target = in.S32();
  for (RValue* s : {&beginScript, &endScript, &updateScript}) {
    FreeRValue(s);
    SetRValueReal(s, in.S32());
  }
  axisAligned = in.S32() != 0 ? 1 : 0;
  dirty = in.S32() != 0 ? 1 : 0;
  return in.ok;
}

// --- the table ----------------------------------------------------------

CCamera* Camera_Create() {
  CCamera* camera = NewCamera();
  if (camera == nullptr) return nullptr;
  const int32_t slot = FreeSlot();
  if (slot < 0) {
    // The camera is in no slot yet, so it is deleted directly and not through Camera_Destroy.
    DeleteCamera(camera);
    return nullptr;
  }
  Place(camera, slot);
  return camera;
}

CCamera* Camera_Find(int32_t id) {
  CameraManager& t = CameraStore;
  // Lookups often repeat the same id, so the last slot found is tried first; the id is compared
  // again because the slot may hold another camera by now.
  if (t.lastFound >= 0 && t.lastFound < t.capacity && t.cameras[t.lastFound] != nullptr &&
      t.cameras[t.lastFound]->id == id)
    return t.cameras[t.lastFound];
  for (CCamera* c : t.viewCameras)
    if (c != nullptr && c->id == id) return c;
  // An id of -1 belongs to a camera not yet placed, which the table cannot hold.
  if (id == -1) return nullptr;
  const int32_t slot = Camera_FindIndex(id);
  return slot >= 0 ? t.cameras[slot] : nullptr;
}

int32_t Camera_FindIndex(int32_t id) {
  CameraManager& t = CameraStore;
  if (id == -1) return -1;
  if (t.lastFound >= 0 && t.lastFound < t.capacity && t.cameras[t.lastFound] != nullptr &&
      t.cameras[t.lastFound]->id == id)
    return t.lastFound;
  // A camera stands in the slot of its id (Place): the walk is for misses.
  if (id >= 0 && id < t.capacity && t.cameras[id] != nullptr && t.cameras[id]->id == id) {
    t.lastFound = id;
    return id;
  }
  for (int32_t i = 0; i < t.capacity; ++i) {
    if (t.cameras[i] == nullptr || t.cameras[i]->id != id) continue;
    t.lastFound = i;
    return i;
  }
  return -1;
}

// Takes ownership of the camera. On a negative id other than -1 or on lack of memory it is
// deleted, so the caller must not use the pointer without looking it up again.
void Camera_Insert(CCamera* camera, int32_t id) {
  if (camera == nullptr) return;
  CameraManager& t = CameraStore;
  if (id == -1) {
    const int32_t slot = FreeSlot();
    if (slot < 0) {
      DeleteCamera(camera);
      return;
    }
    Place(camera, slot);
    return;
  }
  if (id < 0) {
    DeleteCamera(camera);
    return;
  }
  if (id >= t.capacity) {
    // Doubles the table when that is enough and otherwise leaves 16 slots from the id on: with
    // capacity 4, id 6 gives 8 and id 20 gives 36.
    const int32_t grown = id < 2 * t.capacity ? 2 * t.capacity : id + 16;
    if (!Grow(grown)) {
      DeleteCamera(camera);
      return;
    }
  }
  // Empties the slot first, as Place would overwrite the old camera without freeing it.
  if (t.cameras[id] != nullptr) Camera_Destroy(id);
  Place(camera, id);
}

void Camera_Destroy(int32_t id) {
  const int32_t slot = Camera_FindIndex(id);
  if (slot < 0) return;
  CameraManager& t = CameraStore;
  CCamera* camera = t.cameras[slot];
  // The stored pointers are cleared while the address can still be compared, before the camera is
  // deleted.
  if (t.current == camera) t.current = nullptr;
  if (t.fallback == camera) t.fallback = nullptr;
  GR_Surface_CameraDestroyed(id);
  for (CCamera*& c : t.viewCameras)
    if (c == camera) c = nullptr;
  DeleteCamera(camera);
  // The slot must be empty before the room views are bound again below, or the lookup could return
  // the deleted camera.
  t.cameras[slot] = nullptr;
  // Without this, FreeSlot would not find a hole below its scanned mark again.
  t.freed.Freed(slot);
  if (t.lastFound == slot) t.lastFound = -1;
  Camera_BindRoomViews();
}

void Camera_DestroyAll() {
  CameraManager& t = CameraStore;
  for (int32_t i = 0; i < t.capacity; ++i)
    if (t.cameras[i] != nullptr) DeleteCamera(t.cameras[i]);
  if (t.scriptInstance != nullptr) GC_RemoveRoot(reinterpret_cast<QVObjectBase*>(t.scriptInstance));
  MemoryManager::Free(t.cameras);
  // One reset drops the current, fallback and view camera pointers, so they need no clearing for
  // each camera.
  t = CameraManager{};
  g_DefaultCameraId = -1;
}

void Camera_SetActive(int32_t id) { CameraStore.current = Camera_Find(id); }

CCamera* Camera_GetFallback() {
  // Made on first use and kept. Camera_Destroy clears the pointer, so the next call makes a new
  // one.
  if (CameraStore.fallback == nullptr) CameraStore.fallback = Camera_Create();
  return CameraStore.fallback;
}

// Overwrites the position, size and angle of the default or fallback camera so that it covers a
// target from its top-left corner, and makes it current.
CCamera* Camera_ForWholeTarget(float width, float height) {
  CCamera* camera = Camera_Find(g_DefaultCameraId);
  if (camera == nullptr) camera = Camera_GetFallback();
  CameraStore.current = camera;
  if (camera == nullptr) return nullptr;
  camera->viewX = camera->viewY = 0.0f;
  camera->viewWidth = width;
  camera->viewHeight = height;
  camera->angle = 0.0f;
  camera->BuildViewMatrix(width / 2.0f, height / 2.0f);
  return camera;
}

CCamera* Camera_Clone(int32_t id) {
  // Tested before creating, so a bad id uses up no slot.
  if (Camera_Find(id) == nullptr) return nullptr;
  CCamera* camera = Camera_Create();
  // The table may have moved while growing: look the source up again.
  const CCamera* source = Camera_Find(id);
  if (camera == nullptr || source == nullptr) return camera;
  camera->viewX = source->viewX;
  camera->viewY = source->viewY;
  camera->viewWidth = source->viewWidth;
  camera->viewHeight = source->viewHeight;
  camera->speedX = source->speedX;
  camera->speedY = source->speedY;
  camera->borderX = source->borderX;
  camera->borderY = source->borderY;
  camera->angle = source->angle;
  camera->target = source->target;
  RValue scripts[3] = {source->beginScript, source->endScript, source->updateScript};
  // Going through the setters gives the copy its own root object when a script is a method.
  camera->SetBeginScript(&scripts[0]);
  camera->SetEndScript(&scripts[1]);
  camera->SetUpdateScript(&scripts[2]);
  camera->SetViewMatrix(source->viewMatrix);
  // Both setters refresh the combined matrices, so after this second call they fit the copied
  // pair.
  camera->SetProjMatrix(source->projectionMatrix);
  // Marks the copy for removal in Camera_RoomEnd, unless the source was set to be kept.
  camera->roomCamera = 1;
  camera->keep = source->keep;
  return camera;
}

void Camera_RoomInit() {
  CameraManager& t = CameraStore;
  // The instance is shared by all camera scripts and made once; later calls reuse it.
  if (t.scriptInstance == nullptr && s_Services.newScriptInstance != nullptr) {
    t.scriptInstance = s_Services.newScriptInstance();
    if (t.scriptInstance != nullptr) GC_AddRoot(reinterpret_cast<QVObjectBase*>(t.scriptInstance));
  }
  Camera_BindRoomViews();
}

void Camera_RoomEnd() {
  CameraManager& t = CameraStore;
  // The collector owns the instance from here on.
  if (t.scriptInstance != nullptr) GC_RemoveRoot(reinterpret_cast<QVObjectBase*>(t.scriptInstance));
  t.scriptInstance = nullptr;
  for (int32_t i = t.firstSlot < 0 ? 0 : t.firstSlot; i < t.capacity; ++i) {
    const CCamera* c = t.cameras[i];
    if (c != nullptr && c->roomCamera == 1 && c->keep == 0) Camera_Destroy(c->id);
  }
  // Comes after the loop because each Camera_Destroy binds the room views again.
  for (CCamera*& c : t.viewCameras) c = nullptr;
}

void Camera_BindRoomViews() {
  int32_t ids[kViewCameraSlots - 1];
  // Without an answer from the service, the present bindings stay as they are.
  if (s_Services.roomViewCameras == nullptr || !s_Services.roomViewCameras(ids)) return;
  CameraManager& t = CameraStore;
  // Slot 0 belongs to the default camera, so room view k goes to slot k + 1.
  t.viewCameras[0] = g_DefaultCameraId >= 0 ? Camera_Find(g_DefaultCameraId) : nullptr;
  for (int32_t k = 0; k < kViewCameraSlots - 1; ++k)
    t.viewCameras[k + 1] = ids[k] != -1 ? Camera_Find(ids[k]) : nullptr;
}

void Camera_SaveAll(IBuffer* b) {
  const CameraManager& t = CameraStore;
  // Empty slots are written as well, as a 0 flag, so the count is the table's size and not the
  // number of cameras.
  Record_PutS32(b, t.capacity);
  for (int32_t i = 0; i < t.capacity; ++i) {
    Record_PutS32(b, t.cameras[i] != nullptr ? 1 : 0);
    if (t.cameras[i] != nullptr) t.cameras[i]->Serialise(b);
  }
}

bool Camera_LoadAll(IBuffer* b, bool apply) {
  RecordReader in{b};
  const int32_t slots = in.S32();
  // Each slot takes at least its present flag: a larger count is damage.
  if (!in.ok || slots < 0 || slots > in.BytesLeft() / 4) return false;
  // The present cameras go before the first record is read, so a later failure does not bring them
  // back.
  if (apply) {
    CameraManager& t = CameraStore;
    for (int32_t i = 0; i < t.capacity; ++i)
      if (t.cameras[i] != nullptr) Camera_Destroy(t.cameras[i]->id);
  }
  for (int32_t i = 0; i < slots; ++i) {
    const int32_t present = in.S32();
    if (!in.ok) return false;
    if (present == 0) continue;
    CCamera* camera = apply ? NewCamera() : nullptr;
    // With apply false, or when no camera could be allocated, the record is read into this scratch
    // camera, which moves the buffer to the next one. A buffer can thus be checked without
    // touching the table.
    CCamera scratch;
    scratch.Init();
    CCamera* into = camera != nullptr ? camera : &scratch;
    // A saved id is a slot of the saved table: anything else is damage, not a
    // size to grow the table to.
    if (!into->Deserialise(b) || into->id < -1 || into->id >= slots) {
      // The camera is not in the table yet, so deleting it directly leaves no pointer behind.
      if (camera != nullptr) DeleteCamera(camera);
      return false;
    }
    // From here the table owns the camera, or Camera_Insert has deleted it.
    if (camera != nullptr) Camera_Insert(camera, camera->id < 0 ? -1 : camera->id);
  }
  return true;
}

RotatedBounds RotatedRectBounds(float right, float bottom, float px, float py, float angle) {
  if (std::fabs(angle) <= 1e-5f) return {0.0f, 0.0f, right, bottom};
  // Turns the four corners about the pivot and keeps their extremes. A rectangle of 10 x 4 turned
  // by 90 degrees about (0, 0) spans about -4 to 0 across and 0 to 10 down.
  const double t = static_cast<double>(angle) * static_cast<double>(kPiF) / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const float corners[4][2] = {{0.0f, 0.0f}, {right, 0.0f}, {0.0f, bottom}, {right, bottom}};
  RotatedBounds r{0, 0, 0, 0};
  for (int32_t k = 0; k < 4; ++k) {
    const double dx = corners[k][0] - px, dy = corners[k][1] - py;
    const auto x = static_cast<float>(px + dx * c - dy * s);
    const auto y = static_cast<float>(py + dx * s + dy * c);
    // The first corner sets all four bounds; starting from zeros would wrongly take in the origin.
    if (k == 0 || x < r.left) r.left = x;
    if (k == 0 || x > r.right) r.right = x;
    if (k == 0 || y < r.top) r.top = y;
    if (k == 0 || y > r.bottom) r.bottom = y;
  }
  return r;
}
