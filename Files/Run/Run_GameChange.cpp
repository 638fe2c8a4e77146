/*
 * Hands the running game over to another, either in a new process or inside this one. GameChange
 * writes the window's place and state into the shared runner block, starts a held child of the
 * same program, releases it, tears this game down and waits for the child's counter to move before
 * the process ends. The in-process way only records a request, which TakeInProcessGameChange later
 * moves out; a second request before that replaces the first. That record is plain data, not
 * atomic, so requesting and taking belong on one thread.
 */
#include "Files/Run/Run_DrawLayers.h"

#include "Files/Room/Room_LayerScripts.h"
#include "Files/Run/Run_GameChange.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Function/Function_Method.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Run/Run_Window.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Host/Audio/Audio.h"
#include "Host/Clock/Clock.h"
#include "Host/Process/Exit.h"
#include "Host/Process/Spawn.h"

namespace {
constexpr int kTextSize = 1024;
constexpr int64_t kHandOverTimeoutSeconds = 10;
GameChangeShutdownFn s_Shutdown = nullptr;
constexpr int kFolderSize = 260;

void CopyLimited(char* out, const char* text, int size) {
  snprintf(out, static_cast<size_t>(size), "%s", text != nullptr ? text : "");
}
}  // namespace

void GameChange_WorkingFolder(char* out, int size, const char* current, const char* workingDirectory) {
  // Without room even for a terminator, out is left untouched.
  if (size <= 0) return;
  const char* cur = current != nullptr ? current : "";
  const char* sub = workingDirectory != nullptr ? workingDirectory : "";
  const size_t curLength = strlen(cur);
  const bool curEnds = curLength > 0 && (cur[curLength - 1] == '/' || cur[curLength - 1] == '\\');
  const bool subStarts = sub[0] == '/' || sub[0] == '\\';
  // A slash is added only when both parts have text and neither brings a separator at the joint:
  // "/games" and "next" give "/games/next", while "/games/" and "next" are joined as they are.
  const char* separator = (sub[0] == '\0' || curLength == 0 || curEnds || subStarts) ? "" : "/";
  snprintf(out, static_cast<size_t>(size), "%s%s%s", cur, separator, sub);
}

void SetGameChangeShutdown(GameChangeShutdownFn shutdown) { s_Shutdown = shutdown; }

