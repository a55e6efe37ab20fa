// The first day of a goal's week as the binary goal section writes it: the
// placement is util/calendar's; a week that its year lacks is reported with
// the exception lines of the format and written as 1 December.
#include <cstdio>

#include "bindb/sections.h"
#include "util/calendar.h"

int16_t week_start_month(int16_t week, int16_t year) {
  int month = 0;
  int day = 0;
  if (!cal_goal_week_start(week, year, month, day)) {
    std::fputs("ri2vod: exception 1, continuing...\n", stderr);
    return 12;
  }
  return static_cast<int16_t>(month);
}

int16_t week_start_day(int16_t week, int16_t year) {
  int month = 0;
  int day = 0;
  if (!cal_goal_week_start(week, year, month, day)) {
    std::fputs("ri2vod: exception 3, continuing...\n", stderr);
    return 1;
  }
  return static_cast<int16_t>(day);
}
