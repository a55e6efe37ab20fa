/*
 * Checks month, day and stderr output of the two week-start functions, both for weeks that can be
 * placed and for weeks their year lacks.
 */
#include <gtest/gtest.h>

#include <string>

#include "bindb/sections.h"

namespace {

// Week 0 counts as placed: it gives 1 January and prints nothing.
TEST(WeekStart, PlacedWeekGivesItsMonthAndDayWithoutLines) {
  const struct {
    int16_t week, year;
    int16_t month, day;
  } cases[] = {{5, 2024, 1, 29}, {14, 2020, 3, 30}, {0, 2024, 1, 1}};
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
  } cases[] = {{53, 2024}, {54, 2020}, {32767, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    testing::internal::CaptureStderr();
    EXPECT_EQ(12, week_start_month(c.week, c.year));
    EXPECT_EQ("ri2vod: exception 1, continuing...\n", testing::internal::GetCapturedStderr());
    // Stderr is captured afresh for the second call, which ties exception 1 to the month and
    // exception 3 to the day.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, week_start_day(c.week, c.year));
    EXPECT_EQ("ri2vod: exception 3, continuing...\n", testing::internal::GetCapturedStderr());
  }
}

}  // namespace
