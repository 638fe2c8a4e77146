#pragma once
// The frame: begin drawing into the screen texture, end it, copy it onto the
// back buffer, pace against the vertical blank (or sleep) and present; the
// clear of the current targets, the viewport and scissor. Main thread only.
#include <cstdint>

#include "Host/Gpu/Gpu.h"

struct FrameState {
  int32_t frameBegun = 0;
  int32_t batchesThisFrame = 0, mostBatches = 0;
  int32_t presents = 0;
  bool windowShown = false;
  // The last present's time, a present put off included once it is made.
  int64_t presentTime = 0;
  int64_t presentInFrame = 0;  // of a put-off present made inside this frame, kept out of its rate
  int64_t vblankWaitTime = 0;
  int64_t frameNumber = 0;
  int32_t framesCounted = 0;
  float realFps = 0.0f;
  int32_t lowestFps = 2147483647, highestFps = -2147483647 - 1, averageFps = 30;
  int64_t frameStartedAt = 0;  // for the real frame rate
  bool roomDrawn = false;       // this frame's room was drawn
  bool intoWindow = false;      // and the window is this frame's screen
  bool windowHoldsLast = false;  // the window shows a frame the screen does not hold
};
extern FrameState g_Frame;

struct DisplayTiming {
  int32_t method = 1;
  float refreshRate = 60.0f;
  float compositionRate = 60.0f;
  int32_t gameSpeed = 60;
  int32_t swapIntervalCount = 0;
  bool vblankTimingOff = false;
  int32_t changeCountdown = 0;
  int64_t frameStart = -1, previousFrameStart = -1;
  int64_t drift = 0;
  int64_t lastVBlank = -1;
  int64_t lastSyncCounter = -1;
  int64_t lastPresentCount = -1;
  int64_t measuredPeriod = 0;
  int32_t badWaits = 0;
  int64_t waits[60] = {};
  int32_t head = 0, tail = 0;
  int64_t counterFrequency = 1000000, counterBase = 0;
  int32_t lastMonitor = -1;
};
extern DisplayTiming g_DisplayTiming;

// The clock and sleep of the pacing; the runner's unless a test puts its own in.
struct GraphicsClock {
  int64_t (*now)();
  void (*sleep)(int64_t microseconds);
};
void Graphics_SetClock(const GraphicsClock* clock);  // null: the runner's

// What a present reads of the displays: the compositor's refresh rate
// (false when it gives none), the monitor the window is on (-1 none) and
// that monitor's refresh rate (0 unknown). The window layer's unless a test
// puts its own in.
struct MonitorQuery {
  bool (*compositionRate)(float* hz);
  int32_t (*windowMonitor)();
  int32_t (*displayFrequency)(int32_t monitor);
};
void Graphics_SetMonitorQuery(const MonitorQuery* query);  // null: the window layer's

// What the first present does to show the window (show it, update it, pump
// the messages once); the runner shell puts it in.
void Graphics_SetWindowShowHook(void (*show)());

// The debug overlay's frame: begun at every device frame start, ended inside
// the frame end after the game's drawing; the runner shell puts it in.
void Graphics_SetOverlayFrameHooks(void (*begin)(), void (*end)());

// The runner's own version, shown in the overlay's menu bar.
constexpr int32_t kKovraVersion[4] = {2024, 1400, 0, 888};
// "Kovra v%d.%d.%d.%d", then " - v%d.%d.%d.%d %s" when the game's version is known.
void Graphics_MenuBarText(char* out, int32_t size, const int32_t* gameVersion, const char* gameName);

bool Graphics_FrameBegin();
bool Graphics_FrameEnd(bool present);
bool GR_D3D_FrameOnce();

namespace Graphics {
bool StartFrame();
bool EndFrame();
bool Present();
void PresentSwapChain();
// The device gate's hooks around a present it put off: its time joins the
// frame's figures, and a failure waits in g_Display for ActOnPutOffPresent.
void BeforePutOffPresent();
void AfterPutOffPresent(host::gpu::Result hr);
// What a put-off present answered, acted on as a present's answer is: the
// frame's start and end call it, where the device may be made again.
void ActOnPutOffPresent();
// What a present answered, acted on: a lost device is made again, a swap
// chain that no longer fits the window made anew, other failures reported.
void ActOnPresent(host::gpu::Result hr);
// This frame draws its room: the screen, or the window it has become, holds it.
void FrameDrawsRoom();
// From here to the present the window is the screen: what is drawn lands in
// it, and the present only shows it.
void WindowIsScreen();
// Follows the refresh rate of the display the window is on.
void TrackRefreshRate();
bool WaitForPresentTime();
void WaitForVBlanks(int32_t n);
int64_t UpdateFrameStatistics();
void Clear(uint32_t colour, int32_t stencil, int32_t flags, float depth);
void SetViewPort(int32_t x, int32_t y, int32_t w, int32_t h);
void SetScissor(int32_t x, int32_t y, int32_t w, int32_t h);
struct Rect4 {
  int32_t x, y, w, h;
};
Rect4 CurrentViewPort();
// The rectangle last given to SetScissor (SetViewPort sets it too).
Rect4 CurrentScissor();
}  // namespace Graphics
