#pragma once
// What the camera code shares with the collector: an object it keeps, which
// the collector marks from while it is set.
struct QVObjectBase;
extern QVObjectBase* g_CameraRootObject;
