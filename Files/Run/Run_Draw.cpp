#include "Files/Run/Run_Draw.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Profiler.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_DrawLayers.h"
#include "Files/Run/Run_GuiMatrices.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Sound/Video_Player.h"
#include "Files/Sprite/Sprite_Main.h"

ApplicationSurfaceState g_ApplicationSurface;

bool ApplicationSurface_Missing() { return ApplicationSurfaceId < 0 || ApplicationSurfaceId == kNoApplicationSurface; }

void ApplicationSurface_GetBaseSize(int32_t* width, int32_t* height) {
  const bool made = !ApplicationSurface_Missing();
  *width = made ? g_ApplicationSurface.baseWidth : g_RunnerWindow.clientWidth;
  *height = made ? g_ApplicationSurface.baseHeight : g_RunnerWindow.clientHeight;
}
int32_t g_CursorImageIndex = 0;

namespace {

constexpr uint32_t kSectionDrawRoom = 12;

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

void Clear() {
  if (s_Services.clear != nullptr) s_Services.clear();
}

void RunDrawEventOnLayers(int32_t number, int32_t types) {
  DrawLayerInstanceEvent(&g_ViewBounds.left, number, types);
  UpdateActiveLists();
}

// The GUI-pass layers get their begin, draw and end events between the
// room layers' GUI events.
void GuiPass() {
  const GuiRect gui = GUI_GetMatrices(nullptr, nullptr);
  UILayers_Layout(&gui.left, LAYER_TYPE_UI_OVERLAY);
  RunDrawEventOnLayers(kDrawEventBegin, kLayerTypesGui);
  RunDrawEventOnLayers(kDrawEventGuiBegin, kLayerTypesRoom);
  DrawLayers(&g_ViewBounds.left, kLayerTypesGui);
  UpdateActiveLists();
  RunDrawEventOnLayers(kDrawEventGui, kLayerTypesRoom);
  RunDrawEventOnLayers(kDrawEventEnd, kLayerTypesGui);
  RunDrawEventOnLayers(kDrawEventGuiEnd, kLayerTypesRoom);
}

void DrawCursor() {
  const int32_t sprite = FrameStats.cursor_sprite;
  if (sprite >= 0 && Sprite_Get(sprite) != nullptr && s_Services.drawCursor != nullptr)
    s_Services.drawCursor(sprite, g_CursorImageIndex, static_cast<float>(MouseWindowX[0]),
                          static_cast<float>(MouseWindowY[0]));
  FrameStats.view_current = 0;
}

// A script's surface_resize of the application surface: from here on its
// size is the new one (the one it really has should the resize fail), for
// the ports, the port scale, the letterbox and the mouse alike.
void ApplyPendingResize(ApplicationSurfaceState& app) {
  SurfaceState& surfaces = g_Surfaces;
  if (!surfaces.appResizePending) return;
  surfaces.appResizePending = false;
  app.wantedWidth = surfaces.appResizeWidth;
  app.wantedHeight = surfaces.appResizeHeight;
  if (!SurfaceExists(ApplicationSurfaceId)) return;
  GR_Surface_Resize(ApplicationSurfaceId, app.wantedWidth, app.wantedHeight);
  if (!SurfaceExists(ApplicationSurfaceId)) return;
  app.wantedWidth = GR_Surface_GetWidth(ApplicationSurfaceId);
  app.wantedHeight = GR_Surface_GetHeight(ApplicationSurfaceId);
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
    if (!SurfaceExists(ApplicationSurfaceId) && s_Services.createSurface != nullptr) {
      const int32_t made = s_Services.createSurface(app.wantedWidth, app.wantedHeight);
      ApplicationSurfaceId = made >= 0 ? made : kNoApplicationSurface;
      app.baseWidth = app.wantedWidth;
      app.baseHeight = app.wantedHeight;
    }
    ApplyPendingResize(app);
  } else {
    app.wantedWidth = BackBufferWidth();
    app.wantedHeight = BackBufferHeight();
    if (SurfaceExists(ApplicationSurfaceId)) {
      if (s_Services.freeSurface != nullptr) s_Services.freeSurface(ApplicationSurfaceId);
      ApplicationSurfaceId = kNoApplicationSurface;
    }
  }
  app.inUse = app.enabled;
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (s_Services.setViewport != nullptr) s_Services.setViewport(x, y, width, height);
}

// The room's layers: their elements and their instances' draw events.
void DrawRoomEvents(float viewWidth, float viewHeight) {
  DrawTheRoom(&g_ViewBounds.left, viewWidth, viewHeight);
}

// The camera made current, its begin script run and its transforms applied.
CCamera* BeginCamera(int32_t id) {
  CameraStore.current = Camera_Find(id);
  CCamera* camera = CameraStore.current;
  if (camera == nullptr) return nullptr;
  camera->RunScript(&camera->beginScript);
  // The script may have destroyed it.
  camera = Camera_Find(id);
  if (camera != nullptr) camera->Apply();
  return camera;
}

