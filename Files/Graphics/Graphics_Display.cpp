/*
 * Brings the GPU device and its swap chain up, resizes them, rebuilds them after a device loss and
 * tears them down, with g_Display as the shared record. GR_D3D_Init goes through InitDisplay and
 * OpenDevice to CreateDevice and then CreateSwapChain, which needs the device; a later
 * CreateSwapChain call resizes the chain that exists. A removed device leads to RecreateDevice,
 * which drops what belongs to the old device before it makes a new one. Device creation may fail,
 * so callers test HasDevice() before they use Dev(). GR_D3D_Finish releases things in the opposite
 * direction, and Graphics_ResetState also puts the module's globals back to their starting values.
 */
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Files/Base/Console.h"
#include "Files/Base/PixelFormat.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Window/Window.h"

using namespace host::gpu;

DisplayState g_Display;
int32_t g_DisplayAACapability = 0;

namespace {
// Not owned here. Null selects the OpenGL factory, and a replacement has to be set before
// CreateDevice runs to have an effect.
Factory* s_Factory = nullptr;
DeviceTexture* s_WhiteTexture = nullptr;

void DeviceFlush() { Graphics::FlushBatch(); }
// The static_cast is unchecked: a non-null record handed in through the device operations must
// really be a DeviceTexture.
uint32_t* DeviceRead(TextureRecord* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Graphics::ReadPixels(static_cast<DeviceTexture*>(texture), x, y, w, h);
}
void DeviceShutdown() { GR_D3D_Finish(); }
void DeviceDisplayReset() {
  if (g_Display.freeSurfaces != nullptr) g_Display.freeSurfaces();
  Graphics::ResizeWindow();
  Graphics::Clear(0, 0, 7, 1.0f);
  // A display reset rebuilds every state at the next draw.
  g_D3DDirty = 0xFFFFFFFF;
  RenderStateManager::MarkAllDirty();
  RenderStateManager::Flush();
}
const GraphicsDeviceOps kDeviceOps = {&DeviceFlush, &DeviceRead, &DeviceShutdown, &DeviceDisplayReset};

// Highest level first. CreateDevice passes the lengths 7 and 6 as literals and skips exactly the
// first entry on its retry, so adding, removing or reordering entries means changing those calls
// too.
const FeatureLevel kLevels[] = {kLevel11_1, kLevel11_0, kLevel10_1, kLevel10_0, kLevel9_3, kLevel9_2, kLevel9_1};

// Shared by the create and resize paths of CreateSwapChain. Expects backBufferWidth and
// backBufferHeight to hold the new size already, since the viewport is taken from them, and leaves
// the back buffer bound and cleared to opaque black.
void CreateBackBufferView() {
  Device* dev = Graphics::Dev();
  GR_CHECK(dev->SwapChainBuffer(&g_Display.backBuffer), "g_SwapChain->GetBuffer");
  GR_CHECK(dev->CreateRenderTargetView(g_Display.backBuffer, &g_Display.backBufferView),
           "GR_D3D_Device->CreateRenderTargetView");
  Viewport vp;
  vp.w = static_cast<float>(g_Display.backBufferWidth);
  vp.h = static_cast<float>(g_Display.backBufferHeight);
  dev->SetViewport(vp);
  ErrorConsole->Output("Setting viewport to %d by %d\n", g_Display.backBufferWidth, g_Display.backBufferHeight);
  dev->SetRenderTargets(1, &g_Display.backBufferView, 0);
  const float black[4] = {0, 0, 0, 1};
  dev->ClearRenderTargetView(g_Display.backBufferView, black);
  // Counters taken from an earlier swap chain mean nothing for this one, so the measurement starts
  // afresh.
  g_DisplayTiming.lastSyncCounter = -1;
  g_DisplayTiming.lastPresentCount = -1;
  g_DisplayTiming.measuredPeriod = 0;
}

// Unbinds the view before releasing it and zeroes both handles, so a second call only unbinds and
// flushes. It needs a live device, hence RecreateDevice calls it before ReleaseDeviceResources.
void ForgetBackBuffer() {
  Device* dev = Graphics::Dev();
  dev->SetRenderTargets(0, nullptr, 0);
  if (g_Display.backBufferView != 0) dev->Release(g_Display.backBufferView);
  g_Display.backBuffer = g_Display.backBufferView = 0;
  // Direct3D 11 may put off destroying released objects; the flush lets the old view go before the
  // swap chain is resized or replaced.
  dev->Flush();
}

void CreateWhiteTexture() {
  // One texture serves across device rebuilds: ReleaseDeviceResources drops only its GPU objects
  // and keeps this record.
  if (s_WhiteTexture != nullptr) return;
  const uint32_t white = 0xFFFFFFFF;
  s_WhiteTexture = Graphics::CreateTexture(1, 1, &white);
}

void FreeWhiteTexture() {
  Graphics::FreeTexture(s_WhiteTexture);
  s_WhiteTexture = nullptr;
}
}  // namespace

