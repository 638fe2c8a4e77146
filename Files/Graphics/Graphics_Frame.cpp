/*
 * Drives one frame from start to present and paces it. StartFrame makes the screen texture the
 * target, EndFrame sends what is left to draw and works out the frame rates, and Present brings
 * the result to the window and goes through PresentSwapChain, which waits in WaitForPresentTime
 * first when pacing is on. g_Frame carries the figures and flags between these steps and
 * g_DisplayTiming the state of the pacing, with times in microseconds from s_Clock. Targets,
 * viewport and batch are shared with the rest of the drawing, so code that changes targets sends
 * the collected batch first. Answering a failed present can make the device again, which is why
 * HasDevice is asked afresh after it.
 */
#include "Files/Graphics/Graphics_Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Host/Clock/Clock.h"
#include "Host/Window/Window.h"
#include "Platform/FrameClock.h"

using namespace host::gpu;

FrameState g_Frame;
DisplayTiming g_DisplayTiming;

namespace {
// The pacing counts in microseconds and the host clock takes a thousand units for each.
void RealSleep(int64_t microseconds) { host::clock::SleepFor(microseconds * 1000); }
const GraphicsClock kRealClock = {&Timing_GetTime, &RealSleep};
GraphicsClock s_Clock = kRealClock;
void (*s_ShowWindow)() = nullptr;
void (*s_OverlayBegin)() = nullptr;
void (*s_OverlayEnd)() = nullptr;

// The compositor's rate is the window's display's on this platform.
bool WindowCompositionRate(float* hz) {
  const int32_t rate = host::window::DisplayRefreshRate(host::window::WindowDisplayIndex());
  // False leaves the out value alone, and TrackRefreshRate then goes on with the rates it had.
  if (rate <= 0) return false;
  *hz = static_cast<float>(rate);
  return true;
}
const MonitorQuery kWindowMonitors = {&WindowCompositionRate, &host::window::WindowDisplayIndex,
                                      &host::window::DisplayRefreshRate};
MonitorQuery s_Monitors = kWindowMonitors;

Graphics::Rect4 s_ViewPort{0, 0, 0, 0};
Graphics::Rect4 s_Scissor{0, 0, 0, 0};

int64_t Now() { return s_Clock.now(); }
int64_t s_PutOffStart = 0;  // when the gate began a put-off present

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets world, view and projection to identity, keeping them in saved.
void IdentityMatrices(BuiltinMatrices* saved) {
  *saved = g_BuiltinMatrices;
  // Sixteen floats of four bytes each. The arrays are written directly, so the dirty flag below is
  // what gets the new matrices to the shaders.
  memcpy(g_BuiltinMatrices.world, kIdentity, 64);
  memcpy(g_BuiltinMatrices.view, kIdentity, 64);
  memcpy(g_BuiltinMatrices.projection, kIdentity, 64);
  g_D3DDirty |= DIRTY_MATRICES;
}
void RestoreMatrices(const BuiltinMatrices& saved) {
  g_BuiltinMatrices = saved;
  g_D3DDirty |= DIRTY_MATRICES;
}

// Equal head and tail mean an empty ring. The old samples stay in the array unread, so the count
// of bad ones has to go to zero together with the indices.
void ClearWaits() {
  g_DisplayTiming.badWaits = 0;
  g_DisplayTiming.head = g_DisplayTiming.tail = 0;
}

// Length of one refresh in microseconds: 60 Hz gives about 16667.
float Period() { return 1000000.0f / g_DisplayTiming.refreshRate; }

// Enters one wait into the history; a wait over 1.1 periods is bad.
void RecordWait(int64_t duration, bool failed) {
  DisplayTiming& t = g_DisplayTiming;
  // At 60 Hz the limit is about 18333, so a failed wait that came back after 200 is entered as
  // 18334 and counts as bad.
  const double limit = 1.1 * Period();
  // A failed wait is kept as a bad one, so it leaves the count when it leaves the ring.
  if (failed && duration <= limit) duration = static_cast<int64_t>(limit) + 1;
  // One slot stays free to tell full from empty, so the ring of 60 holds at most 59 waits. When
  // full, the oldest leaves first, and takes its share of badWaits with it.
  const int32_t next = (t.head + 1) % 60;
  if (next == t.tail) {
    if (static_cast<double>(t.waits[t.tail]) > limit) --t.badWaits;
    t.tail = (t.tail + 1) % 60;
  }
  t.waits[t.head] = duration;
  t.head = next;
  if (static_cast<double>(duration) > limit) ++t.badWaits;
  // Ten bad waits among those held end vertical blank timing. It stays off until TrackRefreshRate
  // finds the window on another monitor.
  if (t.badWaits >= 10) {
    ErrorConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
    ClearWaits();
    t.vblankTimingOff = true;
  }
}

// Asked before waiting on a vertical blank. A failure turns the blank timing off for later frames
// too, not just for this wait.
bool GetOutput() {
  if (!Failed(Graphics::Dev()->ContainingOutput())) return true;
  ErrorConsole->Output("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
  g_DisplayTiming.vblankTimingOff = true;
  ClearWaits();
  return false;
}

// Waits for one blank and enters how long it took. The failure is passed along because a wait that
// fails at once would look like a good short one.
void TimedWait() {
  const int64_t t0 = Now();
  const Result hr = Graphics::Dev()->WaitForVBlank();
  if (Failed(hr)) ErrorConsole->Output("Error 0x%08x waiting for vblank\n", static_cast<uint32_t>(hr));
  RecordWait(Now() - t0, Failed(hr));
}

void DrawStripPerTarget(int32_t format, const void* vertices) {
  Graphics::DrawBuiltinStrip(format, vertices, 4, nullptr);
}

// A whole colour clear of the application surface, while the room draws
// into it alone, leaves nothing of what it held: when the draw pass lets it,
// the window takes the surface's place there and the frame goes on in the
// window, its pixels the same. The depth and stencil go along: cleared
// now, or still waiting for a clear put off (no draw has used them since).
bool WindowTakesApplicationSurface(RenderTargetLevel& level, int32_t count, const DeviceTexture* depth,
                                   int32_t flags) {
  // In flags, 1 is colour, 2 depth and 4 stencil. Only slot 0 may be in use and the surface stack
  // must be one deep, so no other target depends on the surface.
  SurfaceState& st = g_Surfaces;
  if (!st.windowMayTakeApp || st.appInWindow || (flags & 1) == 0 || count != 1 || depth == nullptr ||
      st.stackCount != 1 || st.slots[0] != ApplicationSurfaceId || st.slots[1] != -1 || st.slots[2] != -1 ||
      st.slots[3] != -1)
    return false;
  float value = 1.0f;
  uint8_t stencil = 0;
  const bool both = (flags & 6) == 6;
  // Without both depth and stencil in flags, a pending clear must supply their values. With flags
  // 3, for instance, the window first gets the pending depth and stencil, and the caller's Clear
  // then overwrites the depth alone.
  if (!both && !Graphics::Dev()->PendingDepthStencilClear(depth->texture, &value, &stencil)) return false;
  Graphics::FlushBatch();
  level.colour[0] = nullptr;
  level.depth = nullptr;
  Graphics::ApplyRenderTargets();
  if (!both) Graphics::Dev()->ClearWindowDepthStencil(true, true, value, stencil);
  // Set before returning, so that when Clear calls itself for the new target this test fails at
  // once and the recursion ends after one step.
  st.appInWindow = true;
  return true;
}
}  // namespace

void Graphics_SetClock(const GraphicsClock* clock) { s_Clock = clock != nullptr ? *clock : kRealClock; }
void Graphics_SetWindowShowHook(void (*show)()) { s_ShowWindow = show; }
void Graphics_SetOverlayFrameHooks(void (*begin)(), void (*end)()) {
  s_OverlayBegin = begin;
  s_OverlayEnd = end;
}
void Graphics_SetMonitorQuery(const MonitorQuery* query) { s_Monitors = query != nullptr ? *query : kWindowMonitors; }

void Graphics_MenuBarText(char* out, int32_t size, const int32_t* game, const char* name) {
  // snprintf returns the length the full text would need, so n < size means it fitted with its
  // terminator. The second part then starts on that terminator; after a cut-off first part it is
  // left out.
  int n = snprintf(out, static_cast<size_t>(size), "Kovra v%d.%d.%d.%d", kKovraVersion[0], kKovraVersion[1],
                   kKovraVersion[2], kKovraVersion[3]);
  if (game != nullptr && n >= 0 && n < size) {
    snprintf(out + n, static_cast<size_t>(size - n), " - v%d.%d.%d.%d %s", game[0], game[1], game[2], game[3],
             name != nullptr ? name : "");
  }
}

bool Graphics_FrameBegin() {
  if (!Graphics::HasDevice()) return false;
  Graphics::ActOnPutOffPresent();
  // Acting on the failed present may have replaced the device, so it is asked for a second time.
  if (!Graphics::HasDevice()) return false;
  ProfilerScope section(PROFILE_ENGINE, PROFILE_START_FRAME);
  Graphics::StartFrame();
  return true;
}

bool Graphics_FrameEnd(bool present) {
  if (!Graphics::HasDevice()) return false;
  {
    ProfilerScope section(PROFILE_ENGINE, PROFILE_END_FRAME);
    Graphics::EndFrame();
  }
  if (present) {
    const int64_t t0 = Now();
    Graphics::Present();
    // Present's whole time less the wait for the blank, which PresentSwapChain measured. The wait
    // is idle time and would otherwise count as cost of presenting.
    g_Frame.presentTime = Now() - t0 - g_Frame.vblankWaitTime;
  } else {
    // A frame that is not presented still has to keep the game's pace; whether it was late is of
    // no interest here.
    Graphics::WaitForPresentTime();
    g_Frame.presentTime = 0;
  }
  return true;
}

// Runs the three steps back to back, without the profiler sections and without setting presentTime
// as Graphics_FrameEnd does.
bool GR_D3D_FrameOnce() {
  Graphics::StartFrame();
  Graphics::EndFrame();
  Graphics::Present();
  return true;
}

namespace Graphics {

bool StartFrame() {
  if (!HasDevice()) return true;
  // A repeated start within one frame keeps the targets and the start time and only begins the
  // overlay again.
  if (g_Frame.frameBegun != 0) {
    if (s_OverlayBegin != nullptr) s_OverlayBegin();
    return true;
  }
  UnbindAllStages();
  FlushBatch();
  RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  level.colour[0] = g_Display.screenTexture;
  level.depth = g_Display.screenTexture;
  ApplyRenderTargets();
  g_Frame.frameBegun = 1;
  g_Frame.frameStartedAt = Now();
  if (s_OverlayBegin != nullptr) s_OverlayBegin();
  return true;
}

bool EndFrame() {
  if (g_Frame.frameBegun == 0) return true;
  // The overlay draws before the last flush below, so its drawing still belongs to this frame.
  if (s_OverlayEnd != nullptr && HasDevice()) s_OverlayEnd();
  // The time of a put-off present made inside the frame is taken out, and the result is held to at
  // least 1 so the divisions below have a divisor.
  const int64_t frameTime = std::max<int64_t>(Now() - g_Frame.frameStartedAt - g_Frame.presentInFrame, 1);
  g_Frame.presentInFrame = 0;
  g_Frame.realFps = 1000000.0f / static_cast<float>(frameTime);
  // realFps counts the frame's own work, while rate adds the last present. With 10000 of work and
  // 6667 of presenting, realFps is 100 and rate is 59, cut to a whole number.
  const auto rate = static_cast<int32_t>(1000000 / (frameTime + std::max<int64_t>(g_Frame.presentTime, 0)));
  // The first 101 frames are left out of the figures. The average gives the newest frame half the
  // weight: 30 followed by a rate of 60 becomes 45.
  if (g_Frame.framesCounted > 100) {
    g_Frame.lowestFps = std::min(g_Frame.lowestFps, rate);
    g_Frame.highestFps = std::max(g_Frame.highestFps, rate);
    g_Frame.averageFps = (g_Frame.averageFps + rate) / 2;
  }
  ++g_Frame.framesCounted;
  if (HasDevice()) {
    FlushBatch();
    EndFrameBatch();
    ++g_Frame.frameNumber;
    g_Frame.mostBatches = std::max(g_Frame.mostBatches, g_Frame.batchesThisFrame);
    g_Frame.batchesThisFrame = 0;
  }
  g_Frame.frameBegun = 0;
  return true;
}

void FrameDrawsRoom() { g_Frame.roomDrawn = true; }

// Empty target slots stand for the window. This only works while the back buffer is the window
// itself; otherwise the call changes nothing and Present copies the screen as usual.
void WindowIsScreen() {
  if (!HasDevice() || !Dev()->BackBufferIsWindow()) return;
  FlushBatch();
  RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  level.colour[0] = nullptr;
  level.depth = nullptr;
  ApplyRenderTargets();
  g_Frame.intoWindow = true;
}

// Takes one of three ways: show a frame already drawn in the window, keep the window's last frame
// when no room was drawn, or bring the screen texture over. Each ends by following the refresh
// rate for the next wait.
bool Present() {
  ActOnPutOffPresent();
  if (!HasDevice()) return true;
  if (!g_Frame.windowShown) {
    const int times = (g_Display.displayFlags & kDisplayShowOnce) != 0 ? 1 : 10;
    for (int i = 0; i < times; ++i) {
      if (s_ShowWindow != nullptr) s_ShowWindow();
    }
    g_Frame.windowShown = true;
  }
  const bool drawn = g_Frame.roomDrawn, intoWindow = g_Frame.intoWindow;
  // Taken and cleared together before any early return, so that the next frame starts with neither
  // flag set.
  g_Frame.roomDrawn = g_Frame.intoWindow = false;
  if (intoWindow) {
    // The frame is in the window already.
    FlushBatch();
    g_Frame.windowHoldsLast = true;
    // At a countdown of 1 the swap is left out, just as WaitForPresentTime does not wait then.
    if (g_DisplayTiming.changeCountdown != 1) PresentSwapChain();
    TrackRefreshRate();
    return true;
  }
  if (!drawn && g_Frame.windowHoldsLast) {
    // The screen does not hold what the window shows, and a swap would show
    // a back buffer left undefined: the window keeps its frame.
    FlushBatch();
    // Nothing is swapped, but the wait keeps a loop without drawing from running ahead of the game
    // speed.
    WaitForPresentTime();
    TrackRefreshRate();
    return true;
  }
  g_Frame.windowHoldsLast = false;
  // The back buffer becomes the target.
  const bool pushed = g_TargetStack.current < 8;
  // The null targets below go into a level of their own, so the pop at the end brings back what
  // was bound before.
  if (pushed) PushTargetLevel();
  RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  FlushBatch();
  level.colour[0] = nullptr;
  level.depth = nullptr;
  ApplyRenderTargets();
  for (int32_t i = 1; i < 4; ++i) {
    FlushBatch();
    level.colour[i] = nullptr;
    ApplyRenderTargets();
  }
  // The screen texture onto the back buffer as one quad.
  BuiltinMatrices saved;
  IdentityMatrices(&saved);
  ApplyRenderState(RS_ALPHABLENDENABLE, 0);
  // Kept after blending went off, so putting it back leaves blending off as well; the explicit
  // call further down turns it on for what follows.
  const D3DStateSettings keep = g_D3DStates;
  ApplyRenderState(RS_COLORWRITEENABLE, 15);
  ApplyRenderState(RS_ALPHATESTENABLE, 0);
  ApplyRenderState(RS_CULLMODE, 0);
  ApplyRenderState(RS_ZENABLE, 0);
  const Rect4 viewport = s_ViewPort;
  SetViewPort(0, 0, g_Display.backBufferWidth, g_Display.backBufferHeight);
  // The device draws into the window the right way up, as into a texture.
  const VertexTextured quad[4] = {{0, 1, 0xFFFFFFFF, -1, -1, 0},
                                  {0, 0, 0xFFFFFFFF, -1, 1, 0},
                                  {1, 1, 0xFFFFFFFF, 1, -1, 0},
                                  {1, 0, 0xFFFFFFFF, 1, 1, 0}};
  // A screen of one colour the device knows without reading it reaches the
  // window as a clear: the pixels the quad would write, without its pass.
  // A device that copies the screen into the window whole does so without
  // the pass.
  float solid[4];
  DeviceTexture* screen = g_Display.screenTexture;
  // The two shortcuts need a texture that exists and is not multisampled; anything else goes
  // through the quad.
  const bool whole = screen != nullptr && screen->texture != 0 && screen->multisample == 0;
  FlushBatch();
  if (whole && Dev()->SolidColour(screen->texture, solid)) {
    Dev()->ClearRenderTargetView(g_Display.backBufferView, solid);
  } else if (!whole || !Dev()->ShowTexture(screen->texture)) {
    DrawBuiltinStrip(kVertexFormatTextured, quad, 4, screen);
  }
  RestoreMatrices(saved);
  g_D3DStates = keep;
  // The states were put back by plain assignment, which no ApplyRenderState call saw. Marking
  // everything dirty has them all sent again.
  g_D3DDirty = 0xFFFFFFFF;
  ApplyRenderState(RS_ALPHABLENDENABLE, 1);
  (void)viewport;
  SetViewPort(0, 0, g_Display.windowWidth, g_Display.windowHeight);
  FlushBatch();
  if (g_TargetStack.current > 0) PopTargetLevel();
  ApplyRenderTargets();
  if (g_DisplayTiming.changeCountdown != 1) PresentSwapChain();
  TrackRefreshRate();
  return true;
}

void TrackRefreshRate() {
  DisplayTiming& t = g_DisplayTiming;
  float composition = 0.0f;
  // Without a composition rate both fields keep their earlier values.
  if (s_Monitors.compositionRate(&composition)) t.compositionRate = t.refreshRate = composition;
  const int32_t monitor = s_Monitors.windowMonitor();
  if (monitor != t.lastMonitor) {
    // Another monitor: its vertical blanks get a fresh chance.
    ClearWaits();
    t.vblankTimingOff = false;
    t.lastMonitor = monitor;
  }
  float candidate = t.refreshRate;
  const auto f = static_cast<float>(monitor >= 0 ? s_Monitors.displayFrequency(monitor) : 0);
  // The monitor's own rate replaces the compositor's only when they differ by more than 1 percent,
  // and the lower of candidate and compositor wins. With a compositor at 60, a monitor at 50 gives
  // 50 and one at 144 still gives 60; 143 against 144 counts as the same.
  if (f > 0.0f && std::max(f, t.refreshRate) / std::min(f, t.refreshRate) > 1.01f) candidate = f;
  t.refreshRate = std::min(candidate, t.compositionRate);
}

void PresentSwapChain() {
  DisplayTiming& t = g_DisplayTiming;
  // Reset here because Graphics_FrameEnd subtracts it, and the way without pacing does not measure
  // a wait.
  g_Frame.vblankWaitTime = 0;
  uint32_t interval;
  bool paced = true;
  if ((t.method == 1 || t.method == 3) && !t.vblankTimingOff) {
    const int64_t t0 = Now();
    const bool late = WaitForPresentTime();
    g_Frame.vblankWaitTime = Now() - t0;
    // A frame on time waits for the next blank. A late one goes out at once, unless a swap
    // interval is set and vsync is on.
    interval = !late ? 1 : (t.swapIntervalCount != 0 && g_Display.vsync ? 1 : 0);
  } else {
    interval = g_Display.vsync && !g_Display.noVsyncRequest ? 1 : 0;
    paced = interval != 0;
  }
  ++g_Frame.presents;
  // Without pacing the interval is 0 here, so putting the present off gives up no wait for a
  // blank.
  if (!paced && Dev()->PresentWaitsForDrawing()) {
    // Made when the device is next needed, or before the loop sleeps: the
    // wait for the frame's drawing overlaps the CPU work up to then.
    Dev()->PresentLater(interval);
    return;
  }
  ActOnPresent(Dev()->Present(interval));
}

void BeforePutOffPresent() { s_PutOffStart = Now(); }

void AfterPutOffPresent(Result hr) {
  const int64_t spent = Now() - s_PutOffStart;
  g_Frame.presentTime += spent;
  // The present belongs to an earlier frame. EndFrame takes this sum off again, so the current
  // frame's rate does not suffer for it.
  if (g_Frame.frameBegun != 0) g_Frame.presentInFrame += spent;
  // Only a failure is stored, so a later success cannot wipe out one that still waits to be acted
  // on.
  if (Failed(hr)) g_Display.putOffPresent = hr;
}

void ActOnPutOffPresent() {
  const Result hr = g_Display.putOffPresent;
  if (!Failed(hr)) return;
  // Cleared before acting, so one failure is acted on once.
  g_Display.putOffPresent = kOk;
  ActOnPresent(hr);
}

void ActOnPresent(Result hr) {
  if (hr == kDeviceRemoved || hr == kDeviceReset) {
    RecreateDevice();
  } else if (hr == kInvalidCall) {
    // An inactive window is left as it is. Otherwise the swap chain comes first and the screen
    // textures after it, followed by a pause of one second.
    if (g_Display.windowActive) {
      CreateSwapChain(g_Display.backBufferWidth, g_Display.backBufferHeight, g_Display.displayFlags);
      RecreateScreenTextures();
      s_Clock.sleep(1000000);
    }
  } else {
    GR_CHECK(hr, "");
  }
}

// Waits until the next frame is due and returns true when it is late or not to be paced. Method 2
// does no waiting, method 3 aims at a computed deadline, and the rest sleep and then wait for one
// blank. The error of each wait goes into drift and is made up in the next.
bool WaitForPresentTime() {
  DisplayTiming& t = g_DisplayTiming;
  if (t.method == 2) return true;
  const float period = Period();
  // At game speed 60 a frame lasts 16666. Speeds below 1 count as 1, which also keeps zero out of
  // the division.
  const int64_t frame = static_cast<int64_t>(1000000.0 / std::max(t.gameSpeed, 1));
  bool late = false;
  if (t.method == 3) {
    int64_t now = Now();
    if (t.frameStart == -1) t.frameStart = now;
    t.previousFrameStart = t.frameStart;
    int64_t deadline = t.frameStart + t.drift + frame;
    int64_t nudge = 0, blank = 0;
    if (t.swapIntervalCount > 0 && t.lastVBlank >= 0) {
      // k is the number of whole periods from the last known blank to the deadline, and blank the
      // time of the last one before it.
      const auto k = static_cast<int64_t>(static_cast<double>(deadline - t.lastVBlank) / period);
      blank = static_cast<int64_t>(static_cast<double>(t.lastVBlank) + static_cast<double>(k) * period);
      const auto phase =
          static_cast<int64_t>(static_cast<double>(deadline - t.lastVBlank) - static_cast<double>(k) * period);
      // Moves the deadline an eighth of the way towards the middle between two blanks, where small
      // errors do not tip it over to the next. At 60 Hz a deadline 2000 after a blank moves 791
      // later, and one 12000 after it 458 earlier.
      nudge = static_cast<int64_t>((period / 2.0 - static_cast<double>(phase)) * 0.125);
      deadline += nudge;
    }
    if (t.changeCountdown == 1) {
    } else if (t.swapIntervalCount <= 0) {
      late = true;
    } else {
      // A paced frame shows on time: a present put off goes before the wait.
      ShowPendingFrame();
      // Showing the pending frame may have taken time, so the clock is read again before counting
      // blanks.
      now = Now();
      const auto margin = static_cast<int64_t>(0.1 * period);
      // Whole periods that fit before the deadline less a tenth of a period. With 33000 to go at
      // 60 Hz that is 1; the rest is slept. If none fits but a blank still lies ahead by more than
      // the margin, that one is waited for.
      auto n = static_cast<int64_t>(static_cast<double>(deadline - margin - now) / period);
      if (n == 0 && blank > 0 && now < blank - margin) n = 1;
      if (n > 0) WaitForVBlanks(static_cast<int32_t>(n));
      now = Now();
      if (now >= deadline) {
        late = true;
      } else {
        s_Clock.sleep(std::min<int64_t>(deadline - now, 1000000));
      }
    }
    now = Now();
    t.frameStart = now;
    if (t.previousFrameStart != -1) {
      // Waking 300 after the deadline with no earlier drift or nudge leaves -300, which brings the
      // next deadline forward by as much. The clamp keeps one long stall from shifting more than a
      // frame.
      t.drift = std::clamp<int64_t>(t.drift + t.previousFrameStart + frame + nudge - now, -frame, frame);
    }
    return late;
  }
  // Taken before the first start time is filled in, so the first frame sees -1 below and leaves
  // drift alone.
  t.previousFrameStart = t.frameStart;
  int64_t now = Now();
  if (t.frameStart == -1) t.frameStart = now;
  if (t.changeCountdown == 1) {
  } else if (t.swapIntervalCount <= 0) {
    late = true;
  } else if (now - t.frameStart - t.drift >= frame) {
    late = true;
  } else {
    ShowPendingFrame();
    const int64_t elapsed = Now() - t.frameStart;
    // Sleeps to 1500 before the due time and leaves the rest to the vertical blank. With a frame
    // of 16666, 5000 gone and no drift, that is 10166.
    s_Clock.sleep(std::clamp<int64_t>(frame - 1500 - elapsed + t.drift, 0, 1000000));
    if (GetOutput()) TimedWait();
  }
  now = Now();
  t.frameStart = now;
  if (t.previousFrameStart != -1) {
    const auto p = static_cast<int64_t>(period);
    t.drift = std::clamp<int64_t>(t.drift + t.previousFrameStart + frame - now, -p, p);
  }
  return late;
}

void WaitForVBlanks(int32_t n) {
  if (n <= 0 || !HasDevice()) return;
  if (!GetOutput()) return;
  // TimedWait can turn the blank timing off through RecordWait, so the flag is tested before each
  // wait.
  for (int32_t i = 0; i < n && !g_DisplayTiming.vblankTimingOff; ++i) TimedWait();
}

// Measures the real time between presents from the device's counters and finds the last blank,
// which the method 3 wait aligns to. Returns -1 when there is nothing to measure or no swap
// interval is set.
int64_t UpdateFrameStatistics() {
  DisplayTiming& t = g_DisplayTiming;
  if (t.method != 3 || t.vblankTimingOff || !HasDevice()) return -1;
  FrameStatistics stats;
  if (Failed(Dev()->GetFrameStatistics(&stats))) return -1;
  // Statistics already seen are skipped: the present count must have changed and the counter moved
  // on.
  if (static_cast<int64_t>(stats.presentCount) != t.lastPresentCount && stats.syncCounter > t.lastSyncCounter) {
    if (t.lastSyncCounter == -1) {
      // One sample gives no distance yet, so the game's own frame time stands in until the next.
      t.measuredPeriod = static_cast<int64_t>(1000000.0 / std::max(t.gameSpeed, 1));
    } else {
      if (t.counterFrequency == 0 || stats.syncCounter < 1) return -1;
      if (t.lastSyncCounter > 0) {
        const int64_t presents = static_cast<int64_t>(stats.presentCount) - t.lastPresentCount;
        if (presents != 0) {
          // With a counter of 1000000 a second, 33333 ticks over 2 presents give a period of
          // 16666.
          t.measuredPeriod = ((stats.syncCounter - t.lastSyncCounter) * 1000000 / t.counterFrequency) / presents;
        }
        t.lastVBlank = (stats.syncCounter - t.counterBase) * 1000000 / t.counterFrequency;
      }
    }
    t.lastSyncCounter = stats.syncCounter;
    t.lastPresentCount = stats.presentCount;
  }
  return t.swapIntervalCount >= 1 ? t.measuredPeriod : -1;
}

Rect4 CurrentViewPort() { return s_ViewPort; }

void SetViewPort(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Stored even without a device, so CurrentViewPort answers the same either way.
  s_ViewPort = {x, y, w, h};
  if (!HasDevice()) return;
  Viewport vp;
  vp.x = static_cast<float>(x);
  vp.y = static_cast<float>(y);
  vp.w = static_cast<float>(w);
  vp.h = static_cast<float>(h);
  Dev()->SetViewport(vp);
  // The scissor follows the viewport, so a narrower scissor has to be set after this call, not
  // before.
  SetScissor(x, y, w, h);
}

Rect4 CurrentScissor() { return s_Scissor; }

void SetScissor(int32_t x, int32_t y, int32_t w, int32_t h) {
  s_Scissor = {x, y, w, h};
  if (!HasDevice()) return;
  // The far edges in 64 bits, held to the 32-bit range the device takes.
  auto edge = [](int32_t from, int32_t size) {
    // For example, 10 plus a size of 2147483647 exceeds the range and is held at 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + size, INT32_MIN, INT32_MAX));
  };
  Dev()->SetScissor(ScissorRect{x, y, edge(x, w), edge(y, h)});
}

// Clears the targets of the current level within the viewport. A viewport over the whole target
// uses the device's clears; a smaller one draws a quad, since those clears take no rectangle here.
void Clear(uint32_t colour, int32_t stencil, int32_t flags, float depth) {
  if (!HasDevice() || flags == 0) return;
  Device* dev = Dev();
  const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  DeviceTexture* targets[4];
  int32_t count = 0;
  for (DeviceTexture* c : level.colour) {
    if (c != nullptr && c->targetView != 0) targets[count++] = c;
  }
  // With no colour target bound the window is what gets cleared, so its size decides whether the
  // viewport covers everything.
  int32_t width = g_Display.windowWidth, height = g_Display.windowHeight;
  if (count > 0) {
    width = targets[0]->width;
    height = targets[0]->height;
  }
  // The depth of the level: a colour target's own, or a depth texture bound by itself.
  Handle depthView = 0;
  const DeviceTexture* depthTexture = nullptr;
  if (level.depth != nullptr) {
    const DeviceTexture* d = level.depth->depth != nullptr ? level.depth->depth : level.depth;
    if ((d->flags & TEX_DEPTH) != 0) {
      depthView = d->targetView;
      depthTexture = d;
    }
  }
  const Rect4 vp = s_ViewPort;
  if (vp.x == 0 && vp.y == 0 && vp.w == width && vp.h == height) {
    if (WindowTakesApplicationSurface(g_TargetStack.levels[g_TargetStack.current], count, depthTexture, flags)) {
      // The targets have changed, so count, size and depth view are worked out again from the
      // start.
      Clear(colour, stencil, flags, depth);
      return;
    }
    const D3DStateSettings keep = g_D3DStates;
    ApplyRenderState(RS_COLORWRITEENABLE, 15);
    if ((flags & 1) != 0) {
      // Red is the lowest byte and alpha the highest: 0xFF0000FF becomes (1, 0, 0, 1).
      const float rgba[4] = {
          static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
          static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
      if (count == 0) {
        dev->ClearRenderTargetView(g_Display.backBufferView, rgba);
      } else {
        for (int32_t i = 0; i < count; ++i) dev->ClearRenderTargetView(targets[i]->targetView, rgba);
      }
    }
    if ((flags & 6) != 0 && depthView != 0) {
      dev->ClearDepthStencilView(depthView, (flags & 2) != 0, (flags & 4) != 0, depth, static_cast<uint8_t>(stencil));
    } else if ((flags & 6) != 0 && count == 0 && level.depth == nullptr) {
      // The window's depth and stencil stand with it.
      dev->ClearWindowDepthStencil((flags & 2) != 0, (flags & 4) != 0, depth, static_cast<uint8_t>(stencil));
    }
    g_D3DStates = keep;
    g_D3DDirty = 0xFFFFFFFF;
    return;
  }
  // A partial clear draws a quad over the viewport.
  BuiltinMatrices saved;
  IdentityMatrices(&saved);
  const D3DStateSettings keep = g_D3DStates;
  ApplyRenderState(RS_CULLMODE, 0);
  ApplyRenderState(RS_ALPHATESTENABLE, 0);
  ApplyRenderState(RS_ALPHABLENDENABLE, 0);
  // The quad is drawn even for depth or stencil alone; the write mask then keeps its colour out of
  // the target.
  ApplyRenderState(RS_COLORWRITEENABLE, (flags & 1) != 0 ? 15 : 0);
  // Depth is written only while the depth test is on, so the test follows the depth bit.
  ApplyRenderState(RS_ZENABLE, (flags & 2) != 0 ? 1 : 0);
  if ((flags & 2) != 0) {
    ApplyRenderState(RS_ZFUNC, 8);
    ApplyRenderState(RS_ZWRITEENABLE, 1);
  }
  ApplyRenderState(RS_STENCILENABLE, (flags & 4) != 0 ? 1 : 0);
  if ((flags & 4) != 0) {
    ApplyRenderState(RS_STENCILFUNC, 8);
    ApplyRenderState(RS_STENCILMASK, 0xFFFFFFFF);
    ApplyRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFF);
    ApplyRenderState(RS_STENCILPASS, 3);
    ApplyRenderState(RS_STENCILREF, static_cast<uint32_t>(stencil));
  }
  const bool pushed = count > 1;
  // The loop rebinds the colour slots for each target; a level of its own lets the pop restore the
  // caller's set.
  if (pushed) PushTargetLevel();
  const VertexColour quad[4] = {
      {-1, -1, depth, colour}, {-1, 1, depth, colour}, {1, -1, depth, colour}, {1, 1, depth, colour}};
  if (count > 1) {
    // One quad per target, each bound alone with the level's depth target.
    RenderTargetLevel& own = g_TargetStack.levels[g_TargetStack.current];
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t c = 0; c < 4; ++c) own.colour[c] = c == 0 ? targets[i] : nullptr;
      ApplyRenderTargets();
      DrawStripPerTarget(kVertexFormatColour, quad);
    }
  } else {
    DrawStripPerTarget(kVertexFormatColour, quad);
  }
  if (pushed) {
    PopTargetLevel();
    ApplyRenderTargets();
  }
  RestoreMatrices(saved);
  g_D3DStates = keep;
  g_D3DDirty = 0xFFFFFFFF;
}

}  // namespace Graphics
