/*
 * Lets scripts create, change and read cameras and the current room's views. Camera handlers first
 * set the result to -1 and check the argument count, then look the camera up by id; view handlers
 * go straight to the room's view. Handlers that differ only in a field or a method share a
 * template body that takes it as a parameter. Rectangle and angle changes only mark a camera
 * dirty, and the matrix handlers rebuild it before they read or replace a matrix. The applied
 * camera is kept as a pointer and the default one as an id. Camera_InitFunctions hands the
 * handlers over in one table.
 */
#include "Files/Function/Function_Camera.h"

#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_Main.h"

namespace {

// The common start of a camera builtin: the result -1, the argument count
// checked; false after the report.
bool Counted(RValue* result, int32_t argc, int32_t wanted, const char* name) {
  // Set before the check, so each early return of a caller leaves -1. The setters built on this
  // write nothing more, so they answer -1 on success too.
  SetRValueReal(result, -1.0);
  if (argc == wanted) return true;
  QVError("%s() - wrong number of arguments", name);
  return false;
}

// The camera named by the first argument, after Counted; null when none.
CCamera* CameraArg(RValue* result, int32_t argc, RValue* args, int32_t wanted, const char* name) {
  // The count comes first because args[0] may be read only when an argument was passed. An id that
  // finds no camera gets no report from this helper, just null and the -1 already in result.
  if (!Counted(result, argc, wanted, name)) return nullptr;
  return Camera_Find(QVGI32(args, 0));
}

void F_CameraCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
  SetRValueReal(result, -1.0);
  if (argc != 0) {
    QVError("camera_create() - doesn't take any arguments");
    return;
  }
  // A null from Camera_Create leaves the -1 in place.
  if (const CCamera* c = Camera_Create()) SetRValueReal(result, c->id);
}

void F_CameraCreateView(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc < 4) {
    QVError("camera_create_view() - must have at least 4 arguments");
    return;
  }
  // The arguments are all read before the camera is created, so no half-filled camera exists while
  // they are converted.
  const float x = QVGF(args, 0), y = QVGF(args, 1), w = QVGF(args, 2), h = QVGF(args, 3);
  const float angle = argc > 4 ? QVGF(args, 4) : 0.0f;
  // Each optional argument has its own count test, so a call may stop after any of them. With six
  // arguments the angle and the target are the caller's, both speeds stay -1 and both borders 0.
  const int32_t target = argc > 5 ? QVGI32(args, 5) : -1;
  const float speedX = argc > 6 ? QVGF(args, 6) : -1.0f;
  const float speedY = argc > 7 ? QVGF(args, 7) : -1.0f;
  const float borderX = argc > 8 ? QVGF(args, 8) : 0.0f;
  const float borderY = argc > 9 ? QVGF(args, 9) : 0.0f;
  CCamera* c = Camera_Create();
  if (c == nullptr) return;
  c->viewX = x;
  c->viewY = y;
  c->viewWidth = w;
  c->viewHeight = h;
  c->angle = angle;
  c->target = target;
  c->speedX = speedX;
  c->speedY = speedY;
  c->borderX = borderX;
  c->borderY = borderY;
  // The fields were written directly, so the matrices still have to be brought in line with them
  // before the id is handed out.
  c->Rebuild();
  SetRValueReal(result, c->id);
}

void F_CameraDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const CCamera* c = CameraArg(result, argc, args, 1, "camera_destroy");
  if (c == nullptr) return;
  // F_CameraGetActive follows this pointer to read an id, so it must be cleared before the camera
  // it points to is destroyed. The default camera needs no such step: it is kept as an id and
  // looked up again when asked for.
  if (CameraStore.current == c) CameraStore.current = nullptr;
  Camera_Destroy(c->id);
}

void F_CameraApply(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_apply");
  if (c == nullptr) return;
  c->Apply();
  // Remembered for camera_get_active; F_CameraDestroy clears it again.
  CameraStore.current = c;
}

