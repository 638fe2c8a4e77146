/*
 * Backs the script functions that save, load or change the game and set the timer resolution. A
 * handler takes its arguments by position from the RValue array and passes them on; only the
 * resolution getter writes a result. The handlers are local to this unit, so scripts reach them
 * through the names Run_GameFunctions_Register puts in the function table.
 */
#include "Files/Run/Run_GameFunctions.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Run/Run_GameChange.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Services.h"

namespace {

void F_GameChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (LiveWallpaperMode) QVError("Error :: %s invalid in a Live Wallpaper\n", "game_change");
  const char* folder = QVGS(args, 0);
  const char* parameters = QVGS(args, 1);
  // Scripts give the folder first, while GameChange takes the parameters first, so the order is
  // swapped here.
  GameChange(parameters, folder);
}

void F_SchedulerResolutionSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  SetSchedulerResolution(QVGI32(args, 0));
}

void F_SchedulerResolutionGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const int32_t ms = SchedulerResolution();
  // Zero or a negative resolution is reported as -1; a positive one, say 1, comes back unchanged.
  SetRValueReal(result, ms > 0 ? ms : -1);
}

void F_GameSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GameSave(QVGS(args, 0)); }
void F_GameLoad(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GameLoad(QVGS(args, 0)); }
void F_GameSaveBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SaveGameState(QVGI32(args, 0)); }
void F_GameLoadBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { QueueGameLoad(QVGI32(args, 0)); }

}  // namespace

void Run_GameFunctions_Register() {
  Function_Replace("game_load", F_GameLoad);
  Function_Replace("game_save", F_GameSave);
  Function_Replace("game_save_buffer", F_GameSaveBuffer);
  Function_Replace("game_load_buffer", F_GameLoadBuffer);
  Function_Replace("game_change", F_GameChange);
  Function_Replace("scheduler_resolution_set", F_SchedulerResolutionSet);
  Function_Replace("scheduler_resolution_get", F_SchedulerResolutionGet);
}
