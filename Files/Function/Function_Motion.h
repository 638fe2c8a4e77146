#pragma once
// The path-following and motion-planning builtins of the Game group: path
// start and end, the linear and potential-field steppers and path builders,
// and the motion-planning grids.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

BUILTIN_HANDLER(F_PathStart);
BUILTIN_HANDLER(F_PathEnd);
BUILTIN_HANDLER(F_MpLinearStep);
BUILTIN_HANDLER(F_MpLinearStepObject);
BUILTIN_HANDLER(F_MpPotentialStep);
BUILTIN_HANDLER(F_MpPotentialStepObject);
BUILTIN_HANDLER(F_MpPotentialSettings);
BUILTIN_HANDLER(F_MpLinearPath);
BUILTIN_HANDLER(F_MpLinearPathObject);
BUILTIN_HANDLER(F_MpPotentialPath);
BUILTIN_HANDLER(F_MpPotentialPathObject);
BUILTIN_HANDLER(F_MpGridCreate);
BUILTIN_HANDLER(F_MpGridDestroy);
BUILTIN_HANDLER(F_MpGridClearAll);
BUILTIN_HANDLER(F_MpGridClearCell);
BUILTIN_HANDLER(F_MpGridAddCell);
BUILTIN_HANDLER(F_MpGridGetCell);
BUILTIN_HANDLER(F_MpGridClearRectangle);
BUILTIN_HANDLER(F_MpGridAddRectangle);
BUILTIN_HANDLER(F_MpGridAddInstances);
BUILTIN_HANDLER(F_MpGridPath);
BUILTIN_HANDLER(F_MpGridDraw);
BUILTIN_HANDLER(F_MpGridToDsGrid);
