/*
 * Enters the engine's builtin functions group by group, in one fixed order. InitKRLFunctions gives
 * each group's label and registrar to Group, which prints the label and then calls the registrar
 * at once, so the last label on the debug console names the group being worked on. A group that
 * needs several registrars, or a setting made first, goes through a small wrapper in the unnamed
 * namespace, while the others pass their registrar directly.
 */
#include "Files/Run/Run_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_Networking.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Function/Function_Time.h"
#include "Files/Function/Function_Platform.h"
#include "multiplayer/rollback_builtins.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Networking/Networking_Wallpaper.h"
#include "Files/Run/Run_Wallpaper.h"
#include "Files/Run/Run_DeviceInput.h"
#include "Files/Run/Run_Display.h"
#include "Files/Run/Run_Interaction.h"
#include "Files/Run/Run_GameFunctions.h"
#include "Files/Run/Run_WindowFunctions.h"

namespace {

// One slot per group; a group whose builtins are not built yet registers
// nothing, and its registrar is called from its slot once it exists.
void Group(const char* label, void (*registrar)()) {
  // The label carries no line break, so a full pass reads as one line, Game..Math..Graphic.. and
  // so on up to Fini, unless a registrar prints something in between.
  DebugConsole->Output("%s", label);
  registrar();
}

void Game() {
  Function_Game_Register();
  Run_GameFunctions_Register();
}

void Graphic() {
  InitGraphicFunctions();
  Run_WindowFunctions_Register();
}

void Misc() {
  // The flag is only raised here: without steam it keeps the value it had, so a later pass does
  // not clear it.
  if (GeneralInfo.steam) NoExternalCalls = true;
  Function_Misc_Register();
}

// The shader builtins, then the vertex formats and vertex buffers.
void Shaders() {
  Function_Shader_Register();
  VertexFormat_RegisterFunctions();
  VertexBuffer_RegisterFunctions();
}

// The rollback and live-wallpaper names, entered here for the same reason.
void Multiplayer() {
  // Static storage keeps the rows alive after the return, whether or not the table is copied on
  // entry.
  static const FunctionEntry kFunctions[] = {
      {"wallpaper_set_config", F_WallpaperSetConfig, 1},
      {"wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1},
  };
  Rollback_AddBuiltins();
  Function_AddTable(kFunctions);
  // Only the address of SetDesktopMouseHook is passed; this line does not call it.
  Wallpaper_SetMouseHookSink(&SetDesktopMouseHook);
}

void Pellum() {
  // The device rows are fetched before the display rows, and the temporary that carries both lasts
  // until the call returns.
  Pellum_RegisterFunctions(PellumShellRows{DeviceInput_PlatformRows(), Display_PlatformRows()});
  WinStore_RegisterStubs();
  InitLayerFunctions();
}

}  // namespace

void InitKRLFunctions() {
  Group("Game..", Game);
  Group("Math..", Math_InitFunctions);
  Group("Graphic..", Graphic);
  Group("File..", File_InitFunctions);
  Group("Resource..", Resource_InitFunctions);
  Group("Interaction..", Interaction_RegisterFunctions);
  Group("3D..", Init3DFunctions);
  Group("Particle..", Particle_InitFunctions);
  Group("Misc..", Misc);
  Group("Time..", TimeSource_InitFunctions);
  Group("DS..", DS_InitFunctions);
  Group("Sound..", Function_Sound_Register);
  Group("Physics..", Physics_RegisterFunctions);
  Group("Gamepad..", InitGamepadFunctions);
  Group("Buffers..", Buffer_InitFunctions);
  Group("Networking..", Networking_RegisterFunctions);
  Group("Shaders..", Shaders);
  Group("Pellum..", Pellum);
  Group("Multiplayer..", Multiplayer);
  DebugConsole->Output("Fini\n");
}
