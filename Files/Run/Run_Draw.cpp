#include "Files/Run/Run_Draw.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_FrameProfiler.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Run/Run_Main.h"

ApplicationSurfaceState g_ApplicationSurface;
int32_t g_CursorImageIndex = 0;

namespace {

constexpr int32_t kPreDraw = 76, kPostDraw = 77, kDraw = 0, kDrawBegin = 72, kDrawEnd = 73;
constexpr int32_t kGuiBegin = 74, kGui = 64, kGuiEnd = 75;

DrawServices s_Services;

int32_t BackBufferWidth() { return s_Services.backBufferWidth != nullptr ? s_Services.backBufferWidth() : 0; }
int32_t BackBufferHeight() { return s_Services.backBufferHeight != nullptr ? s_Services.backBufferHeight() : 0; }
bool SurfaceExists(int32_t id) {
  return id >= 0 && s_Services.surfaceExists != nullptr && s_Services.surfaceExists(id);
}

void RunDrawEvent(int32_t number) {
  Object_RunEventPass(EVENT_DRAW, number, EventPass_Begin());
  UpdateActiveLists();
}

void KeepApplicationSurface() {
  ApplicationSurfaceState& app = g_ApplicationSurface;
  if (app.enabled) {
    if (!app.inUse) {
      app.wantedWidth = app.rememberedWidth;
      app.wantedHeight = app.rememberedHeight;
    }
    if (!SurfaceExists(app.surfaceId) && s_Services.createSurface != nullptr)
      app.surfaceId = s_Services.createSurface(app.wantedWidth, app.wantedHeight);
  } else {
    app.wantedWidth = BackBufferWidth();
    app.wantedHeight = BackBufferHeight();
    if (SurfaceExists(app.surfaceId)) {
      if (s_Services.freeSurface != nullptr) s_Services.freeSurface(app.surfaceId);
      app.surfaceId = kFreedSurfaceId;
    }
  }
  app.inUse = app.enabled;
}

void Composite() {
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  if (!app.autoDraw || !app.inUse || !SurfaceExists(app.surfaceId) || s_Services.drawSurface == nullptr) return;
  const DrawRect r = Draw_CompositeRect(static_cast<float>(BackBufferWidth()), static_cast<float>(BackBufferHeight()),
                                        static_cast<float>(app.wantedWidth), static_cast<float>(app.wantedHeight),
                                        app.keepAspect);
  s_Services.drawSurface(app.surfaceId, r.x, r.y, r.width, r.height);
}

}  // namespace

void Draw_SetServices(const DrawServices& services) { s_Services = services; }

DrawRect Draw_CompositeRect(float width, float height, float surfaceWidth, float surfaceHeight, bool keepAspect) {
  // An empty surface has no aspect to keep.
  if (!keepAspect || surfaceWidth <= 0.0f || surfaceHeight <= 0.0f) return {0.0f, 0.0f, width, height};
  const float aspect = surfaceWidth / surfaceHeight;
  if (width / aspect < height) {
    const float h = width * surfaceHeight / surfaceWidth;
    return {0.0f, (height - h) * 0.5f, width, h};
  }
  if (width / aspect > height) {
    const float w = height * aspect;
    return {(width - w) * 0.5f, 0.0f, w, height};
  }
  return {0.0f, 0.0f, width, height};
}

void DrawFrame() {
  if (PendingRoomChange != kRoomChangeNone) return;
  {
    FrameProfilerSection section(0xFF00FFFF, "Draw");
    RemoveDeletedInstances(false);
    if (g_RunState.drawEventEnabled) {
      KeepApplicationSurface();
      RunDrawEvent(kPreDraw);
      RunDrawEvent(kDrawBegin);
      RunDrawEvent(kDraw);
      RunDrawEvent(kDrawEnd);
      RunDrawEvent(kPostDraw);
      Composite();
      RunDrawEvent(kGuiBegin);
      RunDrawEvent(kGui);
      RunDrawEvent(kGuiEnd);
      const int32_t depth = s_Services.surfaceStackDepth != nullptr ? s_Services.surfaceStackDepth() : 0;
      if (depth != 0) QVError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
      UpdateActiveLists();
    }
  }
  UpdateActiveLists();
  ++g_CursorImageIndex;
}
