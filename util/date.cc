/*
 * Answers questions about the four-byte Date by handing weekday, goal week and day-number work to
 * util/calendar, while day stepping runs on the mutable table month_days. Its February entry
 * belongs to whichever year was set last: date_week and date_add_days overwrite it for the years
 * they handle, so a caller working on another year must set it again.
 */
#include "util/date.h"

#include "util/calendar.h"

int16_t month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

const char* const month_names[13] = {"",    "jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const weekday_names[8] = {"",         "monday", "tuesday",  "wednesday",
                                      "thursday", "friday", "saturday", "sunday"};

}  // namespace

const char* month_name(int m) { return (m >= 1 && m <= 12) ? month_names[m] : "???"; }

int date_compare(const Date& a, const Date& b) {
  if (a.year != b.year) return a.year - b.year;
  if (a.month != b.month) return a.month - b.month;
  return a.day - b.day;
}

int16_t date_set_february(int16_t year) {
  month_days[2] = static_cast<int16_t>(cal_month_length(year, 2));
  return month_days[2];
}

int16_t date_weekday(const Date& d) {
  return static_cast<int16_t>(cal_goal_weekday(d.year, d.month, d.day));
}

int16_t date_week(const Date& d) {
  if (d.month < 1 || d.month > 12) return -1;
  date_set_february(d.year);
  return static_cast<int16_t>(cal_goal_week(d.year, d.month, d.day));
}

void date_add_days(Date& d, int32_t days) {
  date_set_february(d.year);
  for (; days > 0; --days) {
    // A month above 12 takes December's length, which keeps the index inside the table; its last
    // day then carries into January.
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
      // The month has already stepped back, so this is the length of the month entered: 1 March
      // 2000 less a day gives 29.
      d.day = static_cast<uint8_t>(month_days[d.month]);
    }
  }
}

int32_t date_diff(const Date& a, const Date& b) {
  return static_cast<int32_t>(cal_days(b.year, b.month, b.day) - cal_days(a.year, a.month, a.day));
}

const char* date_weekday_name(const Date& d) { return weekday_names[date_weekday(d)]; }
