/*
 * Checks order, weeks, day stepping and differences on fixed dates, and treats the February entry
 * of the shared month table as a result too. That entry outlives each test, so a test that checks
 * it sets it first.
 */
#include "util/date.h"

#include <gtest/gtest.h>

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

TEST(DateSetFebruary, StoresTheLengthInTheSharedTable) {
  const struct {
    int year, days;
  } cases[] = {{1996, 29}, {1900, 28}, {2000, 29}, {1994, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(date_set_february(static_cast<int16_t>(c.year)), c.days);
    EXPECT_EQ(month_days[2], c.days);
  }
}

TEST(DateWeek, CountsGoalWeeksAndSetsFebruaryForTheYear) {
  // Leaves 29 in the table, so the 28 found after the call can only come from date_week.
  date_set_february(1996);
  EXPECT_EQ(date_week(d(1, 1, 1994)), 53);
  EXPECT_EQ(month_days[2], 28);
  date_set_february(1994);
  EXPECT_EQ(date_week(d(30, 12, 1996)), 1);
  EXPECT_EQ(month_days[2], 29);
  // No month: February stays as it was.
  EXPECT_EQ(date_week(d(1, 13, 1994)), -1);
  EXPECT_EQ(month_days[2], 29);
  EXPECT_EQ(date_weekday(d(1, 1, 1994)), 6);
}

TEST(DateAddDays, CarriesAcrossMonthsAndYears) {
  Date a = d(28, 2, 2000);
  // 2000 is a leap year: the first step lands on 29 February, the second on 1 March.
  date_add_days(a, 2);
  EXPECT_EQ(date_compare(a, d(1, 3, 2000)), 0);
  Date b = d(1, 1, 1994);
  date_add_days(b, -1);
  EXPECT_EQ(date_compare(b, d(31, 12, 1993)), 0);
  EXPECT_EQ(date_diff(d(1, 1, 1994), d(1, 1, 1995)), 365);
  // Negative because the second date is the earlier one; 2000 has 366 days.
  EXPECT_EQ(date_diff(d(1, 1, 2001), d(1, 1, 2000)), -366);
  EXPECT_STREQ(date_weekday_name(d(1, 1, 1994)), "saturday");
}

}  // namespace
