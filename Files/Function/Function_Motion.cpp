/*
 * Turns script calls for path following and motion planning into calls on instances, paths and
 * grids. The stepper and path-builder builtins are thin wrappers that pass two flags to Step or
 * Build, which read the arguments and choose between the linear and the potential version. The
 * grid builtins look up a grid by id and then change, query or draw its cells. A missing grid is
 * mostly ignored without a report, while a missing path or a self that is not an instance is
 * reported.
 */
#include "Files/Function/Function_Motion.h"

#include <algorithm>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Step.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Path/Path_Main.h"

namespace {

// Passed as the target by the forms that take no object argument; the script's own flag then goes
// along as `all`.
constexpr int32_t kAnySolid = -3;

// Self may also be another kind of object, such as a struct, so the kind is tested before anything
// uses it as an instance.
CInstance* AsInstance(CInstance* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? self : nullptr;
}

// Self as an instance, or null after the report.
CInstance* SelfOrReport(CInstance* self, const char* message = "current self is not an instance") {
  CInstance* inst = AsInstance(self);
  if (inst == nullptr) QVError("%s", message);
  return inst;
}

// Scripts receive the number 1 or 0 here, not a boolean value.
void SetBool(RValue* result, bool b) { SetRValueReal(result, b ? 1.0 : 0.0); }

// The path a builder writes into; null (after the report, the result left
// as it was) when the index names none.
CPath* BuilderPath(RValue* args) {
  CPath* path = Path_Get(QVGI32(args, 0));
  if (path == nullptr) QVError("Trying to assign to a non-existing path.");
  return path;
}

// Usable grids only: a grid whose cells were refused names nothing here.
CMotionGrid* GridArg(RValue* args) { return MotionGrid_Get(QVGI32(args, 0)); }

// Must pass before Cell is called with script-supplied indices; it also covers a grid that has no
// cell storage.
bool CellInside(const CMotionGrid* g, int32_t i, int32_t j) {
  return i >= 0 && i < g->m_Horizontal && j >= 0 && j < g->m_Vertical && g->m_Cells != nullptr;
}

// Takes two corners in room coordinates, in either order, and writes value to each cell from the
// one holding the smaller corner to the one holding the larger, both included.
void FillRectangle(RValue* args, int32_t value) {
  CMotionGrid* g = GridArg(args);
  if (g == nullptr || g->m_Cells == nullptr) return;
  const int32_t x1 = QVGI32(args, 1), y1 = QVGI32(args, 2), x2 = QVGI32(args, 3), y2 = QVGI32(args, 4);
  // Plain int division truncates toward zero, as the grid's mapping does;
  // 64-bit differences keep extreme corners from overflowing.
  const auto column = [g](int32_t x) { return static_cast<int64_t>(x) - g->m_Left; };
  const auto row = [g](int32_t y) { return static_cast<int64_t>(y) - g->m_Top; };
  // With left 0, cells 32 wide and 10 columns, x from 40 to 100 gives columns 1 to 3. Because of
  // the truncation, an x less than one cell left of the grid still counts as column 0.
  const int64_t i1 = std::max<int64_t>(column(std::min(x1, x2)) / g->m_CellWidth, 0);
  const int64_t i2 = std::min<int64_t>(column(std::max(x1, x2)) / g->m_CellWidth, g->m_Horizontal - 1);
  const int64_t j1 = std::max<int64_t>(row(std::min(y1, y2)) / g->m_CellHeight, 0);
  const int64_t j2 = std::min<int64_t>(row(std::max(y1, y2)) / g->m_CellHeight, g->m_Vertical - 1);
  // A rectangle beyond the grid ends up with crossed bounds and fills nothing: in the same grid, x
  // from 400 to 500 gives first column 12 but last column 9.
  if (i1 > i2 || j1 > j2) return;
  for (int64_t i = i1; i <= i2; ++i)
    for (int64_t j = j1; j <= j2; ++j) g->Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)) = value;
}

// Shared body of the four single-step builtins. Without an instance as self, the result stays as
// the caller set it.
void Step(RValue* result, CInstance* self, RValue* args, bool potential, bool object) {
  CInstance* inst = SelfOrReport(self);
  if (inst == nullptr) return;
  const float x = QVGF(args, 0), y = QVGF(args, 1), step = QVGF(args, 2);
  // Argument 3 has two readings: in the object forms it is the target and `all` is fixed to true,
  // in the others it is the `all` flag and the target is fixed.
  const int32_t target = object ? QVGI32(args, 3) : kAnySolid;
  const bool all = object ? true : QVGB(args, 3);
  SetBool(result, potential ? Motion_PotentialStep(inst, target, all, x, y, step)
                            : Motion_LinearStep(inst, target, all, x, y, step));
}

// Shared body of the four path builders. The order of checks shows in the result: a missing path
// leaves it untouched, whereas a self that is not an instance gives 0.
void Build(RValue* result, CInstance* self, RValue* args, bool potential, bool object) {
  CPath* path = BuilderPath(args);
  if (path == nullptr) return;
  SetBool(result, false);
  CInstance* inst = SelfOrReport(self);
  if (inst == nullptr) return;
  const float x = QVGF(args, 1), y = QVGF(args, 2), step = QVGF(args, 3);
  // The potential forms carry one more number at index 4, which moves the final argument from 4 to
  // 5.
  const int last = potential ? 5 : 4;
  const int32_t target = object ? QVGI32(args, last) : kAnySolid;
  const bool all = object ? true : QVGB(args, last);
  if (potential) {
    SetBool(result, Motion_PotentialPath(inst, path, target, all, x, y, step, QVGF(args, 4)));
  } else {
    SetBool(result, Motion_LinearPath(inst, path, target, all, x, y, step));
  }
}

}  // namespace

