#pragma once
// Cameras: a rectangle of the room (position, size, angle) turned into the
// view and projection the room is drawn with. Every camera lives in one
// table and its id is its slot there; the views of the current room, the
// default camera and a fallback camera for view-less drawing name cameras
// by id. A camera can follow an object or instance and carries three
// scripts (begin, end, update) run around its drawing. Main thread only.
//
// Matrices are row-major 4 x 4 floats (m[r][c] at 4r + c), points are row
// vectors multiplied on the left, so applying A and then B is A x B.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Platform/FreeSlots.h"

class CInstance;
class IBuffer;
class CameraObject;

struct CCamera {
  CameraObject* scriptObject;  // keeps method scripts alive; null until one is stored
  float projectionMatrix[16];
  float viewMatrix[16];
  float viewProjectionMatrix[16];
  float inverseProjectionMatrix[16];
  float inverseViewMatrix[16];
  float inverseViewProjectionMatrix[16];
  float viewX, viewY, viewWidth, viewHeight;
  float speedX, speedY;  // largest move per update while following; negative: no limit
  float borderX, borderY;
  float angle;  // degrees
  int32_t target;  // object index below 100000, instance id from 100000, negative none
  int32_t id;
  RValue beginScript, endScript, updateScript;  // the number -1 means none
  uint8_t axisAligned;
  uint8_t dirty;  // the matrices must be rebuilt from rectangle and angle
  uint8_t roomCamera;  // made for one of the current room's views
  uint8_t keep;  // a room camera that outlives its (persistent) room

  void Init();
  // Detaches the script object and frees the three scripts.
  ~CCamera();

  // Store the matrix and recompute the derived ones and the axis flag.
  void SetViewMatrix(const float* m);
  void SetProjMatrix(const float* m);
  // Orthographic and perspective rebuilds around a centre.
  void BuildViewMatrix(float centreX, float centreY);
  void BuildPerspectiveViewMatrix(float centreX, float centreY);
  // An orthographic 2D view of the rectangle rotated by angle (degrees),
  // applied; the matrices of recent rectangles come from a small cache.
  void SetView2D(float x, float y, float width, float height, float angle);
  // The rebuild that fits the current projection, around the rectangle's centre.
  void Rebuild();
  void RebuildIfDirty() {
    if (dirty != 0) Rebuild();
  }
  void CheckAxisAligned();
  // The projection as Apply hands it on: its y column negated.
  void GetAppliedProjection(float* out) const;
  // Makes the camera's transforms the graphics layer's.
  void Apply();
  // The per-frame update: the update script, else following the target.
  // The camera afterwards: null when the update script destroyed it.
  CCamera* FollowTarget();
  // False when there is nothing to run.
  bool RunScript(RValue* script);
  void SetBeginScript(RValue* value);
  void SetEndScript(RValue* value);
  void SetUpdateScript(RValue* value);
  // Reports "<builtin> :: invalid script reference" for a value no script
  // reference can be; false then.
  static bool ValidateScriptRef(const char* builtin, const RValue* value);
  // The six matrices, the rectangle and the angle.
  void CopyTransforms(const CCamera& source);
  void Serialise(IBuffer* buffer) const;
  // False when the buffer ran out.
  bool Deserialise(IBuffer* buffer);
};

constexpr int32_t kViewCameraSlots = 9;  // the default camera, then views 0 to 7

struct CameraManager {
  CCamera* current = nullptr;  // the camera being drawn with
  CInstance* scriptInstance = nullptr;  // self and other of camera scripts
  CCamera** cameras = nullptr;  // slot i holds the camera with id i
  CCamera* viewCameras[kViewCameraSlots] = {};
  int32_t capacity = 0;
  int32_t firstSlot = 0;
  int32_t lastFound = -1;
  // Slots emptied below scanned; those from it up were never searched.
  FreeSlots freed;
  int32_t scanned = 0;
  CCamera* fallback = nullptr;
  int32_t lastRoomCameraId = -1;  // the last camera the package's rooms made
};
extern CameraManager CameraStore;
extern int32_t g_DefaultCameraId;  // -1: none

// What the cameras read of the rooms and instances, which sit above them:
// filled before main by the rooms (Room_Cameras.h). An entry left null reads
// as no target, no room, no script instance.
struct CameraServices {
  // Where a camera following target (an instance id, or an object index for
  // its first instance) looks: the position of a live, active, included
  // instance, its bounds brought up to date first; false when there is none.
  bool (*targetPosition)(int32_t target, float* x, float* y) = nullptr;
  // The current room's size; false without a room.
  bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
  // The camera id of each view of the current room (kViewCameraSlots - 1 of
  // them, -1 for none); false without a room.
  bool (*roomViewCameras)(int32_t* ids) = nullptr;
  // A new instance of the internal object, the self of camera scripts; null
  // when the game has none or memory ran out (reported).
  CInstance* (*newScriptInstance)() = nullptr;
  // Sets the object that error reports name and gives the one before.
  int32_t (*swapEventObject)(int32_t object) = nullptr;
};
void Camera_SetServices(const CameraServices& services);

// A new camera in the lowest free slot; null (after the report) when memory ran out.
CCamera* Camera_Create();
CCamera* Camera_Find(int32_t id);
int32_t Camera_FindIndex(int32_t id);
// Enters a camera at a slot (-1: the lowest free one), destroying an occupant.
void Camera_Insert(CCamera* camera, int32_t id);
void Camera_Destroy(int32_t id);
// Every camera freed and the table back to its start (process exit, a new run).
void Camera_DestroyAll();
void Camera_SetActive(int32_t id);
CCamera* Camera_GetFallback();
// Drawing without views: the default camera (else the fallback camera) over
// the whole w x h target, made current; null when no camera can be made.
CCamera* Camera_ForWholeTarget(float width, float height);
CCamera* Camera_Clone(int32_t id);

// Room lifecycle: the script instance and the view-camera slots; the end
// destroys the room cameras not kept.
void Camera_RoomInit();
void Camera_RoomEnd();
void Camera_BindRoomViews();

// The camera table of saved games. Loading with apply clear only reads past
// the section; false when it is cut short or damaged.
void Camera_SaveAll(IBuffer* buffer);
bool Camera_LoadAll(IBuffer* buffer, bool apply = true);

// The 2D view cache: the matrices of the last rectangles SetView2D built,
// stamped with the frame that last used them (-1: free).
struct View2DCacheEntry {
  int32_t stamp = -1;
  float x = 0, y = 0, width = 0, height = 0, angle = 0;
  float matrices[6][16];
};
constexpr int32_t kView2DCacheSize = 16;
extern View2DCacheEntry g_View2DCache[kView2DCacheSize];
void Camera_ClearView2DCache();
// The default camera (the cached default camera when the default id names
// none, made on first need) set to the 2D view and made current; answers
// the camera that was current before.
CCamera* Camera_SetDefaultView2D(float x, float y, float width, float height, float angle);

struct RotatedBounds {
  float left, top, right, bottom;
};
RotatedBounds RotatedRectBounds(float right, float bottom, float pivotX, float pivotY, float angle);
