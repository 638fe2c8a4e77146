// The gesture builtins: eleven setters and eleven getters over the settings
// the recognisers read at every use. No range check: any value is kept.
#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/IO/IO_Gesture.h"

namespace {

// Seconds to whole microseconds, truncated. Values past the i64 range keep
// the nearest end, and NaN, which names no count, becomes 0.
int64_t Microseconds(double seconds) {
  // Script seconds become microseconds: 0.25 gives 250000, and a fraction of a microsecond is
  // dropped towards zero.
  const double us = seconds * 1000000.0;
  // NaN fails both range tests below, so it has to be caught before the cast, where converting it
  // would be undefined.
  if (std::isnan(us)) return 0;
  // As a double this literal rounds up to 2^63, the first value an int64_t can't hold, so the test
  // must be >= and not >.
  if (us >= 9223372036854775807.0) return INT64_MAX;
  if (us <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(us);
}
// The default dragTime of 160000 reads back as 0.16.
double Seconds(int64_t microseconds) { return static_cast<double>(microseconds) / 1000000.0; }

// The member pointer is a template argument, so each setting gets its own plain function pointer
// for the table. Scripts deal in seconds while the field holds microseconds.
template <int64_t GestureSettingsRecord::*Field>
void SetTime(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  GestureSettings.*Field = Microseconds(QVGR(args, 0));
}
// The value is kept as a float, so 0.1 reads back through GetFloat as about 0.1000000015.
template <float GestureSettingsRecord::*Field>
void SetFloat(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  GestureSettings.*Field = QVGF(args, 0);
}
void SetTapCount(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { GestureSettings.tapCount = QVGB(args, 0); }

// Whatever SetTime truncated or clamped shows here: the result comes from the stored count, not
// from the number the script passed.
template <int64_t GestureSettingsRecord::*Field>
void GetTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, Seconds(GestureSettings.*Field));
}
template <float GestureSettingsRecord::*Field>
void GetFloat(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, static_cast<double>(GestureSettings.*Field));
}
// Scripts receive the flag as the real 1 or 0.
void GetTapCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, GestureSettings.tapCount ? 1.0 : 0.0);
}

using S = GestureSettingsRecord;

}  // namespace

void Gesture_AddFunctions() {
  // Each row holds the script name, the handler and the argument count: 1 for the setters, which
  // read argument 0, and 0 for the getters.
  static const FunctionEntry kFunctions[] = {
      {"gesture_drag_time", SetTime<&S::dragTime>, 1},
      {"gesture_drag_distance", SetFloat<&S::dragDistance>, 1},
      {"gesture_flick_speed", SetFloat<&S::flickSpeed>, 1},
      {"gesture_double_tap_time", SetTime<&S::doubleTapTime>, 1},
      {"gesture_double_tap_distance", SetFloat<&S::doubleTapDistance>, 1},
      {"gesture_pinch_distance", SetFloat<&S::pinchDistance>, 1},
      {"gesture_pinch_angle_towards", SetFloat<&S::pinchAngleTowards>, 1},
      {"gesture_pinch_angle_away", SetFloat<&S::pinchAngleAway>, 1},
      {"gesture_rotate_time", SetTime<&S::rotateTime>, 1},
      {"gesture_rotate_angle", SetFloat<&S::rotateAngle>, 1},
      {"gesture_tap_count", SetTapCount, 1},
      {"gesture_get_drag_time", GetTime<&S::dragTime>, 0},
      {"gesture_get_drag_distance", GetFloat<&S::dragDistance>, 0},
      {"gesture_get_flick_speed", GetFloat<&S::flickSpeed>, 0},
      {"gesture_get_double_tap_time", GetTime<&S::doubleTapTime>, 0},
      {"gesture_get_double_tap_distance", GetFloat<&S::doubleTapDistance>, 0},
      {"gesture_get_pinch_distance", GetFloat<&S::pinchDistance>, 0},
      {"gesture_get_pinch_angle_towards", GetFloat<&S::pinchAngleTowards>, 0},
      {"gesture_get_pinch_angle_away", GetFloat<&S::pinchAngleAway>, 0},
      {"gesture_get_rotate_time", GetTime<&S::rotateTime>, 0},
      {"gesture_get_rotate_angle", GetFloat<&S::rotateAngle>, 0},
      {"gesture_get_tap_count", GetTapCount, 0},
  };
  // Catches a row added or lost, but not a name paired with the wrong field.
  static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 22, "eleven setters, eleven getters");
  Function_AddTable(kFunctions);
}
