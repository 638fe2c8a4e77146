#pragma once
// The one display of the process: the GPU device, its swap chain on the
// main window, the sizes and flags every later drawing relies on, the one
// checker of failed device calls, device loss and shutdown. Main thread only.
#include <cstdint>
#include <memory>

#include "Host/Gpu/Gpu.h"
#include "Host/Gpu/PresentGate.h"

struct DeviceTexture;

// Display flag bits the device reads.
constexpr uint32_t kDisplayFullscreen = 0x1;
constexpr uint32_t kDisplayVsync = 0x2;
constexpr uint32_t kDisplayInterpolate = 0x8;
constexpr uint32_t kDisplayKeepAspect = 0x10;
constexpr uint32_t kDisplayShowOnce = 0x4000;
constexpr uint32_t kDisplaySingleBuffer = 0x40000;

struct DisplayState {
  // null: no device, nothing draws. Every call reaches the device through
  // its gate, which makes a present put off first.
  std::unique_ptr<host::gpu::PresentGate> device;
  host::gpu::FeatureLevel featureLevel = host::gpu::kLevel9_1;
  host::gpu::DriverType driver = host::gpu::DriverType::Hardware;
  host::gpu::Handle backBuffer = 0, backBufferView = 0;
  int32_t backBufferWidth = 0, backBufferHeight = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  int32_t displayWidth = 0, displayHeight = 0;
  int32_t defaultWidth = 0, defaultHeight = 0;  // the game's default window size
  uint32_t displayFlags = 0;
  bool vsync = true;
  bool textureInterpolation = false;
  bool keepAspect = false;
  int32_t maxTextureSize = 2048;
  uint32_t multisampleMask = 0;
  uint32_t requestedSamples = 0;
  bool deviceLostReported = false;
  host::gpu::Result putOffPresent = host::gpu::kOk;  // a put-off present's failure, not yet acted on
  bool tiledDrawCapReported = false;  // a tiled draw of too many tiles was skipped
  bool pathDrawCapReported = false;  // a path of too many vertices was skipped
  uint32_t tiledFailuresReported = 0;  // the causes of failed tiled sprite draws reported
  bool resizing = false;
  DeviceTexture* screenTexture = nullptr;
  DeviceTexture* fallbackTexture = nullptr;
  bool screenTexturesPresent = false;
  bool screenRead = false;  // the screen texture has been read back
  // What the runner shell shares with the device.
  bool fullscreenWanted = false;
  bool exclusiveFullscreen = false;
  bool borderlessFullscreen = false;
  bool windowActive = true;
  bool noVsyncRequest = false;
  bool liveWallpaper = false;
  int32_t monitorWidth = 0, monitorHeight = 0;
  // Display changes: the client size asked for (-1 / -1 none), the size
  // windowed mode uses, the windowed size to return to from full screen
  // (-1 / -1 none), and whether the next placement keeps the window's
  // top-left instead of centring it.
  int32_t pendingWidth = -1, pendingHeight = -1;
  int32_t windowedWidth = 640, windowedHeight = 480;
  int32_t returnWidth = -1, returnHeight = -1;
  bool keepWindowPosition = false;
  bool windowedBordered = true;  // the windowed style has a border and caption
  // The window's size as the runner shares it; the display's own copy until
  // the runner links its shared block.
  void (*getBlockSize)(int32_t* width, int32_t* height) = nullptr;
  void (*setBlockSize)(int32_t width, int32_t height) = nullptr;
  int32_t ownBlockWidth = 640, ownBlockHeight = 480;
  void (*freeSurfaces)() = nullptr;  // every surface freed before a display reset
};
extern DisplayState g_Display;

// Where devices come from; the OpenGL back end unless a test puts its own in.
void Graphics_SetGpuFactory(host::gpu::Factory* factory);  // null: the default
host::gpu::Factory* Graphics_GpuFactory();

bool GR_D3D_Init();
void GR_D3D_Finish();
// Closes the display and puts every graphics record back to its start (the
// reload loop's shutdown; tests).
void Graphics_ResetState();

namespace Graphics {
inline bool HasDevice() { return g_Display.device != nullptr; }
inline host::gpu::PresentGate* Dev() { return g_Display.device.get(); }
// Makes the present the last frame put off: before the window changes, and
// before a wait that paces the next frame, so that frame shows on time.
inline void ShowPendingFrame() {
  if (HasDevice()) Dev()->MakePendingPresent();
}

bool InitDisplay(uint32_t displayFlags);
void CreateDevice();
void CreateSwapChain(int32_t width, int32_t height, uint32_t displayFlags);
void OpenDevice(int32_t width, int32_t height, uint32_t displayFlags);
void RecreateDevice();
void CheckHResult(host::gpu::Result hr, const char* callText, const char* file, int32_t line);
// The display's release (the device interface's Shutdown ends here).
void ShutdownDisplay();
void ReleaseDeviceResources();
int32_t MaxTextureSizeFor(host::gpu::FeatureLevel level);

struct MonitorRect {
  int32_t left, top, right, bottom;
};
// The monitor the main window is on; else the primary one at (0, 0).
MonitorRect GetMonitorRect();
void GetMonitorSize(int32_t* width, int32_t* height);
// The refresh rate of the primary display in hertz, -1 when unknown.
int32_t GetDisplayFrequency();
int32_t GetCursorScreenX();
int32_t GetCursorScreenY();
// Flushes and reads a rectangle of the screen texture; format gets its format code.
uint32_t* ReadScreenPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* format);
// The screen's pixels are no longer wanted until it is next overwritten
// whole: a put-off copy into it is dropped rather than made.
void DiscardScreen();
// Bit 0 of flags: the screen texture is made again at the back buffer's size.
void RebuildScreenTexture(uint32_t flags);
int32_t BytesPerPixel(int32_t format);
// The 1 x 1 opaque white texture untextured shapes draw with.
DeviceTexture* WhiteTexture();
}  // namespace Graphics

#define GR_CHECK(hr, text) Graphics::CheckHResult((hr), (text), __FILE__, __LINE__)

// Display changes, counted down by the runner's frame: the pending window
// size applied while windowed (the window keeps its outer top-left), and the
// display reset at the end of the count.
void GR_Window_Resize();
// Clamps the size to the shared window size and sets port, viewport and the
// two-dimensional view for it.
void GR_Window_SetRenderSize(int32_t width, int32_t height);
namespace Graphics {
void ApplyPendingWindowSize();
// The window mode applied: style, placement, swap chain, screen texture and render size.
void ResizeWindow();
bool ResizeWindowOk();
void GetBlockSize(int32_t* width, int32_t* height);
void SetBlockSize(int32_t width, int32_t height);
}  // namespace Graphics

// The antialiasing levels the display supports as a bit set (2, 4, 8 ...);
// 0 until the graphics device reports them.
extern int32_t g_DisplayAACapability;
