#include "Files/Graphics/Graphics_Camera.h"

QVObjectBase* g_CameraRootObject = nullptr;