void F_CameraCopyTransforms(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Counted is used instead of CameraArg because two cameras are looked up here, and each has its
  // own error when it doesn't exist.
  if (!Counted(result, argc, 2, "camera_copy_transforms")) return;
  CCamera* to = Camera_Find(QVGI32(args, 0));
  if (to == nullptr) {
    QVError("camera_copy_transforms() - camera to copy to doesn't exist");
    return;
  }
  const CCamera* from = Camera_Find(QVGI32(args, 1));
  if (from == nullptr) {
    QVError("camera_copy_transforms() - camera to copy from doesn't exist");
    return;
  }
  // Compares the cameras found, not the numbers passed. The three checks come before the first
  // write, so a refused copy leaves the destination as it was.
  if (from == to) {
    QVError("camera_copy_transforms() - source and destination cameras are the same");
    return;
  }
  // Copies the rectangle, speeds, borders and angle, then the two matrices. The destination keeps
  // its own id, target and scripts.
  to->viewX = from->viewX;
  to->viewY = from->viewY;
  to->viewWidth = from->viewWidth;
  to->viewHeight = from->viewHeight;
  to->speedX = from->speedX;
  to->speedY = from->speedY;
  to->borderX = from->borderX;
  to->borderY = from->borderY;
  to->angle = from->angle;
  to->SetViewMatrix(from->viewMatrix);
  to->SetProjMatrix(from->projectionMatrix);
}

void F_CameraGetActive(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, CameraStore.current != nullptr ? CameraStore.current->id : -1);
}

void F_CameraGetDefault(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // The id may name a camera that has since been destroyed, so it is looked up each time and
  // answers -1 when nothing is found.
  SetRValueReal(result, Camera_Find(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}

void F_CameraSetDefault(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGI32(args, 0);
  // An id without a camera is ignored and the former default stays.
  if (Camera_Find(id) != nullptr) g_DefaultCameraId = id;
}

// The 16 entries of the matrix argument; false after the report.
bool MatrixArg(RValue* args, const char* name, float* out) {
  // Reads the second argument without a count check: the caller must already have made sure there
  // are two.
  const RValue* v = &args[1];
  if (GetRValueKind(v) != VALUE_ARRAY || v->pArray == nullptr) {
    QVError("%s() - array invalid (has it been created properly?)", name);
    return false;
  }
  const ScriptArray* a = v->pArray;
  // The length must be exactly 16; a longer array is refused, not cut. Both checks come before the
  // loop, so out is untouched when the answer is false.
  if (a->length != 16 || a->items == nullptr) {
    QVError("%s() - must be 16 entries in array", name);
    return false;
  }
  // Entry i goes to out[i] with no transposing, narrowed from double to float.
  for (int32_t i = 0; i < 16; ++i) out[i] = static_cast<float>(RValueToReal(&a->items[i]));
  return true;
}

// The flag picks both the name used in error messages and the matrix replaced. It is an ordinary
// if, so both branches are compiled for both values.
template <bool kView>
void SetMatrix(RValue* result, int32_t argc, RValue* args) {
  const char* name = kView ? "camera_set_view_mat" : "camera_set_proj_mat";
  CCamera* c = CameraArg(result, argc, args, 2, name);
  if (c == nullptr) return;
  float m[16];
  // Read into a local array first, so a refused argument changes nothing in the camera.
  if (!MatrixArg(args, name, m)) return;
  // Pending rectangle or angle changes are settled before the new matrix goes in. With the dirty
  // mark still set, the next RebuildIfDirty, for instance in camera_get_view_mat, would replace
  // the matrix just given.
  c->RebuildIfDirty();
  if (kView) {
    c->SetViewMatrix(m);
  } else {
    c->SetProjMatrix(m);
  }
}

void F_CameraSetViewMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetMatrix<true>(result, argc, args);
}
void F_CameraSetProjMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetMatrix<false>(result, argc, args);
}

using ScriptSetter = void (CCamera::*)(RValue*);
// The setter is a template argument, so the three script builtins differ only in the method called
// and the name reported. The method receives a pointer to the caller's own argument.
template <ScriptSetter kSet>
void SetScript(RValue* result, int32_t argc, RValue* args, const char* name) {
  if (CCamera* c = CameraArg(result, argc, args, 2, name)) (c->*kSet)(&args[1]);
}

void F_CameraSetUpdateScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetScript<&CCamera::SetUpdateScript>(result, argc, args, "camera_set_update_script");
}
void F_CameraSetBeginScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetScript<&CCamera::SetBeginScript>(result, argc, args, "camera_set_begin_script");
}
void F_CameraSetEndScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetScript<&CCamera::SetEndScript>(result, argc, args, "camera_set_end_script");
}

