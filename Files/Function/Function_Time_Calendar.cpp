/*
 * Turns date-time values into broken-down C library fields and back, and builds the script
 * builtins for dates, alarms and game speed. A typical date builtin lets Date_Breakdown fill a tm,
 * reads or changes its fields and, where the result is a date again, hands them to Date_Encode.
 * Both directions consult the same time-zone switch, so it must not change between the two steps
 * of one conversion. Spans work on the plain numbers and ignore the switch. A value outside the
 * covered range ends in a fallback result chosen by the builtin.
 */
#include "Files/Function/Function_Time_Calendar.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Object/Object_Instance.h"
#include "Platform/FrameClock.h"

// Only the exact value 1 selects local time; the code treats anything else as UTC.
uint8_t g_DateTimezoneLocal = 1;

namespace {

// February stands at 28 here, so code that reads the table has to add the leap day itself.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Leap years from year 1 up to and including y (y >= 0).
int64_t LeapsUpTo(int64_t y) { return y / 4 - y / 100 + y / 400; }

}  // namespace

// The order of the tests matters: 2000 passes at the 400 rule before the 100 rule could refuse it,
// 1900 fails at the last line, and 2024 passes there.
bool IsLeapYear(int32_t year) {
  if (year % 4 != 0) return false;
  if (year % 400 == 0) return true;
  return year % 100 != 0;
}

tm* Date_CurrentTm() {
  const time_t now = time(nullptr);
  return g_DateTimezoneLocal == 1 ? localtime(&now) : gmtime(&now);
}

// Unlike mktime this neither normalises the fields nor looks at tm_isdst. For 1 March 1972, 00:00,
// the whole years give 730 days, January and February add 31 + 29, and the day of the month adds
// 0: 790 days, or 68256000 seconds.
uint64_t Date_TmToSeconds(const tm* t) {
  if (t == nullptr) return 0;
  const int64_t year = int64_t(t->tm_year) + 1900;
  int64_t days = 0;
  // The whole years 1970 .. year - 1, in closed form so that absurd years
  // cost nothing.
  if (year > 1970) days = 365 * (year - 1970) + LeapsUpTo(year - 1) - LeapsUpTo(1969);
  // tm_year plus 1900 can exceed 32 bits, so the range is tested before the narrowing cast; a year
  // that does not fit counts as a common year.
  const bool leap = year >= INT32_MIN && year <= INT32_MAX && IsLeapYear(int32_t(year));
  // Months outside 0 .. 11 add only the months that exist.
  for (int m = 0; m < t->tm_mon && m < 12; ++m) days += (m == 1 && leap) ? 29 : kMonthDays[m];
  // tm_mday counts from 1, so the first of a month adds no day.
  days += int64_t(t->tm_mday) - 1;
  const int64_t seconds = ((days * 24 + t->tm_hour) * 60 + t->tm_min) * 60 + t->tm_sec;
  return static_cast<uint64_t>(seconds);
}