void F_PathStart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CInstance* inst = SelfOrReport(self, "path_start :: function cannot be called from outside the scope of an instance");
  if (inst == nullptr) return;
  // The index is checked against the current size of the path table.
  const int32_t path = QVGRefChecked(args, 0, RefKind::Path, PathTable.count, nullptr);
  const bool absolute = QVGB(args, 3);
  const int32_t endAction = QVGI32(args, 2);
  const float speed = QVGF(args, 1);
  // The script passes an absolute flag and StartPath receives its inverse.
  inst->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

// A path is ended by giving the instance path index -1.
void F_PathEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  CInstance* inst = SelfOrReport(self, "path_end :: function cannot be called from outside the scope of an instance");
  if (inst != nullptr) inst->SetPathIndex(-1);
}

void F_MpLinearStep(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) { Step(r, self, a, false, false); }
void F_MpLinearStepObject(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) { Step(r, self, a, false, true); }
void F_MpPotentialStep(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) { Step(r, self, a, true, false); }
void F_MpPotentialStepObject(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  Step(r, self, a, true, true);
}
void F_MpLinearPath(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) { Build(r, self, a, false, false); }
void F_MpLinearPathObject(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  Build(r, self, a, false, true);
}
void F_MpPotentialPath(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) { Build(r, self, a, true, false); }
void F_MpPotentialPathObject(RValue* r, CInstance* self, CInstance*, int32_t, RValue* a) {
  Build(r, self, a, true, true);
}

// The order changes on the way through: the script's fourth argument, the flag, goes first,
// followed by its three numbers.
void F_MpPotentialSettings(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  Motion_PotentialSettings(QVGB(args, 3), QVGF(args, 0), QVGF(args, 1), QVGF(args, 2));
}

void F_MpGridCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t left = QVGI32(args, 0), top = QVGI32(args, 1), h = QVGI32(args, 2), v = QVGI32(args, 3);
  const int32_t cw = QVGI32(args, 4), ch = QVGI32(args, 5);
  const int32_t id = MotionGrid_Create(left, top, h, v, cw, ch);
  // A refused grid is reported, and the negative id is then still stored as the result.
  if (id < 0) {
    QVError("mp_grid_create :: cannot make a grid of %d x %d cells of %d x %d pixels", h, v, cw, ch);
  }
  SetRValueReal(result, id);
}

void F_MpGridDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { MotionGrid_Destroy(QVGI32(args, 0)); }

void F_MpGridClearAll(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CMotionGrid* g = GridArg(args)) g->ClearAll();
}

namespace {
// Writes one cell by column and row, not by pixel position. A missing grid or a cell outside it is
// ignored silently.
void SetCell(RValue* args, int32_t value) {
  CMotionGrid* g = GridArg(args);
  if (g == nullptr) return;
  const int32_t i = QVGI32(args, 1), j = QVGI32(args, 2);
  if (CellInside(g, i, j)) g->Cell(i, j) = value;
}
}  // namespace

// In the cells, 0 is what clearing writes and -1 is what adding writes; the rectangle forms below
// use the same two values.
void F_MpGridClearCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetCell(args, 0); }
void F_MpGridAddCell(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { SetCell(args, -1); }

void F_MpGridGetCell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Set in advance for a missing grid or an outside cell. An added cell also holds -1, so the two
  // cases read alike to a script.
  SetRValueReal(result, -1.0);
  CMotionGrid* g = GridArg(args);
  if (g == nullptr) return;
  const int32_t i = QVGI32(args, 1), j = QVGI32(args, 2);
  if (CellInside(g, i, j)) SetRValueReal(result, g->Cell(i, j));
}

void F_MpGridClearRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { FillRectangle(args, 0); }
void F_MpGridAddRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { FillRectangle(args, -1); }

void F_MpGridAddInstances(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
  CMotionGrid* g = GridArg(args);
  const int32_t target = QVGI32(args, 1);
  const bool precise = QVGB(args, 2);
  if (g == nullptr) return;
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  while (CInstance* inst = WithIterator_Next(&it)) {
    WithIterator_Skip(&it);
    if (inst->m_kind != OBJECT_KIND_INSTANCE) continue;
    // Destroyed, deactivated and excluded instances must not mark cells, so they are passed over
    // one by one while the walk goes on.
    if ((inst->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED)) != 0) continue;
    g->AddInstance(inst, precise);
  }
}

void F_MpGridPath(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CMotionGrid* g = GridArg(args);
  const int32_t pathId = QVGI32(args, 1);
  CPath* path = Path_Get(pathId);
  // The path is checked before the grid: a missing path is reported and leaves the result alone,
  // while a missing grid just gives 0.
  if (path == nullptr) {
    QVError("Trying to assign to a non-existing path.");
    return;
  }
  SetBool(result, false);
  const int32_t xs = QVGI32(args, 2), ys = QVGI32(args, 3), xg = QVGI32(args, 4), yg = QVGI32(args, 5);
  const bool diagonal = QVGB(args, 6);
  if (g != nullptr) SetBool(result, g->FindPath(path, xs, ys, xg, yg, diagonal));
}

void F_MpGridDraw(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CMotionGrid* g = GridArg(args)) g->Draw();
}

// Registered with one argument and reads two: a call with one names no
// destination.
void F_MpGridToDsGrid(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MotionGrid_ToDsGrid(QVGI32(args, 0), argc >= 2 ? QVGI32(args, 1) : -1);
}
