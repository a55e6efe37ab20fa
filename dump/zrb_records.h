// A log's records (its longest ride, fastest ride and longest week), its
// running totals within each year side by side, and the km of each day
// ridden, for the tables and charts that compare years and show the days.
// Each table separates its fields and marks its numbers as its dialect has
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/csv_out.h"
#include "dump/zrb_rides.h"

struct ZrbRecords {
  bool any = false;    // at least one ride
  ZrbRide longest;     // the most km ridden (the first of equals)
  bool timed = false;  // a ride with a time above 0 and km above 0
  ZrbRide fastest;     // the highest km/h among those
  int64_t week = 0;    // the week (cal_week_of) with the most km ridden
  double weekKm = 0;
};

ZrbRecords zrb_records(const ZrbRides& r);

// The CSV table of the records: record, value, unit, date, entry_id.
std::string zrb_records_csv(const ZrbRecords& rec, const CsvDialect& dialect = {});

// The most years a cumulative table, a chart of years or a calendar shows;
// a log that spans more is refused.
inline constexpr int64_t ZRB_MAX_YEARS = 100;

// km ridden up to the end of each month of each year from the first ride's
// to the last's. months: the number of months each year has data for (12,
// fewer for the last year: up to its last ride's month).
struct ZrbCumulative {
  int64_t firstYear = 0, lastYear = -1;  // firstYear > lastYear without rides
  std::vector<std::vector<double>> km;   // [year − firstYear][month 0-11]
  std::vector<int> months;
};

ZrbCumulative zrb_cumulative(const ZrbRides& r);

// The number of years from the first ride's to the last's (0 without rides).
int64_t zrb_year_span(const ZrbRides& r);

// The CSV table: month (01 to 12), then one column per year.
std::string zrb_cumulative_csv(const ZrbCumulative& c, const CsvDialect& dialect = {});

// The days ridden: day number, rides and km ridden, ascending.
struct ZrbDay {
  int64_t day = 0;
  uint32_t rides = 0;
  double km = 0;
};
std::vector<ZrbDay> zrb_days(const ZrbRides& r);

// The CSV table: date, rides, corrected_km.
std::string zrb_days_csv(const std::vector<ZrbDay>& days, const CsvDialect& dialect = {});
