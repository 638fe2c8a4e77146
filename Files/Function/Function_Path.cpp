/*
 * Implements the script builtins that create, query, edit and delete paths, and hands them out as
 * one table of names, handlers and argument counts. Most handlers turn argument 0 into a path
 * pointer through PathArg and must cope with null: queries then answer with a default, and edits
 * do nothing or report it. Handlers that write a path's fields or points directly call Rebuild
 * afterwards, and a new one must too; the rest leave the work to the path's own methods.
 * Duplicating, assigning and deleting work on table indices instead of pointers.
 */
#include <cmath>
#include <iterator>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Path/Path_Main.h"

namespace {

// A live path of the argument, null when the slot is empty; an index outside
// the table is reported by the getter.
CPath* PathArg(RValue* args, int index) {
  // With no slot array passed, the getter has only the count to go by. An empty slot inside the
  // range passes it and comes back from Path_Get as null, so each caller needs its own null test.
  return Path_Get(QVGRefChecked(args, index, RefKind::Path, PathTable.count, nullptr));
}

void F_PathExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Does not use PathArg, which would report an index outside the table; for this query such an
  // index is an ordinary question with the answer 0.
  SetRValueReal(result, Path_Exists(Resource_ExistsIndex(args, 0, RefKind::Path)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, Path_GetName(QVGRef(args, 0, RefKind::Path)));
}

// One handler body for the queries that take only a path. Field reads the value and Default is the
// answer for an empty slot: -1 for length, kind, precision and number, but 0 for closed, so a
// missing path reads as open.
template <double (*Field)(const CPath*), int Default>
void PathQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args, 0);
  SetRValueReal(result, path != nullptr ? Field(path) : Default);
}
double Length(const CPath* p) { return p->m_length; }
double Kind(const CPath* p) { return p->m_kind; }
double Closed(const CPath* p) { return p->m_closed ? 1.0 : 0.0; }
double Precision(const CPath* p) { return p->m_precision; }
double Number(const CPath* p) { return p->m_pointCount; }

// Point n, or (0, 0, 1) for an index outside the list.
template <int Field>
void PathPointQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args, 0);
  // A missing path and a bad point index answer differently: -1 here, whichever field is asked
  // for, but the default point below.
  if (path == nullptr) {
    SetRValueReal(result, -1.0);
    return;
  }
  const int32_t n = QVGI32(args, 1);
  PathPoint point{0.0f, 0.0f, 1.0f};
  // With three points, n may be 0 to 2. For n = 3 the default stays, giving x 0, y 0 and speed 1.
  if (n >= 0 && n < path->m_pointCount) point = path->m_points[n];
  // Field indexes this array, so its order must match the template numbers in kPathFunctions: 0 is
  // x, 1 is y, 2 is speed.
  const float values[] = {point.x, point.y, point.speed};
  SetRValueReal(result, values[Field]);
}

// Argument 1 is a fractional position along the path, not a point index. It goes to GetPosition as
// read, without a range test here.
template <int Field>
void PathPositionQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args, 0);
  if (path == nullptr) {
    SetRValueReal(result, -1.0);
    return;
  }
  const PathPoint point = path->GetPosition(QVGF(args, 1));
  const float values[] = {point.x, point.y, point.speed};
  SetRValueReal(result, values[Field]);
}

void F_PathSetKind(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path == nullptr) return;
  const int32_t kind = QVGI32(args, 1);
  // Only 1 selects kind 1; any other number, such as 2 or -1, is stored as 0 without a message.
  path->m_kind = kind == 1 ? 1 : 0;
  path->Rebuild();
}

void F_PathSetClosed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path == nullptr) return;
  path->m_closed = QVGB(args, 1);
  path->Rebuild();
}

void F_PathSetPrecision(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path == nullptr) return;
  const int32_t precision = QVGI32(args, 1);
  // Clamps to 0 through 8 without a message: -3 is stored as 0, 5 stays 5 and 12 becomes 8.
  path->m_precision = precision < 0 ? 0 : precision > 8 ? 8 : precision;
  path->Rebuild();
}

void F_PathAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueRef(result, RefKind::Path, Path_Add());
}

// On success the new index goes out as a plain number, whereas F_PathAdd returns a path reference.
void F_PathDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGRefChecked(args, 0, RefKind::Path, PathTable.count, nullptr);
  // -1, not 0: 0 would name a valid path.
  SetRValueReal(result, -1.0);
  if (!Path_Exists(id)) {
    QVError("Trying to duplicate non-existing path.");
    return;
  }
  SetRValueReal(result, Path_Duplicate(id));
}

// Path_Assign looks up both indices itself and returns false on failure, so the one message does
// not tell which path was at fault.
void F_PathAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t target = QVGRefChecked(args, 0, RefKind::Path, PathTable.count, nullptr);
  const int32_t source = QVGRefChecked(args, 1, RefKind::Path, PathTable.count, nullptr);
  if (!Path_Assign(target, source)) QVError("Error assigning a path.");
}

