#include "Files/Run/Run_GameStep.h"

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Input.h"
#include "Files/Run/Run_Update.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Host/Window/Window.h"
#include "multiplayer/rollback_flow.h"

StepHook g_StepHook = nullptr;

namespace {
WindowActiveQuery s_WindowActive = nullptr;
uint8_t s_StepHookByte = 0;
}  // namespace

namespace {
// The rollback step reaches the shell through this record.
void SetStepHook(void (*hook)(void*)) { g_StepHook = hook; }
}  // namespace
[[maybe_unused]] const bool s_RollbackShellFilled = [] {
  RollbackShell.updateIO = &UpdateIO;
  RollbackShell.updateFrame = &UpdateFrame;
  RollbackShell.drawFrame = &DrawFrame;
  RollbackShell.collectStep = &GarbageCollectStep;
  RollbackShell.processRoomChange = &ProcessRoomChange;
  RollbackShell.setStepHook = &SetStepHook;
  return true;
}();

void GameStep_SetWindowActiveQuery(WindowActiveQuery query) { s_WindowActive = query; }

constexpr uint32_t kCollectorColour = 0xFFFF0000;
constexpr const char* kCollectorSection = "Garbage Collector";

void GarbageCollectStep() {
  if (PendingRoomChange != kRoomChangeNone) return;
  FrameProfilerSection section(kCollectorColour, kCollectorSection);
  GC_Collect(-1);
}

void GameStep() {
  if (g_StepHook != nullptr) {
    g_StepHook(&s_StepHookByte);
    return;
  }
  // An empty mark at the start of every step's profile.
  FrameProfiler_Push(kCollectorColour, kCollectorSection);
  FrameProfiler_Pop();
  // Every step applies the whole cached state to the device again.
  RenderStateManager::MarkAllDirty();
  RenderStateManager::Flush();
  PerformQueuedGameLoad();
  UpdateIO();
  if (GameOptions.pauseWhenInactive) {
    const bool active = s_WindowActive != nullptr ? s_WindowActive() : host::window::IsActive();
    if (!active) return;
  }
  UpdateFrame();
  DrawFrame();
  // Skeletons dropped by their own event handlers, now that nothing uses them.
  SkeletonInstance_FreeRetired();
  GarbageCollectStep();
}
