#pragma once
// Calendar routines and the date and time builtins: date-time values count
// days since 1899-12-30 with the time of day as the fraction; one switch
// chooses whether fields are local time or UTC. Also the alarms of the
// calling instance and the fixed game speed.
#include <cstdint>
#include <ctime>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

// 1 when dates are local time, 0 when they are UTC (date_set_timezone).
extern uint8_t g_DateTimezoneLocal;

bool IsLeapYear(int32_t year);
// The current time broken down in the selected time zone: the C library's
// shared record, valid until the next call.
tm* Date_CurrentTm();
// Seconds since 1 January 1970 of the broken-down time, with no time-zone
// correction. Years before 1970 count no whole years.
uint64_t Date_TmToSeconds(const tm* time);

// Breaks a date-time value down in the selected zone; false for values
// outside 1970-01-01 .. 3000-12-31.
bool Date_Breakdown(double value, tm* out);
// Encodes fields (normalised by the C library) in the selected zone; false
// when the instant lies outside that range.
bool Date_Encode(tm* fields, double* value);

// Registers the date, alarm and game-speed builtins: the alarms, then the
// dates followed by the game speed (the "Misc" group takes each part at its place).
void TimeCalendar_InitFunctions();
void TimeCalendar_RegisterAlarms();
void TimeCalendar_RegisterDates();

// clang-format off
#define KOVRA_DATE_BUILTINS(X) \
  X(F_DateCurrentDatetime) \
  X(F_DateCreateDatetime) \
  X(F_DateValidDatetime) \
  X(F_DateIncYear) \
  X(F_DateIncMonth) \
  X(F_DateIncWeek) \
  X(F_DateIncDay) \
  X(F_DateIncHour) \
  X(F_DateIncMinute) \
  X(F_DateIncSecond) \
  X(F_DateGetYear) \
  X(F_DateGetMonth) \
  X(F_DateGetWeek) \
  X(F_DateGetDay) \
  X(F_DateGetHour) \
  X(F_DateGetMinute) \
  X(F_DateGetSecond) \
  X(F_DateGetWeekday) \
  X(F_DateGetDayOfYear) \
  X(F_DateGetHourOfYear) \
  X(F_DateGetMinuteOfYear) \
  X(F_DateGetSecondOfYear) \
  X(F_DateYearSpan) \
  X(F_DateMonthSpan) \
  X(F_DateWeekSpan) \
  X(F_DateDaySpan) \
  X(F_DateHourSpan) \
  X(F_DateMinuteSpan) \
  X(F_DateSecondSpan) \
  X(F_DateCompareDatetime) \
  X(F_DateCompareDate) \
  X(F_DateCompareTime) \
  X(F_DateDateOf) \
  X(F_DateTimeOf) \
  X(F_DateDatetimeString) \
  X(F_DateDateString) \
  X(F_DateTimeString) \
  X(F_DateDaysInMonth) \
  X(F_DateDaysInYear) \
  X(F_DateLeapYear) \
  X(F_DateIsToday) \
  X(F_DateSetTimezone) \
  X(F_DateGetTimezone) \
  X(F_AlarmSet) \
  X(F_AlarmGet) \
  X(F_GameSetSpeed) \
  X(F_GameGetSpeed)
// clang-format on

#define KOVRA_DECLARE_BUILTIN(name) BUILTIN_HANDLER(name);
KOVRA_DATE_BUILTINS(KOVRA_DECLARE_BUILTIN)
#undef KOVRA_DECLARE_BUILTIN