namespace {

// The value of 1 January 1970 in days, which links the day count of the values to the seconds of
// time_t.
constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
// The last second the calendar covers: 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastSecond = 32535215999;

// month0 indexes the table directly and must lie in 0 .. 11; callers pass a tm_mon from a
// breakdown or a month they have already tested.
int32_t DaysInMonth(int32_t year, int32_t month0) { return month0 == 1 && IsLeapYear(year) ? 29 : kMonthDays[month0]; }

// Seconds from 1 January 00:00 of the year to the fields (month 1 to 12).
int64_t SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  if (year < 0) return 0;
  int64_t days = 0;
  // Adds the full months before the given one: for month 3 the loop runs over January and
  // February.
  for (int32_t m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(year, m);
  // days is 64 bits wide, which carries the whole expression in 64 bits.
  return second + 60 * (minute + 60 * (hour + 24 * (days + day - 1)));
}

inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The half second places the value in the middle of its second. Date_Breakdown truncates, so
// without it a rounding error in the division could bring a date back one second early.
inline double ToValue(int64_t t) { return (static_cast<double>(t) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

// Breaks down argument index, or gives failure as the result.
bool BreakdownArg(RValue* result, RValue* args, int index, double failure, tm* out) {
  // The result is written only on failure; after true the caller still has to set it.
  if (Date_Breakdown(QVGR(args, index), out)) return true;
  SetRValueReal(result, failure);
  return false;
}

inline int32_t Year(const tm& t) { return t.tm_year + 1900; }

// Adds amount to one field of the date and encodes it again.
void Increment(RValue* result, RValue* args, int field) {
  // The carry is left to Date_Encode: 31 January 2023 plus one month becomes 31 February, which
  // the C library normalises to 3 March.
  tm t;
  if (!BreakdownArg(result, args, 0, -1.0, &t)) return;
  // Held in 64 bits so that the multiplication by 7 for weeks cannot overflow.
  const int64_t amount = QVGI32(args, 1);
  // Indexed by field: year, month, day, week, hour, minute, second. Days and weeks share tm_mday
  // and differ only in the factor applied below.
  int* fields[] = {&t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec};
  // Summed in 64 bits: a field pushed past its 32-bit range names no date
  // the calendar covers.
  const int64_t sum = *fields[field] + (field == 3 ? 7 * amount : amount);  // 3: weeks
  double value;
  if (!FitsInt32(sum)) {
    SetRValueReal(result, -1.0);
    return;
  }
  *fields[field] = static_cast<int>(sum);
  // Makes mktime work out daylight saving for the new date. With the flag of the old date kept, a
  // step from summer to winter could shift the clock time by an hour.
  t.tm_isdst = -1;
  SetRValueReal(result, Date_Encode(&t, &value) ? value : -1.0);
}

// One broken-down field, or -1.
template <typename Get>
void Field(RValue* result, RValue* args, double failure, Get get) {
  // The failure argument decides what an uncovered date yields: -1 for the plain fields, 0 or 365
  // for some others. get runs only on a filled tm.
  tm t;
  if (BreakdownArg(result, args, 0, failure, &t)) SetRValueReal(result, get(t));
}

// Values are in days, so scale is the number of units in a day: two dates 1.5 days apart give 36
// with a scale of 24. The absolute value makes the order of the arguments irrelevant, and
// fractions are kept.
void Span(RValue* result, RValue* args, double scale) {
  SetRValueReal(result, std::fabs(QVGR(args, 0) - QVGR(args, 1)) * scale);
}

template <typename T>
inline double Compare(T a, T b) {
  // When neither side is greater the result is 0, which includes a comparison with NaN.
  return a > b ? 1.0 : (a < b ? -1.0 : 0.0);
}

void Print(RValue* result, RValue* args, const char* format) {
  tm t;
  // This text stays in place, and becomes the result, when the breakdown fails.
  char text[1024] = "invalid time";
  // strftime returns 0 when the text does not fit, and the buffer contents are then unspecified,
  // so the string is cut to empty.
  if (Date_Breakdown(QVGR(args, 0), &t) && strftime(text, sizeof text, format, &t) == 0) text[0] = 0;
  SetRValueString(result, text);
}

// The seconds of the time of day; a date that cannot be broken down counts
// as midnight.
int32_t TimeOfDay(double value) {
  // For example 01:02:03 gives 3600 + 120 + 3 = 3723.
  tm t;
  if (!Date_Breakdown(value, &t)) return 0;
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The calling instance, or null when self is no instance.
CInstance* CallingInstance(CInstance* self) {
  // self may be an object of another kind, so the kind is read through the base type before the
  // pointer is used as an instance.
  const auto* obj = reinterpret_cast<const QVObjectBase*>(self);
  return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE ? self : nullptr;
}

}  // namespace

// In UTC the value 25569.5 gives 43200 seconds, noon on 1 January 1970. The range applies to the
// instant and not to the local fields, so a zone behind UTC can show 31 December 1969 for the
// earliest values.
bool Date_Breakdown(double value, tm* out) {
  const double seconds = (value - kUnixEpochDay) * kSecondsPerDay;
  // Written as a negation so that NaN is refused as well. The test has to come before the integer
  // cast, which is undefined for a double out of range; the upper bound still admits fractions of
  // the last second.
  if (!(seconds >= 0.0) || seconds >= static_cast<double>(kLastSecond + 1)) return false;
  const time_t t = static_cast<time_t>(static_cast<int64_t>(seconds));
  // The _r variants write into the caller's record, so two dates can be held at once without
  // sharing the C library's static one.
  return (g_DateTimezoneLocal == 1 ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

// mktime and timegm write the normalised fields back, so the caller's tm changes too. On false,
// value is left untouched.
bool Date_Encode(tm* fields, double* value) {
  const time_t t = g_DateTimezoneLocal == 1 ? mktime(fields) : timegm(fields);
  // The -1 that the C library returns for a failed conversion is caught by the same test as
  // instants before 1970.
  if (t < 0 || t > kLastSecond) return false;
  *value = ToValue(t);
  return true;
}

void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // time() counts from a fixed instant, so the result does not depend on the time-zone switch.
  SetRValueReal(result, ToValue(time(nullptr)));
}

void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  tm t;
  memset(&t, 0, sizeof t);
  // Formed in 64 bits: a month below the 32-bit range cannot be encoded.
  const int64_t year = int64_t(QVGI32(args, 0)) - 1900;
  const int64_t month = int64_t(QVGI32(args, 1)) - 1;
  // A year before 1900 is taken as 1900.
  t.tm_year = year < 0 ? 0 : static_cast<int>(year);
  t.tm_mon = FitsInt32(month) ? static_cast<int>(month) : 0;
  t.tm_mday = QVGI32(args, 2);
  t.tm_hour = QVGI32(args, 3);
  t.tm_min = QVGI32(args, 4);
  t.tm_sec = QVGI32(args, 5);
  t.tm_isdst = -1;
  double value = 0.0;
  // Fields past their usual range are carried over, not refused: month 13 of 2023 is January 2024.
  // If encoding fails the result is 0, where the increment builtins give -1.
  if (!FitsInt32(month) || !Date_Encode(&t, &value)) {
    QVError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    value = 0.0;
  }
  SetRValueReal(result, value);
}

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t year = QVGI32(args, 0);
  const int32_t month = QVGI32(args, 1);
  const int32_t day = QVGI32(args, 2);
  // As unsigned numbers, negative inputs become very large, so the single upper bound for hour,
  // minute and second refuses both ends.
  const auto hour = static_cast<uint32_t>(QVGI32(args, 3));
  const auto minute = static_cast<uint32_t>(QVGI32(args, 4));
  const auto second = static_cast<uint32_t>(QVGI32(args, 5));
  // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
  // must stay. Nothing is carried here: 29 February 2023 is invalid.
  const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                     hour < 24 && minute < 60 && second < 60;
  SetRValueReal(result, valid ? 1.0 : 0.0);
}

// The last argument is an index into the fields table of Increment, where 2 means days and 3
// weeks; table and numbers have to change together.
void F_DateIncYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 0); }
void F_DateIncMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 1); }
void F_DateIncWeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 3); }
void F_DateIncDay(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 2); }
void F_DateIncHour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 4); }
void F_DateIncMinute(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 5); }
void F_DateIncSecond(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Increment(result, args, 6); }

