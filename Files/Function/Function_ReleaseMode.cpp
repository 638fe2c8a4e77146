#include "Files/Function/Function_ReleaseMode.h"

#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures_Grid.h"

void SetReleaseModeHandlers(bool checks) {
  DsGrid_SetCheckedHandlers(checks);
  VertexBuffer_SetReleaseMode(checks);
}

void F_KrlReleaseMode(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // No argument reads as 0: checks on.
  const double value = argc > 0 ? QVGR(args, 0) : 0.0;
  SetReleaseModeHandlers(value < 0.5);
}

void ReleaseMode_RegisterFunctions() { Function_Add("krl_release_mode", F_KrlReleaseMode, 1); }