DeviceTexture* Graphics::WhiteTexture() { return s_WhiteTexture; }

void Graphics_SetGpuFactory(Factory* factory) { s_Factory = factory; }
Factory* Graphics_GpuFactory() { return s_Factory != nullptr ? s_Factory : &host::gpu::GlFactory(); }

bool GR_D3D_Init() {
  // The smaller value wins on each axis separately: a 640x480 default in an 800x400 window renders
  // at 640x400.
  g_Display.renderWidth = std::min(g_Display.defaultWidth, g_Display.windowWidth);
  g_Display.renderHeight = std::min(g_Display.defaultHeight, g_Display.windowHeight);
  const bool ok = Graphics::InitDisplay(g_Display.displayFlags);
  if (Graphics::HasDevice()) {
    Graphics::SetWorldIdentity();
  }
  RenderStateManager::Reset();
  Graphics::ResetDeviceStates();
  Graphics::Clear(0, 0, 7, 1.0f);
  if (Graphics::HasDevice()) {
    Graphics::FlushBatch();
    Graphics::SetViewPort(0, 0, g_Display.windowWidth, g_Display.windowHeight);
  }
  CreateWhiteTexture();
  return ok;
}

// The order matters: vertex buffer copies, surfaces and the white texture go while the device
// still exists, and ShutdownDisplay destroys it last.
void GR_D3D_Finish() {
  VertexBuffer_ReleaseAllGPUCopies();
  // Surfaces do not outlive the device: scripts make them again.
  GR_Surface_FreeAll();
  FreeWhiteTexture();
  Graphics::ShutdownDisplay();
}

