#include "util/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string ymd(int64_t year, int month, int day) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

TEST(Calendar, MonthLengthsFollowTheGregorianRule) {
  const struct {
    int64_t year;
    int month, days;
  } cases[] = {
      // February: every fourth year, but not the centuries that 400 does not divide
      {1994, 2, 28},
      {1996, 2, 29},
      {1900, 2, 28},
      {2000, 2, 29},
      {2100, 2, 28},
      {2400, 2, 29},
      // the year 0 and negative years by the same rule
      {0, 2, 29},
      {-1, 2, 28},
      {-4, 2, 29},
      {-100, 2, 28},
      {-400, 2, 29},
      // the other months never change
      {1996, 1, 31},
      {1996, 4, 30},
      {1900, 3, 31},
      {2000, 9, 30},
      {2000, 12, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, c.month, 1));
    EXPECT_EQ(c.days, cal_month_length(c.year, c.month));
    if (c.month == 2) {
      EXPECT_EQ(c.days == 29, cal_leap(c.year));
    }
  }
}

TEST(Calendar, ValidDatesAreTheDaysOfTheirMonths) {
  const struct {
    int64_t year;
    unsigned month, day;
    bool valid;
  } cases[] = {
      {1996, 2, 29, true}, {1994, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {-400, 2, 29, true}, {1994, 4, 31, false}, {1994, 12, 31, true}, {1994, 1, 32, false},
      {1994, 1, 0, false}, {1994, 0, 1, false},  {1994, 13, 1, false}, {32767, 12, 31, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, static_cast<int>(c.month), static_cast<int>(c.day)));
    EXPECT_EQ(c.valid, cal_valid(c.year, c.month, c.day));
  }
}

TEST(Calendar, DayNumbersOfKnownDays) {
  const struct {
    int64_t year;
    unsigned month, day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},     {1969, 12, 31, -1}, {2000, 1, 1, 10957},
      {2000, 3, 1, 11017}, {1, 1, 1, -719162}, {0, 3, 1, -719468},
      {0, 2, 29, -719469}, {0, 1, 1, -719528}, {-1, 12, 31, -719529},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, static_cast<int>(c.month), static_cast<int>(c.day)));
    EXPECT_EQ(c.days, cal_days(c.year, c.month, c.day));
    int64_t year;
    unsigned month, day;
    cal_date(c.days, year, month, day);
    EXPECT_EQ(c.year, year);
    EXPECT_EQ(c.month, month);
    EXPECT_EQ(c.day, day);
  }
}

// Every day from the year -401 to 2401, counted off month by month, has the
// next day number, and that number gives the day back.
TEST(Calendar, DayNumbersCountEveryDayAndGiveItBack) {
  int64_t expected = cal_days(-401, 1, 1);
  for (int64_t year = -401; year <= 2401; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= cal_month_length(year, month); ++day) {
        const auto m = static_cast<unsigned>(month);
        const auto d = static_cast<unsigned>(day);
        ASSERT_EQ(expected, cal_days(year, m, d)) << ymd(year, month, day);
        int64_t y;
        unsigned mm, dd;
        cal_date(expected, y, mm, dd);
        ASSERT_TRUE(y == year && mm == m && dd == d) << ymd(year, month, day);
        ++expected;
      }
    }
  }
}

TEST(Calendar, WeekdaysOfKnownDays) {
  const struct {
    int64_t year;
    unsigned month, day;
    int weekday;
  } cases[] = {
      {1970, 1, 1, 4},  // Thursday
      {1994, 1, 1, 6},   {2006, 1, 1, 7}, {2000, 3, 1, 3},
      {2000, 2, 29, 2},  {1, 1, 1, 1},  // Monday 1 January of the year 1
      {0, 1, 1, 6},                     // 366 days before it
      {9999, 12, 31, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, static_cast<int>(c.month), static_cast<int>(c.day)));
    EXPECT_EQ(c.weekday, cal_weekday(cal_days(c.year, c.month, c.day)));
  }
}

