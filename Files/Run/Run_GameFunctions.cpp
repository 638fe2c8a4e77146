#include "Files/Run/Run_GameFunctions.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Run/Run_GameChange.h"
#include "Files/Run/Run_Services.h"

namespace {

void F_GameChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (LiveWallpaperMode) QVError("Error :: %s invalid in a Live Wallpaper\n", "game_change");
  const char* folder = QVGS(args, 0);
  const char* parameters = QVGS(args, 1);
  GameChange(parameters, folder);
}

void F_SchedulerResolutionSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  SetSchedulerResolution(QVGI32(args, 0));
}

void F_SchedulerResolutionGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const int32_t ms = SchedulerResolution();
  SetRValueReal(result, ms > 0 ? ms : -1);
}

}  // namespace

void Run_GameFunctions_Register() {
  Function_Replace("game_change", F_GameChange);
  Function_Replace("scheduler_resolution_set", F_SchedulerResolutionSet);
  Function_Replace("scheduler_resolution_get", F_SchedulerResolutionGet);
}
