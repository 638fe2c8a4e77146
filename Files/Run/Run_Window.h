#pragma once
// The runner's window as the rest of the engine sees it, and the shared
// runner block: a small memory block shared with a child runner started by
// game change, which finds it through KOVRA_RUNNER_BLOCK_HANDLE.
#include <atomic>
#include <cstddef>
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

// 136 bytes, the same in both processes; every field is read and written
// atomically. The initial values are a fresh block's.
struct SharedRunnerBlock {
  std::atomic<int32_t> displayWidth{640};  // the window's client size now
  std::atomic<int32_t> displayHeight{480};
  std::atomic<int32_t> clientWidth{640};  // at the game change
  std::atomic<int32_t> clientHeight{480};
  std::atomic<int32_t> clientScreenX{0};
  std::atomic<int32_t> clientScreenY{0};
  std::atomic<int32_t> windowedWidth{-1};  // to restore after fullscreen
  std::atomic<int32_t> windowedHeight{-1};
  std::atomic<uint32_t> windowStyle{0};  // without the visible bit
  std::atomic<int32_t> showBorder{0};
  std::atomic<uint32_t> windowState[2] = {0, 0};
  std::atomic<int32_t> minWidth{-1};  // -1: no limit
  std::atomic<int32_t> maxWidth{-1};
  std::atomic<int32_t> minHeight{-1};
  std::atomic<int32_t> maxHeight{-1};
  std::atomic<uint8_t> active{1};
  std::atomic<uint8_t> fullScreen{0};
  std::atomic<uint8_t> fullScreenTransition{0};
  std::atomic<uint8_t> borderless{0};  // borderless fullscreen
  uint8_t reserved0[12] = {};
  std::atomic<int32_t> childProcessId{0};
  std::atomic<uint8_t> noVsync{0};
  uint8_t reserved1[3] = {};
  std::atomic<uint32_t> handOverCounter{0};  // the child changes it after its first present
  WindowPlacement placement{};
};
static_assert(sizeof(SharedRunnerBlock) == 136, "shared block layout");
static_assert(offsetof(SharedRunnerBlock, active) == 64 && offsetof(SharedRunnerBlock, childProcessId) == 80 &&
                  offsetof(SharedRunnerBlock, handOverCounter) == 88 && offsetof(SharedRunnerBlock, placement) == 92,
              "shared block offsets");

extern SharedRunnerBlock* g_SharedRunnerBlock;  // never null after SharedRunnerBlock_Init
extern bool g_SharedRunnerBlockIsShared;  // false: a private copy
extern int64_t g_SharedRunnerBlockHandle;  // the mapping's inheritable handle, -1 for none
extern bool g_SharedRunnerBlockInherited;  // mapped from a parent: the window takes its settings

constexpr const char* kRunnerBlockVariable = "KOVRA_RUNNER_BLOCK_HANDLE";

// Start-up: maps the parent's block when KOVRA_RUNNER_BLOCK_HANDLE names one
// (and removes the variable), else makes a new shared block, else a private
// copy. A named block that cannot be mapped ends the process with exit code 1.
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
// The display's size as display_get_width and display_get_height give it.
void Window_GetDisplaySize(int32_t* width, int32_t* height);
void Window_GetPlacement(WindowPlacement* placement);

// A client point in the room: through the topmost drawn screen view whose
// port holds it (else the last one tried, the lowest), with its camera when
// toRoom is set; without such views scaled from the window onto the room.
// Lives with the window mapping.
void Window_GetDeviceMousePos(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY, int32_t toRoom);

// The pointer-device records of Window_GetDeviceMousePos: the first byte of
// each tells whether the device is active.
constexpr int32_t kDeviceMouseRecords = 32;
struct DeviceMouseRecord {
  uint8_t active;
  int32_t x, y;
};
extern DeviceMouseRecord g_DeviceMouseRecords[kDeviceMouseRecords];
extern int32_t g_DeviceMouseActiveCount;
// Every record inactive, none counted.
void DeviceMouseRecords_Reset();
