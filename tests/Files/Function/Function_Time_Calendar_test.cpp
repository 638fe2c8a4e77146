/*
 * Checks the calendar helpers directly, then the date, game speed and alarm builtins by calling
 * them by name. A date value is a count of days held in a double, and most expected dates are
 * built with the same date_create_datetime builtin that is under test, forced to UTC. The tests
 * share process-wide state: the time zone flag, the TZ variable, the game speed and the function
 * registry, which the fixture saves or resets around each test. A test chooses its zone before it
 * reads fields, since the same value gives other fields in another zone. Reported errors pile up
 * until TakeErrors collects them.
 */
#include "Files/Function/Function_Time_Calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Platform/FrameClock.h"
#include "support/BuiltinCall.h"
#include "support/InstanceWorld.h"
#include "support/Values.h"

namespace {

// Takes the calendar year and a month from 1 to 12, where tm counts years from 1900 and months
// from 0: March 2000 is stored as year 100, month 2.
tm Make(int year, int month1, int day, int h = 0, int m = 0, int s = 0) {
  tm t;
  // Fields not set below, such as tm_yday and tm_isdst, are zero instead of whatever was on the
  // stack.
  std::memset(&t, 0, sizeof t);
  t.tm_year = year - 1900;
  t.tm_mon = month1 - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// Years divisible by 4 are leap years, except centuries not divisible by 400, so 1900 is not and
// 2000 is. Zero and negative years follow the same divisions: -4 and -400 are leap years, -100 is
// not.
TEST(IsLeapYear, GregorianRule) {
  struct Case {
    int32_t year;
    bool leap;
  };
  const Case cases[] = {{1900, false}, {2000, true}, {2024, true},  {2023, false}, {2100, false}, {1600, true},
                        {0, true},     {-4, true},   {-100, false}, {-400, true},  {-1, false}};
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

// The two dates in 2000 lie one second apart across the end of the leap day, and 2100 has no such
// day although it divides by 4. The 2038 case is 2 to the power 31, one more than a signed 32-bit
// count can hold.
TEST(DateTmToSeconds, MatchesUnixTime) {
  struct Case {
    tm t;
    uint64_t seconds;
  };
  const Case cases[] = {
      {Make(1970, 1, 1), 0},
      {Make(2000, 3, 1), 951868800},
      {Make(2000, 2, 29, 23, 59, 59), 951868799},
      {Make(1999, 12, 31, 23, 59, 59), 946684799},
      {Make(2024, 3, 1), 1709251200},
      {Make(2100, 3, 1), 4107542400},
      {Make(2038, 1, 19, 3, 14, 8), 2147483648},
  };
  for (const Case& c : cases) EXPECT_EQ(Date_TmToSeconds(&c.t), c.seconds) << c.seconds;
}

// No whole years before 1970: only the months and days of the record's own
// year count.
TEST(DateTmToSeconds, DatesBefore1970CountNoYears) {
  // 1 January 1969 therefore gives 0, just as 1 January 1970 does. For 2 March at one o'clock, 31
  // + 28 + 1 = 60 whole days and one hour make 5187600 seconds.
  const tm jan1 = Make(1969, 1, 1);
  const tm mar2 = Make(1969, 3, 2, 1, 0, 0);
  EXPECT_EQ(Date_TmToSeconds(&jan1), 0u);
  EXPECT_EQ(Date_TmToSeconds(&mar2), uint64_t((31 + 28 + 1) * 86400 + 3600));
}

TEST(DateTmToSeconds, OutOfRangeFieldsAreSafe) {
  tm t = Make(2001, 1, 1);
  t.tm_mon = 40;  // only the twelve real months are summed
  EXPECT_EQ(Date_TmToSeconds(&t), 1009843200u);  // 2002-01-01
  t = Make(2001, 1, 1);
  // Adding 1900 to this year count no longer fits in 32 bits. The result is not compared; the call
  // just has to return.
  t.tm_year = INT32_MAX;
  Date_TmToSeconds(&t);  // no overflow, no endless loop
  EXPECT_EQ(Date_TmToSeconds(nullptr), 0u);
}

TEST(DateCurrentTm, FollowsTheTimezoneFlag) {
  const uint8_t saved = g_DateTimezoneLocal;
  g_DateTimezoneLocal = 0;
  // The clock is read on both sides of the call, so a second that ticks over in between still
  // lands within the bounds.
  const time_t before = time(nullptr);
  const tm* utc = Date_CurrentTm();
  ASSERT_NE(utc, nullptr);
  const uint64_t s = Date_TmToSeconds(utc);
  const time_t after = time(nullptr);
  EXPECT_GE(s, uint64_t(before));
  EXPECT_LE(s, uint64_t(after));

  g_DateTimezoneLocal = 1;
  const time_t now = time(nullptr);
  tm expected;
  // localtime_r fills the test's own record, so a later call that uses the library's shared static
  // one cannot overwrite the expected values.
  localtime_r(&now, &expected);
  const tm* local = Date_CurrentTm();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->tm_hour, expected.tm_hour);
  EXPECT_EQ(local->tm_year, expected.tm_year);
  g_DateTimezoneLocal = saved;
}

}  // namespace

namespace {

// The date builtins registered alone, the time zone switch and TZ put back
// after each test.
class DateBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    TimeCalendar_InitFunctions();
    savedLocal_ = g_DateTimezoneLocal;
    const char* tz = getenv("TZ");
    // An unset TZ and an empty one mean different things to the C library, so the flag remembers
    // which it was. The text is copied because a later setenv may invalidate the pointer from
    // getenv.
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
    savedSpeed_ = g_GameSpeed.load();
  }
  void TearDown() override {
    g_DateTimezoneLocal = savedLocal_;
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Changing the environment alone does not make the library read the zone again; tzset does, so
    // it has to follow the setenv or unsetenv above.
    tzset();
    g_GameSpeed.store(savedSpeed_);
    Timing_Reset();
    Function_ResetRegistry();
  }
  static void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // Calls a builtin with real arguments and returns the number in the result, without looking at
  // its kind. The number is read before the result is freed.
  double N(const char* name, std::initializer_list<double> args) {
    std::vector<RValue> values;
    for (double d : args) values.push_back(test::Real(d));
    RValue r = Call(name, values);
    const double d = r.val;
    FreeRValue(&r);
    return d;
  }
  std::string S(const char* name, double value) {
    std::vector<RValue> values{test::Real(value)};
    RValue r = Call(name, values);
    // The text is copied out before the result is released. Any other kind of result turns into a
    // marker that matches no expected text, so the comparison fails with a readable message.
    std::string text = r.kind == VALUE_STRING ? r.pRefString->Text() : "<no string>";
    FreeRValue(&r);
    return text;
  }
  // The caller takes a braced list, whose length is fixed when the code is compiled, hence one
  // case per count. Three or more arguments must be exactly six, because the default case reads up
  // to values[5].
  RValue Call(const char* name, std::vector<RValue>& values, CInstance* self = nullptr) {
    switch (values.size()) {
      case 0: return call.Call(name, {}, self);
      case 1: return call.Call(name, {values[0]}, self);
      case 2: return call.Call(name, {values[0], values[1]}, self);
      default: return call.Call(name, {values[0], values[1], values[2], values[3], values[4], values[5]}, self);
    }
  }
  // A UTC date-time value.
  double Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // The flag is switched just for this one call and then put back, so Utc can be used inside an
    // argument list without disturbing the zone the test has chosen.
    const uint8_t saved = g_DateTimezoneLocal;
    g_DateTimezoneLocal = 0;
    const double v = N("date_create_datetime", {double(y), double(mo), double(d), double(h), double(mi), double(s)});
    g_DateTimezoneLocal = saved;
    return v;
  }
  test::BuiltinCaller call;
  uint8_t savedLocal_ = 1;
  bool hadTz_ = false;
  std::string savedTz_;
  double savedSpeed_ = 0;
};

