/*
 * Gives scripts control of time sources and delayed calls, and converts between seconds and beats
 * per minute. Handlers turn their script arguments into ids and settings and pass them to the time
 * source code, which does the actual timekeeping. Queries find the source first and answer
 * undefined when it is of the wrong kind. The handlers become reachable once
 * TimeSource_InitFunctions has registered the table at the end.
 */
#include "Files/Function/Function_Time.h"

#include <cmath>
#include <limits>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Time/TimeSource.h"

namespace {

// A query result: -1 reads as undefined.
void SetQuery(RValue* result, double value) {
  // The rule covers every field read this way, so a source whose repetitionsRemaining is -1 reads
  // as undefined too.
  if (value == -1.0) SetRValueUndefined(result);
  else SetRValueReal(result, value);
}

// A missing source is reported here once, so callers only have to test for null and leave.
TimeSource* SourceArg(RValue* args) {
  const int32_t id = QVGRef(args, 0, RefKind::TimeSource);
  TimeSource* source = TimeSource_Find(static_cast<uint32_t>(id));
  if (source == nullptr) TimeSource_ReportMissing(id);
  return source;
}

// The settings shared by create and reconfigure. Both pointers lead into the script's argument
// list and are good only while the handler runs.
struct Config {
  uint32_t units;
  const RValue* callback;
  const RValue* arguments;
  int64_t repetitions;
  uint32_t expiry;
  double period;
};

// Reads arguments 1 to 6 and leaves argument 0 to the caller, for whom it is the parent or the
// source to change. With four arguments there is no argument list, one repetition and expiry 1. A
// wrong count returns false with c untouched; both callers have tested the count before.
bool ReadConfig(RValue* args, int32_t argc, Config& c) {
  if (argc < 4 || argc > 7) return false;
  c.period = QVGR(args, 1);
  c.units = static_cast<uint32_t>(QVGI32(args, 2));
  c.callback = &args[3];
  c.arguments = argc >= 5 ? &args[4] : nullptr;
  c.repetitions = argc >= 6 ? QVGI64(args, 5) : 1;
  c.expiry = argc >= 7 ? static_cast<uint32_t>(QVGI32(args, 6)) : 1;
  return true;
}

void F_TimeSourceCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 4 || argc > 7) {
    QVError("time_source_create: 4-7 arguments are required");
    SetRValueReal(result, -1.0);
    return;
  }
  const int32_t parent = QVGRef(args, 0, RefKind::TimeSource);
  Config c{};
  ReadConfig(args, argc, c);
  const int32_t id = TimeSource_Create(parent, c.units, c.callback, c.arguments, c.repetitions, c.expiry, c.period);
  SetRValueRef(result, RefKind::TimeSource, id);
}

void F_TimeSourceReconfigure(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 4 || argc > 7) {
    QVError("time_source_reconfigure: 4-7 arguments are required");
    return;
  }
  const int32_t id = QVGRef(args, 0, RefKind::TimeSource);
  Config c{};
  ReadConfig(args, argc, c);
  TimeSource_Reconfigure(static_cast<uint32_t>(id), c.units, c.callback, c.arguments, c.repetitions, c.expiry,
                         c.period);
}

void F_TimeSourceDestroy(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "time_source_destroy")) return;
  const auto id = static_cast<uint32_t>(QVGRef(args, 0, RefKind::TimeSource));
  // A true second argument takes the whole tree below the source; left out, it counts as false.
  if (argc >= 2 && QVGB(args, 1)) TimeSource_DestroyTree(id);
  else TimeSource_Destroy(id);
}

// Makes one handler from each function that takes just an id. The function is a template argument
// because the table needs a plain handler pointer with no extra data.
template <void (*Change)(uint32_t)>
void StateChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  Change(static_cast<uint32_t>(QVGRef(args, 0, RefKind::TimeSource)));
}

// Guards the static_cast: only these two kinds may be treated as a PeriodicTimeSource. Null passes
// through, so the result of SourceArg can be given directly.
PeriodicTimeSource* Periodic(TimeSource* s) {
  if (s == nullptr || (s->Kind() != kTimeSourcePeriodic && s->Kind() != kTimeSourceSelfDestructing)) return nullptr;
  return static_cast<PeriodicTimeSource*>(s);
}

// Undefined is set first and stays when the source is missing or not periodic; Field then picks
// the value to read.
template <double (*Field)(const PeriodicTimeSource*)>
void PeriodicQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueUndefined(result);
  const PeriodicTimeSource* s = Periodic(SourceArg(args));
  if (s != nullptr) SetQuery(result, Field(s));
}

