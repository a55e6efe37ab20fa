#include "util/calendar.h"

namespace {

constexpr int LENGTHS[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace

bool cal_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int cal_month_length(int64_t year, int month) {
  return month == 2 && cal_leap(year) ? 29 : LENGTHS[month];
}

bool cal_valid(int64_t year, unsigned month, unsigned day) {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= static_cast<unsigned>(cal_month_length(year, static_cast<int>(month)));
}

// Day numbers after the well-known era arithmetic: 400-year eras of 146097
// days, each year starting on 1 March so that the leap day comes last.
int64_t cal_days(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void cal_date(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

// 1970-01-01, day 0, was a Thursday.
int cal_weekday(int64_t days) { return static_cast<int>(floor_mod(days + 3, 7)) + 1; }

int64_t cal_week_of(int64_t days) { return floor_div(days - 4, 7); }

int64_t cal_week_monday(int64_t week) { return week * 7 + 4; }

// A week belongs to the year of its Thursday, and is numbered from the
// first week whose Thursday lies in that year.
void cal_iso_week(int64_t days, int64_t& year, int& week) {
  const int64_t thursday = days - cal_weekday(days) + 4;
  unsigned month, day;
  cal_date(thursday, year, month, day);
  week = static_cast<int>((thursday - cal_days(year, 1, 1)) / 7 + 1);
}

int cal_goal_weekday(int year, int month, int day) {
  // March is month 1 of the formula, January and February are 11 and 12 of
  // the year before.
  int m = month - 2;
  int y = year;
  if (m < 1) {
    m += 12;
    y -= 1;
  }
  const int c = y / 100;
  const int yy = y % 100;
  const int s = day + (260 * m - 15) / 100 + yy + yy / 4 + c / 4 - 2 * c;
  const int w = ((s % 7) + 7) % 7;
  return w == 0 ? 7 : w;
}

namespace {

int jan1_weekday(int16_t year) { return cal_goal_weekday(year, 1, 1); }

// The year after; the one after 32767 is -32768, as the stored 16-bit year
// wraps.
int16_t next_year(int16_t year) { return static_cast<int16_t>(year + 1); }

}  // namespace

// Unlike cal_iso_week, early-January days before the first Monday are week
// 53 of their own year whenever it begins on a Friday, Saturday or Sunday:
// the goal weeks were always counted so, and stored periods mean them.
int cal_goal_week(int16_t year, int month, int day) {
  if (month < 1 || month > 12) return -1;
  const int jan1 = jan1_weekday(year);
  int offset = day - 1;  // days from 1 January
  for (int m = 1; m < month; ++m) offset += cal_month_length(year, m);
  // Mondays reached going on from 1 January; -1 for the day before a
  // 1 January that is a Monday.
  const int mondays = static_cast<int>(floor_div(offset + jan1 - 1, 7));
  int week;
  // Counting on past week 53 (only a day far beyond its month gets there)
  // starts again at week 1.
  if (jan1 <= 4) {
    week = mondays < 0 ? mondays + 1 : mondays % 53 + 1;
  } else {
    week = mondays == 0 ? 53 : (mondays - 1) % 53 + 1;
  }
  // Late December days are week 1 of the next year when that year's week 1
  // holds its 1 January.
  if (week == 53 && month == 12 && jan1_weekday(next_year(year)) <= 4) week = 1;
  return week;
}

namespace {

// Day of the year (0 = 1 January) on which `week` first appears as
// cal_goal_week counts it, or -1 when no day of the year has that week.
// Week numbers change only on 1 January and on Mondays, so the first day of
// a week is one of those days, and where it lies follows from the weekday of
// 1 January alone.
int first_day_of_week(int16_t week, int16_t year) {
  if (week <= 0) return 0;
  const int jan1 = jan1_weekday(year);
  if (week == (jan1 <= 4 ? 1 : 53)) return 0;
  const int first_monday = (8 - jan1) % 7;
  // After a Tuesday to Thursday start, 1 January is already in week 1, so
  // the first Monday opens week 2; otherwise it opens week 1.
  const int monday_week = (jan1 >= 2 && jan1 <= 4) ? 2 : 1;
  if (week < monday_week) return -1;
  const int day = first_monday + 7 * (week - monday_week);
  if (day >= (cal_leap(year) ? 366 : 365)) return -1;
  // A December week 53 that the next year counts as its week 1 is week 1.
  if (week == 53 && jan1_weekday(next_year(year)) <= 4) return -1;
  return day;
}

}  // namespace

bool cal_goal_week_start(int16_t week, int16_t year, int& month, int& day) {
  int d = first_day_of_week(week, year);
  if (d < 0) return false;
  int m = 1;
  while (d >= cal_month_length(year, m)) {
    d -= cal_month_length(year, m);
    ++m;
  }
  month = m;
  day = d + 1;
  return true;
}
