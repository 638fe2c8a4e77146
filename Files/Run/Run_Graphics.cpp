#include "Files/Run/Run_Graphics.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_Window.h"

namespace {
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
void FrameEnd(bool present) { Graphics_FrameEnd(present); }
const FramePresenter kPresenter = {&FrameBegin, &FrameEnd, &GR_Window_Resize};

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
}  // namespace

bool Run_InitGraphics() {
  DebugConsole->Output("GR_D3D_Init()\n");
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
  if (!GR_D3D_Init()) return false;
  if (Graphics::HasDevice()) SetFramePresenter(&kPresenter);
  DebugConsole->Output("Tileset_InitTextures()\n");
  Tileset_InitTextures();
  // The package is not read yet: no sprite has a bitmap to upload.
  DebugConsole->Output("Sprite_InitTextures()\n");
  return true;
}

void Run_FinishGraphics() {
  SetFramePresenter(nullptr);
  Graphics_SetWindowShowHook(nullptr);
  Graphics::Shutdown();
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}
