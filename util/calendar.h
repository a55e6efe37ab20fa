// Calendar arithmetic for every program: leap years, month lengths, day
// numbers, weekdays, ISO 8601 weeks, and the week numbering that the goals
// of a log are kept in. Years are proleptic Gregorian with a year 0 (1 BC)
// and negative years before it; nothing here keeps state.
#pragma once

#include <cstdint>

// Whether the year has a 29 February (Gregorian rule).
bool cal_leap(int64_t year);

// The days of a month 1-12 of the year: 28 to 31.
int cal_month_length(int64_t year, int month);

// Whether year, month and day name a day of the calendar.
bool cal_valid(int64_t year, unsigned month, unsigned day);

// Days since 1970-01-01 (negative before it) of a month 1-12; a day beyond
// the month's length counts on into the next months.
int64_t cal_days(int64_t year, unsigned month, unsigned day);

// The date of a day number.
void cal_date(int64_t days, int64_t& year, unsigned& month, unsigned& day);

// The weekday of a day number: 1 = Monday ... 7 = Sunday.
int cal_weekday(int64_t days);

// The Monday-to-Sunday week that holds a day number, counted from the week
// of Monday 5 January 1970 (0); negative before it.
int64_t cal_week_of(int64_t days);

// The day number of the Monday that begins a week of cal_week_of.
int64_t cal_week_monday(int64_t week);

// The ISO 8601 week of a day number: the year of its week's Thursday and
// the week 1-53 in that year. The goals count their weeks otherwise in early
// January (cal_goal_week).
void cal_iso_week(int64_t days, int64_t& year, int& week);

// --- Goal weeks: the numbering that a goal's year-and-week period is kept
// in, and the first days of its weeks that go into a binary database.

// The weekday that goal weeks are placed by, 1 = Monday ... 7 = Sunday: a
// day-month-year formula with truncating division. It equals cal_weekday
// for the years 1 and later; for the year 0 and before the truncation shifts
// it, and the first days of goal weeks in such years, written so in binary
// databases, follow it all the same.
int cal_goal_weekday(int year, int month, int day);

// The goal week of a date, 1-53, or -1 for a month outside 1-12. Weeks begin
// on Monday and are the ISO 8601 weeks but for one group, on purpose: the
// days of early January before the first Monday of a year that begins on a
// Friday, Saturday or Sunday are week 53 of their own year (ISO counts them
// in the last week, 52 or 53, of the year before). A day beyond its month's
// length counts on from the month's start (day 32 of January is in the week
// of 1 February); day 0 is the day before it.
int cal_goal_week(int16_t year, int month, int day);

// The first day of goal week `week` of the year: the earliest day of the
// year whose cal_goal_week is `week`, as month 1-12 and day; 1 January for a
// week of 0 or below. False, leaving month and day alone, when no day of the
// year is in that week (53 in a year of 52 weeks, a number above 53).
bool cal_goal_week_start(int16_t week, int16_t year, int& month, int& day);
