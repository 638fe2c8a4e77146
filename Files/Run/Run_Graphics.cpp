#include "Files/Run/Run_Graphics.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_GpuServices.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Render.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_PixelValue.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_FilterPass.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_SurfaceBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_GuiMatrices.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_VirtualKeys.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowMapping.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Dialog/DialogWindow.h"

namespace {
int64_t OverlayDeltaTime() { return FrameStats.delta_time; }
bool OverlayDrawEnabled() { return g_RunState.drawEventEnabled; }
void OverlaySetFpsReal(float fps) { FrameStats.fps_real = fps; }
const DebugOverlayRunner kOverlayRunner = {&OverlayDeltaTime, &OverlayDrawEnabled, &OverlaySetFpsReal};

// The loop's pacing and the device's present share the display timing.
void ShareTiming() {
  DisplayTiming& t = g_DisplayTiming;
  t.method = g_RunState.timingMethod;
  t.swapIntervalCount = g_RunState.swapInterval;
  t.gameSpeed = g_RunState.targetFrameRate > 0 ? g_RunState.targetFrameRate : 60;
  g_RunState.refreshRate = t.refreshRate;
  g_RunState.vsyncReverted = t.vblankTimingOff;
}

void FrameBegin() {
  ShareTiming();
  Graphics_FrameBegin();
}
// A runner started by a game change tells its parent, which waits to end,
// that its window has taken over: once, after its first present.
bool s_HandOverCounted = false;
void CountHandOver() {
  if (s_HandOverCounted || g_Frame.presents == 0 || g_SharedRunnerBlock == nullptr) return;
  s_HandOverCounted = true;
  g_SharedRunnerBlock->handOverCounter.fetch_add(1, std::memory_order_release);
}

void FrameEnd(bool present) {
  Graphics_FrameEnd(present);
  CountHandOver();
}

// The virtual keys are placed over the GUI size and, while the application
// surface keeps its aspect, inside its letterbox.
void VirtualKeyPlacement(VirtualKeyView* view) {
  view->guiWidth = GuiSizing.width;
  view->guiHeight = GuiSizing.height;
  const ApplicationSurfaceState& app = g_ApplicationSurface;
  view->letterbox = app.inUse && app.keepAspect && g_Display.keepAspect;
  const int32_t sw = GR_Surface_GetWidth(ApplicationSurfaceId), sh = GR_Surface_GetHeight(ApplicationSurfaceId);
  view->surfaceWidth = sw > 0 ? sw : app.wantedWidth;
  view->surfaceHeight = sh > 0 ? sh : app.wantedHeight;
}

// The shown keys at the end of the frame, in screen space, untextured.
void DrawVirtualKeyQuads(const VirtualKeyVertex* vertices, int32_t count) {
  DebugDraw_Begin();
  static_assert(sizeof(VirtualKeyVertex) == sizeof(VertexTextured), "the same vertex layout");
  if (void* out = Graphics::AllocVerts(kPrimTriangleList, nullptr, kVertexFormatTextured, count))
    memcpy(out, vertices, sizeof(VirtualKeyVertex) * static_cast<size_t>(count));
  Graphics::FlushBatch();
  DebugDraw_End();
}

const FramePresenter kPresenter = {.frameBegin = &FrameBegin,
                                   .frameEnd = &FrameEnd,
                                   .windowResize = &GR_Window_Resize,
                                   .virtualKeyView = &VirtualKeyPlacement,
                                   .drawVirtualKeys = &DrawVirtualKeyQuads,
                                   .showFrame = &Graphics::ShowPendingFrame};

// The display reads and writes the window size through the shared block.
void BlockSize(int32_t* width, int32_t* height) {
  *width = g_SharedRunnerBlock->displayWidth.load();
  *height = g_SharedRunnerBlock->displayHeight.load();
}
void SetBlockSize(int32_t width, int32_t height) {
  g_SharedRunnerBlock->displayWidth.store(width);
  g_SharedRunnerBlock->displayHeight.store(height);
}

// The first present shows the window and lets it settle.
void ShowWindow() { PumpWindowMessages(); }

// The builtins that read the screen back.
constexpr const char* kScreenReaders[] = {"draw_getpixel", "draw_getpixel_ext", "screen_save", "screen_save_part"};
// The names that reach the application surface itself (it, its texture,
// its pixels, its size or whether it is drawn), or any surface by an id the
// code may hold for it: generous, since missing one shows a stale surface.
constexpr const char* kSurfaceReaders[] = {
    "application_surface", "application_surface_enable", "application_surface_draw_enable",
    "application_surface_is_enabled", "application_surface_is_draw_enabled", "buffer_get_surface",
    "buffer_get_surface_depth", "buffer_set_surface", "buffer_set_surface_depth", "draw_surface", "draw_surface_ext",
    "draw_surface_general", "draw_surface_part", "draw_surface_part_ext", "draw_surface_stretched",
    "draw_surface_stretched_ext", "draw_surface_tiled", "draw_surface_tiled_ext", "gif_add_surface",
    "sprite_add_from_surface", "sprite_create_from_surface", "surface_copy", "surface_copy_part", "surface_get_target",
    "surface_get_target_depth", "surface_get_target_ext", "surface_get_texture", "surface_get_texture_depth",
    "surface_getpixel", "surface_getpixel_ext", "surface_resize", "surface_save", "surface_save_part",
    "surface_set_target_ext"};

struct NameList {
  const char* const* names;
  size_t count;
};
enum NameKind : uint32_t { kNamesScreenReader = 1, kNamesSurfaceReader = 2 };
constexpr NameList kNameLists[] = {{kScreenReaders, std::size(kScreenReaders)},
                                   {kSurfaceReaders, std::size(kSurfaceReaders)}};

// Which of the lists' names the package's string table holds: the names its
// code calls, the globals it reads (a builtin's name read as a global is its
// function) and the texts it may look a name up with all come from there.
// Worked out once a package, when first asked.
struct PackageNames {
  const uint8_t* base = nullptr;
  const uint32_t* table = nullptr;
  int32_t count = -1;
  uint32_t kinds = 0;  // NameKind bits
};
PackageNames s_PackageNames;

bool PackageNamesHold(NameKind kind) {
  PackageNames& p = s_PackageNames;
  if (p.base == g_pPackageBase && p.table == GameStringTable && p.count == GameStringCount) return (p.kinds & kind) != 0;
  p = PackageNames{g_pPackageBase, GameStringTable, GameStringCount, 0};
  if (g_pPackageBase == nullptr || GameStringTable == nullptr) return false;
  for (int32_t i = 0; i < GameStringCount; ++i) {
    if (GameStringTable[i] == 0) continue;
    const char* text = reinterpret_cast<const char*>(g_pPackageBase + GameStringTable[i] + 4);
    for (size_t k = 0; k < std::size(kNameLists); ++k)
      for (size_t n = 0; n < kNameLists[k].count; ++n)
        if (strcmp(text, kNameLists[k].names[n]) == 0) p.kinds |= 1u << k;
  }
  return (p.kinds & kind) != 0;
}

// Which lists hold a name handed out at run time. Asked every frame: the
// lists are looked up again only once another name has been handed out.
struct FoundNames {
  uint64_t marks = ~uint64_t{0};
  uint32_t kinds = 0;  // NameKind bits
};
FoundNames s_FoundNames;

// Whether code may reach a name of the list: one the package holds, or one
// handed out at run time.
bool NamesReached(NameKind kind) {
  FoundNames& f = s_FoundNames;
  if (f.marks != Function_FoundMarks()) {
    f = FoundNames{Function_FoundMarks(), 0};
    for (size_t k = 0; k < std::size(kNameLists); ++k)
      for (size_t n = 0; n < kNameLists[k].count; ++n)
        if (Function_FoundByName(kNameLists[k].names[n])) f.kinds |= 1u << k;
  }
  return (f.kinds & kind) != 0 || PackageNamesHold(kind);
}

// KOVRA_FRAME_PASSES=2 keeps every frame on the application surface, and =1
// lets the screen readers read the window once it is the screen, so that a
// test can save the same frame drawn both ways. Read once a start.
int32_t s_FramePasses = 0;

// Whether code may read the screen during the room's draw events, while it
// still holds the last frame: the screen then keeps that frame, at the cost
// of a copy whenever the application surface is drawn over. Code reaches a
// reader by a name the package holds, by a name handed out at run time, or
// while the debugger evaluates what it is sent; and any other way (a bare
// function number) shows once a read has been made. Only a reader reached
// for the first time during the room's draw events of a frame that has
// given the screen up, by a name put together at run time or by its
// number, finds the screen without the last frame, and only in that frame.
bool LastFrameMayBeRead() {
  if (DebuggerState.connected || g_Display.screenRead) return true;
  return NamesReached(kNamesScreenReader);
}

// Whether the window may stand in for the application surface this frame:
// the back buffer is the window, no debugger may look at anything, no game
// shader draws (one reading where its pixel lies would see the window's
// rows), the screen is not read back (a reader reads the last frame's
// screen during the draw events) and no code can reach the surface itself.
bool WindowMayStandIn() {
  if (s_FramePasses == 2 || !Graphics::HasDevice() || !Graphics::Dev()->BackBufferIsWindow()) return false;
  if (DebuggerState.connected || g_ShaderTable.count() != 0) return false;
  if (s_FramePasses != 1 && LastFrameMayBeRead()) return false;
  return !NamesReached(kNamesSurfaceReader);
}

// Said whenever the frames change between the two ways.
bool s_IntoWindow = false;
void DrawsRoom(bool intoWindow) {
  if (intoWindow != s_IntoWindow)
    ErrorConsole->Output(intoWindow ? "Frames draw straight into the window\n"
                                    : "Frames draw through the application surface\n");
  s_IntoWindow = intoWindow;
  Graphics::FrameDrawsRoom();
}

// The draw pass's surfaces are the device's.
DrawServices SurfaceServices() {
  DrawServices s;
  s.backBufferWidth = [] { return g_Display.backBufferWidth; };
  s.backBufferHeight = [] { return g_Display.backBufferHeight; };
  s.createSurface = [](int32_t width, int32_t height) {
    // The room's clip masks and text clipping need its stencil, whatever
    // scripts chose for their own surfaces.
    const bool depth = g_Surfaces.depthEnabled;
    g_Surfaces.depthEnabled = true;
    const int32_t made = GR_Surface_Create(width, height, -1, kSurfaceRGBA8Unorm);
    g_Surfaces.depthEnabled = depth;
    ApplicationSurfaceId = made >= 0 ? made : kNoApplicationSurface;
    g_Surfaces.appWidth = made >= 0 ? width : 1;
    g_Surfaces.appHeight = made >= 0 ? height : 1;
    return made;
  };
  s.surfaceExists = &GR_Surface_Exists;
  s.freeSurface = [](int32_t id) {
    GR_Surface_Free(id, true);
    ApplicationSurfaceId = kNoApplicationSurface;
  };
  // The application surface goes to the window past the state cache: cull,
  // depth test, lighting, fog, blending, alpha test and stencil off on the
  // device; the cache's requests stay, and the next flush rebuilds the
  // device's state from them.
  s.drawSurface = [](int32_t id, float x, float y, float width, float height) {
    Graphics::FlushBatch();
    CShader* requested = g_ShaderState.requested;
    for (const int32_t state : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE,
                                RS_ALPHATESTENABLE, RS_STENCILENABLE}) Graphics::ApplyRenderState(state, 0);
    Shader_SetRequested(nullptr);
    Shader_ApplyCurrent();
    // Pixel for pixel onto the screen, the surface is copied rather than drawn.
    const bool whole = x == 0.0f && y == 0.0f && width == static_cast<float>(GR_Surface_GetWidth(id)) &&
                       height == static_cast<float>(GR_Surface_GetHeight(id));
    if (!whole || !GR_Surface_CopyOntoTarget(id)) GR_Surface_DrawStretched(id, 0xFFFFFF, x, y, width, height, 1.0f);
    Graphics::FlushBatch();
    RenderStateManager::MarkAllDirty();
    RenderStateManager::Flush();
    Shader_SetRequested(requested);
    Shader_ApplyCurrent();
  };
  s.screenOverwritten = [] {
    if (!LastFrameMayBeRead()) Graphics::DiscardScreen();
  };
  s.windowMayStandIn = &WindowMayStandIn;
  s.drawsRoom = &DrawsRoom;
  s.windowIsScreen = &Graphics::WindowIsScreen;
  s.surfaceStackDepth = [] { return g_Surfaces.stackCount; };
  s.setViewport = [](int32_t x, int32_t y, int32_t width, int32_t height) { GR_Port_Set(x, y, width, height); };
  s.setTarget = [](int32_t id) { return GR_Surface_SetTarget(0, id, -1); };
  s.resetTarget = [] { GR_Surface_ResetTarget(); };
  s.guiPass = [](bool running) {
    g_Surfaces.guiPass = running;
    if (running) GUI_SetDefaultMatrices();
  };
  s.clear = [] {
    Graphics::FlushBatch();
    Graphics::Clear(GameOptions.windowColour & 0xFFFFFFu, 0, 7, 1.0f);
  };
  s.drawCursor = [](int32_t sprite, int32_t imageIndex, float x, float y) {
    CSprite* cursor = Sprite_Get(sprite);
    if (cursor == nullptr) return;
    // Window pixels: the GUI projection with the view moved to the window's corner.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16000, 1};
    view[12] = -static_cast<float>(g_Display.backBufferWidth) * 0.5f;
    view[13] = -static_cast<float>(g_Display.backBufferHeight) * 0.5f;
    Graphics::SetMatrix(kMatrixView, view);
    const uint8_t cull = g_SpriteCullDisabled;
    g_SpriteCullDisabled = 1;
    cursor->DrawExt(static_cast<float>(imageIndex), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    g_SpriteCullDisabled = cull;
  };
  return s;
}

// A filter's shader: the game shader of that name, once the device made it.
D3DShader* FilterShader(const char* name) { return Shader_DeviceShader(Shader_Get(Shader_Find(name))); }

// A filter keeps to the view being drawn: its surface whole, else its scaled port.
bool FilterViewScissor(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  const CRoom* room = g_CurrentRoom;
  const int32_t k = FrameStats.view_current;
  if (room == nullptr || room->viewsEnabled == 0 || k < 0 || k >= kRoomViewCount || room->views[k] == nullptr)
    return false;
  const RoomView& view = *room->views[k];
  if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
    *x = *y = 0;
    *w = GR_Surface_GetWidth(view.surfaceId);
    *h = GR_Surface_GetHeight(view.surfaceId);
    return true;
  }
  const ViewPort port = Views_ScaledPort(view);
  *x = port.x;
  *y = port.y;
  *w = port.width;
  *h = port.height;
  return true;
}
}  // namespace

