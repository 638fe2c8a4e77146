#include "Files/Function/Function_Time_Calendar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

tm Make(int year, int month1, int day, int h = 0, int m = 0, int s = 0) {
  tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = year - 1900;
  t.tm_mon = month1 - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(IsLeapYear, GregorianRule) {
  struct Case {
    int32_t year;
    bool leap;
  };
  const Case cases[] = {{1900, false}, {2000, true}, {2024, true}, {2023, false}, {2100, false},
                        {1600, true},  {0, true},    {-4, true},   {-100, false}, {-400, true}, {-1, false}};
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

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
  t.tm_year = INT32_MAX;
  Date_TmToSeconds(&t);  // no overflow, no endless loop
  EXPECT_EQ(Date_TmToSeconds(nullptr), 0u);
}

TEST(DateCurrentTm, FollowsTheTimezoneFlag) {
  const uint8_t saved = g_DateTimezoneLocal;
  g_DateTimezoneLocal = 0;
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
  localtime_r(&now, &expected);
  const tm* local = Date_CurrentTm();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->tm_hour, expected.tm_hour);
  EXPECT_EQ(local->tm_year, expected.tm_year);
  g_DateTimezoneLocal = saved;
}

}  // namespace
