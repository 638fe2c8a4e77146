/*
 * Joins cameras to rooms: a room view's settings become a camera, and a table of function pointers
 * gives camera code what it needs from rooms and instances. Room_CameraServices fills that table
 * with the helpers above it, which look up the current room or the instance tables at the moment
 * of the call. The lookups report a missing room or target through a false or null result, so test
 * it before reading the outputs.
 */
#include "Files/Room/Room_Cameras.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"

namespace {

constexpr int32_t kInstanceIdBase = 100000;
constexpr uint32_t kNotFollowed = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
static_assert(kRoomViewCount == kViewCameraSlots - 1, "a view-camera slot for each room view");

// A target from 100000 up is an instance id, a smaller one an object index: 100003 means that one
// instance, 5 the first usable instance in object 5's m_instances list. Negative targets, such as
// a view's default of -1, find nothing.
CInstance* FindTarget(int32_t target) {
  if (target < 0) return nullptr;
  if (target >= kInstanceIdBase) {
    CInstance* i = Instance_FindById(target);
    return i != nullptr && (i->i_flags & kNotFollowed) == 0 ? i : nullptr;
  }
  const CObjectType* object = Object_FindByIndex(target);
  if (object == nullptr) return nullptr;
  for (const CObjectInstanceNode* n = object->m_instances; n != nullptr; n = n->next)
    if (n->instance != nullptr && (n->instance->i_flags & kNotFollowed) == 0) return n->instance;
  return nullptr;
}

// Writes x and y only when it returns true.
bool TargetPosition(int32_t target, float* x, float* y) {
  CInstance* instance = FindTarget(target);
  if (instance == nullptr) return false;
  if ((instance->i_flags & INSTANCE_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
  *x = instance->i_x;
  *y = instance->i_y;
  return true;
}

bool RoomSize(int32_t* width, int32_t* height) {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  *width = room->width;
  *height = room->height;
  return true;
}

// The array needs kRoomViewCount entries. A missing view still fills its entry, with -1, so that
// entry k stays matched to view k.
bool RoomViewCameras(int32_t* ids) {
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    const RoomView* v = room->views[k];
    ids[k] = v != nullptr ? v->cameraId : -1;
  }
  return true;
}

CInstance* NewScriptInstance() {
  if (ObjectTypeTable.internalIndex < 0) return nullptr;
  CInstance* instance = CInstance::Create(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
  if (instance == nullptr)
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(sizeof(CInstance)));
  return instance;
}

// Returns the previous value so that a second call can put it back.
int32_t SwapEventObject(int32_t object) {
  const int32_t before = CurrentEvent.object;
  CurrentEvent.object = object;
  return before;
}

}  // namespace

// The view must not be null, and its cameraId is not updated here. The matrix is built around the
// view's centre: a 640 by 480 view at 100, 50 gives 420, 290.
CCamera* Camera_CreateFromRoomView(const RoomView* v) {
  CCamera* camera = Camera_Create();
  if (camera == nullptr) return nullptr;
  camera->viewX = v->viewX;
  camera->viewY = v->viewY;
  camera->viewWidth = v->viewWidth;
  camera->viewHeight = v->viewHeight;
  camera->borderX = static_cast<float>(v->hborder);
  camera->borderY = static_cast<float>(v->vborder);
  camera->speedX = static_cast<float>(v->hspeed);
  camera->speedY = static_cast<float>(v->vspeed);
  camera->target = v->followObject;
  camera->angle = 0.0f;
  camera->BuildViewMatrix(v->viewX + v->viewWidth / 2.0f, v->viewY + v->viewHeight / 2.0f);
  return camera;
}

void Camera_SetRoomKeep(const RoomView* const* views, int32_t count, bool keep) {
  for (int32_t k = 0; k < count; ++k)
    if (views[k] != nullptr)
      if (CCamera* c = Camera_Find(views[k]->cameraId)) c->keep = keep ? 1 : 0;
}

CameraServices Room_CameraServices() {
  CameraServices s;
  s.targetPosition = &TargetPosition;
  s.roomSize = &RoomSize;
  s.roomViewCameras = &RoomViewCameras;
  s.newScriptInstance = &NewScriptInstance;
  s.swapEventObject = &SwapEventObject;
  return s;
}