TEST(Calendar, WeeksRunFromMondayToSunday) {
  const struct {
    int64_t days;  // 4 is Monday 5 January 1970
    int64_t week;
  } cases[] = {{4, 0}, {10, 0}, {11, 1}, {3, -1}, {-3, -1}, {-4, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(c.week, cal_week_of(c.days));
    EXPECT_EQ(cal_weekday(cal_week_monday(c.week)), 1);
    EXPECT_LE(cal_week_monday(c.week), c.days);
    EXPECT_GT(cal_week_monday(c.week) + 7, c.days);
  }
}

TEST(Calendar, IsoWeeksAtTheYearBoundaries) {
  const struct {
    int64_t year;
    unsigned month, day;
    int64_t weekYear;
    int week;
  } cases[] = {
      {1970, 1, 1, 1970, 1},
      {1900, 1, 1, 1900, 1},  // a Monday
      // years of 53 weeks: begun on a Thursday (2004, 2015), or a leap year
      // begun on a Wednesday (2020)
      {2004, 12, 31, 2004, 53},
      {2005, 1, 2, 2004, 53},
      {2005, 1, 3, 2005, 1},
      {2015, 12, 31, 2015, 53},
      {2020, 12, 31, 2020, 53},
      {2021, 1, 3, 2020, 53},
      {2021, 1, 4, 2021, 1},
      // late December in week 1 of the next year
      {2008, 12, 29, 2009, 1},
      {2024, 12, 30, 2025, 1},
      // early January in week 52 of the year before
      {1994, 1, 1, 1993, 52},
      {2000, 1, 2, 1999, 52},
      // the year 0 begins on a Saturday, the year -1 on a Friday after a
      // year -2 that began on a Thursday
      {0, 1, 1, -1, 52},
      {0, 1, 3, 0, 1},
      {-1, 1, 1, -2, 53},
      // beyond four digits
      {9999, 12, 31, 9999, 52},
      {10000, 1, 1, 9999, 52},
      {10000, 1, 3, 10000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, static_cast<int>(c.month), static_cast<int>(c.day)));
    int64_t year = 0;
    int week = 0;
    cal_iso_week(cal_days(c.year, c.month, c.day), year, week);
    EXPECT_EQ(c.weekYear, year);
    EXPECT_EQ(c.week, week);
  }
}

// The ISO week-year and week of the C library (%G, %V) for a day.
void library_iso_week(int year, int month, int day, int& iso_year, int& iso_week) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  timegm(&tm);  // fills tm_wday and tm_yday
  char buf[16];
  std::strftime(buf, sizeof buf, "%G", &tm);
  iso_year = std::atoi(buf);
  std::strftime(buf, sizeof buf, "%V", &tm);
  iso_week = std::atoi(buf);
}

TEST(Calendar, IsoWeeksAgreeWithTheCLibrary) {
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= cal_month_length(year, month); ++day) {
        int iso_year, iso_week;
        library_iso_week(year, month, day, iso_year, iso_week);
        int64_t ours_year;
        int ours_week;
        cal_iso_week(cal_days(year, static_cast<unsigned>(month), static_cast<unsigned>(day)),
                     ours_year, ours_week);
        ASSERT_EQ(iso_year, ours_year) << ymd(year, month, day);
        ASSERT_EQ(iso_week, ours_week) << ymd(year, month, day);
      }
    }
  }
}

TEST(CalendarGoalWeeks, WeekdayIsTheCalendarsFromTheYear1On) {
  for (int year : {1, 2, 100, 400, 1900, 1994, 2000, 2100, 9999, 32767}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= cal_month_length(year, month); ++day) {
        const int64_t n = cal_days(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
        ASSERT_EQ(cal_weekday(n), cal_goal_weekday(year, month, day)) << ymd(year, month, day);
      }
    }
  }
  // Before it the formula's truncating division shifts the weekday, and
  // the goal weeks of those years follow it: 1 January of the year 0 is a
  // Saturday, but a Sunday to the formula (its January counts as month 11
  // of the year -1: 1 + 28 - 1 = 28, which is 0 modulo 7).
  EXPECT_EQ(6, cal_weekday(cal_days(0, 1, 1)));
  EXPECT_EQ(7, cal_goal_weekday(0, 1, 1));
}

