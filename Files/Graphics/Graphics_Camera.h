#pragma once
// The camera store: cameras made from room views and by scripts, found by
// id. What the camera code shares with the collector: g_CameraRootObject,
// an object it keeps, which the collector marks from while it is set.
#include <cstdint>

#include "Files/ScriptObject/GC_GlobalRoots.h"

struct CCamera {
  int32_t id = -1;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float speedX = 0, speedY = 0;
  float borderX = 0, borderY = 0;
  float angle = 0;
  int32_t followObject = -1;
  int32_t updateScript = -1, beginScript = -1, endScript = -1;
  float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float viewProjectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseViewProjectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool axisAligned = true;
  uint8_t flags[2] = {0, 0};  // the first says the camera was made for a room view

  // A view matrix looking down the z axis at (x, y), with the camera's angle.
  void BuildViewMatrix(float lookAtX, float lookAtY);
  // The view fields, scripts, matrices and the second flag byte of source;
  // the combined matrices and the axis-aligned state recomputed.
  void CopyFrom(const CCamera& source);
  void CheckAxisAligned();
};

struct CameraStoreRecord {
  CCamera** cameras = nullptr;  // slots; null when free
  int32_t capacity = 0;
  int32_t lastId = -1;  // the id of the last camera made
  int32_t lastRoomCameraId = -1;  // the last id defined by the rooms of the package
};
extern CameraStoreRecord CameraStore;

// A camera in the first free slot with the next id; null when memory ran out.
CCamera* Camera_Create();
CCamera* Camera_Find(int32_t id);
void Camera_Destroy(int32_t id);
// Every camera freed, the ids starting again.
void Camera_FreeAll();
