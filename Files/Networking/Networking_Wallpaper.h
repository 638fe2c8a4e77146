#pragma once
// The live wallpaper's script side: the settings a game offers its
// companion program, the desktop events it subscribes to, and the data the
// companion sends back. Main thread only.
#include <cstdint>

struct RValue;
class CInstance;

// Registers wallpaper_config and wallpaper_subscription_data (read-only)
// through the built-in variable table.
void Wallpaper_RegisterVariables();

void F_WallpaperSetConfig(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WallpaperSetSubscriptions(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The desktop mouse hook lives with the frame loop, above this layer.
void Wallpaper_SetMouseHookSink(void (*setHook)(bool enable));

// What the companion link calls for the messages it receives.
void WallpaperConfig_Apply(const RValue* value);
void WallpaperSubscriptionData_Apply(const RValue* value);
void WallpaperConfig_Reset();
void Wallpaper_SendDefinition();
void Wallpaper_SendConfig();
void Wallpaper_SendSubscriptions();

// Back to no configuration and no subscriptions (tests).
void Wallpaper_Reset();