void F_DateGetYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) { return Year(t); });
}
void F_DateGetMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // tm_mon counts from 0, while scripts see January as 1.
  Field(result, args, -1.0, [](const tm& t) { return t.tm_mon + 1; });
}
void F_DateGetWeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) {
    // The added day turns the elapsed days into a day number starting at 1, which is then divided
    // by 7: 6 January gives 0 and 7 January gives 1.
    return SecondsIntoYear(Year(t), t.tm_mon + 1, t.tm_mday + 1, t.tm_hour, t.tm_min, t.tm_sec) / 86400 / 7;
  });
}
void F_DateGetDay(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) { return t.tm_mday; });
}
void F_DateGetHour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) { return t.tm_hour; });
}
void F_DateGetMinute(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) { return t.tm_min; });
}
void F_DateGetSecond(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, -1.0, [](const tm& t) { return t.tm_sec; });
}
void F_DateGetWeekday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The C library counts weekdays from Sunday as 0 to Saturday as 6.
  Field(result, args, -1.0, [](const tm& t) { return t.tm_wday; });
}
void F_DateGetDayOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0, [](const tm& t) {
    // With the added day 1 January is 1, and 1 February is 31 + 1 = 32, at whatever time of day.
    return SecondsIntoYear(Year(t), t.tm_mon + 1, t.tm_mday + 1, t.tm_hour, t.tm_min, t.tm_sec) / 86400;
  });
}
void F_DateGetHourOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0, [](const tm& t) {
    // No day is added here, so the count starts at 0: 2 January, 03:00, gives 24 + 3 = 27.
    return SecondsIntoYear(Year(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) / 3600;
  });
}
void F_DateGetMinuteOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0, [](const tm& t) {
    return SecondsIntoYear(Year(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) / 60;
  });
}
void F_DateGetSecondOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0,
        [](const tm& t) { return SecondsIntoYear(Year(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec); });
}

