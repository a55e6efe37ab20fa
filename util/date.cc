#include "util/date.h"

int16_t month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

const char* const month_names[13] = {"",    "jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const weekday_names[8] = {"",         "monday", "tuesday",  "wednesday",
                                      "thursday", "friday", "saturday", "sunday"};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int16_t jan1_weekday(int16_t year) { return date_weekday(Date{1, 1, year}); }

int week_step(int week, int delta) {
  week += delta;
  if (week > 53) week = 1;
  return week;
}

}  // namespace

const char* month_name(int m) { return (m >= 1 && m <= 12) ? month_names[m] : "???"; }

int date_compare(const Date& a, const Date& b) {
  if (a.year != b.year) return a.year - b.year;
  if (a.month != b.month) return a.month - b.month;
  return a.day - b.day;
}

int16_t date_set_february(int16_t year) {
  month_days[2] = is_leap(year) ? 29 : 28;
  return month_days[2];
}

int16_t date_weekday(const Date& date) {
  int m = date.month - 2;
  int y = date.year;
  if (m < 1) {
    m += 12;
    y -= 1;
  }
  int c = y / 100;
  int yy = y % 100;
  int s = date.day + (260 * m - 15) / 100 + yy + yy / 4 + c / 4 - 2 * c;
  int w = ((s % 7) + 7) % 7;
  return static_cast<int16_t>(w == 0 ? 7 : w);
}

int16_t date_week(const Date& d) {
  if (d.month < 1 || d.month > 12) return -1;
  int wd = jan1_weekday(d.year);
  int week = (wd >= 1 && wd <= 4) ? 1 : 53;
  date_set_february(d.year);
  int r = 1;
  int t = 1;
  while (d.month > r) {
    t += 7;
    if (t > month_days[r]) {
      t -= month_days[r];
      r += 1;
    }
    week = week_step(week, 1);
  }
  if (d.day > t) {
    while (t != d.day) {
      wd += 1;
      if (wd == 8) {
        week = week_step(week, 1);
        wd = 1;
      }
      t += 1;
    }
  } else {
    while (t != d.day) {
      wd -= 1;
      if (wd == 0) {
        week -= 1;
        wd = 7;
      }
      t -= 1;
    }
  }
  if (week == 53 && d.month == 12) {
    int next = jan1_weekday(static_cast<int16_t>(d.year + 1));
    if (next >= 1 && next <= 4) week = 1;
  }
  return static_cast<int16_t>(week);
}

void date_add_days(Date& d, int32_t days) {
  date_set_february(d.year);
  for (; days > 0; --days) {
    if (d.day < month_days[d.month <= 12 ? d.month : 12]) {
      ++d.day;
    } else {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
        date_set_february(d.year);
      }
    }
  }
  for (; days < 0; ++days) {
    if (d.day > 1) {
      --d.day;
    } else {
      if (--d.month < 1) {
        d.month = 12;
        --d.year;
        date_set_february(d.year);
      }
      d.day = static_cast<uint8_t>(month_days[d.month]);
    }
  }
}

namespace {

// Days since a fixed origin (proleptic Gregorian), for date_diff.
int64_t day_number(const Date& d) {
  int64_t y = d.year;
  int64_t m = d.month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d.day;
}

}  // namespace

int32_t date_diff(const Date& a, const Date& b) {
  return static_cast<int32_t>(day_number(b) - day_number(a));
}

const char* date_weekday_name(const Date& d) { return weekday_names[date_weekday(d)]; }
