// Proleptic Gregorian day numbers, for periods that cross months and years.
#pragma once

#include <cstdint>

// Days since 1970-01-01 (negative before it).
int64_t cal_days(int64_t year, unsigned month, unsigned day);
// The date of a day number.
void cal_date(int64_t days, int64_t& year, unsigned& month, unsigned& day);
// Whether year, month and day name a day of the calendar.
bool cal_valid(int64_t year, unsigned month, unsigned day);
