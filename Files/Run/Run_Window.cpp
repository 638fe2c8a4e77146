#include "Files/Run/Run_Window.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Files/Base/Console.h"
#include "Host/Process/Exit.h"
#include "Host/Process/Spawn.h"
#include "Files/Room/Room_Main.h"

SharedRunnerBlock* g_SharedRunnerBlock = nullptr;
bool g_SharedRunnerBlockIsShared = false;
int64_t g_SharedRunnerBlockHandle = -1;
bool g_SharedRunnerBlockInherited = false;
RunnerWindowState g_RunnerWindow;
DeviceMouseRecord g_DeviceMouseRecords[kDeviceMouseRecords];
int32_t g_DeviceMouseActiveCount = 0;

void DeviceMouseRecords_Reset() {
  for (DeviceMouseRecord& r : g_DeviceMouseRecords) r.active = 0;
  g_DeviceMouseActiveCount = 0;
}

namespace {
SharedRunnerBlock s_PrivateBlock;
}

void SharedRunnerBlock_Init() {
  if (g_SharedRunnerBlock != nullptr) return;
  g_SharedRunnerBlockInherited = false;
  if (const char* text = getenv(kRunnerBlockVariable)) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long handle = strtoull(text, &end, 16);
    void* p = nullptr;
    if (errno == 0 && end != text && *end == '\0' && handle <= INT32_MAX)
      p = host::OpenSharedBlock(static_cast<int>(handle), sizeof(SharedRunnerBlock));
    if (p == nullptr) {
      ErrorConsole->Output("Unable to map inherited SharedRunnerBlock (error %u)!\n",
                           static_cast<unsigned>(errno != 0 ? errno : EBADF));
      host::ExitProcess(1);
      return;
    }
    g_SharedRunnerBlock = static_cast<SharedRunnerBlock*>(p);
    g_SharedRunnerBlockIsShared = true;
    g_SharedRunnerBlockInherited = true;
    g_SharedRunnerBlockHandle = static_cast<int64_t>(handle);
    unsetenv(kRunnerBlockVariable);
    return;
  }
  void* memory = nullptr;
  const int fd = host::CreateSharedBlock(sizeof(SharedRunnerBlock), &memory);
  if (fd >= 0) {
    g_SharedRunnerBlock = new (memory) SharedRunnerBlock();
    g_SharedRunnerBlockIsShared = true;
    g_SharedRunnerBlockHandle = fd;
    return;
  }
  ErrorConsole->Output(
      "Unable to create file mapping for SharedRunnerBlock (error %u), game_change() will be unavailable\n",
      static_cast<unsigned>(errno));
  g_SharedRunnerBlock = new (&s_PrivateBlock) SharedRunnerBlock();
  g_SharedRunnerBlockIsShared = false;
  g_SharedRunnerBlockHandle = -1;
}

void SharedRunnerBlock_Free() {
  if (g_SharedRunnerBlockIsShared) {
    host::CloseSharedBlock(static_cast<int>(g_SharedRunnerBlockHandle), g_SharedRunnerBlock, sizeof(SharedRunnerBlock));
  }
  g_SharedRunnerBlock = nullptr;
  g_SharedRunnerBlockIsShared = false;
  g_SharedRunnerBlockInherited = false;
  g_SharedRunnerBlockHandle = -1;
}

void Window_SetShowBorder(bool on) { g_RunnerWindow.showBorder = on; }

void Window_SetPosition(int32_t x, int32_t y) {
  g_RunnerWindow.windowX = x;
  g_RunnerWindow.windowY = y;
  g_RunnerWindow.clientScreenX = x;
  g_RunnerWindow.clientScreenY = y;
}

int32_t Window_GetClientWidth() { return g_RunnerWindow.clientWidth; }

void Window_GetMonitorSize(int32_t* width, int32_t* height) {
  if (g_RunnerWindow.monitorWidth > 0 && g_RunnerWindow.monitorHeight > 0) {
    *width = g_RunnerWindow.monitorWidth;
    *height = g_RunnerWindow.monitorHeight;
  } else {
    *width = g_RunnerWindow.screenWidth;
    *height = g_RunnerWindow.screenHeight;
  }
}

void Window_GetPlacement(WindowPlacement* placement) {
  memset(placement, 0, sizeof(*placement));
  placement->length = sizeof(WindowPlacement);
  placement->showCmd = 1;
  placement->normalLeft = g_RunnerWindow.windowX;
  placement->normalTop = g_RunnerWindow.windowY;
  placement->normalRight = g_RunnerWindow.windowX + g_RunnerWindow.windowWidth;
  placement->normalBottom = g_RunnerWindow.windowY + g_RunnerWindow.windowHeight;
}