// Setters of two numbers; the rectangle's mark the matrices stale.
template <float CCamera::*kX, float CCamera::*kY, bool kDirties>
void SetPair(RValue* result, int32_t argc, RValue* args, const char* name) {
  CCamera* c = CameraArg(result, argc, args, 3, name);
  if (c == nullptr) return;
  // The matrices are not rebuilt here. Setting the position and then the size only sets the mark
  // twice, and the next RebuildIfDirty does the work once.
  c->*kX = QVGF(args, 1);
  c->*kY = QVGF(args, 2);
  if (kDirties) c->dirty = 1;
}

void F_CameraSetViewPos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPair<&CCamera::viewX, &CCamera::viewY, true>(result, argc, args, "camera_set_view_pos");
}
void F_CameraSetViewSize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPair<&CCamera::viewWidth, &CCamera::viewHeight, true>(result, argc, args, "camera_set_view_size");
}
void F_CameraSetViewSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Speed and border leave the mark alone, so changing them causes no rebuild.
  SetPair<&CCamera::speedX, &CCamera::speedY, false>(result, argc, args, "camera_set_view_speed");
}
void F_CameraSetViewBorder(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPair<&CCamera::borderX, &CCamera::borderY, false>(result, argc, args, "camera_set_view_border");
}

void F_CameraSetViewAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle");
  if (c == nullptr) return;
  c->angle = QVGF(args, 1);
  // The angle counts as part of the view like the rectangle, so the matrices are stale after it
  // changes.
  c->dirty = 1;
}

void F_CameraSetViewTarget(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The target is stored unchecked and without a dirty mark; F_CameraGetViewTarget gives its sign
  // a meaning.
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_target")) c->target = QVGI32(args, 1);
}

// Copies 16 floats into a new script array, so a script that changes the array does not change the
// camera.
void MatrixResult(RValue* result, const float* m) {
  ScriptArray* array = AllocScriptArray();
  // On failure the result keeps the -1 that Counted stored.
  if (array == nullptr || !ResizeRValueArray(array, 16)) return;
  array->owner = g_CurrentArrayOwner;
  for (int32_t i = 0; i < 16; ++i) SetRValueReal(&array->items[i], m[i]);
  // The result still holds the number -1, which owns nothing, so it can be overwritten without
  // being freed first. A caller that had put something else there would have to free it.
  result->v64 = 0;
  result->flags = 0;
  result->pArray = array;
  result->kind = VALUE_ARRAY;
}

void F_CameraGetViewMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_mat");
  if (c == nullptr) return;
  // Without this, a script that moved the camera and then asked for the matrix would get the one
  // from before the move.
  c->RebuildIfDirty();
  MatrixResult(result, c->viewMatrix);
}

void F_CameraGetProjMat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_get_proj_mat");
  if (c == nullptr) return;
  c->RebuildIfDirty();
  float m[16];
  // Answers the form that GetAppliedProjection writes, not the projectionMatrix field that
  // F_CameraCopyTransforms hands on.
  c->GetAppliedProjection(m);
  MatrixResult(result, m);
}

template <RValue CCamera::*kScript>
void GetScript(RValue* result, int32_t argc, RValue* args, const char* name) {
  // The stored script value replaces the -1; a camera that isn't found still answers -1.
  if (const CCamera* c = CameraArg(result, argc, args, 1, name)) AssignRValue(result, &(c->*kScript));
}

void F_CameraGetUpdateScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetScript<&CCamera::updateScript>(result, argc, args, "camera_get_update_script");
}
void F_CameraGetBeginScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetScript<&CCamera::beginScript>(result, argc, args, "camera_get_begin_script");
}
void F_CameraGetEndScript(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetScript<&CCamera::endScript>(result, argc, args, "camera_get_end_script");
}

template <float CCamera::*kField>
void GetField(RValue* result, int32_t argc, RValue* args, const char* name) {
  // Needs no RebuildIfDirty, since the mark concerns the matrices and the fields already hold the
  // latest values. They are floats widened to double, so an angle set to 0.1 reads back as about
  // 0.1000000015.
  if (const CCamera* c = CameraArg(result, argc, args, 1, name)) SetRValueReal(result, c->*kField);
}

