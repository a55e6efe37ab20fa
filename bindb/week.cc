// The first day of a numbered week, for goals kept by year and week. Week
// numbers change only on 1 January and on Mondays, so the first day of a week
// is one of those days, and where it lies follows from the weekday of
// 1 January alone: no walk through the year is needed.
#include <cstdio>

#include "bindb/sections.h"
#include "util/date.h"

namespace {

// Day of the year (0 = 1 January) on which `week` first appears as date_week
// counts it, or -1 when no day of the year has that week. Weeks of 0 or below
// are taken as the start of the year.
int first_day_of_week(int week, int16_t year) {
  if (week <= 0) return 0;
  int jan1 = date_weekday(Date{1, 1, year});
  if (week == (jan1 <= 4 ? 1 : 53)) return 0;
  int first_monday = (8 - jan1) % 7;
  // After a Tuesday to Thursday start, 1 January is already in week 1, so the
  // first Monday opens week 2; otherwise it opens week 1.
  int monday_week = (jan1 >= 2 && jan1 <= 4) ? 2 : 1;
  if (week < monday_week) return -1;
  int day = first_monday + 7 * (week - monday_week);
  int days_in_year = 337 + date_set_february(year);
  if (day >= days_in_year) return -1;
  // A December week 53 that the next year counts as its week 1 is week 1.
  if (week == 53 && date_weekday(Date{1, 1, static_cast<int16_t>(year + 1)}) <= 4) return -1;
  return day;
}

// Month and day of the first day of the week; false when the year has none.
bool week_start(int16_t week, int16_t year, int& month, int& day) {
  int d = first_day_of_week(week, year);
  if (d < 0) return false;
  date_set_february(year);
  month = 1;
  while (d >= month_days[month]) {
    d -= month_days[month];
    ++month;
  }
  day = d + 1;
  return true;
}

}  // namespace

int16_t week_start_month(int16_t week, int16_t year) {
  int month = 0;
  int day = 0;
  if (!week_start(week, year, month, day)) {
    std::fputs("ri2vod: exception 1, continuing...\n", stderr);
    return 12;
  }
  return static_cast<int16_t>(month);
}

int16_t week_start_day(int16_t week, int16_t year) {
  int month = 0;
  int day = 0;
  if (!week_start(week, year, month, day)) {
    std::fputs("ri2vod: exception 3, continuing...\n", stderr);
    return 1;
  }
  return static_cast<int16_t>(day);
}
