#include "Files/Run/Run_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_ReleaseMode.h"
#include "Files/Game/Game_Load.h"
#include "Files/ScriptObject/KRL_Builtins.h"

namespace {

// One slot per group; a group whose builtins are not built yet registers
// nothing, and its registrar is called from its slot once it exists.
void Group(const char* label, void (*registrar)()) {
  DebugConsole->Output("%s", label);
  registrar();
}

void Nothing() {}

void Misc() {
  if (GeneralInfo.steam) NoExternalCalls = true;
  Function_Misc_Register();
}

void Pellum() {
  KRL_RegisterLanguageBuiltins();
  ReleaseMode_RegisterFunctions();
}

}  // namespace

void InitKRLFunctions() {
  Group("Game..", Function_Game_Register);
  Group("Math..", Math_InitFunctions);
  Group("Graphic..", Nothing);
  Group("File..", Nothing);
  Group("Resource..", Nothing);
  Group("Interaction..", Nothing);
  Group("3D..", Nothing);
  Group("Particle..", Nothing);
  Group("Misc..", Misc);
  Group("Time..", Nothing);
  Group("DS..", DS_InitFunctions);
  Group("Sound..", Nothing);
  Group("Physics..", Nothing);
  Group("Gamepad..", Nothing);
  Group("Buffers..", Nothing);
  Group("Networking..", Nothing);
  Group("Shaders..", Nothing);
  Group("Pellum..", Pellum);
  Group("Multiplayer..", Nothing);
  DebugConsole->Output("Fini\n");
}