// The body uses result, argc and args, so BUILTIN_HANDLER must declare parameters with exactly
// these names. The field is pasted into a member pointer and must be a float of CCamera.
#define KV_CAMERA_GETTER(handler, field, name) \
  BUILTIN_HANDLER(handler) { GetField<&CCamera::field>(result, argc, args, name); }
KV_CAMERA_GETTER(F_CameraGetViewX, viewX, "camera_get_view_x")
KV_CAMERA_GETTER(F_CameraGetViewY, viewY, "camera_get_view_y")
KV_CAMERA_GETTER(F_CameraGetViewWidth, viewWidth, "camera_get_view_width")
KV_CAMERA_GETTER(F_CameraGetViewHeight, viewHeight, "camera_get_view_height")
KV_CAMERA_GETTER(F_CameraGetViewSpeedX, speedX, "camera_get_view_speed_x")
KV_CAMERA_GETTER(F_CameraGetViewSpeedY, speedY, "camera_get_view_speed_y")
KV_CAMERA_GETTER(F_CameraGetViewBorderX, borderX, "camera_get_view_border_x")
KV_CAMERA_GETTER(F_CameraGetViewBorderY, borderY, "camera_get_view_border_y")
KV_CAMERA_GETTER(F_CameraGetViewAngle, angle, "camera_get_view_angle")
#undef KV_CAMERA_GETTER

void F_CameraGetViewTarget(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_target");
  if (c == nullptr) return;
  // A negative target, such as the -1 that F_CameraCreateView stores by default, stays a plain
  // number. From 0 upward it is answered as an instance reference.
  if (c->target < 0) {
    SetRValueReal(result, c->target);
  } else {
    SetRValueRef(result, RefKind::Instance, c->target);
  }
}

// --- views --------------------------------------------------------------

// The current room's view of the first argument (outside 0 to 7: view 0);
// null without a current room.
RoomView* ViewArg(RValue* args) {
  int32_t index = QVGI32(args, 0);
  if (index < 0 || index >= kRoomViewCount) index = 0;
  CRoom* room = Room_GetCurrent();
  // Callers test for null before they use the view.
  return room != nullptr ? room->views[index] : nullptr;
}

int32_t Rounded(RValue* args) { return static_cast<int32_t>(std::nearbyint(QVGR(args, 1))); }

void F_ViewGetCamera(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* v = ViewArg(args);
  // Without a view the answer is 0 here, not the -1 of the other view getters.
  SetRValueReal(result, v != nullptr ? v->cameraId : 0);
}

template <int32_t RoomView::*kField>
void GetPort(RValue* result, RValue* args) {
  const RoomView* v = ViewArg(args);
  // The field is answered as stored; -1 stands for no view, but a port set to -1 reads the same.
  SetRValueReal(result, v != nullptr ? v->*kField : -1);
}
template <int32_t RoomView::*kField>
void SetPort(RValue* args) {
  RoomView* v = ViewArg(args);
  // The value is converted even when there is no view; only the store is skipped.
  const int32_t value = Rounded(args);
  if (v != nullptr) v->*kField = value;
}

void F_ViewGetVisible(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* v = ViewArg(args);
  // Reduces whatever non-zero value is stored to 1, so scripts see 1, 0 or -1.
  SetRValueReal(result, v != nullptr ? (v->visible != 0 ? 1 : 0) : -1);
}
void F_ViewGetXport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetPort<&RoomView::portX>(result, args);
}
void F_ViewGetYport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetPort<&RoomView::portY>(result, args);
}
void F_ViewGetWport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetPort<&RoomView::portWidth>(result, args);
}
void F_ViewGetHport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetPort<&RoomView::portHeight>(result, args);
}

// Without a room there is no surface to name: the number -1, as the other getters.
void F_ViewGetSurfaceId(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* v = ViewArg(args);
  if (v == nullptr) {
    SetRValueReal(result, -1.0);
    return;
  }
  SetRValueRef(result, RefKind::Surface, v->surfaceId);
}

// The camera id goes through the port setter, so it is rounded like a port and stored without a
// check that such a camera exists.
void F_ViewSetCamera(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetPort<&RoomView::cameraId>(args); }