// Sources in seconds keep their times in millionths, so 1500000 reads as 1.5. For other units the
// stored count is returned as it is.
double InUnits(const PeriodicTimeSource* s, int64_t value) {
  return s->units == kTimeSourceSeconds ? static_cast<double>(value) / 1000000.0 : static_cast<double>(value);
}
double Period(const PeriodicTimeSource* s) { return InUnits(s, s->period); }
double RepsCompleted(const PeriodicTimeSource* s) { return static_cast<double>(s->repetitionsCompleted); }
double RepsRemaining(const PeriodicTimeSource* s) { return static_cast<double>(s->repetitionsRemaining); }
double Units(const PeriodicTimeSource* s) { return s->units; }
double TimeRemaining(const PeriodicTimeSource* s) {
  // A period of 1000000 with 250000 elapsed leaves 750000, or 0.75 in seconds. Time past the end
  // of the period reads as 0, not as a negative number.
  const int64_t left = s->period - s->elapsed;
  return InUnits(s, left > 0 ? left : 0);
}
double Parent(const PeriodicTimeSource* s) {
  return static_cast<double>(const_cast<PeriodicTimeSource*>(s)->GetParent()->Id());
}

void F_TimeSourceGetState(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueUndefined(result);
  const TimeSource* s = SourceArg(args);
  // Self-destructing sources have no state to report here, although the periodic queries accept
  // them.
  if (s != nullptr && (s->Kind() == kTimeSourceStateful || s->Kind() == kTimeSourcePeriodic))
    SetQuery(result, s->State());
}

void F_TimeSourceGetChildren(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const TimeSource* s = SourceArg(args);
  if (s == nullptr) return;
  ScriptArray* array = NewResultArray(result);
  const int32_t n = s->ChildCount();
  if (array == nullptr || n == 0 || !ResizeRValueArray(array, n)) return;
  // Children are given as plain numbers holding their ids, not as time source references.
  for (int32_t i = 0; i < n; ++i) SetRValueReal(&array->items[i], s->Children()[static_cast<size_t>(i)]->Id());
}

// Does its own lookup instead of using SourceArg, because a missing source is a normal answer here
// and must not be reported. Undefined, objects and references to other kinds of resource become id
// -1 rather than being converted to a number.
void F_TimeSourceExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t id;
  switch (GetRValueKind(&args[0])) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT: id = -1; break;
    case VALUE_REF: id = RefTypeOf(&args[0]) == RefKind::TimeSource ? RefIndexOf(&args[0]) : -1; break;
    default: id = QVGI32(args, 0);
  }
  SetRValueBool(result, TimeSource_Find(static_cast<uint32_t>(id)) != nullptr);
}

// Zero, negative and NaN input give infinity, which also avoids a division by zero.
double SixtyOver(double x) { return x > 0.0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }

// Serves both directions, since the formula is its own inverse: 0.5 seconds gives 120 beats per
// minute, and 120 beats give 0.5 seconds.
void F_TimeSecondsToBpm(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, SixtyOver(QVGR(args, 0)));
}

void F_CallLater(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A shorter call has no callback to read.
  if (argc < 3) {
    QVError("call_later: 3 or 4 arguments are required");
    SetRValueRef(result, RefKind::TimeSource, -1);
    return;
  }
  const double period = QVGR(args, 0);
  const auto units = static_cast<uint32_t>(QVGI32(args, 1));
  // Without a fourth argument the callback is not repeated.
  const bool repeat = argc >= 4 && QVGB(args, 3);
  SetRValueRef(result, RefKind::TimeSource, CallLater_Create(period, units, &args[2], repeat));
}

void F_CallCancel(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CallLater_Cancel(static_cast<uint32_t>(QVGRef(args, 0, RefKind::TimeSource)));
}

// The last column is the argument count. The entries with -1 take a varying number, so their
// handlers test argc themselves; the others index args without a test.
constexpr FunctionEntry kTimeSourceFunctions[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", StateChange<TimeSource_Start>, 1},
    {"time_source_stop", StateChange<TimeSource_Stop>, 1},
    {"time_source_pause", StateChange<TimeSource_Pause>, 1},
    {"time_source_resume", StateChange<TimeSource_Resume>, 1},
    {"time_source_reset", StateChange<TimeSource_Reset>, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_get_period", PeriodicQuery<Period>, 1},
    {"time_source_get_reps_completed", PeriodicQuery<RepsCompleted>, 1},
    {"time_source_get_reps_remaining", PeriodicQuery<RepsRemaining>, 1},
    {"time_source_get_units", PeriodicQuery<Units>, 1},
    {"time_source_get_time_remaining", PeriodicQuery<TimeRemaining>, 1},
    {"time_source_get_state", F_TimeSourceGetState, 1},
    {"time_source_get_parent", PeriodicQuery<Parent>, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_TimeSecondsToBpm, 1},
    {"time_bpm_to_seconds", F_TimeSecondsToBpm, 1},
    {"call_later", F_CallLater, -1},
    {"call_cancel", F_CallCancel, 1},
};

}  // namespace

void TimeSource_InitFunctions() { Function_AddTable(kTimeSourceFunctions); }