void EndCamera(int32_t id) {
  CameraStore.current = Camera_Find(id);
  if (CameraStore.current != nullptr) CameraStore.current->RunScript(&CameraStore.current->endScript);
  CameraStore.current = nullptr;
}

// The back buffer's own drawing (pre- and post-draw) goes through the
// default (or fallback) camera over the whole buffer.
void BackBufferCamera() {
  const auto w = static_cast<float>(BackBufferWidth()), h = static_cast<float>(BackBufferHeight());
  SetViewport(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
  CCamera* camera = Camera_ForWholeTarget(w, h);
  CameraStore.current = camera != nullptr ? Camera_Find(camera->id) : nullptr;
}

// Every visible view's camera follows its target before any view is drawn.
void FollowViewCameras(const CRoom* room) {
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    const RoomView* view = room->views[k];
    if (view == nullptr || view->visible == 0) continue;
    FrameStats.view_current = k;
    if (view->cameraId != -1)
      if (CCamera* camera = Camera_Find(view->cameraId)) camera->FollowTarget();
    FrameStats.view_current = 0;
  }
}

// The room's draw events, once per visible view or once for the whole room.
void DrawRoomViews() {
  CRoom* room = Room_GetCurrent();
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  const float targetWidth = static_cast<float>(app.inUse ? app.wantedWidth : BackBufferWidth());
  const float targetHeight = static_cast<float>(app.inUse ? app.wantedHeight : BackBufferHeight());
  if (room != nullptr && room->viewsEnabled != 0) FollowViewCameras(room);
  Views_TakeSnapshots(room, targetWidth, targetHeight);
  const bool intoApplicationSurface = app.inUse && BeginTarget(ApplicationSurfaceId);
  if (room == nullptr || room->viewsEnabled == 0) {
    FrameStats.view_current = 0;
    SetViewport(0, 0, static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight));
    const float roomWidth = static_cast<float>(room != nullptr ? room->width : 0);
    const float roomHeight = static_cast<float>(room != nullptr ? room->height : 0);
    CCamera* camera = Camera_ForWholeTarget(roomWidth, roomHeight);
    const int32_t id = camera != nullptr ? camera->id : -1;
    const CCamera* drawn = BeginCamera(id);
    DrawRoomEvents(drawn != nullptr ? drawn->viewWidth : targetWidth,
                   drawn != nullptr ? drawn->viewHeight : targetHeight);
    EndCamera(id);
    EndTarget(intoApplicationSurface);
    return;
  }
  if (room->clearViewBackgrounds != 0) Clear();
  const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
  for (int32_t k = 0; k < kRoomViewCount; ++k) {
    FrameStats.view_current = k;
    const RoomView* view = room->views[k];
    if (view == nullptr || view->visible == 0) continue;
    // A view with its own surface is drawn into it whole.
    const bool ownSurface = BeginTarget(view->surfaceId);
    if (ownSurface) {
      // The whole surface; the port scale does not apply.
      const int32_t w = GR_Surface_GetWidth(view->surfaceId), h = GR_Surface_GetHeight(view->surfaceId);
      SetViewport(0, 0, w > 0 ? w : view->portWidth, h > 0 ? h : view->portHeight);
    } else {
      const ViewPort port = Views_ScaledPort(*view);
      SetViewport(port.x, port.y, port.width, port.height);
    }
    const int32_t cameraId = view->cameraId;
    const CCamera* drawn = BeginCamera(cameraId);
    DrawRoomEvents(drawn != nullptr ? drawn->viewWidth : static_cast<float>(view->portWidth),
                   drawn != nullptr ? drawn->viewHeight : static_cast<float>(view->portHeight));
    EndCamera(cameraId);
    EndTarget(ownSurface);
    g_PortScaleX = scaleX;
    g_PortScaleY = scaleY;
  }
  EndTarget(intoApplicationSurface);
}

// Drawn into the window, the room is there already: the window becomes the
// screen for the rest of the frame.
void Composite() {
  if (g_Surfaces.appInWindow) {
    if (s_Services.windowIsScreen != nullptr) s_Services.windowIsScreen();
    return;
  }
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  if (!app.autoDraw || !app.inUse || !SurfaceExists(ApplicationSurfaceId) || s_Services.drawSurface == nullptr) return;
  const DrawRect r = Draw_ApplicationSurfaceRect();
  s_Services.drawSurface(ApplicationSurfaceId, r.x, r.y, r.width, r.height);
}

// The window may take the application surface's place at the room's first
// whole clear of it (the views' clear, a background's fill, a script's
// draw_clear: nothing of the last frame stays after it) when nothing can
// tell them apart: the surface goes to the window whole and one to one, no
// surface is set, and nothing in the package can see the surface itself.
// A room that never clears it keeps the last frame there, and its frames
// stay on the surface. The pre- and post-draw events still draw onto the
// screen, which the composite covers.
bool WindowMayStandIn() {
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  if (s_Services.windowMayStandIn == nullptr) return false;
  if (!app.inUse || !app.autoDraw || g_Surfaces.stackCount != 0 || !SurfaceExists(ApplicationSurfaceId)) return false;
  const int32_t w = BackBufferWidth(), h = BackBufferHeight();
  if (GR_Surface_GetWidth(ApplicationSurfaceId) != w || GR_Surface_GetHeight(ApplicationSurfaceId) != h) return false;
  const DrawRect r = Draw_ApplicationSurfaceRect();
  if (r.x != 0.0f || r.y != 0.0f || r.width != static_cast<float>(w) || r.height != static_cast<float>(h)) return false;
  return s_Services.windowMayStandIn();
}

}  // namespace

