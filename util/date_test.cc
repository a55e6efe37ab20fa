#include "util/date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

Date d(int day, int month, int year) {
  return Date{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<int16_t>(year)};
}

TEST(DateCompare, OrdersByYearMonthDay) {
  EXPECT_LT(date_compare(d(31, 12, 1993), d(1, 1, 1994)), 0);
  EXPECT_GT(date_compare(d(2, 3, 1994), d(1, 3, 1994)), 0);
  EXPECT_EQ(date_compare(d(1, 3, 1994), d(1, 3, 1994)), 0);
  // Far-apart years keep the right sign.
  EXPECT_LT(date_compare(d(1, 1, -30000), d(1, 1, 30000)), 0);
}

TEST(DateWeekday, MatchesKnownDays) {
  EXPECT_EQ(date_weekday(d(1, 1, 1994)), 6);
  EXPECT_EQ(date_weekday(d(1, 1, 2006)), 7);
  EXPECT_EQ(date_weekday(d(1, 3, 2000)), 3);
  EXPECT_EQ(date_weekday(d(29, 2, 2000)), 2);
}

TEST(DateSetFebruary, FollowsTheGregorianRule) {
  const struct {
    int year, days;
  } cases[] = {{1996, 29}, {1900, 28}, {2000, 29}, {1994, 28}, {2100, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(date_set_february(static_cast<int16_t>(c.year)), c.days);
    EXPECT_EQ(month_days[2], c.days);
  }
}

TEST(DateWeek, MatchesTheExamples) {
  EXPECT_EQ(date_week(d(1, 1, 1994)), 53);
  EXPECT_EQ(date_week(d(3, 1, 1994)), 1);
  EXPECT_EQ(date_week(d(30, 12, 1996)), 1);
  EXPECT_EQ(date_week(d(31, 12, 1998)), 53);
  EXPECT_EQ(date_week(d(1, 1, 1993)), 53);
  EXPECT_EQ(date_week(d(31, 12, 1992)), 53);
  EXPECT_EQ(date_week(d(1, 0, 1994)), -1);
  EXPECT_EQ(date_week(d(1, 13, 1994)), -1);
}

// Every day from 1900 to 2100 against the C library's ISO week number: equal
// everywhere except the early-January days before the first Monday of a year
// that begins on Friday, Saturday or Sunday, which are always week 53.
TEST(DateWeek, AgreesWithIsoWeeksExceptEarlyJanuaryGroup) {
  int group_days = 0;
  for (int year = 1900; year <= 2100; ++year) {
    int jan1 = date_weekday(d(1, 1, year));
    for (int month = 1; month <= 12; ++month) {
      date_set_february(static_cast<int16_t>(year));
      int days = month_days[month];
      for (int day = 1; day <= days; ++day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        timegm(&tm);  // fills tm_wday and tm_yday
        char buf[8];
        std::strftime(buf, sizeof buf, "%V", &tm);
        int iso = std::atoi(buf);
        int ours = date_week(d(day, month, year));
        bool in_group = month == 1 && jan1 >= 5 && day <= 8 - jan1;
        if (in_group) {
          ++group_days;
          ASSERT_EQ(ours, 53) << day << "." << month << "." << year;
        } else {
          ASSERT_EQ(ours, iso) << day << "." << month << "." << year;
        }
      }
    }
  }
  EXPECT_GT(group_days, 100);  // the group is really exercised
}

TEST(DateAddDays, CarriesAcrossMonthsAndYears) {
  Date a = d(28, 2, 2000);
  date_add_days(a, 2);
  EXPECT_EQ(date_compare(a, d(1, 3, 2000)), 0);
  Date b = d(1, 1, 1994);
  date_add_days(b, -1);
  EXPECT_EQ(date_compare(b, d(31, 12, 1993)), 0);
  EXPECT_EQ(date_diff(d(1, 1, 1994), d(1, 1, 1995)), 365);
  EXPECT_EQ(date_diff(d(1, 1, 2001), d(1, 1, 2000)), -366);
  EXPECT_STREQ(date_weekday_name(d(1, 1, 1994)), "saturday");
}

}  // namespace