// Years and months use the mean year of 365.25 days, so a month is 30.4375 days and the results
// are rarely whole numbers.
void F_DateYearSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1 / 365.25); }
void F_DateMonthSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 12 / 365.25); }
void F_DateWeekSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1 / 7.0); }
void F_DateDaySpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1); }
void F_DateHourSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 24); }
void F_DateMinuteSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1440); }
void F_DateSecondSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 86400); }

void F_DateCompareDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Compare(QVGR(args, 0), QVGR(args, 1)));
}
void F_DateCompareDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Compares the values after their conversion to integers, without a breakdown, so the time-zone
  // switch has no influence.
  SetRValueReal(result, Compare(QVGI32(args, 0), QVGI32(args, 1)));
}
void F_DateCompareTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Compares whole seconds within the day, so the date parts play no role.
  SetRValueReal(result, Compare(TimeOfDay(QVGR(args, 0)), TimeOfDay(QVGR(args, 1))));
}

void F_DateDateOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  tm t;
  if (!BreakdownArg(result, args, 0, -1.0, &t)) return;
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  // Midnight may fall on the other side of a daylight-saving change than the original time, so the
  // flag is worked out afresh.
  t.tm_isdst = -1;
  double value;
  SetRValueReal(result, Date_Encode(&t, &value) ? value : -1.0);
}

void F_DateTimeOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  tm t;
  if (!BreakdownArg(result, args, 0, -1.0, &t)) return;
  // The clock time is kept and the day replaced by 1 January 1970. In UTC, 06:00 therefore gives
  // 25569.25 plus the half second of ToValue.
  t.tm_mday = 1;
  t.tm_mon = 0;
  t.tm_year = 70;
  t.tm_isdst = -1;
  double value;
  SetRValueReal(result, Date_Encode(&t, &value) ? value : -1.0);
}

// The three formats follow the C library's current locale, so the text is for display and has no
// fixed layout.
void F_DateDatetimeString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Print(result, args, "%c"); }
void F_DateDateString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Print(result, args, "%x"); }
void F_DateTimeString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Print(result, args, "%X"); }

void F_DateDaysInMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0, [](const tm& t) { return DaysInMonth(Year(t), t.tm_mon); });
}
void F_DateDaysInYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // An uncovered date is answered as a common year, 365.
  Field(result, args, 365.0, [](const tm& t) { return IsLeapYear(Year(t)) ? 366 : 365; });
}
void F_DateLeapYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Field(result, args, 0.0, [](const tm& t) { return IsLeapYear(Year(t)) ? 1 : 0; });
}
void F_DateIsToday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  tm t;
  if (!BreakdownArg(result, args, 0, 0.0, &t)) return;
  tm now;
  const time_t clock = time(nullptr);
  if ((g_DateTimezoneLocal == 1 ? localtime_r(&clock, &now) : gmtime_r(&clock, &now)) == nullptr) {
    SetRValueReal(result, 0.0);
    return;
  }
  // Both sides were broken down in the same zone, so this compares calendar days there: a time two
  // minutes ago is not today if midnight has passed since.
  SetRValueReal(result, t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Scripts use the opposite sense of the flag: 0 is local and other numbers are UTC. Existing
  // date values stay valid, as they name instants; only their later breakdown changes.
  g_DateTimezoneLocal = QVGI32(args, 0) == 0 ? 1 : 0;
  SetRValueReal(result, 0.0);
}
void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_DateTimezoneLocal == 1 ? 0.0 : 1.0);
}

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  CInstance* instance = CallingInstance(self);
  // The unsigned cast makes a negative index large, so one comparison with 11 covers both ends.
  const auto index = static_cast<uint32_t>(QVGI32(args, 0));
  const int32_t steps = QVGI32(args, 1);
  // A wrong index or a caller that is no instance is ignored without a report.
  if (instance != nullptr && index <= 11) instance->i_timer[index] = steps;
}
void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const CInstance* instance = CallingInstance(self);
  const auto index = static_cast<uint32_t>(QVGI32(args, 0));
  SetRValueReal(result, instance != nullptr && index <= 11 ? instance->i_timer[index] : -1.0);
}

