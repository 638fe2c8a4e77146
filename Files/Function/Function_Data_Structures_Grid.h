#pragma once
// The ds_grid builtins. While checked, ds_grid_set and ds_grid_get check
// their coordinates and print out-of-bounds messages; release mode installs
// handlers that only keep the cell access inside the grid.
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

DS_BUILTIN(F_DsGridCreate);
DS_BUILTIN(F_DsGridDestroy);
DS_BUILTIN(F_DsGridCopy);
DS_BUILTIN(F_DsGridResize);
DS_BUILTIN(F_DsGridWidth);
DS_BUILTIN(F_DsGridHeight);
DS_BUILTIN(F_DsGridClear);
DS_BUILTIN(F_DsGridSet);
DS_BUILTIN(F_DsGridSetPre);
DS_BUILTIN(F_DsGridSetPost);
DS_BUILTIN(F_DsGridAdd);
DS_BUILTIN(F_DsGridMultiply);
DS_BUILTIN(F_DsGridSetRegion);
DS_BUILTIN(F_DsGridAddRegion);
DS_BUILTIN(F_DsGridMultiplyRegion);
DS_BUILTIN(F_DsGridSetDisk);
DS_BUILTIN(F_DsGridAddDisk);
DS_BUILTIN(F_DsGridMultiplyDisk);
DS_BUILTIN(F_DsGridSetGridRegion);
DS_BUILTIN(F_DsGridAddGridRegion);
DS_BUILTIN(F_DsGridMultiplyGridRegion);
DS_BUILTIN(F_DsGridGet);
DS_BUILTIN(F_DsGridGetSum);
DS_BUILTIN(F_DsGridGetMax);
DS_BUILTIN(F_DsGridGetMin);
DS_BUILTIN(F_DsGridGetMean);
DS_BUILTIN(F_DsGridGetDiskSum);
DS_BUILTIN(F_DsGridGetDiskMax);
DS_BUILTIN(F_DsGridGetDiskMin);
DS_BUILTIN(F_DsGridGetDiskMean);
DS_BUILTIN(F_DsGridValueExists);
DS_BUILTIN(F_DsGridValueX);
DS_BUILTIN(F_DsGridValueY);
DS_BUILTIN(F_DsGridValueDiskExists);
DS_BUILTIN(F_DsGridValueDiskX);
DS_BUILTIN(F_DsGridValueDiskY);
DS_BUILTIN(F_DsGridShuffle);
DS_BUILTIN(F_DsGridWrite);
DS_BUILTIN(F_DsGridRead);
DS_BUILTIN(F_DsGridSort);
DS_BUILTIN(F_DsGridToMpGrid);
DS_BUILTIN(DsGridSetUnchecked);
DS_BUILTIN(DsGridGetUnchecked);

#undef DS_BUILTIN

// Installs the checked (or the unchecked) ds_grid_set and ds_grid_get.
void DsGrid_SetCheckedHandlers(bool checked);