// Both arguments are read before either is tested. If both paths are missing, only the target gets
// a message from this handler.
void F_PathAppend(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* target = PathArg(args, 0);
  CPath* source = PathArg(args, 1);
  if (target == nullptr) {
    QVError("Appending to non-existing path.");
    return;
  }
  if (source == nullptr) {
    QVError("Appending a non-existing path.");
    return;
  }
  target->Append(source);
}

void F_PathDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t id = QVGRefChecked(args, 0, RefKind::Path, PathTable.count, nullptr);
  // The failure answer is stored first, so result already holds 0 when the error is raised; only a
  // completed delete changes it to 1.
  SetRValueReal(result, 0.0);
  if (!Path_Delete(id)) {
    QVError("Trying to delete non-existing path.");
    return;
  }
  SetRValueReal(result, 1.0);
}

void F_PathAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  // Adding is inserting one past the last point: on a path of three points the new one goes in at
  // index 3.
  if (path != nullptr) path->InsertPoint(path->m_pointCount, QVGF(args, 1), QVGF(args, 2), QVGF(args, 3));
}

void F_PathInsertPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path != nullptr) path->InsertPoint(QVGI32(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4));
}

// Replaces all three values of a point. An index outside the list is ignored without a message,
// and the path is not rebuilt.
void F_PathChangePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path == nullptr) return;
  const int32_t n = QVGI32(args, 1);
  const float x = QVGF(args, 2), y = QVGF(args, 3), speed = QVGF(args, 4);
  if (n < 0 || n >= path->m_pointCount) return;
  path->m_points[n] = {x, y, speed};
  path->Rebuild();
}

void F_PathDeletePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path == nullptr) return;
  const int32_t n = QVGI32(args, 1);
  if (n < 0 || n >= path->m_pointCount) return;
  // Closes the gap by moving later points down one. Deleting n = 1 from A B C D gives A C D D, and
  // lowering the count to 3 drops the spare D. For the last point the loop does not run and the
  // count alone removes it.
  for (int32_t i = n; i + 1 < path->m_pointCount; ++i) path->m_points[i] = path->m_points[i + 1];
  --path->m_pointCount;
  // Has to follow the count change, or the rebuild would still take in the leftover last point.
  path->Rebuild();
}

void F_PathClearPoints(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path != nullptr) path->Clear();
}

// Does the lookup and null test once for the whole-path edits. Transform receives the full
// argument array, so its own values start at index 1.
template <void (*Transform)(CPath*, RValue*)>
void PathTransform(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args, 0);
  if (path != nullptr) Transform(path, args);
}

// Moves points relative to where they are and leaves their speed alone: (10, 20) shifted by (5,
// -3) becomes (15, 17). One rebuild after the loop covers all the points.
void Shift(CPath* path, RValue* args) {
  const float dx = QVGF(args, 1), dy = QVGF(args, 2);
  for (int32_t i = 0; i < path->m_pointCount; ++i) {
    path->m_points[i].x += dx;
    path->m_points[i].y += dy;
  }
  path->Rebuild();
}

// The last number in each row is the argument count, with the path itself included. Handlers
// ignore the count they are called with, so it must reach the highest index they read:
// path_insert_point reads up to args[4] and needs 5.
constexpr FunctionEntry kPathFunctions[] = {
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", PathQuery<Length, -1>, 1},
    {"path_get_kind", PathQuery<Kind, -1>, 1},
    {"path_get_closed", PathQuery<Closed, 0>, 1},
    {"path_get_precision", PathQuery<Precision, -1>, 1},
    {"path_get_number", PathQuery<Number, -1>, 1},
    {"path_get_point_x", PathPointQuery<0>, 2},
    {"path_get_point_y", PathPointQuery<1>, 2},
    {"path_get_point_speed", PathPointQuery<2>, 2},
    {"path_get_x", PathPositionQuery<0>, 2},
    {"path_get_y", PathPositionQuery<1>, 2},
    {"path_get_speed", PathPositionQuery<2>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", PathTransform<[](CPath* p, RValue*) { p->Reverse(); }>, 1},
    {"path_mirror", PathTransform<[](CPath* p, RValue*) { p->Mirror(); }>, 1},
    {"path_flip", PathTransform<[](CPath* p, RValue*) { p->Flip(); }>, 1},
    {"path_rotate", PathTransform<[](CPath* p, RValue* a) { p->Rotate(QVGF(a, 1)); }>, 2},
    {"path_rescale", PathTransform<[](CPath* p, RValue* a) { p->Rescale(QVGF(a, 1), QVGF(a, 2)); }>, 3},
    {"path_shift", PathTransform<Shift>, 3},
};

}  // namespace

// The size is taken from the array, so a new row needs no other change. The table has static
// storage and outlives any block that refers to it.
FunctionBlock Path_Functions() { return {kPathFunctions, static_cast<int32_t>(std::size(kPathFunctions))}; }