TEST(CalendarGoalWeeks, WeekNumbersOfDates) {
  const struct {
    int16_t year;
    int month, day;
    int week;
  } cases[] = {
      {1994, 1, 1, 53},  // a year begun on a Saturday: week 53 until its first Monday
      {1994, 1, 2, 53},
      {1994, 1, 3, 1},
      {1993, 1, 1, 53},  // begun on a Friday
      {1995, 1, 1, 53},  // begun on a Sunday
      {2000, 1, 2, 53},
      {1992, 12, 31, 53},
      {1998, 12, 31, 53},
      {1996, 12, 30, 1},  // week 1 of 1997, which begins on a Wednesday
      {2024, 12, 30, 1},
      {2024, 1, 1, 1},  // begun on a Monday
      {2020, 1, 5, 1},  // begun on a Wednesday: its first Sunday ends week 1
      {2020, 1, 6, 2},
      // a day beyond its month counts on from the month's start
      {1994, 1, 32, 5},  // the week of Tuesday 1 February 1994
      {2024, 1, 0, 0},   // the day before a Monday 1 January
      {1994, 1, 0, 53},
      {2024, 12, 255, 32},  // 84 Mondays on from week 1: past 53 the count starts at 1
      // no month
      {1994, 0, 1, -1},
      {1994, 13, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ymd(c.year, c.month, c.day));
    EXPECT_EQ(c.week, cal_goal_week(c.year, c.month, c.day));
  }
}

// Every day from 1900 to 2100 against the C library's ISO week number:
// equal everywhere except the early-January days before the first Monday
// of a year that begins on Friday, Saturday or Sunday, which are week 53.
TEST(CalendarGoalWeeks, AgreeWithIsoWeeksExceptEarlyJanuaryGroup) {
  int group_days = 0;
  for (int year = 1900; year <= 2100; ++year) {
    const int jan1 = cal_weekday(cal_days(year, 1, 1));
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= cal_month_length(year, month); ++day) {
        int iso_year, iso_week;
        library_iso_week(year, month, day, iso_year, iso_week);
        const int ours = cal_goal_week(static_cast<int16_t>(year), month, day);
        const bool in_group = month == 1 && jan1 >= 5 && day <= 8 - jan1;
        if (in_group) {
          ++group_days;
          ASSERT_EQ(ours, 53) << ymd(year, month, day);
        } else {
          ASSERT_EQ(ours, iso_week) << ymd(year, month, day);
        }
      }
    }
  }
  EXPECT_GT(group_days, 100);  // the group is really exercised
}

TEST(CalendarGoalWeeks, FirstDayOfTheWeekInItsYear) {
  const struct {
    int16_t week, year;
    int month, day;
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
      // the year 0 begins on a Sunday to the goal weekday
      {53, 0, 1, 1},
      {1, 0, 1, 2},
      // weeks of 0 or below
      {0, 2024, 1, 1},
      {-3, 2021, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    int month = 0;
    int day = 0;
    EXPECT_TRUE(cal_goal_week_start(c.week, c.year, month, day));
    EXPECT_EQ(c.month, month);
    EXPECT_EQ(c.day, day);
  }
}

TEST(CalendarGoalWeeks, WeekTheYearLacksHasNoFirstDay) {
  const struct {
    int16_t week, year;
  } cases[] = {
      {53, 2024},  // 30 December 2024 is already week 1 of 2025
      {53, 2025}, {54, 2020}, {60, 2021}, {32767, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    int month = -1;
    int day = -1;
    EXPECT_FALSE(cal_goal_week_start(c.week, c.year, month, day));
    EXPECT_EQ(-1, month);
    EXPECT_EQ(-1, day);
  }
}

// Every week of many years against the plain definition: the earliest day
// of the year whose cal_goal_week is the week, found by asking every day.
TEST(CalendarGoalWeeks, FirstDayIsTheEarliestDayWithThatWeek) {
  // Four hundred years hold every arrangement of the calendar; the years up
  // to 0 those of the goal weekday's formula there.
  for (int y = -401; y < 2300; y = y == 0 ? 1900 : y + 1) {
    const auto year = static_cast<int16_t>(y);
    int first_month[54] = {};
    int first_day[54] = {};
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= cal_month_length(year, month); ++day) {
        const int week = cal_goal_week(year, month, day);
        if (first_month[week] == 0) {
          first_month[week] = month;
          first_day[week] = day;
        }
      }
    }
    for (int16_t week = 1; week <= 53; ++week) {
      SCOPED_TRACE(std::to_string(week) + "/" + std::to_string(y));
      int month = 0;
      int day = 0;
      const bool placed = cal_goal_week_start(week, year, month, day);
      ASSERT_EQ(first_month[week] != 0, placed);
      if (placed) {
        ASSERT_EQ(first_month[week], month);
        ASSERT_EQ(first_day[week], day);
      }
    }
  }
}

}  // namespace
