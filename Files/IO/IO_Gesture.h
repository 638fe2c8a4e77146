#pragma once
// Touch gestures: the contacts of the ten mouse devices become tap, double
// tap, drag, flick, pinch and rotate events (event type 13: subtypes 0-12 to
// the instances under the gesture, 64-76 to every listener), each with a
// ds_map that the event code reads as event_data. Main thread only; nothing
// runs in a game whose objects have no gesture event.
#include <cstdint>

// Read by the recognisers at every use, written only by the builtins, so a
// change applies from the next test of that setting.
struct GestureSettingsRecord {
  int64_t dragTime = 160000;  // microseconds
  float dragDistance = 0.1f;  // inches
  float flickSpeed = 2.0f;  // inches per second
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  bool tapCount = true;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;  // degrees
  float pinchAngleAway = 45.0f;
  int64_t rotateTime = 160000;
  float rotateAngle = 5.0f;
};
extern GestureSettingsRecord GestureSettings;

// What the recogniser needs of the window and the clock. A null entry takes
// the stand-in named beside it; the runner fills the mapping ones when it
// registers its builtins, tests replace the clock and the dots per inch.
struct GestureServices {
  int64_t (*now)() = nullptr;  // Timing_GetTime
  // Logical pixels per inch; null: 96 times the window's pixel scale per
  // axis, 96 without a window.
  void (*dotsPerInch)(float* x, float* y) = nullptr;
  // A window point in the room through the view under it (the point itself).
  void (*toRoom)(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) = nullptr;
  // The topmost drawn view whose port holds the window point (-1).
  int32_t (*viewAt)(int32_t x, int32_t y) = nullptr;
  // A window point in the room through that view's camera (the point itself).
  void (*throughView)(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) = nullptr;
  // A room point as seen from the view under the window point, for
  // instances on view layers (the room point itself).
  void (*viewRelative)(int32_t x, int32_t y, float roomX, float roomY, float* outX, float* outY) = nullptr;
};
void Gesture_SetServices(const GestureServices& services);

// The step's driver, from the mouse phase.
void Gesture_Update();
// Every recogniser and queued event (with its map) goes; the next game
// counts its listeners again. The touch points stay until process exit.
void Gesture_Shutdown();
// Shutdown plus the touch points, the id counters and the settings: a fresh
// process's state, for tests.
void Gesture_Reset();

// Registers the 22 gesture builtins (eleven setters, then eleven getters).
void Gesture_AddFunctions();

// kind (0-12) for the instance event, kind + 64 for the global one; -1
// for a kind above 12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// Pixels to inches at the current dots per inch (fetched at every call).
float PixelsToInchesX(float v);
float PixelsToInchesY(float v);
float PixelDistanceInInches(int32_t dx, int32_t dy);
