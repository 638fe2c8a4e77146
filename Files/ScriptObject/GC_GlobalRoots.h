#pragma once
// Objects that layers above keep in a global of their own: the collector
// marks from each while it is set and clears them all when the global roots
// are released. The owners set them; the collector only reads and clears.
class CInstance;
struct QVObjectBase;

extern CInstance* g_StepHookInstance;  // the game step's step-hook instance
extern QVObjectBase* g_CameraRootObject;  // the script object the camera code keeps
// The live wallpaper's configuration and subscription-data holders.
extern QVObjectBase* g_WallpaperConfig;
extern QVObjectBase* g_WallpaperSubscriptionData;
