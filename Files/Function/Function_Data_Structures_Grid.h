#pragma once
// The ds_grid builtins. While checked, ds_grid_set and ds_grid_get check
// their coordinates and print out-of-bounds messages; release mode installs
// handlers that only keep the cell access inside the grid.
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"

class CInstance;

BUILTIN_HANDLER(F_DsGridCreate);
BUILTIN_HANDLER(F_DsGridDestroy);
BUILTIN_HANDLER(F_DsGridCopy);
BUILTIN_HANDLER(F_DsGridResize);
BUILTIN_HANDLER(F_DsGridWidth);
BUILTIN_HANDLER(F_DsGridHeight);
BUILTIN_HANDLER(F_DsGridClear);
BUILTIN_HANDLER(F_DsGridSet);
BUILTIN_HANDLER(F_DsGridSetPre);
BUILTIN_HANDLER(F_DsGridSetPost);
BUILTIN_HANDLER(F_DsGridAdd);
BUILTIN_HANDLER(F_DsGridMultiply);
BUILTIN_HANDLER(F_DsGridSetRegion);
BUILTIN_HANDLER(F_DsGridAddRegion);
BUILTIN_HANDLER(F_DsGridMultiplyRegion);
BUILTIN_HANDLER(F_DsGridSetDisk);
BUILTIN_HANDLER(F_DsGridAddDisk);
BUILTIN_HANDLER(F_DsGridMultiplyDisk);
BUILTIN_HANDLER(F_DsGridSetGridRegion);
BUILTIN_HANDLER(F_DsGridAddGridRegion);
BUILTIN_HANDLER(F_DsGridMultiplyGridRegion);
BUILTIN_HANDLER(F_DsGridGet);
BUILTIN_HANDLER(F_DsGridGetSum);
BUILTIN_HANDLER(F_DsGridGetMax);
BUILTIN_HANDLER(F_DsGridGetMin);
BUILTIN_HANDLER(F_DsGridGetMean);
BUILTIN_HANDLER(F_DsGridGetDiskSum);
BUILTIN_HANDLER(F_DsGridGetDiskMax);
BUILTIN_HANDLER(F_DsGridGetDiskMin);
BUILTIN_HANDLER(F_DsGridGetDiskMean);
BUILTIN_HANDLER(F_DsGridValueExists);
BUILTIN_HANDLER(F_DsGridValueX);
BUILTIN_HANDLER(F_DsGridValueY);
BUILTIN_HANDLER(F_DsGridValueDiskExists);
BUILTIN_HANDLER(F_DsGridValueDiskX);
BUILTIN_HANDLER(F_DsGridValueDiskY);
BUILTIN_HANDLER(F_DsGridShuffle);
BUILTIN_HANDLER(F_DsGridWrite);
BUILTIN_HANDLER(F_DsGridRead);
BUILTIN_HANDLER(F_DsGridSort);
BUILTIN_HANDLER(F_DsGridToMpGrid);
BUILTIN_HANDLER(DsGridSetUnchecked);
BUILTIN_HANDLER(DsGridGetUnchecked);

// Installs the checked (or the unchecked) ds_grid_set and ds_grid_get.
void DsGrid_SetCheckedHandlers(bool checked);
