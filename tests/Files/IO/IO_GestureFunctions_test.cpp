// The gesture builtins: what each setter stores and its getter returns,
// the defaults, and the argument type errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/IO/IO_Gesture.h"
#include "support/BuiltinCall.h"
#include "support/Values.h"

namespace {

// Calls the gesture builtins by name, as a script would, and checks that a setter's value comes
// back through its getter. The builtins are registered afresh for each test, and the settings
// behind them are one global record, which is reset on both sides so that no test sees another's
// values.
class GestureBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is emptied before the gesture builtins are added, so the calls find just the
    // entries made here.
    Function_ResetRegistry();
    Gesture_Reset();
    Gesture_AddFunctions();
  }
  void TearDown() override {
    Gesture_Reset();
    Function_ResetRegistry();
  }
  double Get(const std::string& name) { return call_.Number(name.c_str(), {}); }
  // Keeps the call's result only long enough to free it. The argument stays the caller's, which
  // has to free it if it is a string.
  void Set(const std::string& name, RValue v) { FreeRValue(&(result_ = call_.Call(name.c_str(), {v}))); }

  test::BuiltinCaller call_;
  RValue result_{};
};

// The comparisons are exact. The distances are kept as f32, and 0.1f widened to double is
// 0.10000000149011612 and not 0.1, hence the casts. The times are whole microseconds divided by a
// million, so 160000 reads back as exactly 0.16.
TEST_F(GestureBuiltins, DefaultsAsTheGettersReturnThem) {
  const struct {
    const char* getter;
    double value;
  } cases[] = {
      {"gesture_get_drag_time", 0.16},
      {"gesture_get_drag_distance", static_cast<double>(0.1f)},
      {"gesture_get_flick_speed", 2.0},
      {"gesture_get_double_tap_time", 0.1},
      {"gesture_get_double_tap_distance", static_cast<double>(0.1f)},
      {"gesture_get_pinch_distance", static_cast<double>(0.1f)},
      {"gesture_get_pinch_angle_towards", 45.0},
      {"gesture_get_pinch_angle_away", 45.0},
      {"gesture_get_rotate_time", 0.16},
      {"gesture_get_rotate_angle", 5.0},
      {"gesture_get_tap_count", 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.getter), c.value) << c.getter;
}

// Times become whole microseconds, truncated; floats keep the f32 nearest
// the argument; nothing is range-checked.
TEST_F(GestureBuiltins, SettersStoreWhatTheGettersReturn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Truncation goes towards zero: 0.0000015 s is 1.5 microseconds and is kept as 1, and -1.9
  // microseconds becomes -1, not -2. A NaN time is stored as 0, and 1e300 stops at the largest
  // 64-bit count. For the f32 settings, 0.3 reads back as 0.30000001192092896.
  const struct {
    const char* setter;
    const char* getter;
    double argument;
    double read;
  } cases[] = {
      {"gesture_drag_time", "gesture_get_drag_time", 0.25, 0.25},
      {"gesture_drag_time", "gesture_get_drag_time", 0.0000015, 0.000001},
      {"gesture_drag_time", "gesture_get_drag_time", -0.5, -0.5},
      {"gesture_drag_time", "gesture_get_drag_time", -0.0000019, -0.000001},
      {"gesture_drag_time", "gesture_get_drag_time", nan, 0.0},
      {"gesture_drag_time", "gesture_get_drag_time", 1e300, static_cast<double>(INT64_MAX) / 1000000.0},
      {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.3, 0.3},
      {"gesture_rotate_time", "gesture_get_rotate_time", 2.0, 2.0},
      {"gesture_drag_distance", "gesture_get_drag_distance", 0.3, 0.30000001192092896},
      {"gesture_drag_distance", "gesture_get_drag_distance", -1.0, -1.0},
      {"gesture_flick_speed", "gesture_get_flick_speed", 3.5, 3.5},
      {"gesture_double_tap_distance", "gesture_get_double_tap_distance", 0.2, static_cast<double>(0.2f)},
      {"gesture_pinch_distance", "gesture_get_pinch_distance", 0.05, static_cast<double>(0.05f)},
      {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30.0, 30.0},
      {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 60.0, 60.0},
      {"gesture_rotate_angle", "gesture_get_rotate_angle", 12.5, 12.5},
  };
  for (const auto& c : cases) {
    // Each value is read back before the next row runs, since several rows write the same setting.
    Set(c.setter, test::Real(c.argument));
    EXPECT_EQ(Get(c.getter), c.read) << c.setter << "(" << c.argument << ")";
  }
  // Kept out of the table because NaN never equals itself. Unlike a time, an f32 setting keeps the
  // NaN.
  Set("gesture_drag_distance", test::Real(nan));
  EXPECT_TRUE(std::isnan(Get("gesture_get_drag_distance")));
  // The tap count is a switch and not a number of taps: it takes a boolean or a number, and its
  // getter answers 0 or 1.
  Set("gesture_tap_count", test::Bool(false));
  EXPECT_EQ(Get("gesture_get_tap_count"), 0.0);
  EXPECT_FALSE(GestureSettings.tapCount);
  Set("gesture_tap_count", test::Real(1));
  EXPECT_EQ(Get("gesture_get_tap_count"), 1.0);
  // None of the odd arguments above, NaN, negative or huge, raises an error.
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(GestureBuiltins, WrongArgumentTypesNameTheBuiltinAndTheGetter) {
  // The getter in brackets at the end tells how a builtin reads its argument: QVGR for the times,
  // QVGF for the f32 settings, QVGB for the tap count. Each kind has at least one row.
  const struct {
    const char* setter;
    const char* message;
  } cases[] = {
      {"gesture_drag_time", "gesture_drag_time argument 1 incorrect type (string) expecting a Number (QVGR)"},
      {"gesture_rotate_time", "gesture_rotate_time argument 1 incorrect type (string) expecting a Number (QVGR)"},
      {"gesture_drag_distance", "gesture_drag_distance argument 1 incorrect type (string) expecting a Number (QVGF)"},
      {"gesture_pinch_angle_away",
       "gesture_pinch_angle_away argument 1 incorrect type (string) expecting a Number (QVGF)"},
      {"gesture_tap_count", "gesture_tap_count argument 1 incorrect type (string) expecting a Boolean (QVGB)"},
  };
  for (const auto& c : cases) {
    // The string is made anew for each case and freed by the test after the call has refused it.
    RValue text = test::StringValue("far");
    Set(c.setter, text);
    FreeRValue(&text);
    // Taking the errors also empties them, so every case is compared with its own message alone.
    EXPECT_EQ(call_.TakeErrors(), c.message);
  }
}

}  // namespace
