// One self-contained HTML report of a log: the charts (km per month by
// bike, year over year, the calendar of days ridden), then the table of
// years, the goals, the bikes and the records. Everything is inline (SVG
// and CSS, no script, no font, no image or link to fetch), and a
// Content-Security-Policy forbids the browser to fetch anything at all.
//
// Layout, fixed so that the charts stand at known places: the page has no
// margin; a title bar 48 pixels high; then each chart, its SVG 16 pixels
// from the left edge and 24 below the one before it (the first 24 below
// the title bar).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/zrb_bikes.h"
#include "dump/zrb_goals.h"
#include "dump/zrb_records.h"
#include "dump/zrb_summary.h"

struct ZrbReport {
  std::string title;  // the log's file name, UTF-8
  ZrbSummary years;   // totals per year, not split
  ZrbSummary months;  // totals per month by bike
  ZrbCumulative cumulative;
  std::vector<ZrbDay> days;
  std::vector<ZrbGoalProgress> goals;
  int64_t today = 0;  // the day the goals are measured against
  std::vector<ZrbBikeTotals> bikes;
  std::optional<int64_t> since;  // the day of the bikes' since_km
  ZrbRecords records;
  size_t undated = 0;  // entries left out for want of a date
};

// The report's charts in page order, as the page holds them.
std::vector<std::string> zrb_html_charts(const ZrbReport& r);

// The whole page.
std::string zrb_html(const ZrbReport& r);