void F_GameSetSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const double speed = QVGR(args, 0);
  const int32_t unit = QVGI32(args, 1);
  // Not a number is no speed either (the room_speed setter refuses it too).
  if (!(speed >= 0)) {
    QVError("game_set_speed() - game time can't run backwards");
    return;
  }
  // Zero is handled before the unit is looked at, which keeps it out of the division below.
  if (speed == 0) {
    g_GameSpeed.store(0.0);
  } else if (unit == 0) {
    g_GameSpeed.store(speed);
  } else if (unit == 1) {
    // Unit 1 gives the microseconds per frame: 20000 becomes 50 frames per second.
    g_GameSpeed.store(1000000.0 / speed);
  } else {
    return;
  }
  // Reached only after a new speed was stored; an unknown unit returns earlier and leaves the
  // timing alone.
  Timing_Reset();
}
void F_GameGetSpeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t unit = QVGI32(args, 0);
  // A stopped game reports 0 in either unit, and the division below never sees a zero from this
  // check.
  if (!(g_GameSpeed.load() > 0)) {
    SetRValueReal(result, 0.0);
    return;
  }
  const double speed = Timing_GetGameSpeed();
  // The inverse of the setter's conversion: 50 frames per second are reported as 20000
  // microseconds.
  SetRValueReal(result, unit == 0 ? speed : 1000000.0 / speed);
}

void TimeCalendar_RegisterDates() {
  // Static storage keeps the entries alive after the function returns.
  static const FunctionEntry kFunctions[] = {
      {"date_current_datetime", F_DateCurrentDatetime, 0},
      {"date_create_datetime", F_DateCreateDatetime, 6},
      {"date_valid_datetime", F_DateValidDatetime, 6},
      {"date_inc_year", F_DateIncYear, 2},
      {"date_inc_month", F_DateIncMonth, 2},
      {"date_inc_week", F_DateIncWeek, 2},
      {"date_inc_day", F_DateIncDay, 2},
      {"date_inc_hour", F_DateIncHour, 2},
      {"date_inc_minute", F_DateIncMinute, 2},
      {"date_inc_second", F_DateIncSecond, 2},
      {"date_get_year", F_DateGetYear, 1},
      {"date_get_month", F_DateGetMonth, 1},
      {"date_get_week", F_DateGetWeek, 1},
      {"date_get_day", F_DateGetDay, 1},
      {"date_get_hour", F_DateGetHour, 1},
      {"date_get_minute", F_DateGetMinute, 1},
      {"date_get_second", F_DateGetSecond, 1},
      {"date_get_weekday", F_DateGetWeekday, 1},
      {"date_get_day_of_year", F_DateGetDayOfYear, 1},
      {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
      {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
      {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
      {"date_year_span", F_DateYearSpan, 2},
      {"date_month_span", F_DateMonthSpan, 2},
      {"date_week_span", F_DateWeekSpan, 2},
      {"date_day_span", F_DateDaySpan, 2},
      {"date_hour_span", F_DateHourSpan, 2},
      {"date_minute_span", F_DateMinuteSpan, 2},
      {"date_second_span", F_DateSecondSpan, 2},
      {"date_compare_datetime", F_DateCompareDatetime, 2},
      {"date_compare_date", F_DateCompareDate, 2},
      {"date_compare_time", F_DateCompareTime, 2},
      {"date_date_of", F_DateDateOf, 1},
      {"date_time_of", F_DateTimeOf, 1},
      {"date_datetime_string", F_DateDatetimeString, 1},
      {"date_date_string", F_DateDateString, 1},
      {"date_time_string", F_DateTimeString, 1},
      {"date_days_in_month", F_DateDaysInMonth, 1},
      {"date_days_in_year", F_DateDaysInYear, 1},
      {"date_leap_year", F_DateLeapYear, 1},
      {"date_is_today", F_DateIsToday, 1},
      {"date_set_timezone", F_DateSetTimezone, 1},
      {"date_get_timezone", F_DateGetTimezone, 0},
      {"game_set_speed", F_GameSetSpeed, 2},
      {"game_get_speed", F_GameGetSpeed, 2},
  };
  Function_AddTable(kFunctions);
}

void TimeCalendar_RegisterAlarms() {
  static const FunctionEntry kFunctions[] = {
      {"alarm_set", F_AlarmSet, 2},
      {"alarm_get", F_AlarmGet, 1},
  };
  Function_AddTable(kFunctions);
}

void TimeCalendar_InitFunctions() {
  TimeCalendar_RegisterAlarms();
  TimeCalendar_RegisterDates();
}
