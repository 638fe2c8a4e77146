#include "Files/Run/Run_DrawLayers.h"

#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Run/Run_Game.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_AsyncPass.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Dispatch.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_Room.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

namespace {

// The game cannot start: reported, the loop stops at the end of its first
// frame as for any failed room change, and the process ends with a failure.
void StopStart(const char* message) {
  ErrorConsole->Output("%s", message);
  PendingRoomChange = kRoomChangeEndLoop;
  RunnerExitCode = 1;
}

void Run_StartGame(bool restart) {
  // A restart the debugger asked for kept the breakpoints out of the code until now.
  if (DebuggerState.breakpointsSuspended) {
    DebuggerState.breakpointsSuspended = false;
    VM_InsertBreakpoints();
  }
  if (DebuggerState.waitRequest) {
    // The IDE is not there yet: the game waits for it, paused.
    DebuggerState.paused = true;
    ReleaseConsole->Output("...Waiting for debugger to connect...\n");
  }
  Dispatch_Install();
  EffectsManager::Init();
  ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
  RenderStateManager::PopState(false);
  RenderStateManager::PushState();
  ReleaseConsole->Output("Done RenderStateManager\n");
  Object_BuildEventLists();
  ReleaseConsole->Output("Done ObjectLists\n");
  if (!Extension_Initialize()) {
    // No room would ever start: the loop stops instead of running empty.
    StopStart("Extension_Initialize failed: the game stops\n");
    return;
  }
  ReleaseConsole->Output("Done Extension_Initialize\n");
  if (restart) UILR_Reload();
  RoomList_SetLength(&RunningRooms, static_cast<uint64_t>(Room_Count()));
  if (CarriedInstances.count > 0) {
    ReleaseConsole->Output("Doing Persistent Instances\n");
    for (int32_t k = 0; k < CarriedInstances.count; ++k) {
      CInstance* i = CarriedInstances.items[k];
      if (i == nullptr || (restart && (i->i_flags & INSTANCE_PERSISTENT) == 0)) continue;
      GC_RemoveRoot(i);
      CarriedInstances.items[k] = nullptr;
    }
    ReleaseConsole->Output("Done Persistent Instances\n");
  }
  if (!restart) CarriedInstances_Clear();
  if (PendingRoomChange == kRoomChangeNone || PendingRoomChange == kRoomChangeRestart) {
    // An empty order starts nothing (the start-up refuses such a game).
    if (!Game_HasFirstRoom()) return;
    PendingRoomChange = RoomOrder.rooms[0];
  }
  if (PendingRoomChange == kRoomChangeGameEnd || PendingRoomChange == kRoomChangeEndLoop) {
    ErrorConsole->Output("Game ended before loading first room\n");
    g_GameRunning = false;
    return;
  }
  if (!Room_Exists(PendingRoomChange)) {
    ErrorConsole->Output("Room %d does not exist: the game stops\n", PendingRoomChange);
    StopStart("");
    return;
  }
  ReleaseConsole->Output("About to startroom\n");
  FirstRoomFlag = false;
  Room_Start(PendingRoomChange, true);
  if (PendingRoomChange >= 0 && Room_Exists(PendingRoomChange)) Room_Switch(PendingRoomChange);
}

void EndGameSteps() {
  Room_End(true);
  RoomList_Clear(&RunningRooms);
  UILayers_Free();
  g_CurrentRoom = nullptr;
  // A failed finalise is reported by the extension; the game's own teardown
  // still runs, so nothing of this game is left for the next.
  (void)Extension_Finalize();
  Window_SetCursor(0);
  Audio_SoundStopAll(true);
  g_DrawColour = GameOptions.defaultDrawColour;
  RenderStateManager::Reset();
  Font_FreeDefault();  // the next run makes the built-in font again
  ResetCollisionTrees();
  // Layer effects are not kept from one run into the next.
  EffectsManager::Clear();
  Layer_ForgetScriptInstance();
  GC_Collect(4);
}

// Game end runs script code (room end, game end and clean-up events, the
// extensions' finalisation) after the main loop, outside the frame's
// handler: an error nobody catches is reported here.
void Run_EndGame() {
  try {
    EndGameSteps();
  } catch (const QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

}  // namespace

bool Game_HasFirstRoom() {
  return RoomOrder.count > 0 && RoomOrder.rooms != nullptr && Room_Exists(RoomOrder.rooms[0]);
}

void Run_Start() { Run_StartGame(false); }

bool ProcessRoomChange() {
  const int32_t change = PendingRoomChange;
  if (change == kRoomChangeNone) return false;
  if (change == kRoomChangeGameEnd || change == kRoomChangeEndLoop) {
    PendingRoomChange = kRoomChangeNone;
    g_GameRunning = false;
    return true;
  }
  if (change == kRoomChangeRestart) {
    Run_EndGame();
    // The restarted game learns which pads are present.
    Gamepad_PostDiscoveredForAll();
    Run_StartGame(true);
    return false;
  }
  if (change >= 0) {
    // A request that bypassed the room check and names no room is dropped.
    if (Room_Exists(change)) Room_Switch(change);
    else PendingRoomChange = kRoomChangeNone;
    return false;
  }
  // Loading a saved game is not supported yet: the request is dropped.
  PendingRoomChange = kRoomChangeNone;
  return false;
}

void Run_GameEnd() { Run_EndGame(); }
