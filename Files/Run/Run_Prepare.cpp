// Game preparation: audio, options, scripts and sequences, after the package
// is read and before the first room.
#include <atomic>

#include "Files/Base/Console.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Object/Object_State.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sound/Audio_Interface.h"
#include "Platform/FrameClock.h"

bool PrepareGame() {
  ReleaseConsole->Output("Audio_Init()\n");
  Audio_Init();
  Gamepad_Init();
  ReleaseConsole->Output("Game_Prepare()\n");
  g_DrawColour = GameOptions.defaultDrawColour;
  // Versions before 14 have no speed in the header and keep the clock's.
  if (GeneralInfo.gameSpeed > 0.0) g_GameSpeed.store(GeneralInfo.gameSpeed, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  Timing_Reset();
  CurrentEvent.type = 0;
  CurrentEvent.number = 0;
  CurrentEvent.object = -1;
  CurrentEvent.room = -1;
  Window_SetCursor(GameOptions.showCursor ? 0 : -1);
  RenderStateManager::SetTextureFilterAll(g_Display.textureInterpolation);
  ReleaseConsole->Output("Script_Prepare() \n");
  if (!Script_Prepare()) {
    ShowMessage("Failed to compile the scripts.");
    return false;
  }
  ReleaseConsole->Output("TimeLine_Prepare() \n");
  ReleaseConsole->Output("Object_Prepare() \n");
  ReleaseConsole->Output("Room_Prepare() \n");
  // Last: the event and moment functions of the sequences need the scripts.
  if (!Sequence_PrepareAll()) {
    ShowMessage("Failed to prepare Sequences");
    return false;
  }
  RenderStateManager::PushState();
  ReleaseConsole->Output("Finished PrepareGame() \n");
  return true;
}
