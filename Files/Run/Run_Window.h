#pragma once
// The runner's window as the rest of the engine sees it, and the shared
// runner block: a small memory block shared with a child runner started by
// game change, which finds it through KOVRA_RUNNER_BLOCK_HANDLE.
#include <atomic>
#include <cstdint>

// The system's window-placement record (44 bytes, length first).
struct WindowPlacement {
  uint32_t length;
  uint32_t flags;
  uint32_t showCmd;
  int32_t minX, minY;
  int32_t maxX, maxY;
  int32_t normalLeft, normalTop, normalRight, normalBottom;
};
static_assert(sizeof(WindowPlacement) == 44, "placement record layout");

struct SharedRunnerBlock {
  std::atomic<int32_t> displayWidth;
  std::atomic<int32_t> displayHeight;
  std::atomic<int32_t> clientWidth;
  std::atomic<int32_t> clientHeight;
  std::atomic<int32_t> clientScreenX;
  std::atomic<int32_t> clientScreenY;
  std::atomic<int32_t> windowedWidth;
  std::atomic<int32_t> windowedHeight;
  std::atomic<uint32_t> windowStyle;
  std::atomic<uint32_t> windowState[3];
  std::atomic<uint8_t> fullScreen;
  std::atomic<uint8_t> borderless;
  std::atomic<uint32_t> childThreadId;
  std::atomic<uint32_t> handOverCounter;  // the child increments it after its first present
  WindowPlacement placement;
};

extern SharedRunnerBlock* g_SharedRunnerBlock;  // never null after SharedRunnerBlock_Init
extern bool g_SharedRunnerBlockIsShared;       // false: a private copy
extern int64_t g_SharedRunnerBlockHandle;      // the mapping's inheritable handle, -1 for none

constexpr const char* kRunnerBlockVariable = "KOVRA_RUNNER_BLOCK_HANDLE";

// Start-up: maps the parent's block when KOVRA_RUNNER_BLOCK_HANDLE names one,
// else makes a new shared block, else a private copy.
void SharedRunnerBlock_Init();
void SharedRunnerBlock_Free();

// Window style bit of a visible window.
constexpr uint32_t kWindowStyleVisible = 0x10000000;

// What the window layer keeps of the main window; it fills this when it
// makes the window and the calls below keep it current.
struct RunnerWindowState {
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  int32_t clientScreenX = 0;
  int32_t clientScreenY = 0;
  int32_t windowX = 0;
  int32_t windowY = 0;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  int32_t windowedWidth = 0;  // remembered for leaving full screen
  int32_t windowedHeight = 0;
  uint32_t style = 0;
  uint32_t stateWords[3] = {0, 0, 0};
  bool fullScreen = false;
  bool showBorder = true;
  int32_t monitorWidth = 0;  // 0: the monitor cannot be asked
  int32_t monitorHeight = 0;
  int32_t screenWidth = 0;  // primary screen
  int32_t screenHeight = 0;
};
extern RunnerWindowState g_RunnerWindow;

void Window_SetFullscreen(bool on);
void Window_SetShowBorder(bool on);
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t w, int32_t h);
int32_t Window_GetClientWidth();
// The monitor holding the window, or the primary screen's size.
void Window_GetMonitorSize(int32_t* width, int32_t* height);
void Window_GetPlacement(WindowPlacement* placement);

// The room position of a window position as seen through the current room's
// active views: the first visible view whose port holds the point maps it
// (the first visible view when none does); without views enabled the window
// position is the room position. flag 1 asks for whole numbers.
void Window_GetDeviceMousePos(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, int32_t flag);