void DrawParticleShapeMarker(float x, float y, float alpha) {
  const float a = static_cast<float>(static_cast<int32_t>(alpha * 255.0f)) / 255.0f;
  DeviceTexture* texture = g_ParticleShapeTextures[0];
  if (texture == nullptr) return;
  uint32_t c[4];
  GR_Draw_GetQuadColours(0xFFFFFF, a, c);
  GR_DrawQuad(texture, c[0], c[1], c[2], c[3], x - 32.0f, y - 32.0f, x + 32.0f, y - 32.0f, x + 32.0f, y + 32.0f,
              x - 32.0f, y + 32.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

void Draw_SetServices(const DrawServices& services) { s_Services = services; }
void Draw_ClearBackBuffer() { Clear(); }
int32_t Draw_BackBufferWidth() { return BackBufferWidth(); }
int32_t Draw_BackBufferHeight() { return BackBufferHeight(); }

int32_t Draw_InstanceLayerType(const CInstance* instance) {
  if ((instance->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) return 4;
  return (instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 ? 2 : 1;
}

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

DrawRect Draw_ApplicationSurfaceRect() {
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  // The surface's own size: a script may have resized it since it was made.
  const int32_t sw = GR_Surface_GetWidth(ApplicationSurfaceId), sh = GR_Surface_GetHeight(ApplicationSurfaceId);
  return Draw_CompositeRect(static_cast<float>(BackBufferWidth()), static_cast<float>(BackBufferHeight()),
                            static_cast<float>(sw > 0 ? sw : app.wantedWidth),
                            static_cast<float>(sh > 0 ? sh : app.wantedHeight), app.keepAspect && g_Display.keepAspect);
}

void DrawRoom() {
  ProfilerScope section(PROFILE_ENGINE, kSectionDrawRoom);
  KeepApplicationSurface();
  CRoom* room = Room_GetCurrent();
  g_Surfaces.windowMayTakeApp = WindowMayStandIn();
  g_Surfaces.appInWindow = false;
  BackBufferCamera();
  g_PortScaleX = g_PortScaleY = 1.0f;
  const bool clearDisplay = room != nullptr && room->clearDisplayBuffer != 0;
  const bool cleared = DrawPreDrawEvent(&g_ViewBounds.left, clearDisplay);
  UpdateActiveLists();
  // A room that clears the display buffer has it cleared once: now, or
  // just before the post-draw while the room goes to the surface.
  bool clearLater = false;
  if (clearDisplay && !cleared) {
    if (!g_ApplicationSurface.inUse) Clear();
    else clearLater = true;
  }
  // The last frame then stays on the screen only for the draw events' reads:
  // with none, the room's first draw into the surface need not keep a copy.
  if (clearLater && s_Services.screenOverwritten != nullptr) s_Services.screenOverwritten();
  DrawRoomViews();
  g_Surfaces.windowMayTakeApp = false;
  // The view stage's scales stay for the rest of the frame, except
  // while the post-draw event runs.
  const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
  BackBufferCamera();
  g_PortScaleX = g_PortScaleY = 1.0f;
  if (clearLater) Clear();
  RunDrawEventOnLayers(kDrawEventPost, kLayerTypesRoom);
  g_PortScaleX = scaleX;
  g_PortScaleY = scaleY;
  GR_Depth = 0.0f;
  Composite();
  if (s_Services.drawsRoom != nullptr) s_Services.drawsRoom(g_Surfaces.appInWindow);
  if (s_Services.guiPass != nullptr) s_Services.guiPass(true);
  GuiPass();
  if (s_Services.guiPass != nullptr) s_Services.guiPass(false);
  const int32_t depth = s_Services.surfaceStackDepth != nullptr ? s_Services.surfaceStackDepth() : 0;
  if (depth != 0) QVError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
  else DrawCursor();
  g_Surfaces.appInWindow = false;
  UpdateActiveLists();
}

void DrawFrame() {
  if (PendingRoomChange != kRoomChangeNone) return;
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->Update();
  {
    FrameProfilerSection section(0xFF00FFFF, "Draw");
    RemoveDeletedInstances(false);
    // A window without a client area shows nothing: the pass is skipped.
    const bool noArea = s_Services.backBufferWidth != nullptr && (BackBufferWidth() <= 0 || BackBufferHeight() <= 0);
    if (g_RunState.drawEventEnabled && !noArea) DrawRoom();
  }
  if (g_VideoPlayer != nullptr) VideoPlayer_Update(g_VideoPlayer, FrameStats.delta_time);
  UpdateActiveLists();
  ++g_CursorImageIndex;
}