TEST_F(DateBuiltinsTest, EpochAndFields) {
  // The builtin's argument runs opposite to the flag: 1 selects UTC, for which g_DateTimezoneLocal
  // is 0, and 0 selects local time.
  N("date_set_timezone", {1});
  EXPECT_EQ(N("date_get_timezone", {}), 1.0);
  const double epoch = N("date_create_datetime", {1970, 1, 1, 0, 0, 0});
  // 1 January 1970 is day 25569, and the builder adds half a second, written here as a fraction of
  // the 86400 seconds in a day.
  EXPECT_DOUBLE_EQ(epoch, 25569.0 + 0.5 / 86400);
  EXPECT_EQ(N("date_get_year", {epoch}), 1970.0);
  const double d = Utc(2023, 3, 15, 13, 45, 30);
  // 15 March is day 31 + 28 + 15 = 74. The day of the year starts at 1, but the hour, minute and
  // second of the year count finished days, so 73 * 24 + 13 = 1765 hours. Weekdays start with
  // Sunday as 0, which makes this Wednesday 3. The week is the day of the year divided by 7 and
  // cut off: 74 / 7 gives 10.
  const std::pair<const char*, double> fields[] = {
      {"date_get_year", 2023},
      {"date_get_month", 3},
      {"date_get_day", 15},
      {"date_get_hour", 13},
      {"date_get_minute", 45},
      {"date_get_second", 30},
      {"date_get_weekday", 3},
      {"date_get_day_of_year", 74},
      {"date_get_week", 10},
      {"date_get_hour_of_year", 73 * 24 + 13},
      {"date_get_minute_of_year", (73 * 24 + 13) * 60 + 45},
      {"date_get_second_of_year", ((73 * 24 + 13) * 60 + 45) * 60 + 30},
      {"date_days_in_month", 31},
      {"date_days_in_year", 365},
      {"date_leap_year", 0},
  };
  for (const auto& [name, value] : fields) EXPECT_EQ(N(name, {d}), value) << name;
  EXPECT_EQ(N("date_get_day_of_year", {Utc(2023, 1, 1)}), 1.0);
  // Weeks start at 0 and change on every seventh day of the year, whatever the weekday: 6 / 7
  // gives 0 and 7 / 7 gives 1.
  EXPECT_EQ(N("date_get_week", {Utc(2023, 1, 6)}), 0.0);
  EXPECT_EQ(N("date_get_week", {Utc(2023, 1, 7)}), 1.0);
  EXPECT_EQ(N("date_days_in_month", {Utc(2024, 2, 10)}), 29.0);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DateBuiltinsTest, ValuesOutsideTheRangeFail) {
  N("date_set_timezone", {1});
  // 20000 lies before day 25569, the start of 1970; the others are far too large, far too small,
  // or no number at all.
  for (double bad : {20000.0, 1e12, -1e300, double(NAN)}) {
    for (const char* getter :
         {"date_get_year", "date_get_month", "date_get_week", "date_get_day", "date_get_hour", "date_get_minute",
          "date_get_second", "date_get_weekday", "date_inc_day", "date_date_of", "date_time_of"})
      EXPECT_EQ(N(getter, {bad, 1}), -1.0) << getter << " " << bad;
    // These two do not share the -1 of the other getters, so a script cannot detect a bad date
    // through them in the same way.
    EXPECT_EQ(N("date_get_day_of_year", {bad}), 0.0);
    EXPECT_EQ(N("date_days_in_year", {bad}), 365.0);
    for (const char* printer : {"date_datetime_string", "date_date_string", "date_time_string"})
      EXPECT_EQ(S(printer, bad), "invalid time") << printer;
  }
  EXPECT_EQ(N("date_create_datetime", {1969, 12, 31, 23, 0, 0}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  // A time of day that cannot be read counts as midnight.
  EXPECT_EQ(N("date_compare_time", {20000, Utc(2020, 1, 1, 0, 0, 0)}), 0.0);
  EXPECT_EQ(N("date_compare_time", {20000, Utc(2020, 1, 1, 0, 0, 1)}), -1.0);
}

TEST_F(DateBuiltinsTest, StepsSpansAndComparisons) {
  N("date_set_timezone", {1});
  const double jan31 = Utc(2023, 1, 31, 10);
  // The month field goes up and the day stays, giving 31 February, which is then normalised: past
  // the 28 days of 2023 it becomes 3 March, past the 29 of 2024 it becomes 2 March.
  EXPECT_EQ(N("date_inc_month", {jan31, 1}), Utc(2023, 3, 3, 10));
  EXPECT_EQ(N("date_inc_month", {Utc(2024, 1, 31), 1}), Utc(2024, 3, 2));
  EXPECT_EQ(N("date_inc_year", {jan31, 2}), Utc(2025, 1, 31, 10));
  EXPECT_EQ(N("date_inc_week", {jan31, 1}), Utc(2023, 2, 7, 10));
  EXPECT_EQ(N("date_inc_day", {jan31, -31}), Utc(2022, 12, 31, 10));
  EXPECT_EQ(N("date_inc_hour", {jan31, 14}), Utc(2023, 2, 1, 0));
  EXPECT_EQ(N("date_inc_minute", {jan31, 90}), Utc(2023, 1, 31, 11, 30));
  EXPECT_EQ(N("date_inc_second", {jan31, 61}), Utc(2023, 1, 31, 10, 1, 1));
  EXPECT_EQ(N("date_date_of", {jan31}), Utc(2023, 1, 31));
  // A bare time of day is expressed as that time on 1 January 1970, the earliest day a date value
  // can name.
  EXPECT_EQ(N("date_time_of", {jan31}), Utc(1970, 1, 1, 10));
  // Spans carry no sign: here the first date is the later one, in the next line the second is, and
  // both results are positive.
  EXPECT_DOUBLE_EQ(N("date_hour_span", {jan31, Utc(2023, 1, 30, 22)}), 12.0);
  EXPECT_DOUBLE_EQ(N("date_day_span", {jan31, jan31 + 2.5}), 2.5);
  EXPECT_DOUBLE_EQ(N("date_week_span", {0, 14}), 2.0);
  EXPECT_DOUBLE_EQ(N("date_year_span", {0, 365.25}), 1.0);
  // Whole values are compared as they stand, so even a billionth of a day, under a tenth of a
  // millisecond, makes them differ.
  EXPECT_EQ(N("date_compare_datetime", {jan31, jan31 + 1e-9}), -1.0);
  EXPECT_EQ(N("date_compare_date", {Utc(2023, 1, 31, 1), Utc(2023, 1, 31, 23)}), 0.0);
  EXPECT_EQ(N("date_compare_date", {Utc(2023, 2, 1, 1), Utc(2023, 1, 31, 23)}), 1.0);
  // Only the time of day counts: 1 o'clock is before 23 o'clock although it belongs to the later
  // date.
  EXPECT_EQ(N("date_compare_time", {Utc(2023, 2, 1, 1), Utc(2023, 1, 31, 23)}), -1.0);
  const struct {
    double y, mo, d, h, mi, s, valid;
  } checks[] = {{2024, 2, 29, 0, 0, 0, 1},    {2023, 2, 29, 0, 0, 0, 0}, {1969, 12, 31, 0, 0, 0, 0},
                {2023, 1, 1, 24, 0, 0, 0},    {2023, 1, 1, -1, 0, 0, 0}, {2023, 13, 1, 0, 0, 0, 0},
                {2023, 12, 31, 23, 59, 59, 1}};
  for (const auto& c : checks)
    EXPECT_EQ(N("date_valid_datetime", {c.y, c.mo, c.d, c.h, c.mi, c.s}), c.valid) << c.y << "-" << c.mo << "-" << c.d;
  EXPECT_EQ(N("date_is_today", {N("date_current_datetime", {})}), 1.0);
  EXPECT_EQ(N("date_is_today", {Utc(2001, 1, 1)}), 0.0);
}

// Amounts and fields at the ends of the 32-bit range: a field pushed past
// it, or a date the calendar cannot hold, gives the failure value; the
// builder reports what it cannot encode. Neither wraps.
TEST_F(DateBuiltinsTest, AmountsAndFieldsAtTheEndsOfTheRangeFail) {
  N("date_set_timezone", {1});
  const double d = Utc(2023, 1, 31, 10);
  const double top = 2147483647, bottom = -2147483648.0;
  struct Case {
    const char* name;
    double amount;
    double result;  // -1: the failure value
  };
  // 400000000 weeks times 7 is 2800000000 days, past the 32-bit limit although the amount itself
  // fits. The largest amount of seconds does work, because the seconds field of the start is 0 and
  // the sum just fits: 24855 days and 3:14:07 later is 18 February 2091. The same distance
  // backwards ends before 1970 and fails.
  const Case steps[] = {
      {"date_inc_year", top, -1},          {"date_inc_year", bottom, -1},     {"date_inc_month", top, -1},
      {"date_inc_month", bottom, -1},      {"date_inc_week", 400000000, -1},  {"date_inc_week", -400000000, -1},
      {"date_inc_week", top, -1},          {"date_inc_week", bottom, -1},     {"date_inc_day", top, -1},
      {"date_inc_day", bottom, -1},        {"date_inc_hour", top, -1},        {"date_inc_hour", bottom, -1},
      {"date_inc_minute", top, -1},        {"date_inc_minute", bottom, -1},   {"date_inc_second", bottom, -1},
      {"date_inc_second", top, Utc(2091, 2, 18, 13, 14, 7)},
      {"date_inc_week", 52, Utc(2024, 1, 30, 10)},
  };
  for (const Case& c : steps) EXPECT_EQ(N(c.name, {d, c.amount}), c.result) << c.name << " " << c.amount;
  EXPECT_EQ(call.TakeErrors(), "");
  struct Fields {
    double y, mo, day, h, mi, s;
    double valid;  // date_valid_datetime: the year has no upper bound there
  };
  const Fields unencodable[] = {
      {-2147483647, 1, 1, 0, 0, 0, 0}, {bottom, 1, 1, 0, 0, 0, 0},     {top, 1, 1, 0, 0, 0, 1},
      {2000, bottom, 1, 0, 0, 0, 0},   {2000, top, 1, 0, 0, 0, 0},     {2000, 1, top, 0, 0, 0, 0},
      {2000, 1, bottom, 0, 0, 0, 0},   {2000, 1, 1, top, top, top, 0}, {2000, 1, 1, bottom, bottom, bottom, 0},
  };
  for (const Fields& f : unencodable) {
    EXPECT_EQ(N("date_create_datetime", {f.y, f.mo, f.day, f.h, f.mi, f.s}), 0.0) << f.y << " " << f.mo;
    // Taken in every round, so each row has to produce its own message.
    EXPECT_EQ(call.TakeErrors(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    EXPECT_EQ(N("date_valid_datetime", {f.y, f.mo, f.day, f.h, f.mi, f.s}), f.valid) << f.y << " " << f.mo;
  }
  // Fields the library normalises into the range stay as they were.
  EXPECT_EQ(N("date_create_datetime", {2000, 13, 1, 0, 0, 0}), Utc(2001, 1, 1));
  // The start is midnight, so all 2147483647 seconds fit into the seconds field and carry into the
  // larger fields.
  EXPECT_EQ(N("date_create_datetime", {2000, 1, 1, 0, 0, top}), Utc(2068, 1, 19, 3, 14, 7));
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DateBuiltinsTest, TheTimezoneSwitchChangesTheFields) {
  SetZone("EST5");  // five hours behind UTC, no daylight time
  const double noonUtc = Utc(2023, 1, 15, 12);
  N("date_set_timezone", {1});
  EXPECT_EQ(N("date_get_hour", {noonUtc}), 12.0);
  N("date_set_timezone", {0});
  EXPECT_EQ(N("date_get_timezone", {}), 0.0);
  EXPECT_EQ(N("date_get_hour", {noonUtc}), 7.0);
  // The builder reads its fields in the selected zone too, so seven o'clock local time and noon
  // UTC give the very same value.
  EXPECT_EQ(N("date_create_datetime", {2023, 1, 15, 7, 0, 0}), noonUtc);
}

TEST_F(DateBuiltinsTest, GameSpeedAndAlarms) {
  // Unit 0 is frames per second and unit 1 microseconds per frame. 60 frames are 1000000 / 60
  // microseconds each, and 20000 microseconds per frame are 50 frames per second.
  N("game_set_speed", {60, 0});
  EXPECT_DOUBLE_EQ(N("game_get_speed", {1}), 1000000.0 / 60);
  EXPECT_EQ(N("game_get_speed", {0}), 60.0);
  N("game_set_speed", {20000, 1});
  EXPECT_EQ(N("game_get_speed", {0}), 50.0);
  N("game_set_speed", {-1, 0});
  EXPECT_EQ(call.TakeErrors(), "game_set_speed() - game time can't run backwards");
  EXPECT_EQ(N("game_get_speed", {0}), 50.0);
  N("game_set_speed", {30, 7});  // unknown unit: unchanged
  EXPECT_EQ(N("game_get_speed", {0}), 50.0);
  N("game_set_speed", {NAN, 0});  // not a speed: refused as a negative one is
  EXPECT_EQ(call.TakeErrors(), "game_set_speed() - game time can't run backwards");
  EXPECT_EQ(N("game_get_speed", {0}), 50.0);
  // Zero is a valid speed; only negative values and NaN are refused with a message.
  N("game_set_speed", {0, 0});
  EXPECT_EQ(N("game_get_speed", {0}), 0.0);

  test::InstanceWorld world;
  world.Object(0, "obj_timer");
  CInstance* instance = world.Instance(100001, 0);
  std::vector<RValue> set{test::Real(3), test::Real(40)};
  Call("alarm_set", set, instance);
  std::vector<RValue> get{test::Real(3)};
  EXPECT_EQ(Call("alarm_get", get, instance).val, 40.0);
  // An instance has the alarms 0 to 11. Index 12 is the first past the end: setting it must not
  // touch a neighbouring slot, which the loop below checks on all twelve, and reading it gives -1.
  std::vector<RValue> set12{test::Real(12), test::Real(5)};
  Call("alarm_set", set12, instance);
  std::vector<RValue> get12{test::Real(12)};
  EXPECT_EQ(Call("alarm_get", get12, instance).val, -1.0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(instance->i_timer[i], i == 3 ? 40 : -1);
  // A self that is no instance: nothing set, -1 read.
  QVObjectBase* plain = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  Call("alarm_set", set, reinterpret_cast<CInstance*>(plain));
  EXPECT_EQ(Call("alarm_get", get, reinterpret_cast<CInstance*>(plain)).val, -1.0);
  EXPECT_EQ(Call("alarm_get", get, nullptr).val, -1.0);
}

}  // namespace
