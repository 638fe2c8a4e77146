#include "Files/Run/Run_Draw.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Debug_FrameProfiler.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Views.h"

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

// Drawing goes into the surface until EndTarget; false when it could not be set.
bool BeginTarget(int32_t id) {
  return SurfaceExists(id) && s_Services.setTarget != nullptr && s_Services.setTarget(id);
}
void EndTarget(bool began) {
  if (began && s_Services.resetTarget != nullptr) s_Services.resetTarget();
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
    // Until the game asks for a size the surface is the back buffer's.
    if (app.wantedWidth <= 0 || app.wantedHeight <= 0) {
      app.wantedWidth = BackBufferWidth();
      app.wantedHeight = BackBufferHeight();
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

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (s_Services.setViewport != nullptr) s_Services.setViewport(x, y, width, height);
}

// The room's draw events, once per visible view or once for the whole room.
void DrawRoomViews() {
  CRoom* room = Room_GetCurrent();
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  const float targetWidth = static_cast<float>(app.inUse ? app.wantedWidth : BackBufferWidth());
  const float targetHeight = static_cast<float>(app.inUse ? app.wantedHeight : BackBufferHeight());
  Views_TakeSnapshots(room, targetWidth, targetHeight);
  const bool intoApplicationSurface = app.inUse && BeginTarget(app.surfaceId);
  if (room == nullptr || room->viewsEnabled == 0) {
    FrameStats.view_current = 0;
    SetViewport(0, 0, static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight));
    if (CCamera* camera = Camera_ForWholeTarget(targetWidth, targetHeight)) camera->Apply();
    RunDrawEvent(kDrawBegin);
    RunDrawEvent(kDraw);
    RunDrawEvent(kDrawEnd);
    EndTarget(intoApplicationSurface);
    return;
  }
  const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    FrameStats.view_current = k;
    const RoomView* view = room->views[k];
    if (view == nullptr || view->visible == 0) continue;
    // A view with its own surface is drawn into it whole.
    const bool ownSurface = BeginTarget(view->surfaceId);
    if (ownSurface) {
      SetViewport(0, 0, view->portWidth, view->portHeight);
    } else {
      const ViewPort port = Views_ScaledPort(*view);
      SetViewport(port.x, port.y, port.width, port.height);
    }
    // The view's camera draws it, between its begin and end scripts.
    CCamera* camera = Camera_Find(view->cameraId);
    if (camera != nullptr) {
      CameraStore.current = camera;
      camera->RunScript(&camera->beginScript);
      camera->Apply();
    }
    RunDrawEvent(kDrawBegin);
    RunDrawEvent(kDraw);
    RunDrawEvent(kDrawEnd);
    if (camera != nullptr && Camera_Find(view->cameraId) == camera) camera->RunScript(&camera->endScript);
    EndTarget(ownSurface);
    g_PortScaleX = scaleX;
    g_PortScaleY = scaleY;
  }
  EndTarget(intoApplicationSurface);
}

void Composite() {
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  if (!app.autoDraw || !app.inUse || !SurfaceExists(app.surfaceId) || s_Services.drawSurface == nullptr) return;
  const DrawRect r =
      Draw_CompositeRect(static_cast<float>(BackBufferWidth()), static_cast<float>(BackBufferHeight()),
                         static_cast<float>(app.wantedWidth), static_cast<float>(app.wantedHeight), app.keepAspect);
  s_Services.drawSurface(app.surfaceId, r.x, r.y, r.width, r.height);
}

}  // namespace

void Draw_SetServices(const DrawServices& services) { s_Services = services; }
int32_t Draw_BackBufferWidth() { return BackBufferWidth(); }
int32_t Draw_BackBufferHeight() { return BackBufferHeight(); }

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
      g_PortScaleX = g_PortScaleY = 1.0f;
      RunDrawEvent(kPreDraw);
      DrawRoomViews();
      // The view stage's scales stay for the rest of the frame, except
      // while the post-draw event runs.
      const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
      g_PortScaleX = g_PortScaleY = 1.0f;
      RunDrawEvent(kPostDraw);
      g_PortScaleX = scaleX;
      g_PortScaleY = scaleY;
      Composite();
      if (s_Services.guiPass != nullptr) s_Services.guiPass(true);
      RunDrawEvent(kGuiBegin);
      RunDrawEvent(kGui);
      RunDrawEvent(kGuiEnd);
      if (s_Services.guiPass != nullptr) s_Services.guiPass(false);
      const int32_t depth = s_Services.surfaceStackDepth != nullptr ? s_Services.surfaceStackDepth() : 0;
      if (depth != 0)
        QVError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
      UpdateActiveLists();
    }
  }
  UpdateActiveLists();
  ++g_CursorImageIndex;
}