bool Run_InitGraphics() {
  DebugConsole->Output("GR_D3D_Init()\n");
  // No package is read yet: what the last one named or read counts no more.
  s_PackageNames = PackageNames{};
  Function_ForgetFound();
  const char* passes = getenv("KOVRA_FRAME_PASSES");
  s_FramePasses = passes != nullptr ? atoi(passes) : 0;
  s_IntoWindow = false;
  g_Display.screenRead = false;
  g_Display.defaultWidth = GeneralInfo.windowWidth > 0 ? GeneralInfo.windowWidth : 640;
  g_Display.defaultHeight = GeneralInfo.windowHeight > 0 ? GeneralInfo.windowHeight : 480;
  g_Display.windowWidth = g_RunnerWindow.clientWidth;
  g_Display.windowHeight = g_RunnerWindow.clientHeight;
  g_Display.monitorWidth = g_RunnerWindow.monitorWidth;
  g_Display.monitorHeight = g_RunnerWindow.monitorHeight;
  g_Display.displayFlags = GeneralInfo.windowFlags;
  g_Display.windowedWidth = g_RunnerWindow.clientWidth;
  g_Display.windowedHeight = g_RunnerWindow.clientHeight;
  g_Display.windowedBordered = (GeneralInfo.windowFlags & kWindowFlagBorderless) == 0;
  if (g_SharedRunnerBlock != nullptr) {
    g_Display.getBlockSize = &BlockSize;
    g_Display.setBlockSize = &SetBlockSize;
  }
  Graphics_SetWindowShowHook(&ShowWindow);
  DebugOverlay_SetRunner(&kOverlayRunner);
  Graphics_SetOverlayFrameHooks(&DebugOverlay_NewFrame, &DebugOverlay_EndFrame);
  if (!GR_D3D_Init()) return false;
  DebugOverlay_DeviceStarted();
  if (Graphics::HasDevice()) SetFramePresenter(&kPresenter);
  host::dialog::SetDialogOpenHook(&Graphics::ShowPendingFrame);
  // The game's keep-aspect setting letterboxes the application surface.
  g_ApplicationSurface.keepAspect = g_Display.keepAspect;
  Draw_SetServices(SurfaceServices());
  g_Surfaces.guiRestore = &GUI_SetDefaultMatrices;
  GUI_SetApplyHook(&GUI_ApplyMatrices);
  g_RoomToPixel = &Window_RoomToPixel;
  // A display reset takes every surface with it; scripts make them again.
  g_Display.freeSurfaces = &GR_Surface_FreeAll;
  // The surfaces fill their half of the record the vertex buffers installed.
  GR_Surface_FillBufferServices(Buffer_EngineGpuServices());
  Buffer_InstallGpuServices();
  g_FilterShaderLookup = &FilterShader;
  FilterPass_Install();
  g_FilterPass.viewScissor = &FilterViewScissor;
  DebugConsole->Output("Tileset_InitTextures()\n");
  Tileset_InitTextures();
  // The package is not read yet: no sprite has a bitmap to upload.
  DebugConsole->Output("Sprite_InitTextures()\n");
  return true;
}

void Run_FinishGraphics() {
  SetFramePresenter(nullptr);
  host::dialog::SetDialogOpenHook(nullptr);
  Draw_SetServices({});
  g_Surfaces.guiRestore = nullptr;
  GUI_SetApplyHook(nullptr);
  g_RoomToPixel = nullptr;
  Buffer_SetGpuServices(nullptr);
  g_FilterShaderLookup = nullptr;
  FilterPass_Uninstall();
  Graphics_SetWindowShowHook(nullptr);
  Graphics_SetOverlayFrameHooks(nullptr, nullptr);
  DebugOverlay_SetRunner(nullptr);
  DebugOverlay_DeviceStopping();
  Graphics::Shutdown();
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}
