/*
 * Sums the rides of a log into its records, its running totals by year and month and its totals by
 * day, and writes each result as a CSV table. The sums are gathered in ordered maps keyed by week,
 * month or day number, so they come out ascending whatever the order of the rides. The writers
 * work from the finished results alone, each filling a CsvOut set to the caller's dialect. A
 * record without data is written as a row with empty fields rather than as 0.
 */
#include "dump/zrb_records.h"

#include <algorithm>
#include <map>

#include "dump/csv_out.h"
#include "dump/zrb_summary.h"
#include "util/calendar.h"

namespace {

int64_t year_of(int64_t day) {
  int64_t year;
  unsigned month, d;
  cal_date(day, year, month, d);
  return year;
}

// Needs a time above 0, which both callers make sure of first; 40 km in 3600 s gives 40.
double kmh(const ZrbRide& ride) { return ride.km / ride.time * 3600.0; }

}  // namespace

ZrbRecords zrb_records(const ZrbRides& r) {
  ZrbRecords rec;
  std::map<int64_t, double> weeks;
  for (const ZrbRide& ride : r.rides) {
    // The strict comparison keeps the first of equally long rides, and testing any first lets even
    // a ride of 0 km be the longest when it is the first.
    if (!rec.any || ride.km > rec.longest.km) rec.longest = ride;
    rec.any = true;
    // timed has to be tested before the speeds are compared: the unset fastest has 0 km in 0 s,
    // whose speed is NaN, and no ride compares greater than that.
    if (ride.time > 0 && ride.km > 0 && (!rec.timed || kmh(ride) > kmh(rec.fastest))) {
      rec.fastest = ride;
      rec.timed = true;
    }
    weeks[cal_week_of(ride.day)] += ride.km;
  }
  bool first = true;
  for (const auto& [week, km] : weeks) {
    // Weeks come in ascending order, so the earliest of equal weeks wins; first lets a week of 0
    // km replace the unset one.
    if (first || km > rec.weekKm) {
      rec.week = week;
      rec.weekKm = km;
      first = false;
    }
  }
  return rec;
}

namespace {

// One record's row: its value a number, the rest plain.
void record_row(CsvOut& csv, std::string_view record, const std::string& value,
                std::string_view unit, const std::string& date, const std::string& id) {
  csv_plain(csv, record);
  csv_number(csv, value);
  csv_plain(csv, unit);
  csv_plain(csv, date);
  csv_plain(csv, id);
  csv_end_row(csv);
}

}  // namespace

std::string zrb_records_csv(const ZrbRecords& rec, const CsvDialect& dialect) {
  CsvOut csv;
  csv_use(csv, dialect);
  csv_row(csv, {"record", "value", "unit", "date", "entry_id"});
  record_row(csv, "longest_ride", rec.any ? zrb_fixed3(rec.longest.km) : "", "km",
             rec.any ? zrb_day_text(rec.longest.day) : "",
             rec.any ? std::to_string(rec.longest.id) : "");
  record_row(csv, "fastest_ride", rec.timed ? zrb_fixed3(kmh(rec.fastest)) : "", "km/h",
             rec.timed ? zrb_day_text(rec.fastest.day) : "",
             rec.timed ? std::to_string(rec.fastest.id) : "");
  record_row(csv, "longest_week", rec.any ? zrb_fixed3(rec.weekKm) : "", "km",
             rec.any ? zrb_period_label(ZrbPeriod::week, rec.week) : "", "");
  return std::move(csv.text);
}

int64_t zrb_year_span(const ZrbRides& r) {
  if (r.rides.empty()) return 0;
  // Starting from a real ride matters, as a start at 0 would stretch the span to year 0. Both end
  // years count: 2022 to 2024 gives 3.
  int64_t low = year_of(r.rides.front().day), high = low;
  for (const ZrbRide& ride : r.rides) {
    const int64_t y = year_of(ride.day);
    low = std::min(low, y);
    high = std::max(high, y);
  }
  return high - low + 1;
}

ZrbCumulative zrb_cumulative(const ZrbRides& r) {
  ZrbCumulative c;
  if (r.rides.empty()) return c;
  std::map<int64_t, double> by_month;  // year × 12 + month − 1
  for (const ZrbRide& ride : r.rides) {
    int64_t year;
    unsigned month, day;
    cal_date(ride.day, year, month, day);
    // One number orders the months across years: November 2022 is 2022 × 12 + 10 = 24274.
    by_month[year * 12 + month - 1] += ride.km;
  }
  const int64_t first = by_month.begin()->first, last = by_month.rbegin()->first;
  // The remainder of a negative number is negative in C++, so it is brought into 0 to 11 before
  // the division. March of year -1 has key -10, month 2, and (-10 - 2) / 12 = -1, where -10 / 12
  // alone would give 0.
  c.firstYear = (first - (first % 12 + 12) % 12) / 12;
  c.lastYear = (last - (last % 12 + 12) % 12) / 12;
  for (int64_t y = c.firstYear; y <= c.lastYear; ++y) {
    std::vector<double> km(12);
    double total = 0;
    for (int m = 0; m < 12; ++m) {
      auto it = by_month.find(y * 12 + m);
      if (it != by_month.end()) total += it->second;
      // A month without rides repeats the total so far, and a year without rides holds twelve
      // zeros.
      km[static_cast<size_t>(m)] = total;
    }
    c.km.push_back(km);
    c.months.push_back(y == c.lastYear ? static_cast<int>(last - y * 12) + 1 : 12);
  }
  return c;
}

std::string zrb_cumulative_csv(const ZrbCumulative& c, const CsvDialect& dialect) {
  CsvOut csv;
  csv_use(csv, dialect);
  csv_plain(csv, "month");
  // Without rides lastYear lies below firstYear, so the table has the month column alone.
  for (int64_t y = c.firstYear; y <= c.lastYear; ++y) csv_plain(csv, zrb_year_text(y));
  csv_end_row(csv);
  for (int m = 0; m < 12; ++m) {
    char label[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10),
                     0};
    csv_plain(csv, label);
    for (size_t y = 0; y < c.km.size(); ++y) {
      // The last year stops at its last ride: what lies after is not yet known.
      csv_number(csv, m < c.months[y] ? zrb_fixed3(c.km[y][static_cast<size_t>(m)]) : "");
    }
    csv_end_row(csv);
  }
  return std::move(csv.text);
}

std::vector<ZrbDay> zrb_days(const ZrbRides& r) {
  std::map<int64_t, ZrbDay> by_day;
  for (const ZrbRide& ride : r.rides) {
    // The first ride of a day creates its entry with zero counts.
    ZrbDay& d = by_day[ride.day];
    d.day = ride.day;
    ++d.rides;
    d.km += ride.km;
  }
  std::vector<ZrbDay> out;
  for (const auto& [day, d] : by_day) out.push_back(d);
  return out;
}

std::string zrb_days_csv(const std::vector<ZrbDay>& days, const CsvDialect& dialect) {
  CsvOut csv;
  csv_use(csv, dialect);
  csv_row(csv, {"date", "rides", "corrected_km"});
  for (const ZrbDay& d : days) {
    csv_plain(csv, zrb_day_text(d.day));
    csv_plain(csv, std::to_string(d.rides));
    csv_number(csv, zrb_fixed3(d.km));
    csv_end_row(csv);
  }
  return std::move(csv.text);
}
