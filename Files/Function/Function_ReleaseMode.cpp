#include "Files/Function/Function_ReleaseMode.h"

#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures_Grid.h"

void SetCheckedBuiltins(bool checked) {
  DsGrid_SetCheckedHandlers(checked);
  VertexBuffer_SetReleaseMode(checked);
}

void F_KrlReleaseMode(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // No argument reads as 0: checks on.
  const double value = argc > 0 ? QVGR(args, 0) : 0.0;
  SetCheckedBuiltins(value < 0.5);
}
