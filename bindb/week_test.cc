#include <gtest/gtest.h>

#include <string>

#include "bindb/sections.h"
#include "util/date.h"

namespace {

TEST(WeekStart, FirstDayOfTheWeekInItsYear) {
  const struct {
    int16_t week, year;
    int16_t month, day;
  } cases[] = {
      // years beginning on a Monday (2024), Tuesday (2019), Wednesday (2020,
      // 2025) and Thursday (2026): 1 January is in week 1
      {5, 2024, 1, 29},
      {8, 2024, 2, 19},
      {10, 2024, 3, 4},  // after a February of 29 days
      {1, 2019, 1, 1},
      {2, 2019, 1, 7},
      {2, 2020, 1, 6},
      {14, 2020, 3, 30},  // its Monday lies in the month before 1 April
      {53, 2020, 12, 28},
      {1, 2025, 1, 1},
      {53, 2026, 12, 28},
      // years beginning on a Friday (2021) or Saturday (2022): early January
      // is week 53, the first Monday begins week 1
      {53, 2021, 1, 1},
      {1, 2021, 1, 4},
      {1, 2022, 1, 3},
      {52, 2022, 12, 26},
      // weeks of 0 or below
      {0, 2024, 1, 1},
      {-3, 2021, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.month, week_start_month(c.week, c.year));
    EXPECT_EQ(c.day, week_start_day(c.week, c.year));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
  }
}

TEST(WeekStart, WeekTheYearLacksGivesFirstDecemberWithExceptionLines) {
  const struct {
    int16_t week, year;
  } cases[] = {{53, 2024}, {53, 2025}, {54, 2020}, {60, 2021}, {32767, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    testing::internal::CaptureStderr();
    EXPECT_EQ(12, week_start_month(c.week, c.year));
    EXPECT_EQ("ri2vod: exception 1, continuing...\n", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, week_start_day(c.week, c.year));
    EXPECT_EQ("ri2vod: exception 3, continuing...\n", testing::internal::GetCapturedStderr());
  }
}

// Every week of many years against the plain definition: the earliest day
// of the year whose date_week is the week, found by asking every day, and
// 1 December with the exception lines where no day has it.
TEST(WeekStart, MatchesEarliestDayWithThatWeekNumber) {
  // Four hundred years hold every arrangement the calendar has.
  for (int16_t year = 1900; year < 2300; ++year) {
    Date first[54] = {};
    for (uint8_t month = 1; month <= 12; ++month) {
      date_set_february(year);
      int length = month_days[month];
      for (uint8_t day = 1; day <= length; ++day) {
        Date d{day, month, year};
        int16_t week = date_week(d);
        if (first[week].month == 0) first[week] = d;
      }
    }
    for (int16_t week = 1; week <= 53; ++week) {
      SCOPED_TRACE(std::to_string(week) + "/" + std::to_string(year));
      bool lacking = first[week].month == 0;
      testing::internal::CaptureStderr();
      ASSERT_EQ(lacking ? 12 : first[week].month, week_start_month(week, year));
      ASSERT_EQ(lacking ? 1 : first[week].day, week_start_day(week, year));
      std::string err = testing::internal::GetCapturedStderr();
      ASSERT_EQ(lacking, !err.empty());
    }
  }
}

}  // namespace
