#pragma once
// Calendar routines of the date and time builtins.
#include <cstdint>
#include <ctime>

// 1 when dates are local time, 0 when they are UTC (date_set_timezone).
extern uint8_t g_DateTimezoneLocal;

bool IsLeapYear(int32_t year);
// The current time broken down in the selected time zone: the C library's
// shared record, valid until the next call.
tm* Date_CurrentTm();
// Seconds since 1 January 1970 of the broken-down time, with no time-zone
// correction. Years before 1970 count no whole years.
uint64_t Date_TmToSeconds(const tm* time);