namespace Graphics {

// Largest texture side for a feature level. An unknown level gets 2048, the same value OpenDevice
// uses without a device.
int32_t MaxTextureSizeFor(FeatureLevel level) {
  switch (level) {
    case kLevel9_1:
    case kLevel9_2: return 2048;
    case kLevel9_3: return 4096;
    case kLevel10_0:
    case kLevel10_1: return 8192;
    case kLevel11_0:
    case kLevel11_1: return 16384;
    default: return 2048;
  }
}

int32_t BytesPerPixel(int32_t format) { return PixelFormat_BytesPerPixel(format); }

// Edges, not sizes, of the display the window is on: one at x 1920 that is 1280 wide gives left
// 1920 and right 3200. If the window's display index is out of range, the primary display's size
// is returned with its corner at 0,0; with no displays all four edges are zero.
MonitorRect GetMonitorRect() {
  int32_t primary = 0;
  const auto displays = host::window::DisplayBounds(&primary);
  const int32_t at = host::window::WindowDisplayIndex();
  if (at >= 0 && at < static_cast<int32_t>(displays.size())) {
    const auto& r = displays[static_cast<size_t>(at)];
    return {r.x, r.y, r.x + r.w, r.y + r.h};
  }
  if (displays.empty()) return {0, 0, 0, 0};
  const auto& r = displays[static_cast<size_t>(primary)];
  return {0, 0, r.w, r.h};
}

void GetMonitorSize(int32_t* width, int32_t* height) {
  const MonitorRect r = GetMonitorRect();
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Rate of the primary display, which need not be the one the window is on; -1 when the host
// reports none.
int32_t GetDisplayFrequency() {
  int32_t primary = 0;
  host::window::DisplayBounds(&primary);
  const int32_t rate = host::window::DisplayRefreshRate(primary);
  return rate > 0 ? rate : -1;
}

int32_t GetCursorScreenX() {
  int32_t x, y;
  host::window::CursorScreenPosition(&x, &y);
  return x;
}

int32_t GetCursorScreenY() {
  int32_t x, y;
  host::window::CursorScreenPosition(&x, &y);
  return y;
}

uint32_t* ReadScreenPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* format) {
  // Batched draws must reach the target first, or the pixels read back would lack them.
  FlushBatch();
  // Written only when there is a device and a screen texture, so the caller should set a starting
  // value. It is the screen texture's format even when the pixels come from the window.
  if (format != nullptr && HasDevice() && g_Display.screenTexture != nullptr) *format = g_Display.screenTexture->format;
  if (g_Frame.intoWindow) return ReadWindowPixels(x, y, w, h);
  return ReadPixels(g_Display.screenTexture, x, y, w, h);
}

void DiscardScreen() {
  if (!HasDevice() || g_Display.screenTexture == nullptr || g_Display.screenTexture->texture == 0) return;
  // Draws still in the batch are sent before the discard, so that they do not land in the texture
  // after its contents were given up.
  FlushBatch();
  Dev()->DiscardTexture(g_Display.screenTexture->texture);
}

// Acts only when bit 0 of the flags is set. The new texture has the size of the back buffer, not
// renderWidth by renderHeight.
void RebuildScreenTexture(uint32_t flags) {
  if ((flags & 1) == 0 || !HasDevice()) return;
  FreeTexture(g_Display.screenTexture);
  g_Display.screenTexture = CreateTargetTexture(g_Display.backBufferWidth, g_Display.backBufferHeight);
  g_Display.screenTexturesPresent = g_Display.screenTexture != nullptr && g_Display.fallbackTexture != nullptr;
}

bool InitDisplay(uint32_t flags) {
  int32_t width = g_Display.renderWidth, height = g_Display.renderHeight;
  const bool fullscreen = g_Display.fullscreenWanted || (flags & kDisplayFullscreen) != 0;
  // Fullscreen takes the monitor's size in place of the render size, so monitorWidth and
  // monitorHeight must be known by now; a zero width falls back to windowed mode. These flags are
  // settled before OpenDevice because CreateSwapChain reads fullscreenWanted.
  if (fullscreen && !g_Display.liveWallpaper && g_Display.monitorWidth > 0) {
    g_Display.fullscreenWanted = true;
    if (!g_Display.borderlessFullscreen) g_Display.exclusiveFullscreen = true;
    width = g_Display.windowWidth = g_Display.monitorWidth;
    height = g_Display.windowHeight = g_Display.monitorHeight;
  } else {
    g_Display.fullscreenWanted = false;
    g_Display.exclusiveFullscreen = false;
  }
  g_Display.vsync = (flags & kDisplayVsync) != 0;
  g_Display.requestedSamples = 0;
  OpenDevice(width, height, flags);
  g_Display.textureInterpolation = (flags & kDisplayInterpolate) != 0;
  g_Display.keepAspect = (flags & kDisplayKeepAspect) != 0;
  // Each sample count is its own bit. If colour supports 2, 4 and 8, the first loop gives 14; if
  // depth supports only 2 and 4, the second clears 8 and leaves 6. A count stays only when both
  // formats support it, since a colour target is paired with a depth texture.
  g_Display.multisampleMask = 0;
  if (HasDevice()) {
    static const uint32_t kCounts[] = {2, 4, 8, 16};
    for (uint32_t n : kCounts) {
      uint32_t levels = 0;
      GR_CHECK(Dev()->CheckMultisampleQualityLevels(Format::RGBA8Unorm, n, &levels),
               "GR_D3D_Device->CheckMultisampleQualityLevels");
      if (levels != 0) g_Display.multisampleMask |= n;
    }
    for (uint32_t n : kCounts) {
      uint32_t levels = 0;
      GR_CHECK(Dev()->CheckMultisampleQualityLevels(Format::D24UnormS8, n, &levels),
               "GR_D3D_Device->CheckMultisampleQualityLevels");
      if (levels == 0) g_Display.multisampleMask &= ~n;
    }
    g_DisplayAACapability = static_cast<int32_t>(g_Display.multisampleMask);
    Graphics_SetDevice(&kDeviceOps);
  }
  return true;
}

// Tries hardware first, then WARP, the software rasterizer, and keeps the first that works.
// Clearing deviceLostReported lets CheckHResult report failures again, as it stays silent after a
// loss.
void CreateDevice() {
  g_Display.deviceLostReported = false;
  g_Display.putOffPresent = kOk;
  Factory* factory = Graphics_GpuFactory();
  Result hr = kFail;
  const DriverType drivers[] = {DriverType::Hardware, DriverType::Warp};
  for (DriverType driver : drivers) {
    std::unique_ptr<Device> device;
    hr = factory->CreateDevice(driver, kLevels, 7, &device);
    // A Direct3D runtime that does not know level 11.1 rejects the whole list as an invalid
    // argument, so the second try starts at 11.0.
    if (hr == kInvalidArg) hr = factory->CreateDevice(driver, kLevels + 1, 6, &device);
    if (!Failed(hr) && device != nullptr) {
      g_Display.device = std::make_unique<PresentGate>(std::move(device));
      g_Display.device->SetPresentHooks(&BeforePutOffPresent, &AfterPutOffPresent);
      g_Display.driver = driver;
      g_Display.featureLevel = g_Display.device->Level();
      break;
    }
  }
  GR_CHECK(hr, "");
  if (HasDevice()) {
    ErrorConsole->Output(g_Display.driver == DriverType::Hardware ? "DirectX11: Using hardware device\n"
                                                                  : "DirectX11: Using warp device\n");
    g_D3DDirty = 0xFFFFFFFF;
  }
}

void CreateSwapChain(int32_t width, int32_t height, uint32_t flags) {
  if (!HasDevice()) return;
  Device* dev = Dev();
  if (dev->HasSwapChain()) {
    // The resize path.
    g_Display.displayFlags = flags;
    // Stored before anything can fail: if the device turns out to be removed below, RecreateDevice
    // reads the size and flags back from g_Display.
    g_Display.backBufferWidth = g_Display.windowWidth = width;
    g_Display.backBufferHeight = g_Display.windowHeight = height;
    g_Display.resizing = true;
    ForgetBackBuffer();
    ErrorConsole->Output("Resizing swap chain to %d by %d...\n", width, height);
    dev->ResizeBuffers(width, height);
    if (g_Display.fullscreenWanted && !g_Display.borderlessFullscreen) {
      if (dev->SetFullscreenState(true) == kNotCurrentlyAvailable) {
        ErrorConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        g_Display.exclusiveFullscreen = false;
      } else {
        g_Display.exclusiveFullscreen = true;
      }
    } else {
      dev->SetFullscreenState(false);
      g_Display.exclusiveFullscreen = false;
    }
    // Changing the fullscreen state can alter the window's size, so the buffers are sized again
    // afterwards. This second result is the one that is checked.
    const Result hr = dev->ResizeBuffers(width, height);
    g_Display.resizing = false;
    if (hr == kDeviceRemoved) {
      // Ends up in CreateSwapChain again, this time on the creation path, as the new device has no
      // swap chain yet.
      RecreateDevice();
      return;
    }
    GR_CHECK(hr, "");
    CreateBackBufferView();
    g_Display.pendingWidth = g_Display.pendingHeight = -1;
    return;
  }
  g_Display.displayFlags = flags;
  g_Display.windowWidth = g_Display.backBufferWidth = width;
  g_Display.windowHeight = g_Display.backBufferHeight = height;
  ForgetBackBuffer();
  OutputBounds bounds;
  if (dev->Output0(&bounds) != kNotFound) {
    g_Display.displayWidth = bounds.right;
    g_Display.displayHeight = bounds.bottom;
  }
  ErrorConsole->Output("Creating swap chain at %d by %d\n", width, height);
  SwapChainDesc desc;
  desc.width = width;
  desc.height = height;
  const bool exclusive = g_Display.fullscreenWanted && !g_Display.borderlessFullscreen;
  desc.windowed = !exclusive;
  if ((flags & kDisplaySingleBuffer) != 0) {
    // DXGI's flip model needs at least two buffers, so a single buffer also means giving up
    // flipSequential.
    desc.bufferCount = 1;
    desc.flipSequential = false;
  }
  const Result hr = dev->CreateSwapChain(desc);
  GR_CHECK(hr, "pDXGIFactory->CreateSwapChain");
  if (exclusive) {
    // In DXGI occlusion is a success status: the chain exists and its view is still made below.
    // Only exclusiveFullscreen goes false, while fullscreenWanted keeps the request.
    if (hr == kStatusOccluded) {
      ErrorConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
      g_Display.exclusiveFullscreen = false;
    } else {
      g_Display.exclusiveFullscreen = true;
    }
  } else {
    g_Display.exclusiveFullscreen = false;
  }
  if (!Failed(hr)) CreateBackBufferView();
}

void OpenDevice(int32_t width, int32_t height, uint32_t flags) {
  CreateDevice();
  CreateSwapChain(width, height, flags);
  g_Display.maxTextureSize = HasDevice() ? MaxTextureSizeFor(g_Display.featureLevel) : 2048;
  if (HasDevice()) StartVertexBuilder();
}

// Rebuilds with the stored size and flags. The vertex builder is started again because
// ReleaseDeviceResources freed it; HasDevice() is tested anew since creation can fail.
void RecreateDevice() {
  if (!HasDevice()) return;
  Device* dev = Dev();
  dev->ReleaseSwapChain();
  ForgetBackBuffer();
  ReleaseDeviceResources();
  CreateDevice();
  CreateSwapChain(g_Display.backBufferWidth, g_Display.backBufferHeight, g_Display.displayFlags);
  if (HasDevice()) StartVertexBuilder();
}

void ReleaseDeviceResources() {
  // The objects die with the device; only the records that point at them are dropped.
  FreeScreenTextures();
  FreeVertexBuilder();
  ReleaseAllShaderObjects();
  if (s_WhiteTexture != nullptr) FlushDeviceTexture(s_WhiteTexture);
  ReleaseAllStateObjects();
  g_Display.device.reset();
  g_Display.screenTexturesPresent = false;
  // Otherwise a stage could still count a texture of the old device as bound.
  ForgetStageBindings();
}

void CheckHResult(Result hr, const char* callText, const char* file, int32_t line) {
  // Once a loss is reported, later failures are dropped until CreateDevice clears the flag, so one
  // lost device does not bring a message for each following call.
  if (!Failed(hr) || g_Display.deviceLostReported) return;
  const char* name = file != nullptr ? file : "";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p;
  }
  char text[1024];
  snprintf(text, sizeof(text), "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
           static_cast<uint32_t>(hr), callText != nullptr ? callText : "", line, name);
  if (hr == kDeviceRemoved) {
    g_Display.deviceLostReported = true;
    const Result reason = HasDevice() ? Dev()->RemovedReason() : kDeviceRemoved;
    char more[256];
    snprintf(more, sizeof(more), "\nDevice lost - reason: 0x%x\n", static_cast<uint32_t>(reason));
    // The last argument is the room left in text less one byte for the terminator, so a long call
    // text cuts the reason short instead of overflowing.
    strncat(text, more, sizeof(text) - strlen(text) - 1);
    // With no more specific reason the loss goes to the console only; other reasons also reach
    // ShowMessage.
    if (reason == kDeviceRemoved) {
      ErrorConsole->Output("%s", text);
      return;
    }
  }
  ShowMessage(text);
}

