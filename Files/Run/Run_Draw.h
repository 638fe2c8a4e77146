#pragma once
// The draw pass of a step: nothing while a room change is pending; else the
// pre-draw event, the room's draw events, the post-draw event, the
// application surface's composite rectangle, the GUI events, the surface
// stack check and the cursor frame.
#include <cstdint>

class CInstance;

// The application surface's id (ApplicationSurfaceId, the device's) while
// none exists: never made, or freed.
constexpr int32_t kFreedSurfaceId = -17899859;  // 0xFEEEDEAD

struct ApplicationSurfaceState {
  bool enabled = true;  // application_surface_enable
  bool inUse = true;  // enabled as of the last draw pass
  bool autoDraw = true;
  bool keepAspect = false;
  int32_t wantedWidth = 0, wantedHeight = 0;
  int32_t rememberedWidth = 0, rememberedHeight = 0;
  int32_t baseWidth = 0, baseHeight = 0;  // the size the surface was made at
};
extern ApplicationSurfaceState g_ApplicationSurface;
// No application surface to size by: its id names none (never made, or freed).
bool ApplicationSurface_Missing();
// The game area's base size: the size the application surface was made at;
// without a surface the game area follows the window's client size.
void ApplicationSurface_GetBaseSize(int32_t* width, int32_t* height);

// The device's share of the pass; each hook may be null (headless, tests).
struct DrawServices {
  int32_t (*backBufferWidth)() = nullptr;
  int32_t (*backBufferHeight)() = nullptr;
  // A new surface's id (-1 when none could be made), whether an id names one,
  // and freeing it.
  int32_t (*createSurface)(int32_t width, int32_t height) = nullptr;
  bool (*surfaceExists)(int32_t id) = nullptr;
  void (*freeSurface)(int32_t id) = nullptr;
  void (*drawSurface)(int32_t id, float x, float y, float width, float height) = nullptr;
  int32_t (*surfaceStackDepth)() = nullptr;
  void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
  // Clears the current target with the window colour.
  void (*clear)() = nullptr;
  // The cursor sprite at the window mouse position, in window pixels.
  void (*drawCursor)(int32_t sprite, int32_t imageIndex, float x, float y) = nullptr;
  // Draws into a surface until the matching reset.
  bool (*setTarget)(int32_t id) = nullptr;
  void (*resetTarget)() = nullptr;
  // Whether the GUI events are running.
  void (*guiPass)(bool running) = nullptr;
  // The screen is cleared whole before anything but the room's draw events
  // runs: what it held may go unless those events can read it.
  void (*screenOverwritten)() = nullptr;
  // Whether nothing but the window can show the application surface this
  // frame: then the window may take its place (see WindowMayStandIn).
  bool (*windowMayStandIn)() = nullptr;
  // The room drawn into the window becomes the screen at the composite; and
  // the room is drawn this frame, into the window or through the surface.
  void (*windowIsScreen)() = nullptr;
  void (*drawsRoom)(bool intoWindow) = nullptr;
};
void Draw_SetServices(const DrawServices& services);
// Clears the current target with the window colour (flags 7, depth 1).
void Draw_ClearBackBuffer();
// The back buffer's size (0 without a device).
int32_t Draw_BackBufferWidth();
int32_t Draw_BackBufferHeight();

struct DrawRect {
  float x, y, width, height;
};
// Where a surface of sw x sh lands in a target of width x height.
DrawRect Draw_CompositeRect(float width, float height, float surfaceWidth, float surfaceHeight, bool keepAspect);

// Where the application surface goes in the window: letterboxed when both
// the game's and the surface's keep-aspect settings are on, else the whole
// window. The composite and application_get_position both read it.
DrawRect Draw_ApplicationSurfaceRect();

// Layer types, by bit: the room passes draw 1 and 2, the GUI pass 4.
constexpr int32_t kLayerTypesRoom = 1 | 2;
constexpr int32_t kLayerTypesGui = 4;
// An instance's layer type bit (1 for one on no layer).
int32_t Draw_InstanceLayerType(const CInstance* instance);

// A 64 x 64 quad of the first particle shape centred on (x, y), white at
// the alpha (0 to 1); no pass draws it.
void DrawParticleShapeMarker(float x, float y, float alpha);

// The cursor sprite's frame, advanced by every pass that draws.
extern int32_t g_CursorImageIndex;

// The whole draw of a frame: application surface upkeep, pre-draw, the
// views, post-draw, the application surface to the window, the GUI pass,
// the surface stack check and the cursor.
void DrawRoom();
// The step's draw: nothing while a room change is pending or the window has
// no client area; else texture uploads, DrawRoom and the video frame.
void DrawFrame();
