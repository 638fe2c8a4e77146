#include "Files/Function/Function_Data_Structures_Grid.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Platform/MemoryManager.h"

namespace {

CDsGrid* GridArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsGrid, DsTables.grids); }
int32_t GridIndex(RValue* args) { return QVGRef(args, 0, RefKind::DsGrid, true); }

void SetNumber(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}

void OpCell(RValue* args, int32_t op) {
  if (CDsGrid* g = GridArg(args, 0)) g->OpCell(GridIndex(args), op, QVGI32(args, 1), QVGI32(args, 2), &args[3]);
}
void OpRegion(RValue* args, int32_t op) {
  if (CDsGrid* g = GridArg(args, 0))
    g->OpRegion(op, QVGI32(args, 1), QVGI32(args, 2), QVGI32(args, 3), QVGI32(args, 4), &args[5]);
}
void OpDisk(RValue* args, int32_t op) {
  if (CDsGrid* g = GridArg(args, 0)) g->OpDisk(op, QVGR(args, 1), QVGR(args, 2), QVGR(args, 3), &args[4]);
}
void OpGridRegion(RValue* args, int32_t op) {
  CDsGrid* dest = GridArg(args, 0);
  CDsGrid* source = GridArg(args, 1);
  if (dest != nullptr && source != nullptr)
    dest->OpGridRegion(op, source, QVGI32(args, 2), QVGI32(args, 3), QVGI32(args, 4), QVGI32(args, 5), QVGI32(args, 6),
                       QVGI32(args, 7));
}

// The cell at the coordinate arguments, or null after the message.
RValue* CheckedCell(CDsGrid* g, RValue* args, const char* action) {
  const int32_t x = QVGI32(args, 1);
  const int32_t y = QVGI32(args, 2);
  if (!g->Inside(x, y) || g->m_Cells == nullptr) {
    ReleaseConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", GridIndex(args), action, x, y,
                           g->m_Width, g->m_Height);
    return nullptr;
  }
  return const_cast<RValue*>(g->Get(x, y));
}

}  // namespace

void F_DsGridCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CreateDsGrid(result, QVGSize(args, 0), QVGSize(args, 1));
}
void F_DsGridDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GridArg(args, 0) != nullptr) DestroyDsGrid(GridIndex(args));
}
void F_DsGridCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* dest = GridArg(args, 0);
  CDsGrid* source = GridArg(args, 1);
  if (dest != nullptr && source != nullptr) dest->Assign(source);
}
void F_DsGridResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  const int32_t w = QVGSize(args, 1);
  const int32_t h = QVGSize(args, 2);
  if (!g->ResizeKeep(w, h)) QVError("ds_grid_resize :: invalid ds_grid size (%d, %d)", w, h);
}
void F_DsGridWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->m_Width);
}
void F_DsGridHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->m_Height);
}
void F_DsGridClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->Clear(&args[1]);
}
void F_DsGridSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g != nullptr && CheckedCell(g, args, "writing") != nullptr) g->Set(QVGI32(args, 1), QVGI32(args, 2), &args[3]);
}
void F_DsGridSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr || CheckedCell(g, args, "writing") == nullptr) return;
  g->Set(QVGI32(args, 1), QVGI32(args, 2), &args[3]);
  AssignRValue(result, &args[3]);
}
void F_DsGridSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  RValue* cell = CheckedCell(g, args, "writing");
  if (cell == nullptr) return;
  AssignRValue(result, cell);
  g->Set(QVGI32(args, 1), QVGI32(args, 2), &args[3]);
}
void F_DsGridAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpCell(args, DS_GRID_ADD); }
void F_DsGridMultiply(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpCell(args, DS_GRID_MULTIPLY); }
void F_DsGridSetRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpRegion(args, DS_GRID_SET); }
void F_DsGridAddRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpRegion(args, DS_GRID_ADD); }
void F_DsGridMultiplyRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  OpRegion(args, DS_GRID_MULTIPLY);
}
void F_DsGridSetDisk(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpDisk(args, DS_GRID_SET); }
void F_DsGridAddDisk(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpDisk(args, DS_GRID_ADD); }
void F_DsGridMultiplyDisk(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpDisk(args, DS_GRID_MULTIPLY); }
void F_DsGridSetGridRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpGridRegion(args, DS_GRID_SET); }
void F_DsGridAddGridRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { OpGridRegion(args, DS_GRID_ADD); }
void F_DsGridMultiplyGridRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  OpGridRegion(args, DS_GRID_MULTIPLY);
}
void F_DsGridGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  if (RValue* cell = CheckedCell(g, args, "reading")) AssignRValue(result, cell);
}