void F_ViewSetVisible(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* v = ViewArg(args);
  const int32_t value = Rounded(args);
  // The value is already whole here, so the test means 1 or more. An argument of 0.5 rounds to 0
  // and hides the view, 0.6 rounds to 1 and shows it, and negative numbers hide it.
  if (v != nullptr) v->visible = value > 0.5 ? 1 : 0;
}

void F_ViewSetXport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetPort<&RoomView::portX>(args); }
void F_ViewSetYport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetPort<&RoomView::portY>(args); }
void F_ViewSetWport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetPort<&RoomView::portWidth>(args); }
void F_ViewSetHport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetPort<&RoomView::portHeight>(args); }

void F_ViewSetSurfaceId(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* v = ViewArg(args);
  // Read with QVGI32, as the camera ids are, instead of being rounded like the ports.
  const int32_t id = QVGI32(args, 1);
  if (v != nullptr) v->surfaceId = id;
}

}  // namespace

// The handlers have internal linkage, so this table is how code outside gets at them. A new
// builtin needs an entry here as well as its function.
void Camera_InitFunctions() {
  // Static, so the entries stay valid after this function returns. The number in an entry agrees
  // with the count its handler checks, if it checks one. For camera_create_view it is the minimum
  // of 4, though up to ten arguments are read.
  static const FunctionEntry kFunctions[] = {
      {"camera_create", F_CameraCreate, 0},
      {"camera_create_view", F_CameraCreateView, 4},
      {"camera_destroy", F_CameraDestroy, 1},
      {"camera_apply", F_CameraApply, 1},
      {"camera_copy_transforms", F_CameraCopyTransforms, 2},
      {"camera_get_active", F_CameraGetActive, 0},
      {"camera_get_default", F_CameraGetDefault, 0},
      {"camera_set_default", F_CameraSetDefault, 1},
      {"camera_set_view_mat", F_CameraSetViewMat, 2},
      {"camera_set_proj_mat", F_CameraSetProjMat, 2},
      {"camera_set_update_script", F_CameraSetUpdateScript, 2},
      {"camera_set_begin_script", F_CameraSetBeginScript, 2},
      {"camera_set_end_script", F_CameraSetEndScript, 2},
      {"camera_set_view_pos", F_CameraSetViewPos, 3},
      {"camera_set_view_size", F_CameraSetViewSize, 3},
      {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
      {"camera_set_view_border", F_CameraSetViewBorder, 3},
      {"camera_set_view_angle", F_CameraSetViewAngle, 2},
      {"camera_set_view_target", F_CameraSetViewTarget, 2},
      {"camera_get_view_mat", F_CameraGetViewMat, 1},
      {"camera_get_proj_mat", F_CameraGetProjMat, 1},
      {"camera_get_update_script", F_CameraGetUpdateScript, 1},
      {"camera_get_begin_script", F_CameraGetBeginScript, 1},
      {"camera_get_end_script", F_CameraGetEndScript, 1},
      {"camera_get_view_x", F_CameraGetViewX, 1},
      {"camera_get_view_y", F_CameraGetViewY, 1},
      {"camera_get_view_width", F_CameraGetViewWidth, 1},
      {"camera_get_view_height", F_CameraGetViewHeight, 1},
      {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
      {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
      {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
      {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
      {"camera_get_view_angle", F_CameraGetViewAngle, 1},
      {"camera_get_view_target", F_CameraGetViewTarget, 1},
      {"view_get_camera", F_ViewGetCamera, 1},
      {"view_get_visible", F_ViewGetVisible, 1},
      {"view_get_xport", F_ViewGetXport, 1},
      {"view_get_yport", F_ViewGetYport, 1},
      {"view_get_wport", F_ViewGetWport, 1},
      {"view_get_hport", F_ViewGetHport, 1},
      {"view_get_surface_id", F_ViewGetSurfaceId, 1},
      {"view_set_camera", F_ViewSetCamera, 2},
      {"view_set_visible", F_ViewSetVisible, 2},
      {"view_set_xport", F_ViewSetXport, 2},
      {"view_set_yport", F_ViewSetYport, 2},
      {"view_set_wport", F_ViewSetWport, 2},
      {"view_set_hport", F_ViewSetHport, 2},
      {"view_set_surface_id", F_ViewSetSurfaceId, 2},
  };
  Function_AddTable(kFunctions);
}
