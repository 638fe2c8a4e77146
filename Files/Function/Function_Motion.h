#pragma once
// The path-following and motion-planning builtins of the Game group: path
// start and end, the linear and potential-field steppers and path builders,
// and the motion-planning grids.
#include <cstdint>

struct RValue;
class CInstance;

#define KOVRA_MOTION_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
KOVRA_MOTION_BUILTIN(F_PathStart)
KOVRA_MOTION_BUILTIN(F_PathEnd)
KOVRA_MOTION_BUILTIN(F_MpLinearStep)
KOVRA_MOTION_BUILTIN(F_MpLinearStepObject)
KOVRA_MOTION_BUILTIN(F_MpPotentialStep)
KOVRA_MOTION_BUILTIN(F_MpPotentialStepObject)
KOVRA_MOTION_BUILTIN(F_MpPotentialSettings)
KOVRA_MOTION_BUILTIN(F_MpLinearPath)
KOVRA_MOTION_BUILTIN(F_MpLinearPathObject)
KOVRA_MOTION_BUILTIN(F_MpPotentialPath)
KOVRA_MOTION_BUILTIN(F_MpPotentialPathObject)
KOVRA_MOTION_BUILTIN(F_MpGridCreate)
KOVRA_MOTION_BUILTIN(F_MpGridDestroy)
KOVRA_MOTION_BUILTIN(F_MpGridClearAll)
KOVRA_MOTION_BUILTIN(F_MpGridClearCell)
KOVRA_MOTION_BUILTIN(F_MpGridAddCell)
KOVRA_MOTION_BUILTIN(F_MpGridGetCell)
KOVRA_MOTION_BUILTIN(F_MpGridClearRectangle)
KOVRA_MOTION_BUILTIN(F_MpGridAddRectangle)
KOVRA_MOTION_BUILTIN(F_MpGridAddInstances)
KOVRA_MOTION_BUILTIN(F_MpGridPath)
KOVRA_MOTION_BUILTIN(F_MpGridDraw)
KOVRA_MOTION_BUILTIN(F_MpGridToDsGrid)
#undef KOVRA_MOTION_BUILTIN
