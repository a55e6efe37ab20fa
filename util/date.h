// Calendar dates as the records hold them: order, weekday, goal week number,
// month names, and the shared table of month lengths. The arithmetic behind
// them is util/calendar's.
#pragma once

#include <cstdint>

struct Date {
  uint8_t day;    // 1-31
  uint8_t month;  // 1 = January ... 12 = December
  int16_t year;   // the full year
};
static_assert(sizeof(Date) == 4);

// Month lengths indexed by month (entry 0 unused); entry 2 is set per year by
// date_set_february, so every user calls that first for its year.
extern int16_t month_days[13];

// Negative when a is earlier, 0 when equal, positive when later: the
// difference of the first differing field (year, month, day). Computed in
// int, so distant years never wrap into the wrong sign.
int date_compare(const Date& a, const Date& b);

// 29 or 28 for the year (Gregorian rule); also stored in month_days[2].
int16_t date_set_february(int16_t year);

// 1 = Monday ... 7 = Sunday, as goal weeks count it (cal_goal_weekday).
int16_t date_weekday(const Date& d);

// Goal week number 1-53 (cal_goal_week: ISO 8601 but for early January), or
// -1 for a month outside 1-12. Sets February for the year.
int16_t date_week(const Date& d);

// Moves d by days (either sign), carrying into months and years.
void date_add_days(Date& d, int32_t days);

// Days from a to b: positive when b is later.
int32_t date_diff(const Date& a, const Date& b);

// "jan" ... "dec" for months 1-12, "???" for any other number.
const char* month_name(int m);

// "monday" ... "sunday".
const char* date_weekday_name(const Date& d);
