#pragma once
// What the camera code shares with the collector: g_CameraRootObject, an
// object it keeps, which the collector marks from while it is set.
#include "Files/ScriptObject/GC_GlobalRoots.h"
