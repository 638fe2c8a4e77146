#pragma once
// Surfaces: off-screen render targets known to scripts by id (a colour
// texture and an optional depth texture of the texture table), the target
// stack behind surface_set_target and surface_reset_target, read-backs and
// the drawing of a surface through its colour texture, and the application
// surface's bookkeeping. Ids are never handed out twice in a process.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Matrix.h"

class TBitmap;

struct CSurface {
  uint32_t id;
  int32_t colourTexture;  // -1 while the surface has no textures
  int32_t depthTexture;  // -1 without a depth buffer
  int32_t width, height;  // 0 while the surface has no textures
};

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t kSurfaceStackSize = 32;
constexpr int32_t kSurfaceStackLimit = 17;
constexpr int32_t kSurfaceBuckets = 128;

struct SurfaceStackEntry {
  PortRect port;
  View2D view;
  float viewMatrix[16];
  float projectionMatrix[16];
  int32_t cameraId;  // -1 none, -2 destroyed while stacked
  uint8_t spriteCullOff;
  int32_t slots[4];
  int32_t depth;
};

struct SurfaceState {
  std::vector<CSurface*> buckets[kSurfaceBuckets];  // by id & 127, new ones last
  int32_t count = 0;
  bool depthEnabled = true;
  int32_t appWidth = -1, appHeight = -1;
  // A script's resize of the application surface waits for the next views pass.
  bool appResizePending = false;
  int32_t appResizeWidth = 0, appResizeHeight = 0;
  int32_t slots[4] = {-1, -1, -1, -1};
  int32_t depth = -1;
  SurfaceStackEntry stack[kSurfaceStackSize] = {};
  int32_t stackCount = 0;
  bool guiPass = false;  // the GUI events are running
  // The draw pass lets the window take the application surface's place at a
  // whole clear of it (see Graphics::Clear); appInWindow once it has.
  bool windowMayTakeApp = false;
  bool appInWindow = false;
  // Run when the last surface is popped during the GUI events: the GUI's
  // port and matrices come back (null: a 2D view of the back buffer).
  void (*guiRestore)() = nullptr;
};
extern SurfaceState g_Surfaces;
// The next id to hand out: kept for the whole process, through every reset.
extern int32_t g_SurfaceNextId;

const char* GR_Surface_FormatName(int32_t format);
CSurface* GR_Surface_FindRecord(int32_t id);
bool GR_Surface_Exists(int32_t id);
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
CSurface* GR_Surface_FreeTextures(int32_t id);
bool GR_Surface_Invalidate(int32_t id);
void GR_Surface_Free(int32_t id, bool force);
void GR_Surface_FreeAll();
bool GR_Surface_RemoveRecord(void* ignored, int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
int32_t GR_Surface_GetFormat(int32_t id);
bool GR_Surface_IsInUse(int32_t id);
bool GR_Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId);
bool GR_Surface_ResetTarget();
// A camera is gone: stacked entries naming it say so (-2).
void GR_Surface_CameraDestroyed(int32_t cameraId);
// The region as a 32-bit image in the image's own pixel order, 0xAARRGGBB
// (bytes B, G, R, A), which the frame bitmaps made from it expect; the
// device reads back bytes R, G, B, A.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
void GR_Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha);
// Puts the surface whole onto the current target by a device copy when
// drawing it at (0, 0) at its own size, opaque white with blending off,
// would write the very same pixels: one colour target of its size and
// format, the viewport that whole target, every channel written, no
// multisampling, and the transforms taking its corners onto the target's.
// False (nothing done) otherwise; the caller draws it then.
bool GR_Surface_CopyOntoTarget(int32_t id);
bool GR_Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float w, float h, float x, float y,
                         float xs, float ys, float alpha);
void GR_Surface_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float w, float h, float x, float y, float xs, float ys, float degrees, float alpha);
// Tiles covering (0, 0) to (areaWidth, areaHeight), one corner on the
// rounded (x, y); unscaled, or scaled with steps cut to whole pixels.
void GR_Surface_DrawTiled(int32_t id, uint32_t colour, float alpha, float x, float y, float xs, float ys, bool scaled,
                          float areaWidth, float areaHeight);
// A whole surface at (x, y), scaled and turned about its top-left corner.
void GR_Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xs, float ys, float degrees, float alpha);

// Frees every surface and empties the stack; the next id stays.
void Surface_ResetState();
