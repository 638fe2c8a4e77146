#include "Files/Function/Function_Time_Calendar.h"

uint8_t g_DateTimezoneLocal = 1;

namespace {

constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Leap years from year 1 up to and including y (y >= 0).
int64_t LeapsUpTo(int64_t y) { return y / 4 - y / 100 + y / 400; }

}  // namespace

bool IsLeapYear(int32_t year) {
  if (year % 4 != 0) return false;
  if (year % 400 == 0) return true;
  return year % 100 != 0;
}

tm* Date_CurrentTm() {
  const time_t now = time(nullptr);
  return g_DateTimezoneLocal == 1 ? localtime(&now) : gmtime(&now);
}

uint64_t Date_TmToSeconds(const tm* t) {
  if (t == nullptr) return 0;
  const int64_t year = int64_t(t->tm_year) + 1900;
  int64_t days = 0;
  // The whole years 1970 .. year - 1, in closed form so that absurd years
  // cost nothing.
  if (year > 1970) days = 365 * (year - 1970) + LeapsUpTo(year - 1) - LeapsUpTo(1969);
  const bool leap = year >= INT32_MIN && year <= INT32_MAX && IsLeapYear(int32_t(year));
  // Months outside 0 .. 11 add only the months that exist.
  for (int m = 0; m < t->tm_mon && m < 12; ++m) days += (m == 1 && leap) ? 29 : kMonthDays[m];
  days += int64_t(t->tm_mday) - 1;
  const int64_t seconds = ((days * 24 + t->tm_hour) * 60 + t->tm_min) * 60 + t->tm_sec;
  return static_cast<uint64_t>(seconds);
}
