#pragma once
// The live-wallpaper host's data as scripts read it.

struct QVObjectBase;

// The configuration struct and the subscription data struct the wallpaper
// host hands over; null when the game is not running as a wallpaper (the
// variables then read undefined).
extern QVObjectBase* WallpaperConfig;
extern QVObjectBase* WallpaperSubscriptionData;

// Registers wallpaper_config and wallpaper_subscription_data (read-only)
// through the built-in variable table.
void Wallpaper_RegisterVariables();