namespace {

#define RECT_ARGS QVGI32(args, 1), QVGI32(args, 2), QVGI32(args, 3), QVGI32(args, 4)
#define DISK_ARGS QVGR(args, 1), QVGR(args, 2), QVGR(args, 3)

}  // namespace

void F_DsGridGetSum(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->GetSum(RECT_ARGS));
}
void F_DsGridGetMean(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->GetMean(RECT_ARGS));
}
void F_DsGridGetMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->GetMax(result, RECT_ARGS);
}
void F_DsGridGetMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->GetMin(result, RECT_ARGS);
}
void F_DsGridGetDiskSum(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->GetDiskSum(DISK_ARGS));
}
void F_DsGridGetDiskMean(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->GetDiskMean(DISK_ARGS));
}
void F_DsGridGetDiskMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->GetDiskMax(result, DISK_ARGS);
}
void F_DsGridGetDiskMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->GetDiskMin(result, DISK_ARGS);
}
void F_DsGridValueExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueExists(RECT_ARGS, &args[5]));
}
void F_DsGridValueX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueX(RECT_ARGS, &args[5]));
}
void F_DsGridValueY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueY(RECT_ARGS, &args[5]));
}
void F_DsGridValueDiskExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueDiskExists(DISK_ARGS, &args[4]));
}
void F_DsGridValueDiskX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueDiskX(DISK_ARGS, &args[4]));
}
void F_DsGridValueDiskY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) SetNumber(result, g->ValueDiskY(DISK_ARGS, &args[4]));
}

#undef RECT_ARGS
#undef DISK_ARGS

void F_DsGridShuffle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->Shuffle();
}
void F_DsGridWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  char* text = DsWriteDump(DS_KIND_GRID, g);
  SetRValueString(result, text != nullptr ? text : "");
  MemoryManager::Free(text);
}
void F_DsGridRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  const char* text = QVGS(args, 1);
  DsReadDump(DS_KIND_GRID, g, text, argc >= 3 && QVGI32(args, 2) > 0);
}
void F_DsGridSort(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->Sort(QVGI32(args, 1), QVGB(args, 2) ? 1 : -1);
}

void F_DsGridToMpGrid(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 2, "ds_grid_to_mp_grid")) return;
  const int32_t grid = QVGI32(args, 0);
  const int32_t motionGrid = QVGI32(args, 1);
  const bool hasFunction = argc >= 3;
  const RValue* function = hasFunction ? QVGCallable(args, 2, self, other) : nullptr;
  MotionGrid_FromDsGrid(motionGrid, grid, hasFunction, function);
}

// Release mode: no message, but the access still stays inside the cells.
void DsGridSetUnchecked(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CDsGrid* g = GridArg(args, 0)) g->Set(QVGI32(args, 1), QVGI32(args, 2), &args[3]);
}
void DsGridGetUnchecked(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CDsGrid* g = GridArg(args, 0);
  if (g == nullptr) return;
  if (const RValue* cell = g->Get(QVGI32(args, 1), QVGI32(args, 2))) AssignRValue(result, cell);
}

void DsGrid_SetCheckedHandlers(bool checked) {
  g_CheckedBuiltins = checked;
  Function_Replace("ds_grid_set", checked ? F_DsGridSet : DsGridSetUnchecked);
  Function_Replace("ds_grid_get", checked ? F_DsGridGet : DsGridGetUnchecked);
}