// With a device, ReleaseDeviceResources repeats the screen texture, vertex builder and state
// object releases made here, so those must tolerate a second call. Without one, only the records
// are freed.
void ShutdownDisplay() {
  GR_Texture_FreeAll();
  FreeScreenTextures();
  FreeVertexBuilder();
  ReleaseAllStateObjects();
  if (!HasDevice()) return;
  Dev()->ReleaseSwapChain();
  Dev()->SetRenderTargets(0, nullptr, 0);
  Dev()->Flush();
  ReleaseDeviceResources();
  g_Display.backBuffer = g_Display.backBufferView = 0;
  Graphics_SetDevice(nullptr);
}

}  // namespace Graphics

// Resources are freed first, while the device and g_Display are intact; the plain globals are
// overwritten after that.
void Graphics_ResetState() {
  VertexBuffer_FreeAll();
  VertexFormat_ResetState();
  Surface_ResetState();
  Shader_FreeAll();
  g_ScriptLights = ScriptLightTable{};
  GR_Texture_FreeAll();
  GR_D3D_Finish();
  Graphics::DeleteAllShaders();
  // Destroyed and constructed in place, so g_Display keeps its address. GR_D3D_Finish must come
  // earlier, because it works through the device held here.
  g_Display.~DisplayState();
  new (&g_Display) DisplayState();
  g_Frame = FrameState{};
  g_DisplayTiming = DisplayTiming{};
  g_RenderStateCache = RenderStateCache{};
  g_D3DStates = D3DStateSettings{};
  g_D3DDirty = 0xFFFFFFFF;
  g_TargetStack = RenderTargetStack{};
  g_DisplayAACapability = 0;
  // Freed before g_Batch is overwritten, as the assignment would lose the only pointer used here
  // to reach the block.
  MemoryManager::Free(g_Batch.staging);
  g_Batch = VertexBatch{};
  g_BatchFrameNumber = 1;
  g_Lights = LightTable{};
  g_LightingOn = false;
  g_TextureSwitches = 0;
  g_MatrixBlock = kInitialMatrices;
  g_View2D = View2D{};
  g_ViewBounds = ViewBounds{};
  g_Port = PortRect{};
  g_ViewChanged = true;
  g_SpriteCullDisabled = 0;
  g_TextureLoader = TextureLoaderHooks{};
  g_FallbackTexturePage = nullptr;
  GR_Depth = 0.0f;
  g_CornerIdEnabled = false;
  g_PrimitiveOffsetX = g_PrimitiveOffsetY = 1.0f;
  GR_SetCirclePrecision(24);
  GR_Primitive_Begin(0);
}