void GameChange(const char* launchParameters, const char* workingDirectory) {
  char parameters[kTextSize];
  char directory[kTextSize];
  // The local copies turn null into an empty text and cut each one to 1023 bytes.
  CopyLimited(parameters, launchParameters, kTextSize);
  CopyLimited(directory, workingDirectory, kTextSize);

  char program[kTextSize];
  if (!host::GetExecutablePath(program, sizeof(program))) return;

  char current[kFolderSize];
  // A path longer than 259 bytes makes getcwd fail; the folder is then the working directory
  // alone.
  if (getcwd(current, sizeof(current)) == nullptr) current[0] = '\0';
  char folder[kFolderSize];
  GameChange_WorkingFolder(folder, kFolderSize, current, directory);
  ErrorConsole->Output("Setting workingdir to %s\n", folder);

  if (g_SharedRunnerBlock == nullptr) SharedRunnerBlock_Init();
  SharedRunnerBlock* block = g_SharedRunnerBlock;
  const RunnerWindowState& window = g_RunnerWindow;
  constexpr auto kRelease = std::memory_order_release;
  block->clientWidth.store(window.clientWidth, kRelease);
  block->clientHeight.store(window.clientHeight, kRelease);
  block->clientScreenX.store(window.clientScreenX, kRelease);
  block->clientScreenY.store(window.clientScreenY, kRelease);
  block->windowedWidth.store(window.windowedWidth, kRelease);
  block->windowedHeight.store(window.windowedHeight, kRelease);
  block->windowStyle.store(window.style & ~kWindowStyleVisible, kRelease);
  for (int i = 0; i < 2; ++i) block->windowState[i].store(window.stateWords[i], kRelease);
  block->fullScreen.store(window.fullScreen ? 1 : 0, kRelease);
  block->showBorder.store(window.showBorder ? 1 : 0, kRelease);
  Window_GetPlacement(&block->placement);
  // Set after the call, so the length is right whatever Window_GetPlacement stored there.
  block->placement.length = sizeof(WindowPlacement);
  std::atomic_thread_fence(std::memory_order_release);

  if (g_SharedRunnerBlockIsShared) {
    char handle[32];
    // The handle travels as upper-case hex without a prefix, 255 as FF. It must be in the
    // environment before the child starts, because the child receives its copy then.
    snprintf(handle, sizeof(handle), "%llX", static_cast<unsigned long long>(g_SharedRunnerBlockHandle));
    setenv(kRunnerBlockVariable, handle, 1);
  }
  // The baseline for the wait at the end. Read after the release, it could already include the
  // child's bump, and the wait would then run on until the child ended or the time ran out.
  const uint32_t counter = block->handOverCounter.load(std::memory_order_acquire);

  host::ChildProcess child;
  const int error = host::StartHeldChild(program, parameters, folder, &child);
  if (error != 0) {
    ErrorConsole->Output("CreateProcess() failed with error code: 0x%x\n", static_cast<unsigned>(error));
    // Nothing has been torn down yet, so the game can go on; the variable goes so that no later
    // child inherits it.
    unsetenv(kRunnerBlockVariable);
    return;
  }
  block->childProcessId.store(child.pid, kRelease);

  if (block->fullScreen.load(std::memory_order_acquire) != 0 &&
      block->showBorder.load(std::memory_order_acquire) != 0) {
    ErrorConsole->Output(
        "WARNING: game_change() called while in full-screen mode! This will not transition cleanly due to mode "
        "switching. Use of windowed/borderless full-screen is suggested instead.");
    Window_SetFullscreen(false);
    Window_SetShowBorder(false);
    GR_Display_Reset();
    int32_t w = 0;
    int32_t h = 0;
    Window_GetMonitorSize(&w, &h);
    Window_SetPosition(0, 0);
    Window_SetSize(w, h);
    // The block still tells the child full screen, although this window has just become a
    // borderless one covering the monitor.
    block->fullScreen.store(1, kRelease);
  }

  // What the child is to read, its process id and the full-screen flag included, is stored before
  // this point. From here on there is no return to the caller.
  host::ReleaseChild(&child);

  // The effects' roots go before the last collection frees what they hold.
  EffectsManager::Clear();
  Layer_ForgetScriptInstance();
  // The next game may open the same output: it is let go before the hand-over.
  Audio_Quit();
  host::audio::FinishClosing();
  Graphics::Shutdown();
  Buffer_FreeAll();
  UnboundMethodCache_Clear();
  // Roots go before the full collection, since an object that is still rooted would survive it.
  GC_ReleaseGlobalRoots();
  DataStructures_FreeAll();
  GC_FullCollectForGameChange();
  GC_Reset();

  // The child bumps the counter after its first present. A child that ends
  // without doing so, or never presents (a headless one), would leave us
  // waiting for ever: the wait ends with the child or after a time-out.
  const timespec pause{0, 1000000};
  const int64_t deadline = host::clock::Counter() + kHandOverTimeoutSeconds * host::clock::CounterFrequency();
  // A change of any kind ends the wait, a wrap to 0 included. The counter is looked at about once
  // a millisecond, and a sleep cut short by a signal only brings the next look forward.
  while (block->handOverCounter.load(std::memory_order_acquire) == counter) {
    if (host::ChildHasExited(&child)) break;
    if (host::clock::Counter() >= deadline) break;
    nanosleep(&pause, nullptr);
  }
  if (s_Shutdown != nullptr) s_Shutdown();
  host::ExitProcess(0);
}

namespace {
InProcessGameChange s_InProcessChange;
// Kept apart from the texts, so a request with an empty file name still counts as pending.
bool s_InProcessChangePending = false;
}  // namespace

void RequestInProcessGameChange(const char* gameFile, const char* exitGame, const char* savePrefix) {
  s_InProcessChange.gameFile = gameFile != nullptr ? gameFile : "";
  // The flag tells null from an empty text, which the string alone cannot: null gives false, ""
  // gives true, and exitGame is empty in both cases.
  s_InProcessChange.hasExitGame = exitGame != nullptr;
  s_InProcessChange.exitGame = exitGame != nullptr ? exitGame : "";
  s_InProcessChange.hasSavePrefix = savePrefix != nullptr;
  s_InProcessChange.savePrefix = savePrefix != nullptr ? savePrefix : "";
  s_InProcessChangePending = true;
}

bool InProcessGameChangePending() { return s_InProcessChangePending; }

bool TakeInProcessGameChange(InProcessGameChange* change) {
  if (!s_InProcessChangePending) return false;
  *change = std::move(s_InProcessChange);
  // A moved-from string has an unspecified value and the moved bools keep theirs, so the record is
  // set back to its defaults.
  s_InProcessChange = InProcessGameChange{};
  s_InProcessChangePending = false;
  return true;
}
